// Salvage reads: damaged rows and pages are left out and reported, the
// rest of the table is read, and without salvage the first damage fails.
#include "jet/salvage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/bytes.h"
#include "jet/catalog.h"
#include "jet/dao.h"
#include "jet/error.h"
#include "support/corpus_manifest.h"
#include "support/open_bytes.h"
#include "support/slurp.h"

namespace {

using fixture::Version;
using jet::SalvageReport;

constexpr int kRows = 6;

// T: Id Long, Name Text; two rows a page, so that rows 1, 3 and 5 are the
// last on their pages and a change to one leaves its neighbours whole.
fixture::Database Sample(Version v) {
  fixture::Database db;
  db.version = v;
  fixture::Table t;
  t.name = "T";
  t.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 40}};
  for (int32_t i = 0; i < kRows; ++i) {
    t.rows.push_back({i, std::string("name ") + std::to_string(i)});
  }
  t.rows_per_page = 2;
  db.tables.push_back(t);
  return db;
}

struct Read {
  std::vector<int32_t> ids;
  std::optional<jet::Error> error;
};

Read ReadIds(std::vector<std::byte> bytes, jet::SalvageLog* log) {
  jet::OpenSettings settings;
  settings.salvage = log != nullptr;
  settings.salvage_reports = log;
  auto db = test_support::OpenBytes(std::move(bytes), "", settings);
  Read out;
  if (!db.ok()) {
    out.error = db.error();
    return out;
  }
  auto rs = (*db)->OpenTable("T");
  if (!rs.ok()) {
    out.error = rs.error();
    return out;
  }
  while (!(*rs)->Eof()) {
    out.ids.push_back(
        static_cast<int32_t>(std::get<int32_t>((*rs)->Fields(0).Value())));
    jet::Status moved = (*rs)->MoveNext();
    if (!moved.ok()) {
      out.error = moved.error();
      break;
    }
  }
  return out;
}

void PutU16(std::vector<std::byte>& file, size_t at, uint16_t v) {
  file[at] = std::byte(v & 0xFF);
  file[at + 1] = std::byte(v >> 8);
}

struct DamageCase {
  const char* name;
  // Damages the flat file; returns the page the damage is on.
  std::function<uint32_t(const fixture::Image&, std::vector<std::byte>&)>
      damage;
  std::vector<int32_t> survivors;
  int row;  // the report's row, SalvageReport::kWholePage for a page
};

std::string Damaged(const std::string& what, uint32_t page) {
  return "The database is damaged and cannot be read: " + what + " (page " +
         std::to_string(page) + ").";
}

TEST(SalvageTest, SkipsDamagedRowsAndPagesAndReadsTheRest) {
  const std::vector<DamageCase> cases = {
      {"row cut to one byte",
       [](const fixture::Image& img, std::vector<std::byte>& file) {
         const fixture::RowPlace& r = img.layout.Table("T").rows[3];
         PutU16(file, size_t{r.page} * img.page_size + r.entry,
                static_cast<uint16_t>(r.end() - 1));
         return r.page;
       },
       {0, 1, 2, 4, 5},
       1},
      {"row offset table runs off the page",
       [](const fixture::Image& img, std::vector<std::byte>& file) {
         const uint32_t page = img.layout.Table("T").data_pages[1];
         const size_t count_at = img.page_size == 2048 ? 0x08 : 0x0C;
         PutU16(file, size_t{page} * img.page_size + count_at, 0x7FFF);
         return page;
       },
       {0, 1, 4, 5},
       SalvageReport::kWholePage},
      {"two live rows share bytes",
       [](const fixture::Image& img, std::vector<std::byte>& file) {
         const fixture::TableLayout& t = img.layout.Table("T");
         const fixture::RowPlace& r = t.rows[5];
         PutU16(file, size_t{r.page} * img.page_size + r.entry,
                static_cast<uint16_t>(t.rows[4].offset + 1));
         return r.page;
       },
       {0, 1, 2, 3},
       SalvageReport::kWholePage},
  };
  for (Version v : {Version::kJet3, Version::kJet4, Version::kAce12}) {
    const fixture::Image image = fixture::BuildImage(Sample(v));
    for (const DamageCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", version " +
                   std::to_string(static_cast<int>(v)));
      std::vector<std::byte> file = image.Flatten();
      const uint32_t page = c.damage(image, file);

      Read strict = ReadIds(file, nullptr);
      ASSERT_TRUE(strict.error.has_value());
      EXPECT_EQ(strict.error->number(), 3049);

      jet::SalvageLog log;
      Read salvaged = ReadIds(file, &log);
      EXPECT_FALSE(salvaged.error.has_value()) << salvaged.error->description();
      EXPECT_EQ(salvaged.ids, c.survivors);
      ASSERT_EQ(log.reports.size(), 1u);
      EXPECT_EQ(log.reports[0].table, "T");
      EXPECT_EQ(log.reports[0].page, page);
      EXPECT_EQ(log.reports[0].row, c.row);
      EXPECT_EQ(log.reports[0].reason, strict.error->description());
    }
  }
}

