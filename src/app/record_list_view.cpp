// The record list's widget.
#include "app/record_list_view.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <algorithm>
#include <vector>

#include "app/item_tips.h"
#include "app/wait_cursor.h"
#include "contents/copy_text.h"
#include "contents/salvage_contents.h"

namespace app {

RecordListView::RecordListView(RecordModel* model, QWidget* parent)
    : QTreeView(parent),
      model_(model),
      copy_(new QAction(kCopyText, this)),
      copy_with_headers_(new QAction(kCopyWithHeadersText, this)),
      save_(new QAction(QString::fromUtf8(kSaveText), this)),
      deleted_rows_(new QAction(contents::kShowDeletedRowsText, this)),
      salvage_read_(new QAction(contents::kReadWhatSurvivesText, this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Every row is as high as the first, so a large table costs the view no
  // per-row layout; cells keep to one line (the model shows line breaks as
  // a sign) so that one height fits all.
  setUniformRowHeights(true);
  setWordWrap(false);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Columns keep the default width; the user drags a divider to resize
  // one, and a double-click on it fits the column to its text.
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::Interactive);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(false);
  new ItemTips(this);

  copy_with_headers_->setShortcut(QKeySequence::Copy);
  copy_with_headers_->setShortcutContext(Qt::WidgetShortcut);
  save_->setEnabled(false);
  deleted_rows_->setEnabled(false);
  salvage_read_->setEnabled(false);
  addActions({copy_, copy_with_headers_, save_, deleted_rows_, salvage_read_});
  setContextMenuPolicy(Qt::ActionsContextMenu);

  connect(copy_, &QAction::triggered, this, [this] { CopyRows(false); });
  connect(copy_with_headers_, &QAction::triggered, this,
          [this] { CopyRows(true); });
  connect(save_, &QAction::triggered, this,
          &RecordListView::saveTableRequested);
  connect(deleted_rows_, &QAction::triggered, this,
          &RecordListView::deletedRowsRequested);
  connect(salvage_read_, &QAction::triggered, this,
          &RecordListView::salvageReadRequested);
  connect(header(), &QHeaderView::sectionClicked, this,
          &RecordListView::SortBy);
  // A newly filled list is in the engine's order.
  connect(model_, &QAbstractItemModel::modelReset, this,
          [this] { header()->setSortIndicatorShown(false); });
}

std::string RecordListView::SelectedRowsText(bool headers) const {
  std::vector<int> shown;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      shown.push_back(row);
    }
  }
  if (shown.empty() && currentIndex().isValid()) {
    shown.push_back(currentIndex().row());
  }
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  std::vector<size_t> rows;
  rows.reserve(shown.size());
  for (int row : shown) rows.push_back(model_->StoreRow(row));
  return contents::RowsAsTsv(model_->store(), rows, headers);
}

void RecordListView::CopyRows(bool headers) {
  WaitCursor wait;
  std::string text = SelectedRowsText(headers);
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void RecordListView::SortBy(int column) {
  Qt::SortOrder order = model_->SortColumn() == column &&
                                model_->SortOrder() == Qt::AscendingOrder
                            ? Qt::DescendingOrder
                            : Qt::AscendingOrder;
  WaitCursor wait;
  model_->sort(column, order);
  header()->setSortIndicator(column, order);
  header()->setSortIndicatorShown(true);
}

void RecordListView::SetCanSave(bool can_save) {
  for (QAction* action : {save_, deleted_rows_, salvage_read_}) {
    action->setEnabled(can_save);
  }
}

void RecordListView::keyPressEvent(QKeyEvent* event) {
  // The view would copy the current cell alone.
  if (event->matches(QKeySequence::Copy)) {
    CopyRows(true);
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace app
