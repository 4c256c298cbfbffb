// The record list's salvage operations: deleted rows shown apart from live
// data, and a damaged table read again with what survives shown.
#include "contents/salvage_contents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contents/row_store.h"
#include "fixture/jet_deleted.h"
#include "fixture/jet_writer.h"
#include "schema/node_tree.h"
#include "schema/schema_tree.h"
#include "support/fakes.h"
#include "support/fixture_files.h"
#include "support/open_bytes.h"
#include "support/row_store_lines.h"

namespace contents {
namespace {

using test_support::Lines;

// Recovered rows are listed behind five columns that say what each row is and where it was found,
// followed by the table's own columns. The call replaces what the list held and marks its rows as
// recovered.
TEST(ShowDeletedRowsTest, RowsApartWithTheirStateFirst) {
  const fixture::Image image =
      fixture::DeletedRowsImage(fixture::Version::kJet4);
  auto db = test_support::OpenBytes(image.Flatten());
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  // The layout records where the fixture put each row, so the expected pages and slots follow the
  // fixture instead of being fixed numbers.
  const fixture::TableLayout& people = image.layout.Table("People");
  // Gives the "Page|Slot" pair as it stands in a joined line.
  auto at = [&](size_t row) {
    return std::to_string(people.rows[row].page) + "|" +
           std::to_string(people.rows[row].index);
  };

  RowStore lv;
  // A leftover column, which must be gone from the header line below.
  lv.AddColumn("stale");
  testing_fakes::FakeAlert alert;
  ShowDeletedRows(db->get(), "People", lv, alert);
  EXPECT_EQ(Lines(lv), (std::vector<std::string>{
                           "State|Kind|Page|Slot|Found in|Id|Name",
                           "deleted|deleted|" + at(1) + "|deleted slot|2|Bob",
                           "deleted|older version|" + at(3) +
                               "|deleted slot|1|Ann Smith"}));
  EXPECT_EQ(lv.rows_shown(), RowsShown::kRecovered);
  EXPECT_TRUE(alert.shown.empty());

  // Live rows after them are live again.
  lv.ClearRows();
  // ClearRows resets the mark along with the rows; without that, live rows added next would still
  // count as recovered.
  EXPECT_EQ(lv.rows_shown(), RowsShown::kLive);

  // ClearRows above kept the columns of the earlier listing, so the zero column count below shows
  // that a failed call empties the list completely.
  testing_fakes::FakeAlert failed;
  ShowDeletedRows(db->get(), "Nobody", lv, failed);
  EXPECT_EQ(lv.ColumnCount(), 0u);
  EXPECT_EQ(lv.RowCount(), 0u);
  EXPECT_EQ(failed.shown,
            std::vector<std::string>{
                "The database engine cannot find the input table or query "
                "'Nobody'. Make sure it exists and that its name is spelled "
                "correctly."});
}

TEST(ShowDeletedRowsTest, TableWithoutDeletedRowsSaysSo) {
  fixture::Table t;
  t.name = "T";
  t.columns = {{"Id", fixture::kLong}};
  // A live row, which must not appear among the deleted ones.
  t.rows = {{int32_t{1}}};
  fixture::Database file;
  file.tables.push_back(t);
  auto db = test_support::OpenBytes(fixture::Build(file));
  ASSERT_TRUE(db.ok());
  RowStore lv;
  testing_fakes::FakeAlert alert;
  ShowDeletedRows(db->get(), "T", lv, alert);
  EXPECT_EQ(lv.RowCount(), 0u);
  EXPECT_EQ(alert.shown, std::vector<std::string>{
                             "No deleted rows of 'T' are left in the file."});
}

// A row cut short: the plain read stops there, "Read what survives" shows
// the others and says what was left out; an intact table reads quietly.
TEST(ShowTableSalvagedTest, ShowsWhatSurvivesAndSaysWhatWasLeftOut) {
  fixture::Table t;
  t.name = "T";
  t.columns = {{"Id", fixture::kLong}};
  t.rows = {{int32_t{0}}, {int32_t{1}}, {int32_t{2}}, {int32_t{3}}};
  // Spreads the four rows over two pages, so the damaged row has a neighbour on its own page and
  // rows on a later one, and all three must survive.
  t.rows_per_page = 2;
  // An intact copy in the same file, to show that the damage to T doesn't touch other tables.
  fixture::Table whole = t;
  whole.name = "Whole";
  fixture::Database file;
  file.tables = {t, whole};
  fixture::Image image = fixture::BuildImage(file);
  const fixture::RowPlace& cut = image.layout.Table("T").rows[1];
  // Moves the start of row 1 to one byte before its end, leaving a single byte of it. The slot
  // entry is 16 bits with the low byte first: an end of 4096 would give 4095, written as 0xFF then
  // 0x0F.
  const auto one_byte = static_cast<uint16_t>(cut.end() - 1);
  image.pages.at(cut.page)[cut.entry] = std::byte(one_byte & 0xFF);
  image.pages.at(cut.page)[cut.entry + 1] = std::byte(one_byte >> 8);
  // Flattened only after the change to the page, so that the opened bytes include it.
  auto db = test_support::OpenBytes(image.Flatten());
  ASSERT_TRUE(db.ok()) << db.error().ToString();

  RowStore lv;
  std::shared_ptr<jet::Recordset> rs;
  testing_fakes::FakeAlert alert;
  ShowTableSalvaged(db->get(), "T", lv, rs, alert);
  EXPECT_EQ(Lines(lv), (std::vector<std::string>{"Id", "0", "2", "3"}));
  // A salvage read fills the list itself and hands back no recordset.
  EXPECT_EQ(rs, nullptr);
  ASSERT_EQ(alert.shown.size(), 1u);
  // Only the beginning is compared; the engine's further detail may follow it.
  const std::string head =
      "1 damaged part of 'T' left out; the rest is shown.\npage " +
      std::to_string(cut.page) + ", row 1: The database is damaged";
  EXPECT_EQ(alert.shown[0].substr(0, head.size()), head) << alert.shown[0];

  // The open's own settings are untouched: a plain read still stops.
  auto plain = (*db)->OpenTable("T");
  // The damage may surface when the table is opened or at a later MoveNext, and either counts.
  // Reaching the end without an error leaves this false and fails the test.
  bool stopped = !plain.ok();
  if (plain.ok()) {
    while (!stopped && !(*plain)->Eof()) stopped = !(*plain)->MoveNext().ok();
  }
  EXPECT_TRUE(stopped);

  testing_fakes::FakeAlert quiet;
  // Uses the same list again, so T's rows must be replaced, not added to.
  ShowTableSalvaged(db->get(), "Whole", lv, rs, quiet);
  EXPECT_EQ(Lines(lv), (std::vector<std::string>{"Id", "0", "1", "2", "3"}));
  EXPECT_TRUE(quiet.shown.empty());
}

// A click on a table of a tree that a salvage open built reads the table
// with salvage: what survives, and what was left out said; a click on any
// other node changes nothing.
TEST(ShowTableContentsSalvagedTest, ClickReadsTheTableBySalvage) {
  // Here salvage is a setting of the open itself, unlike the test above, where a plain open is
  // read with salvage for one table.
  jet::OpenSettings salvage;
  salvage.salvage = true;
  auto db = test_support::OpenBytes(testing_fakes::LostCatalogImage().Flatten(),
                                    "", salvage);
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  schema::NodeTree tv;
  (void)schema::BuildTree(**db, tv);
  std::optional<schema::NodeId> kept = tv.Find("Table", "Kept");
  std::optional<schema::NodeId> whole = tv.Find("Table", "Whole");
  // Both nodes are dereferenced below, so the test stops here if either is absent, and prints the
  // tree.
  ASSERT_TRUE(kept && whole) << tv.ToString();

  RowStore lv;
  std::shared_ptr<jet::Recordset> rs;
  testing_fakes::FakeAlert alert;
  ShowTableContentsSalvaged(db->get(), tv, *kept, lv, rs, alert);
  EXPECT_EQ(Lines(lv), (std::vector<std::string>{"Id", "0", "2", "3"}));
  EXPECT_EQ(rs, nullptr);
  ASSERT_EQ(alert.shown.size(), 1u);
  EXPECT_TRUE(alert.shown[0].starts_with(
      "1 damaged part of 'Kept' left out; the rest is shown.\npage "))
      << alert.shown[0];

  // The root and a node beneath the table: neither click may clear the rows already shown.
  for (schema::NodeId other : {tv.Roots()[0], tv.Children(*kept)[0]}) {
    ShowTableContentsSalvaged(db->get(), tv, other, lv, rs, alert);
    EXPECT_EQ(Lines(lv), (std::vector<std::string>{"Id", "0", "2", "3"}));
  }
  ShowTableContentsSalvaged(db->get(), tv, *whole, lv, rs, alert);
  EXPECT_EQ(Lines(lv), (std::vector<std::string>{"Id", "7"}));
  // Still the one message from Kept, so neither the clicks on other nodes nor the intact table
  // added another.
  EXPECT_EQ(alert.shown.size(), 1u);
}

}  // namespace
}  // namespace contents
