// One scan returns each stored byte once: rows whose bytes overlap, and
// rows reached twice through pointers (overflow rows, long values, links
// in the catalog), are damage instead of a way to make a small file read
// back without end.
#include "jet/table_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/bytes.h"
#include "jet/dao.h"
#include "support/open_bytes.h"

namespace jet {
namespace {

using fixture::Image;
using fixture::Version;

std::byte* At(Image& image, uint32_t page, size_t offset) {
  return image.pages.at(page).data() + offset;
}

// Reads every row of `table`; the first error, or OK.
Status ReadAll(Database& db, const std::string& table) {
  auto rs = db.OpenTable(table);
  if (!rs.ok()) return rs.take_error();
  while (!(*rs)->Eof()) {
    Status moved = (*rs)->MoveNext();
    if (!moved.ok()) return moved;
  }
  return Status::Ok();
}

std::string Damaged(const std::string& what, uint32_t page) {
  return "The database is damaged and cannot be read: " + what + " (page " +
         std::to_string(page) + ").";
}

class TableScanTest : public ::testing::TestWithParam<Version> {
 protected:
  fixture::Database Base() const {
    fixture::Database db;
    db.version = GetParam();
    return db;
  }
  uint32_t PageSize() const {
    return GetParam() == Version::kJet3 ? 2048 : 4096;
  }
};

// Row 1, deleted, is given the page's end as its offset, so row 2, given
// row 0's offset, runs over exactly row 0's bytes; with more such slots a
// page could return its bytes any number of times.
TEST_P(TableScanTest, LiveRowsThatOverlapAreDamage) {
  fixture::Table t;
  t.name = "People";
  t.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 50}};
  t.rows = {{int32_t{1}, "one"}, {int32_t{2}, "two"}, {int32_t{3}, "three"}};
  fixture::Database db = Base();
  db.tables.push_back(t);
  Image image = fixture::BuildImage(db);
  const auto& rows = image.layout.Table("People").rows;
  ASSERT_EQ(rows[0].page, rows[2].page);
  uint32_t page = rows[0].page;
  EncodeU16Le(At(image, page, rows[1].entry),
              static_cast<uint16_t>(0x8000 | PageSize()));
  EncodeU16Le(At(image, page, rows[2].entry), rows[0].offset);

  auto opened = test_support::OpenBytes(image.Flatten());
  ASSERT_TRUE(opened.ok()) << opened.error().description();
  Status s = ReadAll(**opened, "People");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().number(), kErrCorrupt);
  EXPECT_EQ(s.error().description(), Damaged("live rows overlap", page));
}

// Row 1's long-value field is made a copy of row 0's, for each way a
// long value can be stored outside its row.
TEST_P(TableScanTest, LongValueReachedTwiceIsDamage) {
  for (auto form :
       {fixture::LongValueForm::kSingle, fixture::LongValueForm::kChain}) {
    SCOPED_TRACE(static_cast<int>(form));
    fixture::Table t;
    t.name = "Notes";
    t.columns = {{"Id", fixture::kLong}, {"Body", fixture::kMemo}};
    t.rows = {{int32_t{1}, std::string(1500, 'a')},
              {int32_t{2}, std::string(1500, 'b')}};
    t.long_values = form;
    t.chain_piece = 600;
    fixture::Database db = Base();
    db.tables.push_back(t);
    Image image = fixture::BuildImage(db);
    const auto& layout = image.layout.Table("Notes");
    const fixture::LongValuePlace& first = layout.LongValue(0, 1);
    const fixture::LongValuePlace& second = layout.LongValue(1, 1);
    std::memcpy(At(image, second.page, second.field),
                At(image, first.page, first.field), 12);

    auto opened = test_support::OpenBytes(image.Flatten());
    ASSERT_TRUE(opened.ok()) << opened.error().description();
    Status s = ReadAll(**opened, "Notes");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(
        s.error().description(),
        Damaged("row reached through two pointers", first.rows.front().page));
    // Each value alone still reads: the table without the copy is whole.
    fixture::Database whole = Base();
    whole.tables.push_back(t);
    auto intact = test_support::OpenBytes(fixture::Build(whole));
    ASSERT_TRUE(intact.ok());
    EXPECT_TRUE(ReadAll(**intact, "Notes").ok());
  }
}

