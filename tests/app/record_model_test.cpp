// The record list's model: what the view sees, and when it is told.
#include "app/record_model.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QString>

#include "app/item_tips.h"

namespace app {
namespace {

// Fills a RecordModel through the calls a table reader uses and looks at it from the view's side,
// through index(), data(), headerData() and the signals a QSignalSpy catches. Rows put in with
// AddRow and SetCell stay out of the view's sight until a batch is full or Flush announces them,
// so a test flushes before it expects its last rows. Cell reads the display text and gives an
// empty string where the model returns no value. Each test builds its own model, so they share no
// state.
QString Cell(const RecordModel& model, int row, int column) {
  return model.data(model.index(row, column)).toString();
}

TEST(RecordModelTest, AnnouncesWaitingRowsInBatches) {
  RecordModel model;
  model.AddColumn("N");
  model.AddColumn("Twice");
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  // Three full batches and five rows over, so the loop leaves five waiting that only Flush can
  // announce.
  const int kRows = 3 * static_cast<int>(RecordModel::kBatchRows) + 5;
  for (int r = 0; r < kRows; ++r) {
    contents::RowId row = model.AddRow(std::to_string(r));
    model.SetCell(row, 1, std::to_string(2 * r));
  }
  // Only full batches are announced while rows arrive; each once.
  EXPECT_EQ(inserted.count(), 3);
  EXPECT_EQ(model.rowCount(), 3 * static_cast<int>(RecordModel::kBatchRows));
  model.Flush();
  EXPECT_EQ(inserted.count(), 4);
  ASSERT_EQ(model.rowCount(), kRows);
  // Arguments 1 and 2 of rowsInserted are the first and last new row. Each signal has to start
  // right after the one before it, and the last has to end at kRows - 1, so no row is left out or
  // announced twice.
  int next_first = 0;
  for (const QList<QVariant>& signal : inserted) {
    EXPECT_EQ(signal.at(1).toInt(), next_first);
    next_first = signal.at(2).toInt() + 1;
  }
  EXPECT_EQ(next_first, kRows);
  for (int r : {0, 1, 8191, 8192, kRows - 1}) {
    EXPECT_EQ(Cell(model, r, 0), QString::number(r));
    EXPECT_EQ(Cell(model, r, 1), QString::number(2 * r));
  }
  // With nothing waiting, Flush must send no signal, not one with an empty range.
  model.Flush();
  EXPECT_EQ(inserted.count(), 4);
}

TEST(RecordModelTest, HeadersCellsAndNonDisplayRoles) {
  RecordModel model;
  model.AddColumn("Nama");
  model.AddColumn("Kota");
  contents::RowId row = model.AddRow("Budi");
  model.SetCell(row, 1, "Ürümqi");
  model.Flush();
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Nama");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Kota");
  EXPECT_EQ(Cell(model, 0, 1), QString::fromUtf8("Ürümqi"));
  // Only reading is offered: the edit role gives an invalid QVariant even for a cell that has
  // text.
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());
  // A table model has no children under its cells.
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
}

// Recovered rows have colours of their own; live rows keep the view's.
TEST(RecordModelTest, RecoveredRowsShownApart) {
  RecordModel model;
  model.AddColumn("A");
  model.AddRow("live");
  model.Flush();
  for (int role : {Qt::ForegroundRole, Qt::BackgroundRole}) {
    EXPECT_FALSE(model.data(model.index(0, 0), role).isValid());
  }
  // The rows go before the kind changes, so the live row is never shown as a recovered one.
  model.ClearRows();
  model.SetRowsShown(contents::RowsShown::kRecovered);
  model.AddRow("deleted");
  model.Flush();
  const QVariant fore = model.data(model.index(0, 0), Qt::ForegroundRole);
  const QVariant back = model.data(model.index(0, 0), Qt::BackgroundRole);
  ASSERT_TRUE(fore.canConvert<QColor>() && back.canConvert<QColor>());
  EXPECT_NE(fore.value<QColor>(), back.value<QColor>());
  model.ClearRows();
  // SetRowsShown is not called again here: ClearRows alone has to put the model back to live rows.
  model.AddRow("live again");
  model.Flush();
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::BackgroundRole).isValid());
}

TEST(RecordModelTest, CellSetOnAnAnnouncedRowIsSignalled) {
  RecordModel model;
  model.AddColumn("A");
  model.AddColumn("B");
  contents::RowId row = model.AddRow("a");
  // The row is announced first, so the view already knows it and the later SetCell has to be
  // reported as a change of data.
  model.Flush();
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.SetCell(row, 1, "b");
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(0, 1));
  EXPECT_EQ(Cell(model, 0, 1), "b");
}

