// The databases the row target decodes against, and that the structure
// targets' seeds are cut from: the seed files' sample tables plus a table
// of Memo columns. The writer lays them out the same way every time, so the
// pointers in a row seed name the same long values when the target runs.
#ifndef OPENDB_TESTS_FUZZ_FUZZ_DATABASES_H_
#define OPENDB_TESTS_FUZZ_FUZZ_DATABASES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "fixture/jet_writer.h"
#include "fuzz/seed_files.h"

namespace fuzz {

// Id, then five Memo columns. Row 0's first Memo is a chain of several
// links; every other value is one LVAL row, so every field is 12 bytes and
// any one of them can be made to name another's value.
inline fixture::Table Memos() {
  fixture::Table t;
  t.name = "Memos";
  t.columns = {{"Id", fixture::kLong}};
  for (int c = 1; c <= 5; ++c) {
    t.columns.push_back({"M" + std::to_string(c), fixture::kMemo});
  }
  for (int r = 0; r < 3; ++r) {
    fixture::Row row = {int32_t{r}};
    for (int c = 1; c <= 5; ++c) {
      row.push_back("memo " + std::to_string(r) + "." + std::to_string(c));
    }
    t.rows.push_back(row);
  }
  t.rows[0][1] = std::string(150, 'm');
  t.long_values = fixture::LongValueForm::kSingle;
  t.long_value_cells[{0, 1}] = fixture::LongValueForm::kChain;
  t.chain_piece = 100;
  return t;
}

// Columns the sample tables lack: a complex column's id, text in the
// compressed form (Jet 4 and later) switching to two bytes a character
// and back, and Stamp, which the row target reads as a Date/Time Extended
// column (the writer has none: ASCII text in a Binary column's place).
inline fixture::Table Extras(fixture::Version v) {
  const bool jet3 = v == fixture::Version::kJet3;
  fixture::Table t;
  t.name = "Extras";
  t.columns = {{"Id", fixture::kLong},
               {"Attachments", fixture::kComplex},
               {"Note", fixture::kText, 120, !jet3},
               {"Stamp", fixture::kBinary, 64}};
  auto stamp = [](const char* text) {
    jet::Binary b;
    for (const char* c = text; *c != 0; ++c) {
      b.bytes.push_back(static_cast<uint8_t>(*c));
    }
    return b;
  };
  t.rows = {
      {int32_t{0}, int32_t{7}, std::string("plain words"),
       stamp("00000000000000000002024-01-02 03:04:05.1234567")},
      {int32_t{1}, int32_t{8},
       std::string(jet3 ? "caf\xC3\xA9 cr\xC3\xA8me"
                        : "abc \xCE\xB1\xCE\xB2\xCE\xB3 def"),
       stamp("0000000000000000000")},
      {int32_t{2}, jet::Null{}, std::string("stored plain"), jet::Null{}},
  };
  t.plain_text_cells = {{2, 2}};
  return t;
}

inline fixture::Database StructureDatabase(fixture::Version v) {
  fixture::Database db = seed_internal::Sample(v);
  db.tables.push_back(Memos());
  db.tables.push_back(Extras(v));
  return db;
}

// The row target's first input byte:
//   bits 0-2  the table, from kRowTables (modulo their number)
//   bits 3-4  the file, from kRowFiles
//   0x20      pointers to freed long values read as Null (as the catalog's)
//   0x40      only every other column is decoded
//   0x80      no claims: a row read alone, not within a scan
inline constexpr const char* kRowTables[] = {"People", "Kinds", "Memos",
                                             "Extras", "MSysObjects"};
struct RowFile {
  fixture::Version version;
  int code_page;  // Jet 3 text; the file itself says 1252
};
inline constexpr RowFile kRowFiles[] = {{fixture::Version::kJet3, 1252},
                                        {fixture::Version::kJet3, 932},
                                        {fixture::Version::kJet4, 1252},
                                        {fixture::Version::kAce14, 1252}};
inline constexpr uint8_t kRowFreedNull = 0x20;
inline constexpr uint8_t kRowEveryOther = 0x40;
inline constexpr uint8_t kRowUnclaimed = 0x80;

inline uint8_t RowSelector(size_t table, size_t file) {
  return static_cast<uint8_t>(table | file << 3);
}

}  // namespace fuzz

#endif  // OPENDB_TESTS_FUZZ_FUZZ_DATABASES_H_
