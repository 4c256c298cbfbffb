// Recovering deleted rows: every whole one is found with its page, slot
// and kind, and none that was overwritten, cut, empty or a moved live row.
#include "jet/deleted_rows.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "fixture/jet_deleted.h"
#include "fixture/jet_writer.h"
#include "jet/bytes.h"
#include "support/corpus_manifest.h"
#include "support/open_bytes.h"

namespace {

using fixture::Version;
using jet::RecoveredKind;

TEST(DeletedRowsTest, FindsEachWholeDeletedRowAndNoOther) {
  for (Version v : {Version::kJet3, Version::kJet4, Version::kAce12}) {
    SCOPED_TRACE(static_cast<int>(v));
    const fixture::Database sample = fixture::DeletedRowsSample(v);
    const fixture::Image image = fixture::DeletedRowsImage(v);
    auto db = test_support::OpenBytes(image.Flatten());
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    for (const fixture::Table& t : sample.tables) {
      SCOPED_TRACE(t.name);
      // The live rows read as before the damage.
      std::vector<jet::Value> live, want_live;
      for (size_t i = 0; i < t.rows.size(); ++i) {
        if (!t.deleted_rows.count(i)) want_live.push_back(t.rows[i][0]);
      }
      auto rs = (*db)->OpenTable(t.name);
      ASSERT_TRUE(rs.ok()) << rs.error().ToString();
      while (!(*rs)->Eof()) {
        live.push_back((*rs)->Fields(0).Value());
        ASSERT_TRUE((*rs)->MoveNext().ok());
      }
      EXPECT_EQ(live, want_live);
      jet::DeletedSlotCounts counts;
      auto found = jet::RecoverDeletedRows(**db, t.name, &counts);
      ASSERT_TRUE(found.ok()) << found.error().ToString();
      // People: two written over or cut, one holding nothing, two whole;
      // Loose: one given back, the home of its moved row, one whole.
      const jet::DeletedSlotCounts want_counts =
          t.name == "People" ? jet::DeletedSlotCounts{0, 0, 2, 1, 2}
                             : jet::DeletedSlotCounts{1, 1, 0, 0, 1};
      EXPECT_EQ(counts.given_back, want_counts.given_back);
      EXPECT_EQ(counts.moved_home, want_counts.moved_home);
      EXPECT_EQ(counts.not_a_row, want_counts.not_a_row);
      EXPECT_EQ(counts.holds_nothing, want_counts.holds_nothing);
      EXPECT_EQ(counts.found, want_counts.found);
      std::vector<jet::RecoveredRow> want;
      for (const fixture::WholeDeletedRow& w : fixture::WholeDeletedRows()) {
        if (t.name != w.table) continue;
        const fixture::RowPlace& at = image.layout.Table(t.name).rows[w.row];
        RecoveredKind kind = t.indexes.empty() ? RecoveredKind::kUnknown
                             : w.older_version ? RecoveredKind::kOlderVersion
                                               : RecoveredKind::kDeleted;
        want.push_back({at.page, at.index, kind,
                        jet::RecoveredFrom::kDeletedSlot, t.rows[w.row]});
      }
      ASSERT_EQ(found->rows.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(found->rows[i].page, want[i].page);
        EXPECT_EQ(found->rows[i].slot, want[i].slot);
        EXPECT_EQ(found->rows[i].kind, want[i].kind);
        EXPECT_EQ(found->rows[i].from, want[i].from);
        EXPECT_EQ(found->rows[i].values, want[i].values);
      }
      ASSERT_EQ(found->fields.size(), 2u);
      EXPECT_EQ(found->fields[1].Name(), "Name");
    }
  }
}

// A deleted row cut short at every byte (a later row written over its
// first bytes): recovery finds it only whole, never what is left of it.
TEST(DeletedRowsTest, DeletedRowCutAtAnyByteIsNotFound) {
  for (Version v : {Version::kJet3, Version::kJet4}) {
    fixture::Database db;
    db.version = v;
    fixture::Table t;
    t.name = "T";
    t.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 20}};
    for (int32_t i = 0; i < 4; ++i) {
      t.rows.push_back({i + 300, std::string("row ") + std::to_string(i)});
    }
    t.rows_per_page = 2;
    t.deleted_rows = {1};
    db.tables.push_back(t);
    const fixture::Image image = fixture::BuildImage(db);
    const fixture::RowPlace& row = image.layout.Table("T").rows[1];
    for (uint16_t keep = 1; keep <= row.length; ++keep) {
      SCOPED_TRACE(std::to_string(static_cast<int>(v)) + ", last " +
                   std::to_string(keep) + " of " + std::to_string(row.length) +
                   " bytes");
      fixture::Image cut = image;
      fixture::CutRow(cut, row, keep);
      auto opened = test_support::OpenBytes(cut.Flatten());
      ASSERT_TRUE(opened.ok()) << opened.error().ToString();
      auto found = jet::RecoverDeletedRows(**opened, "T");
      ASSERT_TRUE(found.ok()) << found.error().ToString();
      if (keep < row.length) {
        EXPECT_TRUE(found->rows.empty()) << [&] {
          std::string text;
          for (const jet::RecoveredRow& r : found->rows) {
            for (const jet::Value& x : r.values)
              text += jet::FormatValue(x) + "|";
          }
          return text;
        }();
        continue;
      }
      ASSERT_EQ(found->rows.size(), 1u);
      EXPECT_EQ(found->rows[0].values, t.rows[1]);
    }
  }
}

