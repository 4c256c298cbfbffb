// OLE Object values: Access's header, the OLE 1.0 object, packages and
// compound files inside it.
#include "jet/ole_object.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "jet/compound_file.h"
#include "jet/text.h"

namespace jet {
namespace {

// Access's header in front of an embedded or linked object:
// | 0x00 | 2 | signature 0x1C15 |
// | 0x02 | 2 | header size h: the OLE 1.0 object starts there |
// | 0x04 | 4 | object type (2 embedded in every corpus value) |
// | 0x08 | 2 | name length, NUL included ("Bitmap Image") |
// | 0x0A | 2 | class length, NUL included ("Paint.Picture") |
// | 0x0C | 2 | name offset | 0x0E | 2 | class offset |
// | 0x10 | 4 | 0xFFFFFFFF |
// The name and class lie inside the header, in ANSI.
//
// OLE 1.0 object, from h:
// | 4 | version 0x0501 |
// | 4 | format: 1 linked, 2 embedded |
// | 4 + n | class: u32 length n, then n bytes, NUL-terminated ("PBrush") |
// | 4 + n | topic, the same way (a linked object's file) |
// | 4 + n | item, the same way |
// | 4 | embedded: length of the native data, which follows |
// After the native data Access leaves a presentation part (version, format
// 0: none) and four bytes it keeps for itself; nothing here reads them.
constexpr uint16_t kAccessSignature = 0x1C15;
constexpr size_t kAccessHeaderMin = 20;
constexpr uint32_t kOle1Version = 0x0501;
constexpr uint32_t kFormatLinked = 1;
constexpr uint32_t kFormatEmbedded = 2;

// The class id of the Packager's OLE 2 objects,
// {0003000C-0000-0000-C000-000000000046}, as stored.
constexpr uint8_t kPackageClassId[16] = {0x0C, 0x00, 0x03, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x46};

Error Damaged(std::string_view what) {
  return Corrupt(0, "OLE object: " + std::string(what));
}

const CodePage& Windows1252() {
  // iconv descriptors are not shared between threads.
  thread_local CodePage cp(1252);
  return cp;
}

class Reader {
 public:
  Reader(Bytes value, const CodePage& cp) : value_(value), cp_(cp) {}

  Status Read(OleObject* ole);

 private:
  Status ReadHeaderText(ByteView header, size_t off_at, size_t len_at,
                        std::string_view what, std::string* out) const;
  Status ReadOle1(Bytes ole1, OleObject* ole) const;
  Status ReadNative(Bytes native, OleObject* ole) const;
  Status ReadCompound(Bytes native, OleObject* ole) const;
  Status ReadPackage(Bytes data, OleObject* ole) const;
  // Takes `bytes` as the content when its signature is known; keeps the
  // value raw with `reason` otherwise.
  void Settle(Bytes bytes, std::string reason, OleObject* ole) const;

  std::string Ansi(Bytes text) const {
    std::string out;
    cp_.Append(text, &out);
    return out;
  }

  Bytes value_;
  const CodePage& cp_;
};

// A u32 length, then that many bytes ending in NUL (an empty string has
// length 0); `text` is the bytes before the NUL.
Status TakeCounted(ByteCursor& c, std::string_view what, Bytes* text) {
  uint32_t len = 0;
  if (!c.U32(&len)) return Damaged("the " + std::string(what) + " is cut off");
  if (len == 0) {
    *text = Bytes();
    return Status::Ok();
  }
  Bytes all;
  if (!c.Take(len, &all)) {
    return Damaged("the " + std::string(what) + " runs past the value");
  }
  if (all.back() != std::byte{0}) {
    return Damaged("the " + std::string(what) + " has no terminating NUL");
  }
  *text = all.first(len - 1);
  return Status::Ok();
}

// Bytes up to a NUL, which the cursor passes too.
Status TakeTerminated(ByteCursor& c, std::string_view what, Bytes* text) {
  Bytes rest = c.data().subspan(c.pos());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == std::byte{0}) {
      *text = rest.first(i);
      (void)c.Skip(i + 1);
      return Status::Ok();
    }
  }
  return Damaged("the " + std::string(what) + " has no terminating NUL");
}

