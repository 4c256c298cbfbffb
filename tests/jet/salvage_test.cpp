// Salvage reads: damaged rows and pages are left out and reported, the
// rest of the table is read, and without salvage the first damage fails.
#include "jet/salvage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fixture/jet_deleted.h"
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

// The sample and U: Id Long, 40 and 41.
fixture::Database SampleAndU(Version v) {
  fixture::Database db = Sample(v);
  fixture::Table u;
  u.name = "U";
  u.columns = {{"Id", fixture::kLong}};
  u.rows = {{int32_t{40}}, {int32_t{41}}};
  db.tables.push_back(u);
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
    // An Id that is no Long (Null, from a row that was not one) reads -1.
    const auto* id = std::get_if<int32_t>(&(*rs)->Fields(0).Value());
    out.ids.push_back(id != nullptr ? *id : -1);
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
  fixture::Database db = SampleAndU(Version::kJet4);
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

// What a salvage open reads of every table: ids by table, or the error
// that stopped the table.
struct TableRead {
  std::vector<int32_t> ids;
  std::string error;
  bool operator==(const TableRead&) const = default;
};
void PrintTo(const TableRead& r, std::ostream* os) {
  *os << "{";
  for (int32_t id : r.ids) *os << id << " ";
  *os << "\"" << r.error << "\"}";
}
using FileRead = std::map<std::string, TableRead>;

FileRead ReadEveryTable(std::vector<std::byte> bytes, jet::SalvageLog& log) {
  jet::OpenSettings settings;
  settings.salvage = true;
  settings.salvage_reports = &log;
  auto db = test_support::OpenBytes(std::move(bytes), "", settings);
  FileRead out;
  if (!db.ok()) {
    out["(open)"].error = db.error().description();
    return out;
  }
  for (const jet::TableDef& t : (*db)->TableDefs()) {
    if (t.IsSystem()) continue;
    TableRead& read = out[t.Name()];
    auto rs = (*db)->OpenTable(t.Name());
    if (!rs.ok()) {
      read.error = rs.error().description();
      continue;
    }
    while (!(*rs)->Eof()) {
      const auto* id = std::get_if<int32_t>(&(*rs)->Fields(0).Value());
      read.ids.push_back(id != nullptr ? *id : -1);
      jet::Status moved = (*rs)->MoveNext();
      if (!moved.ok()) {
        read.error = moved.error().description();
        break;
      }
    }
  }
  return out;
}

// Where a report points: table, page, row.
using Place = std::tuple<std::string, uint32_t, int>;
std::vector<Place> Places(const jet::SalvageLog& log) {
  std::vector<Place> out;
  for (const SalvageReport& r : log.reports) {
    EXPECT_FALSE(r.reason.empty());
    out.emplace_back(r.table, r.page, r.row);
  }
  return out;
}

// One page of each kind a table's rows need overwritten with noise: the
// salvage read keeps every row the page did not hold (or point at) and
// reports the page, or the one row whose long value it held; a lost
// catalog or usage map is found again from the pages that remain.
TEST(SalvageTest, EachKindOfPageOverwritten) {
  fixture::Database db = SampleAndU(Version::kJet4);
  fixture::Table& t = db.tables[0];
  t.columns.push_back({"Note", fixture::kMemo});
  for (size_t i = 0; i < t.rows.size(); ++i) {
    t.rows[i].push_back(std::string("note ") + std::to_string(i));
  }
  t.long_values = fixture::LongValueForm::kInline;
  t.long_value_cells[{2, 2}] = fixture::LongValueForm::kChain;
  // All of it fits on the first page; the second holds what a definition
  // grown by later indexes would.
  t.definition_pages = 2;
  const fixture::Image image = fixture::BuildImage(db);
  const fixture::TableLayout& tl = image.layout.Table("T");
  const fixture::TableLayout& ul = image.layout.Table("U");
  const fixture::TableLayout& catalog = image.layout.catalog;
  const uint32_t map_page = tl.used_pages_map.page;
  // The writer keeps every usage map on one page, the catalog's too.
  ASSERT_EQ(ul.used_pages_map.page, map_page);
  ASSERT_EQ(catalog.used_pages_map.page, map_page);
  const std::vector<int32_t> all_t = {0, 1, 2, 3, 4, 5};
  const std::vector<int32_t> all_u = {40, 41};
  const fixture::RowPlace& row2 = tl.rows[2];
  const uint32_t t_def = tl.definition_pages[0];
  const std::string t_lost = "table_at_page_" + std::to_string(t_def);
  const std::string u_lost =
      "table_at_page_" + std::to_string(ul.definition_pages[0]);
  struct Case {
    const char* name;
    uint32_t page;
    FileRead read;
    std::vector<Place> reports;  // MSysObjects' first, when there are any
  };
  const std::vector<Case> cases = {
      {"data page",
       tl.data_pages[1],
       {{"T", {{0, 1, 4, 5}, ""}}, {"U", {all_u, ""}}},
       {{"T", tl.data_pages[1], SalvageReport::kWholePage}}},
      {"long value page",
       tl.LongValue(2, 2).rows[0].page,
       {{"T", {{0, 1, 3, 4, 5}, ""}}, {"U", {all_u, ""}}},
       {{"T", row2.page, row2.index}}},
      {"table definition page",
       t_def,
       {{"T", {{}, Damaged("expected a table definition page", t_def)}},
        {"U", {all_u, ""}}},
       {}},
      {"table definition's continuation page",
       tl.definition_pages[1],
       {{"T", {all_t, ""}}, {"U", {all_u, ""}}},
       {{"T", tl.definition_pages[1], SalvageReport::kWholePage}}},
      {"usage map page: the catalog's and both tables' maps",
       map_page,
       {{"T", {all_t, ""}}, {"U", {all_u, ""}}},
       {{"MSysObjects", jet::kCatalogPage, SalvageReport::kWholePage},
        {"T", map_page, SalvageReport::kWholePage},
        {"U", map_page, SalvageReport::kWholePage}}},
      {"catalog data page: no names left",
       catalog.data_pages[0],
       {{t_lost, {all_t, ""}}, {u_lost, {all_u, ""}}},
       {{"MSysObjects", catalog.data_pages[0], SalvageReport::kWholePage}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> file = image.Flatten();
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(size_t{c.page} *
                                                           image.page_size),
                image.page_size, std::byte{0xA5});
    jet::SalvageLog log;
    EXPECT_EQ(ReadEveryTable(file, log), c.read);
    std::vector<Place> places = Places(log);
    // The catalog's own damage may take more than one report.
    if (!c.reports.empty() && std::get<0>(c.reports[0]) == "MSysObjects") {
      ASSERT_FALSE(places.empty());
      EXPECT_EQ(places[0], c.reports[0]);
      std::erase_if(places, [](const Place& p) {
        return std::get<0>(p) == "MSysObjects";
      });
      EXPECT_EQ(places,
                std::vector<Place>(c.reports.begin() + 1, c.reports.end()));
    } else {
      EXPECT_EQ(places, c.reports);
    }
  }
}

// A file cut at every page boundary past the catalog's definition: the
// salvage open finds each table whose definition is left (by name, or as
// table_at_page_N once the catalog's rows are gone) and reads exactly the
// rows on the pages before the cut, from its usage map or, once that is
// gone too, from the pages that name it; what was lost is reported.
TEST(SalvageTest, TruncatedAtEveryPageReadsTheRowsBeforeTheCut) {
  for (Version v : {Version::kJet3, Version::kJet4}) {
    const fixture::Database db = SampleAndU(v);
    const fixture::Image image = fixture::BuildImage(db);
    for (uint32_t cut = jet::kCatalogPage + 1; cut < image.page_count; ++cut) {
      SCOPED_TRACE(std::to_string(static_cast<int>(v)) + ", cut at page " +
                   std::to_string(cut) + " of " +
                   std::to_string(image.page_count));
      std::vector<int32_t> want;
      for (const fixture::Table& t : db.tables) {
        const fixture::TableLayout& layout = image.layout.Table(t.name);
        if (layout.definition_pages[0] >= cut) continue;
        for (size_t i = 0; i < t.rows.size(); ++i) {
          if (layout.rows[i].page < cut) {
            want.push_back(std::get<int32_t>(t.rows[i][0]));
          }
        }
      }
      std::vector<std::byte> file = image.Flatten();
      file.resize(size_t{cut} * image.page_size);
      jet::SalvageLog log;
      const FileRead read = ReadEveryTable(file, log);
      std::vector<int32_t> got;
      for (const auto& [name, table] : read) {
        EXPECT_EQ(table.error, "") << name;
        got.insert(got.end(), table.ids.begin(), table.ids.end());
      }
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want);
      EXPECT_FALSE(log.reports.empty());
    }
  }
}

// A row cut short at every byte (its start moved on, as a later write
// over its first bytes leaves it): whatever is left, the salvage read
// reports that one row and reads the others; the whole row reads.
TEST(SalvageTest, RowCutAtEveryByteIsReportedAlone) {
  for (Version v : {Version::kJet3, Version::kJet4}) {
    const fixture::Image image = fixture::BuildImage(Sample(v));
    const fixture::RowPlace& row = image.layout.Table("T").rows[3];
    for (uint16_t keep = 1; keep <= row.length; ++keep) {
      SCOPED_TRACE(std::to_string(static_cast<int>(v)) + ", last " +
                   std::to_string(keep) + " of " + std::to_string(row.length) +
                   " bytes");
      fixture::Image cut = image;
      fixture::CutRow(cut, row, keep);
      jet::SalvageLog log;
      Read read = ReadIds(cut.Flatten(), &log);
      EXPECT_FALSE(read.error.has_value());
      if (keep == row.length) {
        EXPECT_EQ(read.ids, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
        EXPECT_TRUE(log.reports.empty());
        continue;
      }
      EXPECT_EQ(read.ids, (std::vector<int32_t>{0, 1, 2, 4, 5}));
      EXPECT_EQ(Places(log), (std::vector<Place>{{"T", row.page, row.index}}));
    }
  }
}

}  // namespace
