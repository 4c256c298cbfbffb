// The record list's packed row storage.
#include "contents/row_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace contents {
namespace {

std::vector<std::string> RowOf(const RowStore& store, RowId row) {
  std::vector<std::string> cells;
  for (size_t c = 0; c < store.ColumnCount(); ++c) {
    cells.emplace_back(store.Cell(row, c));
  }
  return cells;
}

TEST(RowStoreTest, EveryRowHasACellPerColumn) {
  RowStore store;
  for (const char* name : {"Id", "Name", "City"}) store.AddColumn(name);
  RowId first = store.AddRow("1");
  store.SetCell(first, 2, "Bandung");
  RowId second = store.AddRow("");
  store.SetCell(second, 1, "Budi");
  store.AddRow("3");
  ASSERT_EQ(store.RowCount(), 3u);
  EXPECT_EQ(RowOf(store, 0), (std::vector<std::string>{"1", "", "Bandung"}));
  EXPECT_EQ(RowOf(store, 1), (std::vector<std::string>{"", "Budi", ""}));
  EXPECT_EQ(RowOf(store, 2), (std::vector<std::string>{"3", "", ""}));
}

TEST(RowStoreTest, CellsOutsideTheRowAreDroppedOrEmpty) {
  RowStore store;
  store.AddColumn("A");
  store.AddColumn("B");
  RowId row = store.AddRow("a");
  store.SetCell(row, 2, "past the last column");
  store.SetCell(row, 0, "first cell is AddRow's");
  store.SetCell(row, -1, "negative");
  store.SetCell(row + 1, 1, "no such row");
  EXPECT_EQ(RowOf(store, row), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(store.Cell(row, 2), "");
  EXPECT_EQ(store.Cell(row + 1, 0), "");
  EXPECT_EQ(store.RowCount(), 1u);
}

TEST(RowStoreTest, EarlierRowsCanStillBeSet) {
  RowStore store;
  store.AddColumn("A");
  store.AddColumn("B");
  RowId first = store.AddRow("a1");
  store.SetCell(first, 1, "b1");
  store.AddRow("a2");
  store.SetCell(first, 1, "changed");
  EXPECT_EQ(RowOf(store, first), (std::vector<std::string>{"a1", "changed"}));
}

TEST(RowStoreTest, WithoutColumnsARowStillHoldsItsFirstCell) {
  RowStore store;
  store.AddRow("only");
  store.AddRow("next");
  EXPECT_EQ(store.Cell(0, 0), "only");
  EXPECT_EQ(store.Cell(1, 0), "next");
}

TEST(RowStoreTest, ClearRowsKeepsColumnsAndClearColumnsKeepsRows) {
  RowStore store;
  store.AddColumn("A");
  store.AddRow("old");
  store.ClearRows();
  EXPECT_EQ(store.RowCount(), 0u);
  EXPECT_EQ(store.ColumnCount(), 1u);
  store.AddRow("new");
  store.ClearColumns();
  EXPECT_EQ(store.ColumnCount(), 0u);
  EXPECT_EQ(store.Cell(0, 0), "new");
}

TEST(RowStoreTest, TextSurvivesPackingAcrossManyChunks) {
  // Enough text to fill several chunks, with cells of every size from empty
  // to larger than a chunk, so cells meet chunk ends in every way.
  RowStore store;
  store.AddColumn("N");
  store.AddColumn("Text");
  auto text_of = [](size_t r) {
    size_t size = r % 997 == 0 ? (size_t{1} << 20) + r : r % 300;
    return std::string(size, static_cast<char>('a' + r % 26));
  };
  const size_t kRows = 20000;
  for (size_t r = 0; r < kRows; ++r) {
    RowId row = store.AddRow(std::to_string(r));
    store.SetCell(row, 1, text_of(r));
  }
  ASSERT_EQ(store.RowCount(), kRows);
  for (size_t r = 0; r < kRows; ++r) {
    ASSERT_EQ(store.Cell(r, 0), std::to_string(r));
    ASSERT_EQ(store.Cell(r, 1), text_of(r)) << "row " << r;
  }
}

}  // namespace
}  // namespace contents
