// Sorting the record list: the keys read back from the shown text, and the
// orders they give.
#include "contents/row_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "contents/table_contents.h"
#include "fixture/jet_writer.h"
#include "jet/value.h"
#include "schema/node_tree.h"
#include "schema/schema_tree.h"
#include "support/fakes.h"
#include "support/fixture_files.h"
#include "support/open_bytes.h"

namespace contents {
namespace {

TEST(DateTextKeyTest, ReadsBackWhatTheFormatterWrites) {
  // Days as the engine stores them, and the time they stand for: a negative
  // day's fraction is its time of day, as for a positive one.
  const struct {
    // The day and its fraction are read apart: -1.25 is day -1 at a quarter past midnight's start,
    // so it stands for -1 + 0.25 = -0.75. Sorting on the stored number would run the times within
    // a negative day backwards.
    double stored;
    double chronological;
  } kCases[] = {
      {0, 0},
      {0.25, 0.25},  // a time alone
      {1.25, 1.25},
      {45000.25, 45000.25},
      {-1.25, -0.75},
      {-693594, -693594},                      // 0001-01-01
      {-694325, -694325},                      // 0000-01-01
      {-694326.5, -694325.5},                  // -0001-12-31 12:00:00
      {2958465.999988426, 2958465.999988426},  // 9999-12-31 23:59:59
      {3.5e6, 3.5e6},  // past the dates the engine writes as dates
      {-4e6, -4e6},
  };
  for (const auto& c : kCases) {
    // The text comes from the formatter itself, so a change to its format that DateTextKey doesn't
    // follow fails here.
    std::string text = jet::FormatDate(c.stored);
    SCOPED_TRACE(text);
    std::optional<double> key = DateTextKey(text);
    ASSERT_TRUE(key.has_value());
    // One second, as a fraction of a day, since the text carries whole seconds.
    EXPECT_NEAR(*key, c.chronological, 1.0 / 86400);
  }
  // The whole text must match: a one-digit hour, missing seconds, a month 13 or one trailing
  // character each leave no key.
  for (const char* text : {"", "abc", "2023-13-01", "2023-03-15 6:00:00",
                           "2023-03-15 06:00:00x", "NaN", "12:00"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(DateTextKey(text).has_value());
  }
  EXPECT_EQ(DateTextKey("Infinity"), std::numeric_limits<double>::infinity());
}

// A one-column store holding `cells`; "" is an empty cell.
RowStore OneColumn(const std::vector<std::string>& cells) {
  RowStore store;
  store.AddColumn("C");
  // AddRow fills the first cell, so row n holds cells[n].
  for (const std::string& cell : cells) store.AddRow(cell);
  return store;
}

// SortedRows gives row numbers in sorted order; this reads the cells back in that order so that
// cases can be written as text.
std::vector<std::string> Sorted(const std::vector<std::string>& cells,
                                ColumnKind kind, bool descending) {
  RowStore store = OneColumn(cells);
  std::vector<std::string> out;
  for (uint32_t row : SortedRows(store, 0, kind, descending)) {
    out.emplace_back(store.Cell(row, 0));
  }
  return out;
}

// Ascending order puts empty cells first, and NaN or an unreadable date last. The two 19-digit
// integers round to the same double, as do 1 and 1.0000000000000000000000000001; each pair is
// added larger first, so a sort by double alone would leave it reversed. A time alone counts as
// day 0, so 06:00:00 (0.25) follows 1899-12-29 06:00:00 (-0.75). Text ignores ASCII case until the
// letters tie, then puts "B" before "b".
TEST(SortedRowsTest, NumbersDatesAndTextInBothDirections) {
  const struct {
    const char* name;
    ColumnKind kind;
    std::vector<std::string> cells;
    std::vector<std::string> ascending;
  } kCases[] = {
      {"numbers",
       ColumnKind::kNumber,
       {"10", "9", "", "-1.5", "NaN", "Infinity", "0.1", "-Infinity", "-10",
        "9223372036854775807", "9223372036854775806", ""},
       {"", "", "-Infinity", "-10", "-1.5", "0.1", "9", "10",
        "9223372036854775806", "9223372036854775807", "Infinity", "NaN"}},
      {"decimals past a double",
       ColumnKind::kNumber,
       {"-0.0000000000000000000000000002", "-0.0000000000000000000000000001",
        "1.0000000000000000000000000001", "1"},
       {"-0.0000000000000000000000000002", "-0.0000000000000000000000000001",
        "1", "1.0000000000000000000000000001"}},
      {"dates",
       ColumnKind::kDate,
       {"2023-03-15 06:00:00", "", "06:00:00", "1899-12-29 06:00:00",
        "-0001-01-01", "9999-12-31 23:59:59", "2023-03-15", "bogus",
        "1900-01-01"},
       {"", "-0001-01-01", "1899-12-29 06:00:00", "06:00:00", "1900-01-01",
        "2023-03-15", "2023-03-15 06:00:00", "9999-12-31 23:59:59", "bogus"}},
      {"text",
       ColumnKind::kText,
       {"b", "B", "a", "", "\xC3\x84pfel", "ab", "Zebra", "abcdefghij",
        "abcdefghi", "10", "9"},
       {"", "10", "9", "a", "ab", "abcdefghi", "abcdefghij", "B", "b", "Zebra",
        "\xC3\x84pfel"}},
      // Long shared beginnings are compared on past them.
      {"long text",
       ColumnKind::kText,
       {"Customer number 0010", "customer number 0009", "",
        "CUSTOMER NUMBER 0009", "Customer number 00100", "Customer number",
        "Customer number 0010 "},
       {"", "Customer number", "CUSTOMER NUMBER 0009", "customer number 0009",
        "Customer number 0010", "Customer number 0010 ",
        "Customer number 00100"}},
      // Numbers in a text column sort as text.
      {"yes/no as text",
       ColumnKind::kText,
       {"True", "False", ""},
       {"", "False", "True"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sorted(c.cells, c.kind, false), c.ascending);
    // A plain reversal is enough because the only equal cells in these cases are empty ones, which
    // look the same whichever comes first.
    std::vector<std::string> descending(c.ascending.rbegin(),
                                        c.ascending.rend());
    EXPECT_EQ(Sorted(c.cells, c.kind, true), descending);
  }
}

// Descending reverses the groups of equal keys but not the rows inside them. Ascending gives 3,5
// (empty), 1,4 ("1"), 0,2 ("2"); descending gives 0,2, 1,4, 3,5. Reversing the finished ascending
// list would give 2,0,4,1,5,3 and fail.
TEST(SortedRowsTest, EqualCellsKeepTheOrderAddedEitherWay) {
  RowStore store;
  store.AddColumn("Key");
  store.AddColumn("Row");
  const char* kKeys[] = {"2", "1", "2", "", "1", ""};
  for (int r = 0; r < 6; ++r) {
    RowId row = store.AddRow(kKeys[r]);
    store.SetCell(row, 1, std::to_string(r));
  }
  for (ColumnKind kind : {ColumnKind::kNumber, ColumnKind::kText}) {
    EXPECT_EQ(SortedRows(store, 0, kind, false),
              (std::vector<uint32_t>{3, 5, 1, 4, 0, 2}));
    EXPECT_EQ(SortedRows(store, 0, kind, true),
              (std::vector<uint32_t>{0, 2, 1, 4, 3, 5}));
  }
  // With no columns either, column 0 doesn't exist, and the result must still be an empty list.
  EXPECT_TRUE(SortedRows(RowStore(), 0, ColumnKind::kText, false).empty());
}

// The kinds the contents handler gives each column of a real table.
class KindRecorder : public RowStore {
 public:
  std::vector<ColumnKind> kinds;
  void SetColumnKind(size_t column, ColumnKind kind) override {
    // Grows and never shrinks, so columns may be reported in any order without losing a kind
    // already recorded.
    kinds.resize(std::max(kinds.size(), column + 1));
    kinds[column] = kind;
  }
};

// Runs the real path from file bytes to tree to table contents, with a recording store in place of
// the list. The yes/no column Active is expected as text, which agrees with the "yes/no as text"
// sorting case above.
TEST(ColumnKindOfTest, TheHandlerTellsTheListEachColumnsKind) {
  test_support::OpenedBytes db =
      test_support::OpenBytes(fixture::Build(testing_fakes::SchemaSample()));
  ASSERT_TRUE(db.ok());
  schema::NodeTree tv;
  (void)schema::BuildTree(**db, tv);
  KindRecorder lv;
  std::shared_ptr<jet::Recordset> rs;
  testing_fakes::FakeAlert alert;
  ShowTableContents(db->get(), tv, *tv.Find("Table", "Customer"), lv, rs,
                    alert);
  using K = ColumnKind;
  // City, Active, Count, Total, Notes, Small, Price, Ratio, When.
  EXPECT_EQ(lv.kinds, (std::vector<K>{K::kText, K::kText, K::kNumber,
                                      K::kNumber, K::kText, K::kNumber,
                                      K::kNumber, K::kNumber, K::kDate}));
}

}  // namespace
}  // namespace contents