std::string_view BaseName(std::string_view path) {
  size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

Status Reader::ReadHeaderText(ByteView header, size_t off_at, size_t len_at,
                              std::string_view what, std::string* out) const {
  uint16_t off = 0, len = 0;
  (void)header.U16(off_at, &off);
  (void)header.U16(len_at, &len);
  if (len == 0) return Status::Ok();
  Bytes text;
  if (!header.Sub(off, len, &text)) {
    return Damaged("the " + std::string(what) + " runs past the header");
  }
  if (text.back() != std::byte{0}) {
    return Damaged("the " + std::string(what) + " has no terminating NUL");
  }
  *out = Ansi(text.first(len - size_t{1}));
  return Status::Ok();
}

Status Reader::Read(OleObject* ole) {
  ole->content = value_;
  ByteView v(value_);
  uint16_t sig = 0, header_size = 0;
  if (!v.U16(0, &sig) || sig != kAccessSignature) {
    Settle(value_, "no OLE header and no known file signature", ole);
    return Status::Ok();
  }
  ole->wrapped = true;
  if (!v.U16(2, &header_size) || header_size < kAccessHeaderMin) {
    return Damaged("the header is too short");
  }
  Bytes header_bytes;
  if (!v.Sub(0, header_size, &header_bytes)) {
    return Damaged("the header is longer than the value");
  }
  ByteView header(header_bytes);
  JET_RETURN_IF_ERROR(ReadHeaderText(header, 0x0C, 0x08, "name", &ole->name));
  JET_RETURN_IF_ERROR(
      ReadHeaderText(header, 0x0E, 0x0A, "class name", &ole->class_name));
  return ReadOle1(value_.subspan(header_size), ole);
}

Status Reader::ReadOle1(Bytes ole1, OleObject* ole) const {
  ByteCursor c(ole1);
  uint32_t version = 0, format = 0;
  if (!c.U32(&version) || !c.U32(&format)) {
    return Damaged("the OLE 1.0 header is cut off");
  }
  if (version != kOle1Version) {
    char text[64];
    std::snprintf(text, sizeof text, "unknown OLE stream version 0x%08" PRIX32,
                  version);
    Settle(Bytes(), text, ole);
    return Status::Ok();
  }
  if (format != kFormatLinked && format != kFormatEmbedded) {
    Settle(
        Bytes(),
        "OLE 1.0 format " + std::to_string(format) + " holds no embedded data",
        ole);
    return Status::Ok();
  }
  Bytes cls, topic, item;
  JET_RETURN_IF_ERROR(TakeCounted(c, "OLE class name", &cls));
  JET_RETURN_IF_ERROR(TakeCounted(c, "OLE topic name", &topic));
  JET_RETURN_IF_ERROR(TakeCounted(c, "OLE item name", &item));
  ole->ole_class = Ansi(cls);
  if (format == kFormatLinked) {
    ole->link = Ansi(topic);
    Settle(Bytes(), "a linked object holds no data", ole);
    return Status::Ok();
  }
  uint32_t native_size = 0;
  Bytes native;
  if (!c.U32(&native_size)) return Damaged("the data length is cut off");
  if (!c.Take(native_size, &native)) {
    return Damaged("the data runs past the value");
  }
  return ReadNative(native, ole);
}

Status Reader::ReadNative(Bytes native, OleObject* ole) const {
  if (IsCompoundFile(native)) return ReadCompound(native, ole);
  if (ole->ole_class == "Package") return ReadPackage(native, ole);
  Settle(native, "class " + ole->ole_class + " holds data of no known kind",
         ole);
  return Status::Ok();
}

// An OLE 2 object keeps its data in streams: "\1Ole10Native" the native
// data of an OLE 1.0 class (u32 length, then the data), "CONTENTS" a file
// such as Acrobat's PDF, "Package" an Office Open XML file. Word and Excel
// 97-2003 objects are compound files themselves.
Status Reader::ReadCompound(Bytes native, OleObject* ole) const {
  JET_ASSIGN_OR_RETURN(CompoundFile cf, CompoundFile::Open(native));
  if (const CompoundFile::Stream* s = cf.Find("\x01Ole10Native")) {
    JET_ASSIGN_OR_RETURN(std::vector<std::byte> bytes, cf.Read(*s));
    auto owned =
        std::make_shared<const std::vector<std::byte>>(std::move(bytes));
    ByteCursor c{Bytes(*owned)};
    uint32_t len = 0;
    Bytes payload;
    if (!c.U32(&len) || !c.Take(len, &payload)) {
      return Damaged("the native data stream's length runs past the stream");
    }
    ole->owned = owned;
    const bool package =
        ole->ole_class == "Package" ||
        std::equal(cf.RootClassId().begin(), cf.RootClassId().end(),
                   std::begin(kPackageClassId));
    if (package) return ReadPackage(payload, ole);
    Settle(payload, "the native data stream holds data of no known kind", ole);
    return Status::Ok();
  }
  for (std::string_view name : {"CONTENTS", "Package"}) {
    const CompoundFile::Stream* s = cf.Find(name);
    if (s == nullptr) continue;
    JET_ASSIGN_OR_RETURN(std::vector<std::byte> bytes, cf.Read(*s));
    ContentKind kind = IdentifyContent(Bytes(bytes));
    if (kind == ContentKind::kUnknown || kind == ContentKind::kCompound) {
      continue;
    }
    auto owned =
        std::make_shared<const std::vector<std::byte>>(std::move(bytes));
    ole->owned = owned;
    Settle(Bytes(*owned), "", ole);
    return Status::Ok();
  }
  Settle(native, "the compound file holds no stream of a known kind", ole);
  return Status::Ok();
}

// The Packager's native data:
// | 2 | 2 |
// | … | label, ANSI, NUL-terminated (usually the file's name) |
// | … | the path it was packaged from, ANSI, NUL-terminated |
// | 2 | 0 | 2 | 3: an embedded file (1: a link to one) |
// | 4 + n | the temporary path it was unpacked to: u32 length n, bytes |
// | 4 | the file's length, then the file |
// Later Packagers add the three paths again in UTF-16LE, each as a u32
// count of characters and the characters: temporary path, label, source.
Status Reader::ReadPackage(Bytes data, OleObject* ole) const {
  ByteCursor c(data);
  uint16_t lead = 0, reserved = 0, type = 0;
  Bytes label, path, temp, file;
  if (!c.U16(&lead)) return Damaged("the package header is cut off");
  JET_RETURN_IF_ERROR(TakeTerminated(c, "package label", &label));
  JET_RETURN_IF_ERROR(TakeTerminated(c, "package source path", &path));
  if (!c.U16(&reserved) || !c.U16(&type)) {
    return Damaged("the package header is cut off");
  }
  ole->file_name = Ansi(label);
  ole->source_path = Ansi(path);
  if (ole->file_name.empty()) ole->file_name = BaseName(ole->source_path);
  if (type != 3) {
    Settle(Bytes(), "the package holds a link to a file, not the file", ole);
    return Status::Ok();
  }
  uint32_t temp_len = 0, file_len = 0;
  if (!c.U32(&temp_len) || !c.Take(temp_len, &temp) || !c.U32(&file_len)) {
    return Damaged("the package's temporary path runs past the data");
  }
  if (!c.Take(file_len, &file)) {
    return Damaged("the packaged file runs past the data");
  }
  // The Unicode names, when all three are there and whole.
  std::string wide[3];
  bool whole = true;
  for (std::string& w : wide) {
    uint32_t chars = 0;
    Bytes units;
    if (!c.U32(&chars) || chars > c.remaining() / 2 ||
        !c.Take(size_t{chars} * 2, &units)) {
      whole = false;
      break;
    }
    AppendUtf16Le(units, &w);
    while (!w.empty() && w.back() == '\0') w.pop_back();
  }
  if (whole && !wide[1].empty()) ole->file_name = wide[1];
  if (whole && !wide[2].empty()) ole->source_path = wide[2];
  Settle(file, "", ole);
  if (!ole->found) {
    // A package names its file, so its bytes are the content whatever
    // their kind.
    ole->found = true;
    ole->reason.clear();
    ole->content = file;
  }
  return Status::Ok();
}

void Reader::Settle(Bytes bytes, std::string reason, OleObject* ole) const {
  ContentKind kind = IdentifyContent(bytes);
  if (kind == ContentKind::kUnknown || kind == ContentKind::kCompound) {
    ole->found = false;
    ole->kind = ContentKind::kUnknown;
    ole->reason = reason;
    if (kind == ContentKind::kCompound && ole->reason.empty()) {
      ole->reason = "a compound file of no known kind";
    }
    ole->content = value_;
    return;
  }
  ole->found = true;
  ole->kind = kind;
  ole->reason.clear();
  ole->content = bytes;
  ole->image = ReadImageSize(kind, bytes);
}

}  // namespace

