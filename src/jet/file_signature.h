// What a run of bytes is, from its leading signature, and the width and
// height an image's own header gives.
#ifndef OPENDB_JET_FILE_SIGNATURE_H_
#define OPENDB_JET_FILE_SIGNATURE_H_

#include <cstdint>
#include <optional>

#include "jet/bytes.h"

namespace jet {

enum class ContentKind : uint8_t {
  kUnknown,
  kBmp,
  kPng,
  kJpeg,
  kGif,
  kTiff,
  kPdf,
  kRtf,
  kChm,
  kZip,
  kDocx,
  kXlsx,
  kPptx,
  kCompound,  // an OLE compound file of no kind below
  kDoc,
  kXls,
  kPpt,
};

struct ContentInfo {
  ContentKind kind;
  const char* description;  // "JPEG image"
  const char* extension;    // "jpg", without the dot; "bin" when unknown
  bool image;               // a picture the window can decode
};

const ContentInfo& ContentInfoOf(ContentKind kind);

// The kind the bytes' signature names: a BMP needs "BM" and a known
// bitmap-header size, a ZIP is told apart as a Word, Excel or PowerPoint
// file by the names of its first entries, a compound file by the streams
// under its root. kUnknown when nothing matches; never a guess from the
// bytes' look beyond that.
ContentKind IdentifyContent(Bytes data);

struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// Width and height from the image's header (BMP, PNG IHDR, JPEG SOF, GIF
// screen, TIFF first directory). Nothing when the kind is no image or its
// header is cut short or inconsistent.
std::optional<ImageSize> ReadImageSize(ContentKind kind, Bytes data);

}  // namespace jet

#endif  // OPENDB_JET_FILE_SIGNATURE_H_
