// Small databases from the fixture writer shared by the schema, contents and
// window tests, written into the test's own temporary directory.
#ifndef OPENDB_TESTS_SUPPORT_FIXTURE_FILES_H_
#define OPENDB_TESTS_SUPPORT_FIXTURE_FILES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/value.h"
#include "support/temp_dir.h"

namespace testing_fakes {

// Writes `db` into `dir` as `tag`.mdb and returns its path.
inline std::string WriteFixture(const test_support::ScopedTempDir& dir,
                                const fixture::Database& db,
                                const std::string& tag) {
  std::string path = dir.File(tag + ".mdb");
  fixture::WriteFile(db, path);
  return path;
}

inline jet::Value Text(const char* s) { return std::string(s); }

// User tables, tables named near the "MSys" prefix, and a table named like a
// root whose field is named like another table.
inline fixture::Database SchemaSample() {
  fixture::Database db;
  db.version = fixture::Version::kJet4;

  fixture::Table customer;
  customer.name = "Customer";
  customer.columns = {
      {"City", fixture::kText, 100},  // Jet 4 stores two bytes a character
      {"Active", fixture::kBoolean}, {"Count", fixture::kInteger},
      {"Total", fixture::kLong},     {"Notes", fixture::kMemo},
      {"Small", fixture::kByte},     {"Price", fixture::kCurrency},
      {"Ratio", fixture::kDouble},   {"When", fixture::kDate},
  };
  customer.rows = {
      {Text("Bandung"), true, int16_t{3}, int32_t{70000}, Text("first"),
       uint8_t{7}, jet::Currency{125000}, 0.5, jet::Date{45000.25}},
      {jet::Null{}, false, jet::Null{}, int32_t{-1}, jet::Null{}, jet::Null{},
       jet::Null{}, jet::Null{}, jet::Null{}},
  };
  db.tables.push_back(customer);

  for (const char* name : {"MSysData", "msysData", "MSy"}) {
    fixture::Table t;
    t.name = name;
    t.columns = {{"Id", fixture::kLong}};
    t.rows = {{int32_t{1}}};
    db.tables.push_back(t);
  }

  fixture::Table table;
  table.name = "Table";
  table.columns = {{"Customer", fixture::kText, 20}};
  table.rows = {{Text("not read")}};
  db.tables.push_back(table);

  fixture::Table empty;
  empty.name = "Empty Table";
  empty.columns = {{"A", fixture::kLong}, {"B", fixture::kText, 20}};
  db.tables.push_back(empty);
  return db;
}

// A database whose table "Broken" has a damaged definition page.
inline fixture::Image BrokenDefinitionImage() {
  fixture::Database file;
  for (const char* name : {"Alpha", "Broken", "Zeta"}) {
    fixture::Table t;
    t.name = name;
    t.columns = {{std::string(name) + "Column", fixture::kLong}};
    file.tables.push_back(t);
  }
  fixture::Image image = fixture::BuildImage(file);
  std::vector<uint8_t> marker = fixture::EncodeJetText("BrokenColumn", false);
  int damaged = 0;
  for (auto& [number, page] : image.pages) {
    auto* bytes = reinterpret_cast<uint8_t*>(page.data());
    if (bytes[0] != 0x02 || number == 2) continue;  // table definitions only
    if (std::search(bytes, bytes + page.size(), marker.begin(), marker.end()) ==
        bytes + page.size()) {
      continue;
    }
    std::fill(bytes + 8, bytes + page.size(), uint8_t{0xFF});
    ++damaged;
  }
  EXPECT_EQ(damaged, 1);
  return image;
}

// The same database written into `dir`; returns its path.
inline std::string WriteWithBrokenDefinition(
    const test_support::ScopedTempDir& dir) {
  std::string path = dir.File("broken_definition.mdb");
  fixture::WriteImage(BrokenDefinitionImage(), path);
  return path;
}

// A database whose catalog cannot be read (its usage map is of a kind
// no reader knows), so that only a salvage open lists its tables: "Kept",
// Id 0..3 two rows a page with row 1 cut to one byte, and "Whole", Id 7.
inline fixture::Image LostCatalogImage() {
  fixture::Database file;
  fixture::Table kept;
  kept.name = "Kept";
  kept.columns = {{"Id", fixture::kLong}};
  kept.rows = {{int32_t{0}}, {int32_t{1}}, {int32_t{2}}, {int32_t{3}}};
  kept.rows_per_page = 2;
  fixture::Table whole;
  whole.name = "Whole";
  whole.columns = {{"Id", fixture::kLong}};
  whole.rows = {{int32_t{7}}};
  file.tables = {kept, whole};
  fixture::Image image = fixture::BuildImage(file);
  const fixture::RowPlace& map = image.layout.catalog.used_pages_map;
  image.pages.at(map.page)[map.offset] = std::byte{9};
  const fixture::RowPlace& cut = image.layout.Table("Kept").rows[1];
  const auto one_byte = static_cast<uint16_t>(cut.end() - 1);
  image.pages.at(cut.page)[cut.entry] = std::byte(one_byte & 0xFF);
  image.pages.at(cut.page)[cut.entry + 1] = std::byte(one_byte >> 8);
  return image;
}

inline std::string WriteWithLostCatalog(
    const test_support::ScopedTempDir& dir) {
  std::string path = dir.File("lost_catalog.mdb");
  fixture::WriteImage(LostCatalogImage(), path);
  return path;
}

}  // namespace testing_fakes

#endif  // OPENDB_TESTS_SUPPORT_FIXTURE_FILES_H_
