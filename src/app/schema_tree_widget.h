// The schema tree's widget. Like the tree view control it stands for, it
// delivers a node click whenever a node becomes the selected one, by the
// mouse or by the keyboard (arrow keys, Home/End, typing a name), and when
// Enter is pressed on a node.
#ifndef OPENDB_APP_SCHEMA_TREE_WIDGET_H_
#define OPENDB_APP_SCHEMA_TREE_WIDGET_H_

#include <QTreeWidget>

class QKeyEvent;
class QMouseEvent;

namespace app {

class SchemaTreeWidget : public QTreeWidget {
  Q_OBJECT

 public:
  explicit SchemaTreeWidget(QWidget* parent = nullptr);

 signals:
  // Once per click, key or selection move; `item` is never null.
  void nodeClicked(QTreeWidgetItem* item);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CurrentChanged(QTreeWidgetItem* current);
  void Clicked(QTreeWidgetItem* item);

  // Between a press and its release the mouse owns the selection: a press
  // that moves it leaves the node click to the release, so that one click
  // fills the list once.
  bool mouse_down_ = false;
  bool moved_while_down_ = false;
  bool clicked_while_down_ = false;
};

}  // namespace app

#endif  // OPENDB_APP_SCHEMA_TREE_WIDGET_H_
