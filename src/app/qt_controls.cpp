// Qt widgets behind the handlers' narrow faces.
#include "app/qt_controls.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <filesystem>

#include "app/wait_cursor.h"

namespace app {
namespace {

// Puts Qt's tree and dialogs behind the plain string and id interfaces that the other code calls.
// TreeWidgetView numbers its nodes by their place in `items_`, and each item carries its number
// under this role, so an id leads to an item and a clicked item back to its id. The dialog classes
// convert between UTF-8 and QString for text. For paths they use the file system's encoding
// instead, so a name that is not UTF-8 is not altered.
constexpr int kNodeRole = Qt::UserRole;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A node's item, whose tooltip the view's source gives when it is asked.
class NodeItem : public QTreeWidgetItem {
 public:
  NodeItem(const TreeWidgetView* view, schema::NodeId id,
           const std::string& text)
      : QTreeWidgetItem(QStringList{FromUtf8(text)}), view_(view), id_(id) {
    setData(0, kNodeRole, id);
  }
  // Asks the view each time Qt wants the tooltip, so a source set after the node was added still
  // applies. An invalid QVariant tells Qt there is none.
  QVariant data(int column, int role) const override {
    if (role == Qt::ToolTipRole && column == 0) {
      std::string tip = view_->ToolTip(id_);
      return tip.empty() ? QVariant() : QVariant(FromUtf8(tip));
    }
    return QTreeWidgetItem::data(column, role);
  }

 private:
  const TreeWidgetView* view_;
  schema::NodeId id_;
};

}  // namespace

// QTreeWidget deletes the items, so the pointers to them must go too. Ids start again from 0, and
// the tooltip source is dropped because it answers for the old ids.
void TreeWidgetView::Clear() {
  tree_->clear();
  items_.clear();
  tips_ = nullptr;
}

QTreeWidgetItem* TreeWidgetView::NewItem(const std::string& text) {
  // Taken before the item is appended, so the id equals its index: the third node gets 2.
  auto id = static_cast<schema::NodeId>(items_.size());
  auto* item = new NodeItem(this, id, text);
  items_.push_back(item);
  return item;
}

schema::NodeId TreeWidgetView::AddRoot(const std::string& text) {
  QTreeWidgetItem* item = NewItem(text);
  tree_->addTopLevelItem(item);
  // The id NewItem just gave, as its item is the last one.
  return static_cast<schema::NodeId>(items_.size() - 1);
}

schema::NodeId TreeWidgetView::AddChild(schema::NodeId parent,
                                        const std::string& text) {
  // Looked up first, so that an unknown parent throws before a new item is made and numbered.
  QTreeWidgetItem* parent_item = Item(parent);
  QTreeWidgetItem* item = NewItem(text);
  parent_item->addChild(item);
  return static_cast<schema::NodeId>(items_.size() - 1);
}

QTreeWidgetItem* TreeWidgetView::Item(schema::NodeId node) const {
  // Throws std::out_of_range for an unknown id; a negative one becomes a huge index and throws as
  // well.
  return items_.at(static_cast<size_t>(node));
}

std::string TreeWidgetView::Text(schema::NodeId node) const {
  return Item(node)->text(0).toStdString();
}

std::optional<schema::NodeId> TreeWidgetView::Parent(
    schema::NodeId node) const {
  QTreeWidgetItem* parent = Item(node)->parent();
  if (parent == nullptr) return std::nullopt;
  return NodeOf(parent);
}

void TreeWidgetView::SetToolTipSource(schema::ToolTipSource source) {
  tips_ = std::move(source);
}

std::string TreeWidgetView::ToolTip(schema::NodeId node) const {
  return tips_ ? tips_(node) : std::string();
}

std::optional<schema::NodeId> TreeWidgetView::NodeOf(
    const QTreeWidgetItem* item) const {
  if (item == nullptr || item->treeWidget() != tree_) return std::nullopt;
  bool ok = false;
  int id = item->data(0, kNodeRole).toInt(&ok);
  // An item counts as a node when its number leads back to that very item. This turns away items
  // that were put in the tree by other means and carry no number or a wrong one.
  if (!ok || id < 0 || static_cast<size_t>(id) >= items_.size() ||
      items_[static_cast<size_t>(id)] != item) {
    return std::nullopt;
  }
  return id;
}

// Prepares the dialog apart from running it. The last chosen file is preselected, and a path given
// to Form1::OpenFile counts as that choice.
void QtFileDialog::Configure(QFileDialog& dialog) const {
  dialog.setWindowTitle(QString::fromUtf8(kTitle));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(
      {QString::fromUtf8(kMdbFilter), QString::fromUtf8(kAllFilter)});
  dialog.selectNameFilter(QString::fromUtf8(kMdbFilter));
  if (!file_name_.empty()) {
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(file_name_)));
  }
}

void QtFileDialog::ShowOpen() {
  QFileDialog dialog(parent_);
  Configure(dialog);
  // Cancel leaves the previous choice in place. Paths keep the file
  // system's bytes, whatever their encoding.
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (!chosen.isEmpty() && !chosen.first().isEmpty()) {
    file_name_ = QFile::encodeName(chosen.first()).toStdString();
  }
}

std::string QtPrompt::Ask(const std::string& message, const std::string& title,
                          const std::string& default_text) {
  QInputDialog dialog(parent_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(FromUtf8(title));
  dialog.setLabelText(FromUtf8(message));
  dialog.setTextValue(FromUtf8(default_text));
  dialog.setTextEchoMode(QLineEdit::Password);
  // Cancel and an empty entry both return an empty string, so the caller can't tell them apart.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue().toStdString();
}

void QtAlert::Show(const std::string& text) {
  // Form1 may reach this with a WaitCursor still alive; `arrow` lasts as long as the box is open.
  // The other two dialogs below do the same.
  ArrowCursor arrow;
  QMessageBox::warning(parent_, parent_ ? parent_->windowTitle() : QString(),
                       FromUtf8(text));
}

std::string QtSaveDialog::AskSavePath(const std::string& suggested) {
  ArrowCursor arrow;
  QString start = QFile::decodeName(QByteArray::fromStdString(suggested));
  // From the second save on, the suggestion is placed in the folder last used: "Orders.csv" with
  // "/data/out" becomes "/data/out/Orders.csv".
  if (!directory_.empty()) {
    start =
        QFile::decodeName(QByteArray::fromStdString(directory_)) + '/' + start;
  }
  // The dialog does not ask about replacing a file, so the returned path may name one that exists.
  // That question is left to the caller, which gets a Confirm for it.
  QString chosen = QFileDialog::getSaveFileName(
      parent_, QString::fromUtf8(kTitle), start, QString::fromUtf8(kFilters),
      nullptr, QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return {};
  std::string path = QFile::encodeName(chosen).toStdString();
  // Reached after a choice was made, so Cancel keeps the folder remembered before.
  directory_ = std::filesystem::path(path).parent_path().string();
  return path;
}

bool QtConfirm::Ask(const std::string& question) {
  ArrowCursor arrow;
  // No is the default button, and closing the box counts as No too, since just Yes gives true.
  return QMessageBox::question(
             parent_, parent_ ? parent_->windowTitle() : QString(),
             FromUtf8(question), QMessageBox::Yes | QMessageBox::No,
             QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace app