// A data page that names the table but that its usage map no longer
// lists: its rows, live-flagged or deleted, are found as "unlisted page";
// the table's own deleted slots still as "deleted slot".
TEST(DeletedRowsTest, FindsTheRowsOfPagesTheMapLetGo) {
  for (Version v : {Version::kJet3, Version::kJet4}) {
    SCOPED_TRACE(static_cast<int>(v));
    fixture::Database db;
    db.version = v;
    fixture::Table t;
    t.name = "T";
    t.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 20}};
    for (int32_t i = 0; i < 6; ++i) {
      t.rows.push_back({i, std::string("row ") + std::to_string(i)});
    }
    t.rows_per_page = 2;
    t.deleted_rows = {3, 4};
    db.tables.push_back(t);
    fixture::Image image = fixture::BuildImage(db);
    const fixture::TableLayout& layout = image.layout.Table("T");
    // Rows 2 and 3 share the second page; the inline map's bit for it goes.
    const uint32_t let_go = layout.rows[2].page;
    ASSERT_EQ(layout.rows[3].page, let_go);
    const fixture::RowPlace& map = layout.used_pages_map;
    std::vector<std::byte>& map_page = image.pages.at(map.page);
    ASSERT_EQ(map_page[map.offset], std::byte{0});  // an inline map
    const uint32_t first = jet::DecodeU32Le(map_page.data() + map.offset + 1);
    const uint32_t bit = let_go - first;
    map_page[map.offset + 5u + bit / 8] &= ~std::byte(1u << (bit % 8));

    auto opened = test_support::OpenBytes(image.Flatten());
    ASSERT_TRUE(opened.ok()) << opened.error().ToString();
    auto found = jet::RecoverDeletedRows(**opened, "T");
    ASSERT_TRUE(found.ok()) << found.error().ToString();
    struct Want {
      size_t row;
      jet::RecoveredFrom from;
    };
    const Want want[] = {{4, jet::RecoveredFrom::kDeletedSlot},
                         {2, jet::RecoveredFrom::kUnlistedPage},
                         {3, jet::RecoveredFrom::kUnlistedPage}};
    ASSERT_EQ(found->rows.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
      SCOPED_TRACE(want[i].row);
      EXPECT_EQ(found->rows[i].page, layout.rows[want[i].row].page);
      EXPECT_EQ(found->rows[i].slot, layout.rows[want[i].row].index);
      EXPECT_EQ(found->rows[i].from, want[i].from);
      EXPECT_EQ(found->rows[i].kind, RecoveredKind::kUnknown);
      EXPECT_EQ(found->rows[i].values, t.rows[want[i].row]);
    }
  }
}

// A table whose usage map cannot be read: the pages that name it are its
// own, so its deleted rows are found all the same, and told apart from
// its live rows.
TEST(DeletedRowsTest, UsageMapLostLeavesThePagesThatNameTheTable) {
  fixture::Image image = fixture::DeletedRowsImage(Version::kJet4);
  const fixture::TableLayout& people = image.layout.Table("People");
  const fixture::RowPlace& map = people.used_pages_map;
  image.pages.at(map.page)[map.offset] = std::byte{9};  // no known kind
  auto db = test_support::OpenBytes(image.Flatten());
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  EXPECT_FALSE((*db)->OpenTable("People").ok());
  auto found = jet::RecoverDeletedRows(**db, "People");
  ASSERT_TRUE(found.ok()) << found.error().ToString();
  ASSERT_EQ(found->rows.size(), 2u);
  EXPECT_EQ(found->rows[0].slot, people.rows[1].index);
  EXPECT_EQ(found->rows[0].kind, RecoveredKind::kDeleted);
  EXPECT_EQ(found->rows[1].slot, people.rows[3].index);
  EXPECT_EQ(found->rows[1].kind, RecoveredKind::kOlderVersion);
  EXPECT_EQ(found->rows[1].from, jet::RecoveredFrom::kDeletedSlot);
}

