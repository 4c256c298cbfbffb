// The record list's model.
#include "app/record_model.h"

#include <QColor>
#include <QString>
#include <algorithm>
#include <climits>
#include <string_view>

#include "app/item_tips.h"
#include "contents/row_order.h"

namespace app {
namespace {

// Stands for a line break, so that every row is one line high.
constexpr char16_t kLineBreakSign = u'\u21B5';

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// `text` on one line: each CR LF, CR or LF becomes one sign.
QString OneLine(std::string_view text) {
  QString line = FromUtf8(text);
  // The pair goes first; otherwise CR LF would turn into two signs, one for each of its
  // characters.
  line.replace(QStringLiteral("\r\n"), QString(kLineBreakSign));
  line.replace(u'\r', kLineBreakSign);
  line.replace(u'\n', kLineBreakSign);
  return line;
}

}  // namespace

// Counts the announced rows, not the store's, so the view never asks for a row that Flush has not
// yet inserted. A valid parent gets 0 because a table's cells have no children.
int RecordModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(std::min<size_t>(announced_, INT_MAX));
}

int RecordModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(store_.ColumnCount());
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
  if ((role == Qt::DecorationRole || role == Qt::ToolTipRole) &&
      index.isValid() && static_cast<size_t>(index.row()) < announced_) {
    // Pictures belong to the store's rows, wherever a sort shows them.
    size_t row = StoreRow(index.row());
    auto column = static_cast<size_t>(index.column());
    // A cell without a picture has neither a thumbnail nor a tooltip from here. The lookup uses
    // the store's row, as SetCellImage filed it.
    if (!pictures_.Has(row, column)) return {};
    if (role == Qt::DecorationRole) {
      QImage thumbnail = pictures_.Thumbnail(row, column);
      return thumbnail.isNull() ? QVariant() : QVariant(thumbnail);
    }
    QString tip = pictures_.ToolTip(row, column, index.data().toString());
    return tip.isEmpty() ? QVariant() : QVariant(tip);
  }
  if ((role == Qt::ForegroundRole || role == Qt::BackgroundRole) &&
      index.isValid() &&
      store_.rows_shown() == contents::RowsShown::kRecovered) {
    // Dark red on a pale rose: rows the file no longer counts as its own.
    return role == Qt::ForegroundRole ? QColor(0x8B, 0x1A, 0x1A)
                                      : QColor(0xFB, 0xE9, 0xE7);
  }
  // Waiting rows are refused here as well, even though the store already holds their text.
  if ((role != Qt::DisplayRole && role != kWholeTextRole) || !index.isValid() ||
      static_cast<size_t>(index.row()) >= announced_) {
    return {};
  }
  // Text is made on demand, so only the cells on screen become QStrings.
  std::string_view cell =
      store_.Cell(StoreRow(index.row()), static_cast<size_t>(index.column()));
  // A cell without a line break gives nothing for kWholeTextRole, since its displayed text is
  // already whole. For "a", CR LF, "b", the display shows one sign between the letters and
  // kWholeTextRole gives the text unchanged.
  if (!HasLineBreak(cell)) {
    if (role == kWholeTextRole) return {};
    return FromUtf8(cell);
  }
  return role == kWholeTextRole ? FromUtf8(cell) : OneLine(cell);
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
  kinds_.clear();
  endResetModel();
}

// Rows, pictures, the announced count and the sort go together inside one reset: an old order_
// would map new rows to wrong ones. The column kinds stay, since ClearColumns drops them. The swap
// also gives back the memory of order_, which clear() would keep.
void RecordModel::ClearRows() {
  beginResetModel();
  store_.ClearRows();
  pictures_.Clear();
  announced_ = 0;
  std::vector<uint32_t>().swap(order_);
  sort_column_ = -1;
  sort_order_ = Qt::AscendingOrder;
  endResetModel();
}

// Kinds may come in any order; gaps are filled with kText. Setting column 3 first makes four
// entries, 0 to 2 being text. Nothing is signalled, because a kind matters only at the next
// sort().
void RecordModel::SetColumnKind(size_t column, contents::ColumnKind kind) {
  if (kinds_.size() <= column) {
    kinds_.resize(column + 1, contents::ColumnKind::kText);
  }
  kinds_[column] = kind;
}

void RecordModel::sort(int column, Qt::SortOrder order) {
  // Waiting rows are announced first, so that the rows being ordered are ones the view knows.
  Flush();
  if (column >= columnCount()) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Selected and current cells stay on their rows wherever these go.
  const QModelIndexList before = persistentIndexList();
  // These must be read before order_ changes, because StoreRow goes through the old order.
  std::vector<size_t> store_rows;
  store_rows.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& index : before) {
    store_rows.push_back(StoreRow(index.row()));
  }
  if (column < 0) {
    std::vector<uint32_t>().swap(order_);
  } else {
    auto c = static_cast<size_t>(column);
    order_ = contents::SortedRows(
        store_, c, c < kinds_.size() ? kinds_[c] : contents::ColumnKind::kText,
        order == Qt::DescendingOrder);
  }
  sort_column_ = column;
  sort_order_ = order;
  if (!before.isEmpty()) {
    // The inverse of order_: store row to shown row. An order_ of {2, 0, 1} gives {1, 2, 0}, so
    // store row 2 is now shown at 0. With the sort removed it is empty, and each store row is
    // shown at its own number.
    std::vector<uint32_t> shown_at(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
      shown_at[order_[i]] = static_cast<uint32_t>(i);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
      size_t r = store_rows[static_cast<size_t>(i)];
      after << index(static_cast<int>(r < shown_at.size() ? shown_at[r] : r),
                     before[i].column());
    }
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RecordModel::AddColumn(std::string_view text) {
  int column = columnCount();
  beginInsertColumns(QModelIndex(), column, column);
  store_.AddColumn(text);
  endInsertColumns();
}

// With 8192 rows waiting, the next call announces those and then adds its own, which waits in
// turn.
contents::RowId RecordModel::AddRow(std::string_view text) {
  // The waiting rows are complete once a new one starts, since cells are
  // only ever set on the newest row.
  if (store_.RowCount() - announced_ >= kBatchRows) Flush();
  return store_.AddRow(text);
}

void RecordModel::SetCell(contents::RowId row, int i, std::string_view text) {
  store_.SetCell(row, i, text);
  // A row still waiting needs no signal: the view reads its text once Flush has announced it.
  if (row < announced_) {
    // A sorted view shows the row elsewhere; the whole column is redrawn.
    int first = order_.empty() ? static_cast<int>(row) : 0;
    int last = order_.empty() ? first : rowCount() - 1;
    emit dataChanged(index(first, i), index(last, i), {Qt::DisplayRole});
  }
}

void RecordModel::SetCellImage(contents::RowId row, int column,
                               std::span<const std::byte> image) {
  pictures_.Add(row, static_cast<size_t>(column), image);
}

// order_ needs no change here: new rows are numbered past its end, where StoreRow returns the
// number itself, so they follow the sorted ones.
void RecordModel::Flush() {
  size_t total = std::min<size_t>(store_.RowCount(), INT_MAX);
  if (total <= announced_) return;
  beginInsertRows(QModelIndex(), static_cast<int>(announced_),
                  static_cast<int>(total - 1));
  // The count must change between the begin and end calls, because Qt expects rowCount() to grow
  // there. With 8192 announced and 10000 stored, rows 8192 to 9999 are inserted.
  announced_ = total;
  endInsertRows();
}

}  // namespace app
