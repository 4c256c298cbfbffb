// Writing a table's rows as CSV or JSON lines.
#include "cli/export.h"

#include <cmath>
#include <cstdio>

namespace cli {

std::string CsvField(std::string_view text) {
  bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
               (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string Base64(const uint8_t* data, size_t len) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((len + 2) / 3 * 4);
  for (size_t i = 0; i < len; i += 3) {
    uint32_t n = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < len) n |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < len) n |= data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < len ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < len ? kAlphabet[n & 63] : '=';
  }
  return out;
}

namespace {

// A value as a JSON token, in the form its column type gives it.
std::string JsonValue(const jet::Field& field) {
  const jet::Value& v = field.Value();
  if (jet::IsNull(v)) return "null";
  switch (field.TypeInfo().json) {
    case jet::JsonKind::kBoolean:
      if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
      break;
    case jet::JsonKind::kBase64:
      if (auto* bin = std::get_if<jet::Binary>(&v)) {
        return "\"" + Base64(bin->bytes.data(), bin->bytes.size()) + "\"";
      }
      break;
    case jet::JsonKind::kNumber: {
      // NaN and the infinities have no JSON number.
      auto* d = std::get_if<double>(&v);
      auto* f = std::get_if<float>(&v);
      if ((d == nullptr || std::isfinite(*d)) &&
          (f == nullptr || std::isfinite(*f))) {
        return jet::FormatValue(v);
      }
      break;
    }
    case jet::JsonKind::kString:
      break;
  }
  return JsonString(jet::FormatValueFull(v));
}

}  // namespace

jet::Status ExportTable(jet::Database& db, std::string_view table,
                        ExportFormat format, std::ostream& out) {
  auto opened = db.OpenTable(table);
  if (!opened.ok()) return opened.take_error();
  std::shared_ptr<jet::Recordset> rs = std::move(opened).value();
  const auto& fields = rs->Fields();
  std::vector<std::string> keys;
  if (format == ExportFormat::kCsv) {
    for (size_t i = 0; i < fields.size(); ++i) {
      out << (i ? "," : "") << CsvField(fields[i].Name());
    }
    out << "\r\n";
  } else {
    for (const jet::Field& f : fields) keys.push_back(JsonString(f.Name()));
  }
  std::string line;
  while (!rs->Eof()) {
    line.clear();
    if (format == ExportFormat::kCsv) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += CsvField(jet::FormatValueFull(fields[i].Value()));
      }
      line += "\r\n";
    } else {
      line += '{';
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += keys[i];
        line += ':';
        line += JsonValue(fields[i]);
      }
      line += "}\n";
    }
    out << line;
    jet::Status moved = rs->MoveNext();
    if (!moved.ok()) {
      rs->Close();
      return moved;
    }
  }
  rs->Close();
  return jet::Status::Ok();
}

}  // namespace cli
