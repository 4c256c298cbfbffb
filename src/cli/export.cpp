// Writing a table's rows as CSV or JSON lines.
#include "cli/export.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "cli/export_complex.h"
#include "cli/number_text.h"
#include "jet/ole_object.h"

namespace cli {
namespace {

// What each byte needs: in CSV, whether it makes a field quoted; in JSON,
// the character after the backslash that escapes it ('u' for \u00XX), 0
// when it stands as it is.
struct ByteRules {
  bool csv_quotes[256];  // the delimiter aside
  char json_escape[256];
  constexpr ByteRules() : csv_quotes(), json_escape() {
    for (unsigned char c : {'"', '\r', '\n'}) csv_quotes[c] = true;
    for (int c = 0; c < 0x20; ++c) json_escape[c] = 'u';
    json_escape[static_cast<unsigned char>('"')] = '"';
    json_escape[static_cast<unsigned char>('\\')] = '\\';
    json_escape[static_cast<unsigned char>('\n')] = 'n';
    json_escape[static_cast<unsigned char>('\r')] = 'r';
    json_escape[static_cast<unsigned char>('\t')] = 't';
  }
};
constexpr ByteRules kRules;

// The scans below test eight bytes at a time and look at single bytes only
// from the first word that holds one they stop at. The word tests are exact:
// no false alarm, no miss.
constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

// Non-zero when a byte of `w` is `c`.
uint64_t HasByte(uint64_t w, unsigned char c) {
  uint64_t x = w ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighs;
}

// Non-zero when a byte of `w` is below `n` (at most 128).
uint64_t HasByteBelow(uint64_t w, unsigned char n) {
  return (w - kOnes * n) & ~w & kHighs;
}

// Where the byte-wise look for a byte that `hits` flags begins: the first
// word from `i` on that holds one, or the end when none does. The last word
// ends at the end, overlapping the one before. Fewer than eight bytes are
// left to the byte-wise look.
template <typename Hits>
size_t SkipCleanWords(std::string_view text, size_t i, Hits hits) {
  const size_t n = text.size();
  if (n - i < 8) return i;
  auto word = [&](size_t at) {
    uint64_t w;
    std::memcpy(&w, text.data() + at, sizeof w);
    return hits(w);
  };
  for (; i + 8 <= n; i += 8) {
    if (word(i)) return i;
  }
  if (i < n && word(n - 8)) return n - 8;
  return n;
}

#if defined(__SSE2__)
// The same look sixteen bytes at a time, where `hits` gives a movemask of
// the bytes it flags: the first block from `i` on that holds one, or where
// fewer than sixteen bytes are left; SkipCleanWords goes on from there.
template <typename Hits>
size_t SkipCleanBlocks(std::string_view text, size_t i, Hits hits) {
  const size_t n = text.size();
  for (; i + 16 <= n; i += 16) {
    __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    if (hits(v) != 0) return i;
  }
  return i;
}

__m128i BytesAre(__m128i v, char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}
#endif

// The first byte of `text` that makes it quoted; its size when only a space
// at either end does; npos when it stays bare.
size_t CsvQuotesFrom(std::string_view text, char delimiter) {
  const auto d = static_cast<unsigned char>(delimiter);
  size_t i = 0;
#if defined(__SSE2__)
  i = SkipCleanBlocks(text, i, [delimiter](__m128i v) {
    __m128i hit =
        _mm_or_si128(_mm_or_si128(BytesAre(v, delimiter), BytesAre(v, '"')),
                     _mm_or_si128(BytesAre(v, '\r'), BytesAre(v, '\n')));
    return _mm_movemask_epi8(hit);
  });
#endif
  i = SkipCleanWords(text, i, [d](uint64_t w) {
    return HasByte(w, d) | HasByte(w, '"') | HasByte(w, '\r') |
           HasByte(w, '\n');
  });
  for (; i < text.size(); ++i) {
    if (text[i] == delimiter ||
        kRules.csv_quotes[static_cast<unsigned char>(text[i])]) {
      return i;
    }
  }
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
    return text.size();
  }
  return std::string_view::npos;
}

// The first byte at or after `i` that JSON escapes, or the size.
size_t JsonEscapeFrom(std::string_view text, size_t i) {
#if defined(__SSE2__)
  i = SkipCleanBlocks(text, i, [](__m128i v) {
    // Unsigned: a byte is below 0x20 when its minimum with 0x1F is itself.
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    __m128i hit = _mm_or_si128(
        control, _mm_or_si128(BytesAre(v, '"'), BytesAre(v, '\\')));
    return _mm_movemask_epi8(hit);
  });
#endif
  i = SkipCleanWords(text, i, [](uint64_t w) {
    return HasByteBelow(w, 0x20) | HasByte(w, '"') | HasByte(w, '\\');
  });
  while (i < text.size() &&
         kRules.json_escape[static_cast<unsigned char>(text[i])] == 0) {
    ++i;
  }
  return i;
}

// `text` between JSON's quotes.
void AppendJsonEscaped(std::string_view text, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  size_t run = 0;  // the first byte not yet written
  for (size_t i = JsonEscapeFrom(text, 0); i < text.size();
       i = JsonEscapeFrom(text, run)) {
    out->append(text.data() + run, i - run);
    run = i + 1;
    auto u = static_cast<unsigned char>(text[i]);
    char e = kRules.json_escape[u];
    if (e == 'u') {
      const char code[6] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 0xF]};
      out->append(code, sizeof code);
    } else {
      const char code[2] = {'\\', e};
      out->append(code, sizeof code);
    }
  }
  out->append(text.data() + run, text.size() - run);
}

}  // namespace