TEST(DeletedRowsTest, NamesTheTableItCannotRead) {
  auto db = test_support::OpenBytes(
      fixture::DeletedRowsImage(Version::kJet4).Flatten());
  ASSERT_TRUE(db.ok());
  auto missing = jet::RecoverDeletedRows(**db, "Nobody");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().number(), 3078);
}

// The deleted records the sample files are known to keep.
TEST(DeletedRowsTest, CorpusFilesKeepTheirDeletedRecords) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files";
  struct Case {
    const char* file;
    const char* connect;
    const char* table;
    uint32_t page;  // a deleted record lies there; 0: anywhere
    size_t at_least;
  };
  const Case cases[] = {
      {"dado20066-access__Persone.accdb", "", "Anagrafica", 97, 1},
      {"codepau-catalog__biblio.mdb", "", "Alumnxs", 26, 1},
      {"allomani-fawatir__database.mdb", "MS Access;PWD=master", nullptr, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto db =
        jet::DBEngine::OpenDatabase(dir + "/" + c.file, false, true, c.connect);
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    std::vector<std::string> tables;
    if (c.table != nullptr) {
      tables.push_back(c.table);
    } else {
      for (const jet::TableDef& t : (*db)->TableDefs()) {
        if (!t.IsSystem() && !t.IsLinked()) tables.push_back(t.Name());
      }
    }
    size_t deleted = 0;
    for (const std::string& name : tables) {
      auto found = jet::RecoverDeletedRows(**db, name);
      ASSERT_TRUE(found.ok()) << name << ": " << found.error().ToString();
      for (const jet::RecoveredRow& r : found->rows) {
        if (r.kind == RecoveredKind::kDeleted &&
            (c.page == 0 || r.page == c.page)) {
          ++deleted;
        }
      }
    }
    EXPECT_GE(deleted, c.at_least);
  }
}

// Per corpus file, what recovery finds in its user tables: deleted rows,
// older versions, rows of tables without a key, and how many of them came
// from pages the usage maps let go. The whole-corpus totals keep the rows
// the sample files are known to hold.
TEST(DeletedRowsTest, CorpusFigures) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files";
  size_t files = 0, deleted = 0, older = 0, unknown = 0, unlisted = 0;
  // What became of every slot flagged deleted, in user and system tables.
  jet::DeletedSlotCounts slots[2];
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(dir)) {
    auto db = jet::DBEngine::OpenDatabase(dir + "/" + f.file, false, true,
                                          f.Connect());
    if (!db.ok()) continue;
    size_t counts[3] = {0, 0, 0};
    size_t from_unlisted = 0;
    for (const jet::TableDef& t : (*db)->TableDefs()) {
      if (t.IsLinked()) continue;
      jet::DeletedSlotCounts table_slots;
      auto found = jet::RecoverDeletedRows(**db, t.Name(), &table_slots);
      if (!found.ok()) continue;
      slots[t.IsSystem()] += table_slots;
      if (t.IsSystem()) continue;
      for (const jet::RecoveredRow& r : found->rows) {
        ++counts[static_cast<int>(r.kind)];
        from_unlisted += r.from == jet::RecoveredFrom::kUnlistedPage;
      }
    }
    ++files;
    deleted += counts[0];
    older += counts[1];
    unknown += counts[2];
    unlisted += from_unlisted;
    if (counts[0] + counts[1] + counts[2] == 0) continue;
    std::cout << "[ recover ] " << f.file << ": " << counts[0] << " deleted, "
              << counts[1] << " older versions, " << counts[2]
              << " without a key (" << from_unlisted
              << " from unlisted pages)\n";
  }
  std::cout << "[ recover ] " << files << " files: " << deleted << " deleted, "
            << older << " older versions, " << unknown << " without a key; "
            << unlisted << " from unlisted pages\n";
  for (bool system : {false, true}) {
    const jet::DeletedSlotCounts& c = slots[system];
    std::cout << "[ recover ] slots flagged deleted in "
              << (system ? "system" : "user") << " tables: "
              << c.given_back + c.moved_home + c.not_a_row + c.holds_nothing +
                     c.found
              << " (" << c.given_back << " given back, " << c.moved_home
              << " homes of moved live rows, " << c.not_a_row << " not a row, "
              << c.holds_nothing << " holding nothing, " << c.found
              << " found)\n";
  }
  EXPECT_GT(files, 50u);
  EXPECT_GT(deleted, 0u);
  EXPECT_GT(older, 0u);
}

}  // namespace