Result<OleObject> ReadOleObject(Bytes value, const CodePage* code_page) {
  OleObject ole;
  Reader reader(value, code_page != nullptr ? *code_page : Windows1252());
  JET_RETURN_IF_ERROR(reader.Read(&ole));
  if (!ole.found) ole.owned.reset();
  return ole;
}

std::string SizeText(uint64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%" PRIu64 " bytes", bytes);
  } else if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%" PRIu64 " KB", (bytes + 512) / 1024);
  } else if (bytes < uint64_t{1024} * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB",
                  static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.1f GB",
                  static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
  }
  return text;
}

std::string DescribeOleObject(const OleObject& ole) {
  if (!ole.link.empty()) return "Linked object: " + ole.link;
  const std::string size = SizeText(ole.content.size());
  if (!ole.found) {
    if (!ole.wrapped) return std::string();
    const std::string& what = !ole.name.empty()         ? ole.name
                              : !ole.class_name.empty() ? ole.class_name
                                                        : ole.ole_class;
    return "OLE object: " + what + ", " + size;
  }
  if (!ole.file_name.empty()) return "Package: " + ole.file_name + ", " + size;
  std::string text = ContentInfoOf(ole.kind).description;
  if (ole.image) {
    text += ", " + std::to_string(ole.image->width) + "\u00D7" +
            std::to_string(ole.image->height);
  }
  return text + ", " + size;
}

void AppendOleText(const Value& value, std::string* out) {
  if (const auto* bin = std::get_if<Binary>(&value)) {
    Bytes bytes(reinterpret_cast<const std::byte*>(bin->bytes.data()),
                bin->bytes.size());
    Result<OleObject> ole = ReadOleObject(bytes);
    if (ole.ok()) {
      std::string text = DescribeOleObject(*ole);
      if (!text.empty()) {
        out->append(text);
        return;
      }
    }
  }
  AppendValue(value, out);
}

}  // namespace jet