void AppendCsvField(std::string_view text, std::string* out, char delimiter) {
  size_t i = CsvQuotesFrom(text, delimiter);
  if (i == std::string_view::npos) {
    out->append(text);
    return;
  }
  out->push_back('"');
  size_t run = 0;  // the first byte not yet written
  const char* begin = text.data();
  while (i < text.size()) {
    const void* quote = std::memchr(begin + i, '"', text.size() - i);
    if (quote == nullptr) break;
    // Up to and including the quote; the next run starts with it again.
    i = static_cast<size_t>(static_cast<const char*>(quote) - begin);
    out->append(begin + run, i + 1 - run);
    run = i++;
  }
  out->append(begin + run, text.size() - run);
  out->push_back('"');
}

void AppendJsonString(std::string_view text, std::string* out) {
  out->push_back('"');
  AppendJsonEscaped(text, out);
  out->push_back('"');
}

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits, so that three bytes are two loads
// and two two-byte stores.
struct Base64Pairs {
  char chars[4096][2];
  constexpr Base64Pairs() : chars() {
    for (int n = 0; n < 4096; ++n) {
      chars[n][0] = kAlphabet[n >> 6];
      chars[n][1] = kAlphabet[n & 63];
    }
  }
};
constexpr Base64Pairs kBase64Pairs;

}  // namespace

void AppendBase64(const uint8_t* data, size_t len, std::string* out) {
  const size_t at = out->size();
  out->resize(at + (len + 2) / 3 * 4);
  char* p = out->data() + at;
  size_t i = 0;
  // Whole groups of three bytes first, so that the loop tests nothing else;
  // then the one or two bytes left, padded with '='.
  for (; i + 3 <= len; i += 3) {
    uint32_t n = static_cast<uint32_t>(data[i]) << 16 |
                 static_cast<uint32_t>(data[i + 1]) << 8 | data[i + 2];
    std::memcpy(p, kBase64Pairs.chars[n >> 12], 2);
    std::memcpy(p + 2, kBase64Pairs.chars[n & 0xFFF], 2);
    p += 4;
  }
  if (i < len) {
    uint32_t n = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < len) n |= static_cast<uint32_t>(data[i + 1]) << 8;
    p[0] = kAlphabet[n >> 18];
    p[1] = kAlphabet[(n >> 12) & 63];
    p[2] = i + 1 < len ? kAlphabet[(n >> 6) & 63] : '=';
    p[3] = '=';
  }
}

