// Salvage reads of damaged real files: a row with noise at its end, and a
// truncated copy of a large sample.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jet/dao.h"
#include "jet/salvage.h"
#include "support/corpus_manifest.h"
#include "support/open_bytes.h"
#include "support/slurp.h"

namespace {

struct Counted {
  std::map<std::string, size_t> rows;  // by table
  std::vector<std::string> failed;     // tables whose read stopped
};

Counted CountRows(std::vector<std::byte> bytes, bool salvage,
                  jet::SalvageLog* log) {
  jet::OpenSettings settings;
  settings.salvage = salvage;
  settings.salvage_reports = log;
  auto db = test_support::OpenBytes(std::move(bytes), "", settings);
  Counted out;
  if (!db.ok()) {
    ADD_FAILURE() << db.error().ToString();
    return out;
  }
  for (const jet::TableDef& t : (*db)->TableDefs()) {
    if (t.IsLinked()) continue;
    size_t& n = out.rows[t.Name()];
    auto rs = (*db)->OpenTable(t.Name());
    if (!rs.ok()) {
      EXPECT_EQ(rs.error().number(), 3049) << t.Name();
      out.failed.push_back(t.Name());
      continue;
    }
    while (!(*rs)->Eof()) {
      ++n;
      if (!(*rs)->MoveNext().ok()) {
        out.failed.push_back(t.Name());
        break;
      }
    }
  }
  return out;
}

std::vector<std::byte> Bytes(const std::string& path) {
  const std::string text = test_support::Slurp(path);
  const auto* p = reinterpret_cast<const std::byte*>(text.data());
  return std::vector<std::byte>(p, p + text.size());
}

// One row of MSysRelationships has noise at its end; the other is whole.
TEST(SalvageCorpusTest, RelationshipsKeepTheirIntactRow) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files";
  auto bytes = Bytes(dir + "/xalmetov-gmuzbekistan__kontener.mdb");

  jet::SalvageLog log;
  jet::OpenSettings settings;
  settings.salvage = true;
  settings.salvage_reports = &log;
  auto db = test_support::OpenBytes(bytes, "", settings);
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  auto rs = (*db)->OpenTable("MSysRelationships");
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  size_t rows = 0;
  while (!(*rs)->Eof()) {
    ++rows;
    ASSERT_TRUE((*rs)->MoveNext().ok());
  }
  EXPECT_EQ(rows, 1u);
  ASSERT_EQ(log.reports.size(), 1u);
  EXPECT_EQ(log.reports[0].table, "MSysRelationships");
  EXPECT_GE(log.reports[0].row, 0);

  Counted strict = CountRows(bytes, false, nullptr);
  EXPECT_EQ(strict.rows["MSysRelationships"], 0u);
}

// Northwind cut at 1.5 MB: its catalog's map names pages past the cut, yet
// the tables whose catalog rows remain are listed; those whose definition
// went with the cut fail as damaged, the others read at most their full
// count, and some read whole.
TEST(SalvageCorpusTest, TruncatedCopyListsItsTablesAndReadsIntactPages) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files";
  auto full_bytes = Bytes(dir + "/statdata-northwind__Northwind.mdb");
  Counted full = CountRows(full_bytes, false, nullptr);
  ASSERT_TRUE(full.failed.empty());

  std::vector<std::byte> cut(full_bytes.begin(),
                             full_bytes.begin() + 1536 * 1024);
  auto strict = test_support::OpenBytes(cut);
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error().number(), 3049);

  jet::SalvageLog log;
  Counted salvaged = CountRows(cut, true, &log);
  ASSERT_FALSE(salvaged.rows.empty());
  size_t whole = 0, read = 0, total = 0;
  for (const auto& [name, n] : full.rows) total += n;
  size_t found = 0;  // tables whose catalog row went with the cut
  for (const auto& [name, n] : salvaged.rows) {
    SCOPED_TRACE(name);
    if (name.starts_with("table_at_page_")) {
      ++found;
      read += n;
      continue;
    }
    ASSERT_TRUE(full.rows.count(name));
    EXPECT_LE(n, full.rows[name]);
    whole += n == full.rows[name] && n > 0;
    read += n;
  }
  EXPECT_FALSE(log.reports.empty());
  EXPECT_GE(whole, 3u);
  EXPECT_GE(read, 200u);
  EXPECT_GE(found, 1u);
  RecordProperty("rows_read", std::to_string(read));
  RecordProperty("rows_full", std::to_string(total));
}

}  // namespace
