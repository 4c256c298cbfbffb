// Tooltips for the tree and the list: the whole text of an item that is cut
// off (or shown shortened), then whatever the item says about itself.
#ifndef OPENDB_APP_ITEM_TIPS_H_
#define OPENDB_APP_ITEM_TIPS_H_

#include <QObject>
#include <QString>

class QAbstractItemView;
class QModelIndex;

namespace app {

// The role under which a model gives an item's whole text when its display
// text is a shortened form of it (a Memo's lines joined into one).
inline constexpr int kWholeTextRole = Qt::UserRole + 64;

// True when the display text of `index` does not fit in the part of its
// cell that the view shows.
bool TextCutOff(const QAbstractItemView& view, const QModelIndex& index);

// The tooltip of `index`: its whole text when it is cut off or shortened,
// followed on the next line by its own tooltip (Qt::ToolTipRole), if any.
QString ItemToolTip(const QAbstractItemView& view, const QModelIndex& index);

// Shows ItemToolTip for the item under the pointer of `view`; installs
// itself on the view's viewport, which owns it.
class ItemTips : public QObject {
  Q_OBJECT

 public:
  explicit ItemTips(QAbstractItemView* view);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractItemView* view_;
};

}  // namespace app

#endif  // OPENDB_APP_ITEM_TIPS_H_