std::string CsvField(std::string_view text, char delimiter) {
  std::string out;
  AppendCsvField(text, &out, delimiter);
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(text, &out);
  return out;
}

std::string Base64(const uint8_t* data, size_t len) {
  std::string out;
  AppendBase64(data, len, &out);
  return out;
}

namespace {

// Rows gather in one buffer that goes to the stream a block at a time; the
// buffer keeps its storage, so a steady run of rows allocates nothing.
class BlockWriter {
 public:
  static constexpr size_t kBlock = 64 * 1024;

  explicit BlockWriter(std::ostream& out) : out_(out) {
    text_.reserve(2 * kBlock);
  }
  ~BlockWriter() { Flush(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  std::string* text() { return &text_; }
  // After each row: a full block goes out. False once the stream has
  // failed: what follows would be lost too.
  bool EndRow() {
    if (text_.size() >= kBlock) Flush();
    return !out_.fail();
  }
  void Flush() {
    if (text_.empty()) return;
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  std::ostream& out_;
  std::string text_;
};

// A scalar value as a CSV field. Only text can hold bytes that CSV quotes:
// the other values' text is digits, signs, '.', ':', '+', braces, hex and
// words, with a space only inside a date (export_test checks every form), so
// it goes straight in when the delimiter is a comma.
void AppendCsvScalar(const jet::Value& v, const CsvOptions& csv,
                     std::string* out) {
  if (auto* s = std::get_if<std::string>(&v)) {
    AppendCsvField(*s, out, csv.delimiter);
  } else if (jet::IsNull(v)) {
    AppendCsvField(csv.null_text, out, csv.delimiter);
  } else if (auto* bin = std::get_if<jet::Binary>(&v);
             bin != nullptr && csv.binary == BinaryForm::kBase64) {
    AppendBase64(bin->bytes.data(), bin->bytes.size(), out);
  } else if (csv.delimiter == ',') {
    AppendExportValue(v, out);
  } else {
    std::string text;
    AppendExportValue(v, &text);
    AppendCsvField(text, out, csv.delimiter);
  }
}

// A value as a CSV field: a complex field's display text is quoted as text
// is. Every kind of value is named, so that a new one does not compile
// until it is given its form here.
struct CsvValue {
  const jet::Value& v;
  const CsvOptions& csv;
  std::string* out;
  void Scalar() const { AppendCsvScalar(v, csv, out); }
  void Display() const {
    AppendCsvField(jet::FormatValueFull(v), out, csv.delimiter);
  }
  void operator()(const jet::Null&) const { Scalar(); }
  void operator()(bool) const { Scalar(); }
  void operator()(uint8_t) const { Scalar(); }
  void operator()(int16_t) const { Scalar(); }
  void operator()(int32_t) const { Scalar(); }
  void operator()(int64_t) const { Scalar(); }
  void operator()(const jet::Currency&) const { Scalar(); }
  void operator()(float) const { Scalar(); }
  void operator()(double) const { Scalar(); }
  void operator()(const jet::Date&) const { Scalar(); }
  void operator()(const std::string&) const { Scalar(); }
  void operator()(const jet::Binary&) const { Scalar(); }
  void operator()(const jet::Guid&) const { Scalar(); }
  void operator()(const jet::Decimal&) const { Scalar(); }
  void operator()(const jet::ComplexId&) const { Scalar(); }
  void operator()(const jet::List&) const { Display(); }
  void operator()(const jet::Attachments&) const { Display(); }
  void operator()(const jet::History&) const { Display(); }
};

// Its display text as a JSON string: only text needs escapes (see above).
void AppendJsonText(const jet::Value& v, std::string* out) {
  if (auto* s = std::get_if<std::string>(&v)) {
    AppendJsonString(*s, out);
  } else {
    out->push_back('"');
    AppendExportValue(v, out);
    out->push_back('"');
  }
}

// A scalar value as a JSON token, in the form its column type gives it.
void AppendJsonScalar(const jet::Value& v, jet::JsonKind kind,
                      std::string* out) {
  if (jet::IsNull(v)) {
    out->append("null");
    return;
  }
  switch (kind) {
    case jet::JsonKind::kBoolean:
      if (auto* b = std::get_if<bool>(&v)) {
        out->append(*b ? "true" : "false");
        return;
      }
      break;
    case jet::JsonKind::kBase64:
      if (auto* bin = std::get_if<jet::Binary>(&v)) {
        out->push_back('"');
        AppendBase64(bin->bytes.data(), bin->bytes.size(), out);
        out->push_back('"');
        return;
      }
      break;
    case jet::JsonKind::kNumber: {
      // NaN and the infinities have no JSON number.
      auto* d = std::get_if<double>(&v);
      auto* f = std::get_if<float>(&v);
      if ((d == nullptr || std::isfinite(*d)) &&
          (f == nullptr || std::isfinite(*f))) {
        AppendExportValue(v, out);
        return;
      }
      break;
    }
    case jet::JsonKind::kString:
      break;
  }
  AppendJsonText(v, out);
}

// An OLE Object field's bytes for OleForm::kUnwrapped, written as its
// column's binary form: hex or base64 in CSV, base64 in JSON.
void AppendUnwrappedOle(const jet::Binary& bin, ExportFormat format,
                        const CsvOptions& csv, std::string* out) {
  jet::Bytes bytes(reinterpret_cast<const std::byte*>(bin.bytes.data()),
                   bin.bytes.size());
  // A value that is damaged or holds no file goes as it is stored.
  jet::Result<jet::OleObject> ole = jet::ReadOleObject(bytes);
  if (ole.ok() && ole->found) bytes = ole->content;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (format == ExportFormat::kJson) {
    out->push_back('"');
    AppendBase64(data, bytes.size(), out);
    out->push_back('"');
  } else if (csv.binary == BinaryForm::kBase64) {
    AppendBase64(data, bytes.size(), out);
  } else {
    jet::AppendHexBytes(data, bytes.size(), out);
  }
}

// A value as a JSON token: scalars as their column type says, the values of
// complex fields as arrays (export_complex.cpp). Every kind of value is
// named, as in CsvValue.
struct JsonValue {
  const jet::Value& v;
  jet::JsonKind kind;
  const JsonOptions& json;
  std::string* out;
  jet::Status Scalar() const {
    AppendJsonScalar(v, kind, out);
    return jet::Status::Ok();
  }
  jet::Status operator()(const jet::Null&) const { return Scalar(); }
  jet::Status operator()(bool) const { return Scalar(); }
  jet::Status operator()(uint8_t) const { return Scalar(); }
  jet::Status operator()(int16_t) const { return Scalar(); }
  jet::Status operator()(int32_t) const { return Scalar(); }
  jet::Status operator()(int64_t) const { return Scalar(); }
  jet::Status operator()(const jet::Currency&) const { return Scalar(); }
  jet::Status operator()(float) const { return Scalar(); }
  jet::Status operator()(double) const { return Scalar(); }
  jet::Status operator()(const jet::Date&) const { return Scalar(); }
  jet::Status operator()(const std::string&) const { return Scalar(); }
  jet::Status operator()(const jet::Binary&) const { return Scalar(); }
  jet::Status operator()(const jet::Guid&) const { return Scalar(); }
  jet::Status operator()(const jet::Decimal&) const { return Scalar(); }
  jet::Status operator()(const jet::ComplexId&) const { return Scalar(); }
  jet::Status operator()(const jet::List& l) const {
    out->push_back('[');
    const jet::JsonKind item_kind = jet::ColumnTypeOf(l.type).json;
    for (size_t i = 0; i < l.items.size(); ++i) {
      if (i) out->push_back(',');
      AppendJsonScalar(l.items[i], item_kind, out);
    }
    out->push_back(']');
    return jet::Status::Ok();
  }
  jet::Status operator()(const jet::Attachments& a) const {
    return AppendJsonAttachments(a, json, out);
  }
  jet::Status operator()(const jet::History& h) const {
    AppendJsonHistory(h, out);
    return jet::Status::Ok();
  }
};

jet::Status AppendJsonValue(const jet::Field& field, const JsonOptions& json,
                            std::string* out) {
  const jet::Value& v = field.Value();
  return std::visit(JsonValue{v, field.TypeInfo().json, json, out}, v);
}

}  // namespace

jet::Status ExportTable(jet::Database& db, std::string_view table,
                        ExportFormat format, std::ostream& out,
                        ExportOrder order, const CsvOptions& csv, OleForm ole,
                        const JsonOptions& json) {
  auto opened = order == ExportOrder::kKey ? db.OpenTableInIndexOrder(table, "")
                                           : db.OpenTable(table);
  if (!opened.ok()) return opened.take_error();
  std::shared_ptr<jet::Recordset> rs = std::move(opened).value();
  const auto& fields = rs->Fields();
  BlockWriter writer(out);
  std::string* text = writer.text();
  // JSON: each field's name with what comes before its value, `{"Id":`
  // for the first and `,"Name":` for the rest.
  std::vector<std::string> keys;
  std::vector<bool> unwrap(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    unwrap[i] = ole == OleForm::kUnwrapped &&
                fields[i].TypeInfo().decoding == jet::Decoding::kLongBinary;
  }
  auto unwrapped = [&](size_t i) {
    const auto* bin =
        unwrap[i] ? std::get_if<jet::Binary>(&fields[i].Value()) : nullptr;
    if (bin != nullptr) AppendUnwrappedOle(*bin, format, csv, text);
    return bin != nullptr;
  };
  if (format == ExportFormat::kCsv) {
    if (csv.header) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i) text->push_back(csv.delimiter);
        AppendCsvField(fields[i].Name(), text, csv.delimiter);
      }
      text->append("\r\n");
    }
  } else {
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string key(i ? "," : "{");
      AppendJsonString(fields[i].Name(), &key);
      key += ':';
      keys.push_back(std::move(key));
    }
  }
  while (!rs->Eof()) {
    if (format == ExportFormat::kCsv) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i) text->push_back(csv.delimiter);
        if (unwrapped(i)) continue;
        const jet::Value& v = fields[i].Value();
        std::visit(CsvValue{v, csv, text}, v);
      }
      text->append("\r\n");
    } else {
      const size_t row_start = text->size();
      if (fields.empty()) text->push_back('{');
      for (size_t i = 0; i < fields.size(); ++i) {
        text->append(keys[i]);
        if (unwrapped(i)) continue;
        jet::Status written = AppendJsonValue(fields[i], json, text);
        if (!written.ok()) {
          text->resize(row_start);  // no half row
          rs->Close();
          return written;
        }
      }
      text->append("}\n");
    }
    if (!writer.EndRow()) break;
    jet::Status moved = rs->MoveNext();
    if (!moved.ok()) {
      rs->Close();
      return moved;
    }
  }
  rs->Close();
  return jet::Status::Ok();
}

void AppendCsvValue(const jet::Value& v, const CsvOptions& csv,
                    std::string* out) {
  std::visit(CsvValue{v, csv, out}, v);
}

jet::Status AppendJsonValue(const jet::Value& v, const jet::ColumnType& type,
                            std::string* out) {
  const JsonOptions json;
  return std::visit(JsonValue{v, type.json, json, out}, v);
}

}  // namespace cli
