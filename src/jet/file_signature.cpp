// File kinds by signature, and image dimensions from image headers.
#include "jet/file_signature.h"

#include <cstring>
#include <string_view>

#include "jet/compound_file.h"

namespace jet {
namespace {

constexpr ContentInfo kInfos[] = {
    {ContentKind::kUnknown, "Binary data", "bin", false},
    {ContentKind::kBmp, "Bitmap image", "bmp", true},
    {ContentKind::kPng, "PNG image", "png", true},
    {ContentKind::kJpeg, "JPEG image", "jpg", true},
    {ContentKind::kGif, "GIF image", "gif", true},
    {ContentKind::kTiff, "TIFF image", "tif", true},
    {ContentKind::kPdf, "PDF document", "pdf", false},
    {ContentKind::kRtf, "RTF document", "rtf", false},
    {ContentKind::kChm, "Compiled help file", "chm", false},
    {ContentKind::kZip, "ZIP archive", "zip", false},
    {ContentKind::kDocx, "Word document", "docx", false},
    {ContentKind::kXlsx, "Excel workbook", "xlsx", false},
    {ContentKind::kPptx, "PowerPoint presentation", "pptx", false},
    {ContentKind::kCompound, "OLE compound file", "bin", false},
    {ContentKind::kDoc, "Word document", "doc", false},
    {ContentKind::kXls, "Excel workbook", "xls", false},
    {ContentKind::kPpt, "PowerPoint presentation", "ppt", false},
};

bool StartsWith(Bytes data, std::string_view sig) {
  return data.size() >= sig.size() &&
         std::memcmp(data.data(), sig.data(), sig.size()) == 0;
}

uint16_t U16Be(const std::byte* p) {
  return static_cast<uint16_t>((static_cast<uint16_t>(p[0]) << 8) |
                               static_cast<uint16_t>(p[1]));
}
uint32_t U32Be(const std::byte* p) {
  return (static_cast<uint32_t>(p[0]) << 24) |
         (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// A BMP file header (14 bytes) is followed by a bitmap header whose first
// u32 is its own size: 12 (OS/2), 40, 52, 56, 108 or 124.
bool IsBmp(Bytes data) {
  uint32_t dib = 0;
  if (!StartsWith(data, "BM") || !ByteView(data).U32(14, &dib)) return false;
  return dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 108 ||
         dib == 124;
}

// ZIP local file header: "PK\3\4", u16 at 26 name length, u16 at 28 extra
// length, u32 at 18 compressed size, the name at 30. The Office formats
// are told by the folder their parts live in; the look stops at the first
// entry whose size is not stored in its header (bit 3 of the flags at 6).
ContentKind ZipKind(Bytes data) {
  ByteView v(data);
  size_t off = 0;
  for (int i = 0; i < 64; ++i) {
    uint32_t sig = 0, packed = 0;
    uint16_t flags = 0, name_len = 0, extra_len = 0;
    if (!v.U32(off, &sig) || sig != 0x04034B50 || !v.U16(off + 6, &flags) ||
        !v.U32(off + 18, &packed) || !v.U16(off + 26, &name_len) ||
        !v.U16(off + 28, &extra_len)) {
      break;
    }
    Bytes name;
    if (!v.Sub(off + 30, name_len, &name)) break;
    std::string_view n(reinterpret_cast<const char*>(name.data()), name.size());
    if (n.starts_with("word/")) return ContentKind::kDocx;
    if (n.starts_with("xl/")) return ContentKind::kXlsx;
    if (n.starts_with("ppt/")) return ContentKind::kPptx;
    if ((flags & 0x08) != 0) break;
    const size_t next = off + 30 + size_t{name_len} + extra_len;
    if (!InBounds(data.size(), next, packed)) break;
    off = next + packed;
  }
  return ContentKind::kZip;
}

// Word, Excel and PowerPoint files keep their text in a stream of a fixed
// name under the root.
ContentKind CompoundKind(Bytes data) {
  Result<CompoundFile> cf = CompoundFile::Open(data);
  if (!cf.ok()) return ContentKind::kCompound;
  if (cf->Find("WordDocument")) return ContentKind::kDoc;
  if (cf->Find("Workbook") || cf->Find("Book")) return ContentKind::kXls;
  if (cf->Find("PowerPoint Document")) return ContentKind::kPpt;
  return ContentKind::kCompound;
}

std::optional<ImageSize> BmpSize(Bytes data) {
  ByteView v(data);
  uint32_t dib = 0;
  if (!v.U32(14, &dib)) return std::nullopt;
  if (dib == 12) {
    uint16_t w = 0, h = 0;
    if (!v.U16(18, &w) || !v.U16(20, &h)) return std::nullopt;
    return ImageSize{w, h};
  }
  uint32_t w = 0, h = 0;
  if (!v.U32(18, &w) || !v.U32(22, &h)) return std::nullopt;
  // Signed: a negative height is a top-down bitmap.
  auto magnitude = [](uint32_t x) {
    return (x & 0x80000000u) != 0 ? ~x + 1 : x;
  };
  return ImageSize{magnitude(w), magnitude(h)};
}

// Signature (8), then the IHDR chunk: u32be length 13, "IHDR", u32be width,
// u32be height.
std::optional<ImageSize> PngSize(Bytes data) {
  if (data.size() < 24 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  return ImageSize{U32Be(data.data() + 16), U32Be(data.data() + 20)};
}

// Markers FF xx from offset 2; each but the standalone ones (01, D0-D7)
// carries a u16be length that counts itself. A start-of-frame marker (C0-CF
// but C4, C8, CC) holds precision (1), height (2), width (2).
std::optional<ImageSize> JpegSize(Bytes data) {
  size_t off = 2;
  const size_t n = data.size();
  while (off + 4 <= n) {
    if (data[off] != std::byte{0xFF}) return std::nullopt;
    auto marker = static_cast<uint8_t>(data[off + 1]);
    if (marker == 0xFF) {  // fill byte
      ++off;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      off += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
    const uint16_t len = U16Be(data.data() + off + 2);
    if (len < 2) return std::nullopt;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
        marker != 0xCC) {
      if (len < 7 || !InBounds(n, off + 4, 5)) return std::nullopt;
      return ImageSize{U16Be(data.data() + off + 7),
                       U16Be(data.data() + off + 5)};
    }
    off += 2 + size_t{len};
  }
  return std::nullopt;
}

std::optional<ImageSize> GifSize(Bytes data) {
  ByteView v(data);
  uint16_t w = 0, h = 0;
  if (!v.U16(6, &w) || !v.U16(8, &h)) return std::nullopt;
  return ImageSize{w, h};
}

// "II*\0" little-endian or "MM\0*" big-endian; u32 at 4 the first image
// directory: u16 count, then 12-byte entries (u16 tag, u16 type, u32 count,
// 4 bytes value). Width is tag 256, height 257, as SHORT (3) or LONG (4).
std::optional<ImageSize> TiffSize(Bytes data) {
  const bool big = StartsWith(data, "MM");
  auto u16 = [&](size_t at, uint16_t* out) {
    if (!InBounds(data.size(), at, 2)) return false;
    *out = big ? U16Be(data.data() + at) : DecodeU16Le(data.data() + at);
    return true;
  };
  auto u32 = [&](size_t at, uint32_t* out) {
    if (!InBounds(data.size(), at, 4)) return false;
    *out = big ? U32Be(data.data() + at) : DecodeU32Le(data.data() + at);
    return true;
  };
  uint32_t ifd = 0;
  uint16_t count = 0;
  if (!u32(4, &ifd) || !u16(ifd, &count)) return std::nullopt;
  std::optional<uint32_t> w, h;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t e = size_t{ifd} + 2 + 12 * size_t{i};
    uint16_t tag = 0, type = 0;
    if (!u16(e, &tag) || !u16(e + 2, &type)) return std::nullopt;
    if (tag != 256 && tag != 257) continue;
    uint32_t value = 0;
    if (type == 3) {
      uint16_t s = 0;
      if (!u16(e + 8, &s)) return std::nullopt;
      value = s;
    } else if (type == 4) {
      if (!u32(e + 8, &value)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    (tag == 256 ? w : h) = value;
  }
  if (!w || !h) return std::nullopt;
  return ImageSize{*w, *h};
}

}  // namespace

const ContentInfo& ContentInfoOf(ContentKind kind) {
  for (const ContentInfo& info : kInfos) {
    if (info.kind == kind) return info;
  }
  return kInfos[0];
}

ContentKind IdentifyContent(Bytes data) {
  if (IsBmp(data)) return ContentKind::kBmp;
  if (StartsWith(data, "\x89PNG\r\n\x1A\n")) return ContentKind::kPng;
  if (StartsWith(data, "\xFF\xD8\xFF")) return ContentKind::kJpeg;
  if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a")) {
    return ContentKind::kGif;
  }
  if (StartsWith(data, std::string_view("II*\0", 4)) ||
      StartsWith(data, std::string_view("MM\0*", 4))) {
    return ContentKind::kTiff;
  }
  if (StartsWith(data, "%PDF-")) return ContentKind::kPdf;
  if (StartsWith(data, "{\\rtf")) return ContentKind::kRtf;
  if (StartsWith(data, "ITSF")) return ContentKind::kChm;
  if (StartsWith(data, "PK\x03\x04")) return ZipKind(data);
  if (IsCompoundFile(data)) return CompoundKind(data);
  return ContentKind::kUnknown;
}

std::optional<ImageSize> ReadImageSize(ContentKind kind, Bytes data) {
  switch (kind) {
    case ContentKind::kBmp:
      return BmpSize(data);
    case ContentKind::kPng:
      return PngSize(data);
    case ContentKind::kJpeg:
      return JpegSize(data);
    case ContentKind::kGif:
      return GifSize(data);
    case ContentKind::kTiff:
      return TiffSize(data);
    default:
      return std::nullopt;
  }
}

}  // namespace jet