// A file cut after its first data pages: the usage map's pages past the
// end are left out, the rest read, and one report says how many went.
TEST(SalvageTest, TruncatedFileKeepsThePagesItHas) {
  for (Version v : {Version::kJet3, Version::kJet4}) {
    SCOPED_TRACE(static_cast<int>(v));
    fixture::Database db = Sample(v);
    db.tables[0].data_pages = {20, 21, 22};  // the file's last pages
    const fixture::Image image = fixture::BuildImage(db);
    const fixture::TableLayout& t = image.layout.Table("T");
    const uint32_t last = t.data_pages.back();
    ASSERT_EQ(last + 1, image.page_count);
    std::vector<std::byte> file = image.Flatten();
    file.resize(size_t{last} * image.page_size);

    Read strict = ReadIds(file, nullptr);
    ASSERT_TRUE(strict.error.has_value());
    EXPECT_EQ(strict.error->description(),
              Damaged("usage map marks a page beyond the file",
                      t.used_pages_map.page));

    jet::SalvageLog log;
    Read salvaged = ReadIds(file, &log);
    EXPECT_FALSE(salvaged.error.has_value());
    EXPECT_EQ(salvaged.ids, (std::vector<int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(log.reports.size(), 1u);
    EXPECT_EQ(
        log.reports[0],
        (SalvageReport{"T", t.used_pages_map.page, SalvageReport::kWholePage,
                       Damaged("usage map marks 1 page beyond the file",
                               t.used_pages_map.page)}));
  }
}

// Salvage changes nothing on an intact file, and reports nothing.
TEST(SalvageTest, IntactFileReadsAsWithoutSalvage) {
  jet::SalvageLog log;
  Read salvaged = ReadIds(fixture::Build(Sample(Version::kJet4)), &log);
  EXPECT_FALSE(salvaged.error.has_value());
  EXPECT_EQ(salvaged.ids, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(log.reports.empty());
}

// The catalog cannot be read: with salvage, the tables are found from
// their definition pages, named from catalog rows still on its pages, else
// "table_at_page_N", and their rows read; without, the open fails.
TEST(SalvageTest, LostCatalogFindsTablesFromTheirDefinitions) {
  fixture::Database db = Sample(Version::kJet4);
  fixture::Table u;
  u.name = "U";
  u.columns = {{"Id", fixture::kLong}};
  u.rows = {{int32_t{40}}, {int32_t{41}}};
  db.tables.push_back(u);
  const fixture::Image image = fixture::BuildImage(db);
  const uint32_t t_page = image.layout.Table("T").definition_pages[0];
  const uint32_t u_page = image.layout.Table("U").definition_pages[0];
  const std::string t_lost = "table_at_page_" + std::to_string(t_page);
  const std::string u_lost = "table_at_page_" + std::to_string(u_page);
  const fixture::TableLayout& catalog = image.layout.catalog;
  struct Case {
    const char* name;
    std::function<void(std::vector<std::byte>&)> damage;
    std::vector<std::string> tables;
    std::string t_name;  // what T is found as
  };
  const std::vector<Case> cases = {
      {"catalog's usage map of an unknown kind: names from its pages",
       [&](std::vector<std::byte>& file) {
         const fixture::RowPlace& map = catalog.used_pages_map;
         file[size_t{map.page} * image.page_size + map.offset] = std::byte{9};
       },
       {"T", "U"},
       "T"},
      {"catalog's definition page overwritten: no names left",
       [&](std::vector<std::byte>& file) {
         std::fill_n(file.begin() + size_t{jet::kCatalogPage} * image.page_size,
                     image.page_size, std::byte{0x5A});
       },
       {t_lost, u_lost},
       t_lost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> file = image.Flatten();
    c.damage(file);
    EXPECT_FALSE(test_support::OpenBytes(file).ok());

    jet::SalvageLog log;
    jet::OpenSettings settings;
    settings.salvage = true;
    settings.salvage_reports = &log;
    auto opened = test_support::OpenBytes(file, "", settings);
    ASSERT_TRUE(opened.ok()) << opened.error().ToString();
    std::vector<std::string> names;
    for (const jet::TableDef& t : (*opened)->TableDefs())
      names.push_back(t.Name());
    EXPECT_EQ(names, c.tables);
    ASSERT_FALSE(log.reports.empty());
    EXPECT_EQ(log.reports[0].table, "MSysObjects");

    auto rs = (*opened)->OpenTable(c.t_name);
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    size_t rows = 0;
    while (!(*rs)->Eof()) {
      ++rows;
      ASSERT_TRUE((*rs)->MoveNext().ok());
    }
    EXPECT_EQ(rows, size_t{kRows});
  }
}

}  // namespace
