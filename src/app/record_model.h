// The record list's model: the rows the contents handler adds, kept in a
// RowStore and announced to the view in batches.
#ifndef OPENDB_APP_RECORD_MODEL_H_
#define OPENDB_APP_RECORD_MODEL_H_

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "app/cell_pictures.h"
#include "contents/list_view.h"
#include "contents/row_store.h"

namespace app {

class RecordModel : public QAbstractTableModel, public contents::ListView {
  Q_OBJECT

 public:
  // Rows are announced once this many are waiting, so that filling a large
  // table costs the view a few hundred insertions rather than one per row.
  static constexpr size_t kBatchRows = 8192;

  explicit RecordModel(QObject* parent = nullptr)
      : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index,
                int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  void ClearColumns() override;
  void ClearRows() override;
  void AddColumn(std::string_view text) override;
  void SetColumnKind(size_t column, contents::ColumnKind kind) override;
  // Recovered rows are shown in their own colours (Qt::ForegroundRole and
  // Qt::BackgroundRole), so that they are never taken for live data.
  void SetRowsShown(contents::RowsShown shown) override {
    store_.SetRowsShown(shown);
  }
  contents::RowId AddRow(std::string_view text) override;
  void SetCell(contents::RowId row, int i, std::string_view text) override;
  // A picture is shown beside its cell's text (Qt::DecorationRole) and,
  // larger, in its tooltip (Qt::ToolTipRole).
  void SetCellImage(contents::RowId row, int column,
                    std::span<const std::byte> image) override;

  // Announces every row added since the last announcement; the window calls
  // it once the handler has returned.
  void Flush();

  // Shows the rows in the order of `column` (by value for numbers and
  // dates, Null first; reversed when descending), or in the order they were
  // added for a column of -1. Rows added later follow in the order added.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  int SortColumn() const { return sort_column_; }
  Qt::SortOrder SortOrder() const { return sort_order_; }
  // The row of store() that row `row` of the view shows.
  size_t StoreRow(int row) const {
    auto r = static_cast<size_t>(row);
    return r < order_.size() ? order_[r] : r;
  }

  const contents::RowStore& store() const { return store_; }

 private:
  contents::RowStore store_;
  CellPictures pictures_;
  // Rows the view has been told of; the rest are still waiting.
  size_t announced_ = 0;
  std::vector<contents::ColumnKind> kinds_;
  // The store's rows in the order shown; empty for the order added.
  std::vector<uint32_t> order_;
  int sort_column_ = -1;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

}  // namespace app

#endif  // OPENDB_APP_RECORD_MODEL_H_
