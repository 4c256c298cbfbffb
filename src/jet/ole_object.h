// OLE Object field values: the wrapper Access puts around an embedded
// object, the OLE 1.0 object inside it, and the file it holds.
#ifndef OPENDB_JET_OLE_OBJECT_H_
#define OPENDB_JET_OLE_OBJECT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/file_signature.h"
#include "jet/value.h"

namespace jet {

class CodePage;

struct OleObject {
  // The Access header was there (values written by other programs often
  // hold a bare file).
  bool wrapped = false;
  std::string name;        // the header's object name: "Bitmap Image"
  std::string class_name;  // the header's class: "Paint.Picture"
  std::string ole_class;   // the OLE 1.0 class: "PBrush", "Package"
  // A package's file: its label (usually the file's name) and the path it
  // was packaged from, as stored.
  std::string file_name;
  std::string source_path;
  // A linked object's file; such an object holds no content.
  std::string link;

  // True when `content` is the object's own file; false when it could not
  // be found, and then `content` is the whole value and `reason` says why.
  bool found = false;
  std::string reason;
  ContentKind kind = ContentKind::kUnknown;
  std::optional<ImageSize> image;
  // Points into the value, or into `owned` when the file was put together
  // from a compound file's sectors.
  Bytes content;
  std::shared_ptr<const std::vector<std::byte>> owned;
};

// Reads an OLE Object field's value. A value without the Access header is
// taken as a bare file when its signature is known, and kept raw
// otherwise. Names stored in ANSI are read in `code_page` (Windows-1252
// when null). A header, an OLE 1.0 stream or a compound file whose lengths
// do not add up fails with 3049.
Result<OleObject> ReadOleObject(Bytes value,
                                const CodePage* code_page = nullptr);

// "JPEG image, 320×240, 12 KB", "PDF document, 1.2 MB", "Package:
// report.doc, 40 KB", "Linked object: C:\a.doc"; empty for a value kept
// raw without a wrapper (callers show its bytes instead).
std::string DescribeOleObject(const OleObject& ole);

// "512 bytes", "12 KB", "1.2 MB", "3.4 GB".
std::string SizeText(uint64_t bytes);

// The text the window shows for an OLE Object field's value: its
// description, or what AppendValue gives (hex for bytes) when the value is
// no OLE object, is kept raw or is damaged.
void AppendOleText(const Value& value, std::string* out);

}  // namespace jet

#endif  // OPENDB_JET_OLE_OBJECT_H_
