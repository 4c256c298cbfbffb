// Opens a database from bytes and reads all of it: every table, every field,
// every row, every value as text. Shared by the fuzzer and the damage tests.
#ifndef OPENDB_TESTS_FUZZ_READ_ALL_H_
#define OPENDB_TESTS_FUZZ_READ_ALL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "jet/dao.h"
#include "jet/dao_property.h"
#include "jet/error.h"
#include "jet/value.h"

namespace fuzz {

// The password the seed files that have one are made with.
inline constexpr char kSeedPassword[] = "fuzz";

struct ReadSummary {
  bool opened = false;
  int open_error = 0;  // the error number when the open failed
  size_t tables = 0;
  size_t fields = 0;
  size_t rows = 0;
  size_t text_bytes = 0;
  size_t read_errors = 0;   // tables whose fields or rows failed to read
  std::vector<int> errors;  // their error numbers
  // A hash of every row's values and every error's text, in reading order,
  // so that two reads of one file can be compared whole.
  uint64_t digest = 14695981039346656037u;

  void HashBytes(std::string_view bytes) {
    uint64_t h = digest;
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
    digest = (h ^ 0xFF) * kFnvPrime;  // where one part ends
  }
  static constexpr uint64_t kFnvPrime = 1099511628211u;
  void HashValue(const jet::Value& v) {
    if (const auto* text = std::get_if<std::string>(&v)) {
      HashBytes(*text);
    } else if (const auto* binary = std::get_if<jet::Binary>(&v)) {
      HashBytes(
          std::string_view(reinterpret_cast<const char*>(binary->bytes.data()),
                           binary->bytes.size()));
    } else {
      digest = (digest ^ v.index()) * kFnvPrime;
      HashBytes(jet::FormatValue(v));
    }
  }
  void HashError(const jet::Error& e) {
    HashBytes(std::to_string(e.number()) + " " + e.description());
  }
};

// Reads every local table of an open database. Linked tables are listed but
// not followed: their sources are other files. Each error is counted, and
// reading goes on with the next table.
inline void ReadDatabase(jet::Database& db, ReadSummary* out) {
  // The tables behind complex columns hold rows like any other.
  std::vector<jet::TableDef> all = db.TableDefs();
  all.insert(all.end(), db.HiddenTableDefs().begin(),
             db.HiddenTableDefs().end());
  for (const jet::TableDef& t : all) {
    ++out->tables;
    out->text_bytes += t.Name().size();
    if (t.IsLinked()) continue;
    jet::Result<std::vector<jet::Field>> fields = t.Fields();
    if (!fields.ok()) {
      ++out->read_errors;
      out->errors.push_back(fields.error().number());
      continue;
    }
    for (const jet::Field& f : *fields) out->text_bytes += f.Name().size();
    out->fields += fields->size();
    // A damaged property block fails alone: the rows still read.
    auto count_properties = [&](const auto& props) {
      if (!props.ok()) {
        out->errors.push_back(props.error().number());
        return;
      }
      for (const jet::Property& p : *props) {
        out->text_bytes += jet::FormatValue(p.Value()).size();
      }
    };
    count_properties(t.Properties());
    if (!fields->empty()) count_properties(fields->front().Properties());
    (void)t.RecordCount();
    auto rs = db.OpenTable(t.Name());
    out->HashBytes(t.Name());
    if (!rs.ok()) {
      ++out->read_errors;
      out->errors.push_back(rs.error().number());
      out->HashError(rs.error());
      continue;
    }
    jet::Recordset& r = **rs;
    while (!r.Eof()) {
      ++out->rows;
      for (const jet::Field& f : r.Fields()) {
        out->text_bytes += jet::FormatValue(f.Value()).size();
        out->HashValue(f.Value());
      }
      jet::Status moved = r.MoveNext();
      if (!moved.ok()) {
        ++out->read_errors;
        out->errors.push_back(moved.error().number());
        out->HashError(moved.error());
        break;
      }
    }
    r.Close();
  }
}

// Opens `bytes` (without a password, then with the seeds' one when the
// first open asks for it) with `settings` and reads all of it.
inline ReadSummary ReadAll(std::span<const std::byte> bytes,
                           const jet::OpenSettings& settings = {}) {
  ReadSummary out;
  auto db =
      jet::DBEngine::OpenDatabaseFromBytes(bytes, "fuzz-input", "", settings);
  if (!db.ok() && db.error().number() == jet::kErrNotValidPassword) {
    db = jet::DBEngine::OpenDatabaseFromBytes(
        bytes, "fuzz-input", std::string("MS Access;PWD=") + kSeedPassword,
        settings);
  }
  if (!db.ok()) {
    out.open_error = db.error().number();
    return out;
  }
  out.opened = true;
  ReadDatabase(**db, &out);
  return out;
}

}  // namespace fuzz

#endif  // OPENDB_TESTS_FUZZ_READ_ALL_H_
