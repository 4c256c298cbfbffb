// The schema tree's widget and its node click.
#include "app/schema_tree_widget.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace app {

SchemaTreeWidget::SchemaTreeWidget(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // The column is as wide as its longest shown name, so a long name brings
  // a horizontal scroll bar rather than being cut off.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { CurrentChanged(current); });
  connect(this, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { Clicked(item); });
}

void SchemaTreeWidget::CurrentChanged(QTreeWidgetItem* current) {
  // Clearing the tree leaves no current node; that is no click.
  if (current == nullptr) return;
  if (mouse_down_) {
    moved_while_down_ = true;
    return;
  }
  emit nodeClicked(current);
}

void SchemaTreeWidget::Clicked(QTreeWidgetItem* item) {
  if (mouse_down_) clicked_while_down_ = true;
  emit nodeClicked(item);
}

void SchemaTreeWidget::mousePressEvent(QMouseEvent* event) {
  mouse_down_ = true;
  moved_while_down_ = false;
  clicked_while_down_ = false;
  QTreeWidget::mousePressEvent(event);
}

void SchemaTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  bool moved = moved_while_down_ && !clicked_while_down_;
  mouse_down_ = false;
  moved_while_down_ = false;
  clicked_while_down_ = false;
  // Pressed on one node and let go elsewhere: the press still chose the
  // highlighted node, and the list should show it.
  if (moved && currentItem() != nullptr) emit nodeClicked(currentItem());
}

void SchemaTreeWidget::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentItem() != nullptr) {
    emit nodeClicked(currentItem());
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

}  // namespace app
