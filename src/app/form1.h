// The main window: the schema tree, the record list and the two buttons.
#ifndef OPENDB_APP_FORM1_H_
#define OPENDB_APP_FORM1_H_

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "app/qt_controls.h"
#include "app/record_list_view.h"
#include "app/record_model.h"
#include "app/schema_tree_widget.h"
#include "jet/dao.h"
#include "schema/open_database.h"
#include "schema/views.h"

class QPushButton;
class QTreeWidgetItem;

namespace app {

class Form1 : public QWidget {
  Q_OBJECT

 public:
  // Client size and control positions in pixels: the layout's twips / 15.
  static constexpr int kClientWidth = 7440 / 15;
  static constexpr int kClientHeight = 4980 / 15;

  // What the window talks to beyond its own widgets. Whatever is left empty
  // gets the real thing: the Qt dialogs, the message box and the engine.
  struct Seams {
    std::unique_ptr<schema::FileDialog> cd;
    std::unique_ptr<schema::Prompt> prompt;
    std::unique_ptr<schema::Alert> alert;
    std::unique_ptr<contents::SaveDialog> save;
    std::unique_ptr<contents::Confirm> confirm;
    schema::Opener open;
  };

  explicit Form1(Seams seams = {}, QWidget* parent = nullptr);
  ~Form1() override;

  // Opens `path` as if it had been chosen in the file dialog, which keeps it
  // as its file name.
  void OpenFile(const std::string& path);
  // OpenFile once the window is on the screen, so that a password prompt or
  // message box is centred on it rather than on where the window is yet to
  // go; at once when it is already shown.
  void OpenFileWhenShown(const std::string& path);

  const std::shared_ptr<jet::Database>& database() const { return db; }
  bool HasRecordset() const { return rs != nullptr; }
  const TreeWidgetView& tree() const { return tree_view_; }
  const RecordModel& records() const { return *records_; }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void CreateControls();
  void CreateActions();
  schema::Controls MakeControls();

  void Form_Load();
  void Command1_Click();
  void Command2_Click();
  void TV_NodeClick(QTreeWidgetItem* node);
  void LV_SaveTable();
  void LV_ShowDeletedRows();
  void LV_ReadWhatSurvives();
  // Offers "Save table as CSV…" only while the list shows a table of `db`.
  void UpdateCanSave();
  // Notes how the database now open was read, when one was.
  void Opened(std::optional<schema::OpenMode> mode);

  SchemaTreeWidget* TV;
  QPushButton* Command1;
  QPushButton* Command2;
  RecordModel* records_;
  RecordListView* LV;
  TreeWidgetView tree_view_;
  std::unique_ptr<schema::FileDialog> CD;
  std::unique_ptr<schema::Prompt> prompt_;
  std::unique_ptr<schema::Alert> alert_;
  std::unique_ptr<contents::SaveDialog> save_;
  std::unique_ptr<contents::Confirm> confirm_;
  schema::Opener open_;
  // The table the list shows and the database it came from, for saving it;
  // once another database is opened the list still shows the old rows, but
  // there is nothing to save them from.
  std::optional<std::string> shown_table_;
  std::weak_ptr<jet::Database> shown_db_;

  // The path OpenFileWhenShown waits to open.
  std::optional<std::string> pending_open_;

  std::shared_ptr<jet::Database> db;
  // `db` came from a salvage read of a damaged file, so its tables are
  // read that way too.
  bool salvaged_ = false;
  std::shared_ptr<jet::Recordset> rs;
};

}  // namespace app

#endif  // OPENDB_APP_FORM1_H_
