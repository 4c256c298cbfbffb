// Tooltips for cut-off and shortened items.
#include "app/item_tips.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace app {

// Builds and shows tooltips for the items of a view. ItemTips catches the tooltip event on the
// viewport, finds the item under the pointer and asks ItemToolTip for its text. That takes the
// model's whole text if there is one, or else the display text if TextCutOff measures it as too
// wide, and then adds the item's own tooltip.
bool TextCutOff(const QAbstractItemView& view, const QModelIndex& index) {
  const QString text = index.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) return false;
  QRect cell = view.visualRect(index);
  QRect shown = cell.intersected(view.viewport()->rect());
  if (shown.isEmpty()) return false;
  QFont font = view.font();
  if (QVariant role = index.data(Qt::FontRole); role.canConvert<QFont>()) {
    font = role.value<QFont>();
  }
  // The item delegate leaves this margin on each side of the text.
  const int margin =
      view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) +
      1;
  // With a margin of 3, a text 100 pixels wide needs 106, so it is cut off in a cell showing 104.
  const int needed = QFontMetrics(font).horizontalAdvance(text) + 2 * margin;
  // The first test catches a cell whose start is scrolled out of view on the left.
  return cell.left() < shown.left() || needed > shown.width();
}

QString ItemToolTip(const QAbstractItemView& view, const QModelIndex& index) {
  QStringList lines;
  if (QVariant whole = index.data(kWholeTextRole); whole.isValid()) {
    lines << whole.toString();
  } else if (TextCutOff(view, index)) {
    lines << index.data(Qt::DisplayRole).toString();
  }
  QString own = index.data(Qt::ToolTipRole).toString();
  // A rich tooltip (a picture's) names the item itself.
  if (Qt::mightBeRichText(own)) return own;
  if (!own.isEmpty()) lines << own;
  return lines.join('\n');
}

ItemTips::ItemTips(QAbstractItemView* view)
    : QObject(view->viewport()), view_(view) {
  // Item views receive their tooltip events on the viewport, not on the view itself.
  view->viewport()->installEventFilter(this);
}

bool ItemTips::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip || watched != view_->viewport()) {
    return QObject::eventFilter(watched, event);
  }
  auto* help = static_cast<QHelpEvent*>(event);
  QModelIndex index = view_->indexAt(help->pos());
  QString tip = index.isValid() ? ItemToolTip(*view_, index) : QString();
  if (tip.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(help->globalPos(), tip, view_->viewport(),
                       view_->visualRect(index));
  }
  // Handled even when there is no tip, so the view does not show one of its own.
  return true;
}

}  // namespace app
