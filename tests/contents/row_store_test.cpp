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

TEST(RowStoreTest, CellsOfEverySizeInEveryPosition) {
  // Sizes on each side of a one-, two- and three-byte length, of the size
  // kept aside and of a chunk, each in the first, a middle and the last cell,
  // between rows whose last cell is never set, which must stay empty.
  const size_t kSizes[] = {0,
                           1,
                           127,
                           128,
                           129,
                           16383,
                           16384,
                           65535,
                           65536,
                           1u << 20,
                           (1u << 20) + 1,
                           3u << 20};
  for (size_t position = 0; position < 3; ++position) {
    for (size_t size : kSizes) {
      SCOPED_TRACE("size " + std::to_string(size) + " in cell " +
                   std::to_string(position));
      RowStore store;
      for (const char* name : {"A", "B", "C"}) store.AddColumn(name);
      std::vector<std::vector<std::string>> rows;
      for (size_t r = 0; r < 6; ++r) {
        std::vector<std::string> cells = {"a" + std::to_string(r), "b", ""};
        if (r % 2 == 1) {
          cells[2] = "c";
          cells[position] = std::string(size, 'x');
        }
        RowId row = store.AddRow(cells[0]);
        store.SetCell(row, 1, cells[1]);
        if (r % 2 == 1) store.SetCell(row, 2, cells[2]);
        rows.push_back(cells);
      }
      for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(RowOf(store, r), rows[r]) << "row " << r;
      }
    }
  }
}

TEST(RowStoreTest, RowsLargerThanAChunk) {
  // Rows of many cells each below the size kept aside, so that a row
  // outgrows its chunk cell by cell, between rows of ordinary size.
  const struct {
    const char* what;
    size_t cells;
    size_t cell_size;
  } kCases[] = {
      {"a little over a chunk", 20, 60000},
      {"several chunks", 200, 60000},
      {"many cells", 2000, 600},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RowStore store;
    for (size_t i = 0; i < c.cells; ++i) store.AddColumn("C");
    auto text_of = [&](size_t row, size_t cell) {
      return std::string(row % 2 == 0 ? 3 : c.cell_size,
                         static_cast<char>('a' + (row + cell) % 26));
    };
    const size_t kRows = 6;
    for (size_t r = 0; r < kRows; ++r) {
      RowId row = store.AddRow(text_of(r, 0));
      for (size_t i = 1; i < c.cells; ++i) {
        store.SetCell(row, static_cast<int>(i), text_of(r, i));
      }
    }
    for (size_t r = 0; r < kRows; ++r) {
      for (size_t i = 0; i < c.cells; ++i) {
        ASSERT_EQ(store.Cell(r, i), text_of(r, i))
            << "row " << r << " cell " << i;
      }
    }
  }
}

TEST(RowStoreTest, CellsSetInAnyOrder) {
  // Each case sets cells of the newest row, or of the one before, in its own
  // order; the last text set for a cell is the one shown.
  struct Set {
    RowId row;
    int column;
    std::string text;
  };
  // Large enough to be kept aside.
  const std::string kLarge(70000, 'L');
  const struct {
    const char* what;
    std::vector<Set> sets;
    std::vector<std::string> row0, row1;
  } kCases[] = {
      {"in order",
       {{1, 1, "b"}, {1, 2, "c"}, {1, 3, "d"}},
       {"a0", "", "", ""},
       {"a1", "b", "c", "d"}},
      {"last column only",
       {{1, 3, "d"}},
       {"a0", "", "", ""},
       {"a1", "", "", "d"}},
      {"backwards",
       {{1, 3, "d"}, {1, 2, "c"}, {1, 1, "b"}},
       {"a0", "", "", ""},
       {"a1", "b", "c", "d"}},
      {"twice",
       {{1, 1, "b"}, {1, 1, "B"}, {1, 2, "c"}},
       {"a0", "", "", ""},
       {"a1", "B", "c", ""}},
      {"emptied",
       {{1, 1, "b"}, {1, 2, "c"}, {1, 1, ""}},
       {"a0", "", "", ""},
       {"a1", "", "c", ""}},
      {"earlier row between",
       {{1, 1, "b"}, {0, 2, "x"}, {1, 2, "c"}},
       {"a0", "", "x", ""},
       {"a1", "b", "c", ""}},
      {"large cells, one replaced",
       {{1, 1, kLarge}, {1, 1, "b"}, {1, 2, kLarge}},
       {"a0", "", "", ""},
       {"a1", "b", kLarge, ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RowStore store;
    for (const char* name : {"A", "B", "C", "D"}) store.AddColumn(name);
    store.AddRow("a0");
    store.AddRow("a1");
    for (const Set& set : c.sets) store.SetCell(set.row, set.column, set.text);
    EXPECT_EQ(RowOf(store, 0), c.row0);
    EXPECT_EQ(RowOf(store, 1), c.row1);
    // A row added afterwards starts empty and keeps its own cells.
    RowId next = store.AddRow("a2");
    store.SetCell(next, 2, "z");
    EXPECT_EQ(RowOf(store, 2), (std::vector<std::string>{"a2", "", "z", ""}));
    EXPECT_EQ(RowOf(store, 1), c.row1);
  }
}

}  // namespace
}  // namespace contents