// Two overflow rows made to name one real row.
TEST_P(TableScanTest, OverflowTargetReachedTwiceIsDamage) {
  fixture::Table t;
  t.name = "Moved";
  t.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 50}};
  t.rows = {{int32_t{1}, "one"}, {int32_t{2}, "two"}, {int32_t{3}, "three"}};
  t.overflow_rows = {0, 1};
  fixture::Database db = Base();
  db.tables.push_back(t);
  Image image = fixture::BuildImage(db);
  const auto& layout = image.layout.Table("Moved");
  const fixture::RowPlace& slot0 = layout.rows[0];
  const fixture::RowPlace& slot1 = layout.rows[1];
  std::memcpy(At(image, slot1.page, slot1.offset),
              At(image, slot0.page, slot0.offset), 4);

  auto opened = test_support::OpenBytes(image.Flatten());
  ASSERT_TRUE(opened.ok()) << opened.error().description();
  Status s = ReadAll(**opened, "Moved");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().description(), Damaged("row reached through two pointers",
                                             layout.moved_rows.at(0).page));
}

// Many linked tables whose source paths are made one long value: opening
// the file decodes it once, then refuses the second use.
TEST_P(TableScanTest, CatalogLongValueReachedTwiceIsDamage) {
  fixture::Database db = Base();
  fixture::Table local;
  local.name = "Local";
  local.columns = {{"Id", fixture::kLong}};
  local.rows = {{int32_t{1}}};
  db.tables.push_back(local);
  for (int i = 0; i < 20; ++i) {
    fixture::LinkedTable link;
    link.name = "Link" + std::to_string(i);
    link.database = std::string(3000, 'p') + ".mdb";
    link.foreign_name = "Remote";
    db.linked_tables.push_back(link);
  }
  Image image = fixture::BuildImage(db);
  const auto& catalog = image.layout.catalog;
  std::vector<const fixture::LongValuePlace*> paths;
  for (const auto& lv : catalog.long_values) {
    if (lv.form != fixture::LongValueForm::kInline) paths.push_back(&lv);
  }
  ASSERT_EQ(paths.size(), 20u);
  for (size_t i = 1; i < paths.size(); ++i) {
    std::memcpy(At(image, paths[i]->page, paths[i]->field),
                At(image, paths[0]->page, paths[0]->field), 12);
  }
  auto opened = test_support::OpenBytes(image.Flatten());
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(
      opened.error().description(),
      Damaged("row reached through two pointers", paths[0]->rows.front().page));
}

// A catalog whose rows repeat one table keeps that table once and never
// decodes the repeats' long values: the repeat's source path is a copy of
// the first's, which would be refused if it were read.
TEST_P(TableScanTest, RepeatedCatalogRowsAreDroppedBeforeTheirValues) {
  fixture::Database db = Base();
  for (char c : {'p', 'q'}) {
    fixture::LinkedTable link;
    link.name = "Link";
    link.database = std::string(3000, c) + ".mdb";
    link.foreign_name = "Remote";
    db.linked_tables.push_back(link);
  }
  Image image = fixture::BuildImage(db);
  std::vector<const fixture::LongValuePlace*> paths;
  for (const auto& lv : image.layout.catalog.long_values) {
    if (lv.form != fixture::LongValueForm::kInline) paths.push_back(&lv);
  }
  ASSERT_EQ(paths.size(), 2u);
  std::memcpy(At(image, paths[1]->page, paths[1]->field),
              At(image, paths[0]->page, paths[0]->field), 12);
  auto opened = test_support::OpenBytes(image.Flatten());
  ASSERT_TRUE(opened.ok()) << opened.error().description();
  size_t links = 0;
  for (const TableDef& t : (**opened).TableDefs()) {
    links += t.Name() == "Link" ? 1 : 0;
  }
  EXPECT_EQ(links, 1u);
}

INSTANTIATE_TEST_SUITE_P(Versions, TableScanTest,
                         ::testing::Values(Version::kJet3, Version::kJet4),
                         [](const auto& info) {
                           return info.param == Version::kJet3 ? "Jet3"
                                                               : "Jet4";
                         });

}  // namespace
}  // namespace jet
