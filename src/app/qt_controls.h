// Qt widgets behind the handlers' narrow faces: the tree, the file dialog,
// the password prompt and the message box.
#ifndef OPENDB_APP_QT_CONTROLS_H_
#define OPENDB_APP_QT_CONTROLS_H_

#include <optional>
#include <string>
#include <vector>

#include "contents/save_table.h"
#include "schema/views.h"

class QFileDialog;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace app {

class TreeWidgetView : public schema::TreeView {
 public:
  explicit TreeWidgetView(QTreeWidget* tree) : tree_(tree) {}

  void Clear() override;
  schema::NodeId AddRoot(const std::string& text) override;
  schema::NodeId AddChild(schema::NodeId parent,
                          const std::string& text) override;
  std::string Text(schema::NodeId node) const override;
  std::optional<schema::NodeId> Parent(schema::NodeId node) const override;
  void SetToolTipSource(schema::ToolTipSource source) override;

  // The node an item of the widget stands for; none for a foreign item.
  std::optional<schema::NodeId> NodeOf(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* Item(schema::NodeId node) const;
  // What the tooltip source says of the node; empty without one.
  std::string ToolTip(schema::NodeId node) const;

 private:
  QTreeWidgetItem* NewItem(const std::string& text);

  QTreeWidget* tree_;
  std::vector<QTreeWidgetItem*> items_;
  schema::ToolTipSource tips_;
};

// The file-open dialog with the window's fixed title and filters. The
// filters are shown by their captions alone, "File MDB" (the first, chosen
// at the start) and "Semua File"; they match *.mdb and every file.
class QtFileDialog : public schema::FileDialog {
 public:
  static constexpr char kTitle[] = "Pilih File Database";
  static constexpr char kMdbFilter[] = "File MDB (*.mdb)";
  static constexpr char kAllFilter[] = "Semua File (*)";

  explicit QtFileDialog(QWidget* parent) : parent_(parent) {}
  void ShowOpen() override;
  std::string FileName() const override { return file_name_; }
  void SetFileName(const std::string& path) override { file_name_ = path; }

  // Gives `dialog` the settings above and the current file name.
  void Configure(QFileDialog& dialog) const;

 private:
  QWidget* parent_;
  std::string file_name_;
};

// QInputDialog with a masked entry.
class QtPrompt : public schema::Prompt {
 public:
  explicit QtPrompt(QWidget* parent) : parent_(parent) {}
  std::string Ask(const std::string& message, const std::string& title,
                  const std::string& default_text) override;

 private:
  QWidget* parent_;
};

// A warning box; it shows the ordinary pointer even during long work.
class QtAlert : public schema::Alert {
 public:
  explicit QtAlert(QWidget* parent) : parent_(parent) {}
  void Show(const std::string& text) override;

 private:
  QWidget* parent_;
};

// The save dialog of "Save table as CSV…". It does not ask about replacing
// a file itself: SaveTableAsCsv does, through QtConfirm. It opens where the
// last file was saved.
class QtSaveDialog : public contents::SaveDialog {
 public:
  static constexpr char kTitle[] = "Save table as CSV";
  static constexpr char kFilters[] = "CSV (*.csv);;Semua File (*)";

  explicit QtSaveDialog(QWidget* parent) : parent_(parent) {}
  std::string AskSavePath(const std::string& suggested) override;

 private:
  QWidget* parent_;
  std::string directory_;
};

// A question box with Yes and No, No the default.
class QtConfirm : public contents::Confirm {
 public:
  explicit QtConfirm(QWidget* parent) : parent_(parent) {}
  bool Ask(const std::string& question) override;

 private:
  QWidget* parent_;
};

}  // namespace app

#endif  // OPENDB_APP_QT_CONTROLS_H_