TEST(RecordModelTest, ClearingEmptiesTheView) {
  RecordModel model;
  model.AddColumn("A");
  model.AddRow("a");
  model.Flush();
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.ClearColumns();
  model.ClearRows();
  // Each of the two clears resets the model once.
  EXPECT_EQ(reset.count(), 2);
  EXPECT_EQ(model.columnCount(), 0);
  EXPECT_EQ(model.rowCount(), 0);
  // Rows added after a clear are counted from the start again.
  model.AddColumn("B");
  model.AddRow("b");
  model.Flush();
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(Cell(model, 0, 0), "b");
}

TEST(RecordModelTest, SortMovesRowsAndThePersistentIndexesWithThem) {
  RecordModel model;
  model.AddColumn("N");
  model.AddColumn("Name");
  model.SetColumnKind(0, contents::ColumnKind::kNumber);
  for (const char* n : {"10", "9", "", "100"}) {
    contents::RowId row = model.AddRow(n);
    model.SetCell(row, 1, std::string("r") + n);
  }
  // Announced by sort itself, like the rows a handler leaves waiting.
  QPersistentModelIndex ten(model.index(0, 1));
  EXPECT_FALSE(ten.isValid());
  model.Flush();
  // The index taken while the rows were waiting pointed at nothing and stays invalid, so it is
  // taken again. It now follows the cell "r10", the first row added.
  ten = QPersistentModelIndex(model.index(0, 1));
  QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
  // Column 0 compares as numbers, so 9 comes before 10 and the empty cell before both; column 1
  // compares as text, so r100 comes before r9. `ten_at` is the row where r10 lands: 2 in
  // "r,r9,r10,r100". The sorts run one after another on the same model, so the last one has to
  // undo the earlier ones.
  const struct {
    int column;
    Qt::SortOrder order;
    const char* names;  // column 1, top to bottom
    int ten_at;
  } kSorts[] = {
      {0, Qt::AscendingOrder, "r,r9,r10,r100", 2},
      {0, Qt::DescendingOrder, "r100,r10,r9,r", 1},
      {1, Qt::AscendingOrder, "r,r10,r100,r9", 1},   // text, not numbers
      {-1, Qt::AscendingOrder, "r10,r9,r,r100", 0},  // the order added
  };
  for (const auto& s : kSorts) {
    SCOPED_TRACE(s.names);
    model.sort(s.column, s.order);
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r) names << Cell(model, r, 1);
    EXPECT_EQ(names.join(','), s.names);
    EXPECT_EQ(model.SortColumn(), s.column);
    EXPECT_EQ(ten.row(), s.ten_at);
    EXPECT_EQ(ten.column(), 1);
  }
  // One signal for each sort, the return to the added order included.
  EXPECT_EQ(layout.count(), 4);
  // A new table starts in the order added.
  model.sort(0, Qt::AscendingOrder);
  model.ClearRows();
  EXPECT_EQ(model.SortColumn(), -1);
  model.AddRow("2");
  model.AddRow("1");
  model.Flush();
  EXPECT_EQ(Cell(model, 0, 0), "2");
}

TEST(RecordModelTest, LineBreaksShownAsOneSignTheWholeTextKept) {
  RecordModel model;
  model.AddColumn("Memo");
  // A CR LF pair counts as one break, a lone CR or LF as one each: "a\r\nb" gets one sign and
  // "a\n\nb" gets two. Row r of the model is case r, as nothing sorts them.
  const struct {
    const char* text;
    const char* shown;
    bool whole;  // the whole-text role is set
  } kCases[] = {
      {"one line", "one line", false},
      {"a\r\nb", "a\u21B5b", true},
      {"a\nb\rc", "a\u21B5b\u21B5c", true},
      {"a\n\nb", "a\u21B5\u21B5b", true},
      {"\r\n", "\u21B5", true},
      {"", "", false},
  };
  for (const auto& c : kCases) model.AddRow(c.text);
  model.Flush();
  for (int r = 0; r < static_cast<int>(std::size(kCases)); ++r) {
    SCOPED_TRACE(kCases[r].text);
    EXPECT_EQ(Cell(model, r, 0), QString::fromUtf8(kCases[r].shown));
    QVariant whole = model.data(model.index(r, 0), kWholeTextRole);
    // The role is set only where the shown text differs from the stored one, and then returns the
    // original line breaks.
    EXPECT_EQ(whole.isValid(), kCases[r].whole);
    if (kCases[r].whole) {
      EXPECT_EQ(whole.toString(), kCases[r].text);
    }
  }
}

}  // namespace
}  // namespace app
