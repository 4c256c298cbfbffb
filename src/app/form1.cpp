// The main window.
#include "app/form1.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWindow>

#include "app/item_tips.h"
#include "app/wait_cursor.h"
#include "contents/salvage_contents.h"
#include "contents/save_table.h"
#include "contents/table_contents.h"

namespace app {
namespace {

// Positions in the layout are in twips; at 96 dots per inch a pixel is 15.
constexpr int Px(int twips) { return twips / 15; }

QFont TreeFont() {
  QFont font;
  // Verdana is rarely installed outside Windows; these are its closest
  // widely shipped look-alikes, tried in order.
  font.setFamilies({"Verdana", "DejaVu Sans", "Bitstream Vera Sans",
                    "Liberation Sans", "Arial"});
  // Lets Qt choose some sans serif font when none of the named families is installed.
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace

// Members are initialised in the order the header declares them, so TV exists before `tree_view_`
// wraps it and `records_` before LV is given it. The three calls at the end need the seams filled
// in, and Form_Load works on the tree made here.
Form1::Form1(Seams seams, QWidget* parent)
    : QWidget(parent),
      TV(new SchemaTreeWidget(this)),
      Command1(new QPushButton("Pilih DB", this)),
      Command2(new QPushButton("Exit", this)),
      records_(new RecordModel(this)),
      LV(new RecordListView(records_, this)),
      tree_view_(TV),
      CD(std::move(seams.cd)),
      prompt_(std::move(seams.prompt)),
      alert_(std::move(seams.alert)),
      save_(std::move(seams.save)),
      confirm_(std::move(seams.confirm)),
      open_(std::move(seams.open)) {
  // A seam the caller supplied is kept; an empty one gets a Qt dialog with this window as parent,
  // or the engine's opener with its default settings.
  if (!CD) CD = std::make_unique<QtFileDialog>(this);
  if (!prompt_) prompt_ = std::make_unique<QtPrompt>(this);
  if (!alert_) alert_ = std::make_unique<QtAlert>(this);
  if (!save_) save_ = std::make_unique<QtSaveDialog>(this);
  if (!confirm_) confirm_ = std::make_unique<QtConfirm>(this);
  if (!open_) open_ = schema::EngineOpener();
  CreateControls();
  CreateActions();
  Form_Load();
}

Form1::~Form1() = default;

// Places the widgets at fixed pixel positions, with no layout object, which is why the window's
// size is fixed too. Px(3225), the tree's width, gives 215 pixels.
void Form1::CreateControls() {
  setWindowTitle("Open DB");
  setFixedSize(kClientWidth, kClientHeight);

  TV->setObjectName("TV");
  TV->setGeometry(Px(165), Px(360), Px(3225), Px(4140));
  TV->setFont(TreeFont());
  // Not stored, because the tree's viewport becomes its parent and deletes it.
  new ItemTips(TV);

  Command1->setObjectName("Command1");
  Command1->setGeometry(Px(225), Px(4635), Px(1620), Px(270));
  Command2->setObjectName("Command2");
  Command2->setGeometry(Px(4410), Px(4650), Px(885), Px(270));
  for (QPushButton* button : {Command1, Command2}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  LV->setObjectName("LV");
  LV->setGeometry(Px(3435), Px(345), Px(3900), Px(4140));

  // Each call links one pair, so together they give the order tree, Command1, Command2, list.
  setTabOrder(TV, Command1);
  setTabOrder(Command1, Command2);
  setTabOrder(Command2, LV);
  TV->setFocus();
}

void Form1::CreateActions() {
  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(TV, &SchemaTreeWidget::nodeClicked, this, &Form1::TV_NodeClick);
  connect(LV, &RecordListView::saveTableRequested, this, &Form1::LV_SaveTable);
  connect(LV, &RecordListView::deletedRowsRequested, this,
          &Form1::LV_ShowDeletedRows);
  connect(LV, &RecordListView::salvageReadRequested, this,
          &Form1::LV_ReadWhatSurvives);
}

schema::Controls Form1::MakeControls() {
  return schema::Controls{tree_view_, *CD, *prompt_, *alert_};
}

void Form1::Form_Load() { tree_view_.Clear(); }

void Form1::Command1_Click() {
  Opened(schema::ChooseAndOpen(MakeControls(), open_, db));
}

void Form1::OpenFile(const std::string& path) {
  // Set before opening, so the file dialog starts from this path next time even if the opening
  // fails.
  CD->SetFileName(path);
  Opened(schema::OpenAndBuild(path, MakeControls(), open_, db));
}

void Form1::Opened(std::optional<schema::OpenMode> mode) {
  // No mode means nothing was opened, so the flag goes on describing the database already held.
  // UpdateCanSave runs either way.
  if (mode) salvaged_ = *mode == schema::OpenMode::kSalvage;
  UpdateCanSave();
}

void Form1::OpenFileWhenShown(const std::string& path) {
  QWindow* window = windowHandle();
  if (window != nullptr && window->isExposed()) {
    OpenFile(path);
    return;
  }
  // A second call before the first exposure replaces the path, so the later file is the one
  // opened.
  pending_open_ = path;
  // The window exists once it has been shown; before that, it is made here
  // so that its first exposure can be watched.
  if (window == nullptr) {
    create();
    window = windowHandle();
  }
  window->installEventFilter(this);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // Expose events also arrive when a window becomes hidden, hence the isExposed test.
  if (event->type() == QEvent::Expose && watched == windowHandle() &&
      windowHandle()->isExposed() && pending_open_) {
    // Removed at the first real exposure, so uncovering the window later does not come back here.
    windowHandle()->removeEventFilter(this);
    // After the exposure is handled, when the window has its place.
    QTimer::singleShot(0, this, [this] {
      if (!pending_open_) return;
      // The path is taken out and cleared before OpenFile, which may show a prompt with its own
      // event loop; nothing that runs in that loop can find it still pending.
      std::string path = std::move(*pending_open_);
      pending_open_.reset();
      OpenFile(path);
    });
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::Command2_Click() { QCoreApplication::quit(); }

void Form1::TV_NodeClick(QTreeWidgetItem* node) {
  std::optional<schema::NodeId> id = tree_view_.NodeOf(node);
  if (!id) return;
  // A node that yields no table name leaves the list, the recordset and the shown table as they
  // were.
  std::optional<std::string> table = contents::TableNodeName(tree_view_, *id);
  if (!table) return;
  {
    WaitCursor wait;
    if (salvaged_) {
      contents::ShowTableContentsSalvaged(db.get(), tree_view_, *id, *records_,
                                          rs, *alert_);
    } else {
      contents::ShowTableContents(db.get(), tree_view_, *id, *records_, rs,
                                  *alert_);
    }
    // Inside the block, so that this work also happens while `wait` is alive.
    records_->Flush();
  }
  // The name and the database are recorded together, as the save and reread handlers need both.
  // With no database open the name is cleared, which turns saving off.
  shown_table_ = db ? table : std::nullopt;
  shown_db_ = db;
  UpdateCanSave();
}

void Form1::UpdateCanSave() {
  // If a table of A is shown and B is then opened, lock() gives A, or null once A is gone. Neither
  // equals `db`, so saving is off until a table of B is clicked. The weak pointer keeps A from
  // staying open just for this test.
  LV->SetCanSave(db && shown_table_ && shown_db_.lock() == db);
}

void Form1::LV_SaveTable() {
  // The same test as in UpdateCanSave, made again here so that a request is checked against the
  // database held now.
  if (!db || !shown_table_ || shown_db_.lock() != db) return;
  WaitCursor wait;
  // Gets the database and the table name, not the rows in the list.
  contents::SaveTableAsCsv(*db, *shown_table_, *save_, *confirm_, *alert_);
}

void Form1::LV_ShowDeletedRows() {
  if (!db || !shown_table_ || shown_db_.lock() != db) return;
  {
    WaitCursor wait;
    // `rs` is not handed over here, unlike in the other reads, so the window's recordset stays as
    // it was.
    contents::ShowDeletedRows(db.get(), *shown_table_, *records_, *alert_);
    records_->Flush();
  }
  UpdateCanSave();
}

void Form1::LV_ReadWhatSurvives() {
  if (!db || !shown_table_ || shown_db_.lock() != db) return;
  {
    WaitCursor wait;
    // Reads this way whatever `salvaged_` says, and does not change it: the next click on a node
    // again follows how the database was opened.
    contents::ShowTableSalvaged(db.get(), *shown_table_, *records_, rs,
                                *alert_);
    records_->Flush();
  }
  UpdateCanSave();
}

}  // namespace app
