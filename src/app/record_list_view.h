// The record list's widget: one line a row, rows sorted by a click on a
// column's header, selected rows copied with Ctrl+C or from the context
// menu, which also saves the shown table, shows its deleted rows and reads
// it again with salvage on.
#ifndef OPENDB_APP_RECORD_LIST_VIEW_H_
#define OPENDB_APP_RECORD_LIST_VIEW_H_

#include <QTreeView>
#include <string>

#include "app/record_model.h"

class QAction;
class QKeyEvent;

namespace app {

class RecordListView : public QTreeView {
  Q_OBJECT

 public:
  static constexpr char kCopyText[] = "Copy";
  static constexpr char kCopyWithHeadersText[] = "Copy with headers";
  static constexpr char kSaveText[] = "Save table as CSV\u2026";

  RecordListView(RecordModel* model, QWidget* parent);

  // The selected rows (the current one when none is) in the order shown,
  // tab-separated, after the column captions when `headers` is set.
  std::string SelectedRowsText(bool headers) const;
  // Puts SelectedRowsText on the clipboard.
  void CopyRows(bool headers);
  // Sorts by `column` ascending, or the other way round when it is already
  // sorted by it, and marks the header.
  void SortBy(int column);
  // Whether "Save table as CSV…", "Show deleted rows" and "Read what
  // survives" are offered: only while a table is shown.
  void SetCanSave(bool can_save);

 signals:
  void saveTableRequested();
  void deletedRowsRequested();
  void salvageReadRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  RecordModel* model_;
  QAction* copy_;
  QAction* copy_with_headers_;
  QAction* save_;
  QAction* deleted_rows_;
  QAction* salvage_read_;
};

}  // namespace app

#endif  // OPENDB_APP_RECORD_LIST_VIEW_H_
