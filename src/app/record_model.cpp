// The record list's model.
#include "app/record_model.h"

#include <QString>
#include <algorithm>
#include <climits>

namespace app {

int RecordModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(std::min<size_t>(announced_, INT_MAX));
}

int RecordModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(store_.ColumnCount());
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() ||
      static_cast<size_t>(index.row()) >= announced_) {
    return {};
  }
  // Text is made on demand, so only the cells on screen become QStrings.
  std::string_view cell = store_.Cell(static_cast<size_t>(index.row()),
                                      static_cast<size_t>(index.column()));
  return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation,
                                 int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      static_cast<size_t>(section) >= store_.ColumnCount()) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return QString::fromStdString(store_.Column(static_cast<size_t>(section)));
}

void RecordModel::ClearColumns() {
  beginResetModel();
  store_.ClearColumns();
  endResetModel();
}

void RecordModel::ClearRows() {
  beginResetModel();
  store_.ClearRows();
  announced_ = 0;
  endResetModel();
}

void RecordModel::AddColumn(std::string_view text) {
  int column = columnCount();
  beginInsertColumns(QModelIndex(), column, column);
  store_.AddColumn(text);
  endInsertColumns();
}

contents::RowId RecordModel::AddRow(std::string_view text) {
  // The waiting rows are complete once a new one starts, since cells are
  // only ever set on the newest row.
  if (store_.RowCount() - announced_ >= kBatchRows) Flush();
  return store_.AddRow(text);
}

void RecordModel::SetCell(contents::RowId row, int i, std::string_view text) {
  store_.SetCell(row, i, text);
  if (row < announced_) {
    QModelIndex cell = index(static_cast<int>(row), i);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
  }
}

void RecordModel::Flush() {
  size_t total = std::min<size_t>(store_.RowCount(), INT_MAX);
  if (total <= announced_) return;
  beginInsertRows(QModelIndex(), static_cast<int>(announced_),
                  static_cast<int>(total - 1));
  announced_ = total;
  endInsertRows();
}

}  // namespace app
