// The main window's real widgets under the offscreen platform: layout,
// start-up state, and the handlers reached through clicks.
#include "app/form1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "app/item_tips.h"
#include "app/qt_application.h"
#include "support/fakes.h"
#include "support/fixture_files.h"
#include "support/save_fakes.h"
#include "support/slurp.h"
#include "support/temp_dir.h"

namespace app {
namespace {

using testing_fakes::FakeAlert;
using testing_fakes::FakeFileDialog;
using testing_fakes::FakeOpener;
using testing_fakes::FakePrompt;

// A window whose dialogs and engine are fakes the test can still reach.
struct Harness {
  // These pointers do not own the fakes. The form receives ownership through the seams, so they
  // are good only while the form lives.
  FakeFileDialog* cd;
  FakePrompt* prompt;
  FakeAlert* alert;
  testing_fakes::FakeSaveDialog* save;
  testing_fakes::FakeConfirm* confirm;
  // Members are destroyed in reverse order, so the opener, declared before the form, is still
  // there while the form is being destroyed.
  FakeOpener opener;
  std::unique_ptr<Form1> form;

  Harness() {
    // Qt needs its application object before the first widget is built, so this comes ahead of
    // everything else.
    Application();
    Form1::Seams seams;
    auto cd_owned = std::make_unique<FakeFileDialog>();
    auto prompt_owned = std::make_unique<FakePrompt>();
    auto alert_owned = std::make_unique<FakeAlert>();
    // The plain pointers are taken before the moves below, which leave the unique_ptrs null.
    cd = cd_owned.get();
    prompt = prompt_owned.get();
    alert = alert_owned.get();
    seams.cd = std::move(cd_owned);
    seams.prompt = std::move(prompt_owned);
    seams.alert = std::move(alert_owned);
    auto save_owned = std::make_unique<testing_fakes::FakeSaveDialog>();
    auto confirm_owned = std::make_unique<testing_fakes::FakeConfirm>();
    save = save_owned.get();
    confirm = confirm_owned.get();
    seams.save = std::move(save_owned);
    seams.confirm = std::move(confirm_owned);
    seams.open = opener.AsOpener();
    form = std::make_unique<Form1>(std::move(seams));
  }
  template <typename T>
  T* Find(const char* name) const {
    // Searches the whole widget tree by object name. It gives null when the name is absent or the
    // widget is of another type.
    return form->findChild<T*>(name);
  }
};

TEST(Form1Test, FixedLayoutInPixelsOfFifteenTwips) {
  Harness h;
  EXPECT_EQ(h.form->windowTitle(), "Open DB");
  EXPECT_EQ(h.form->size(), QSize(496, 332));
  // Equal minimum and maximum sizes mean that the user cannot resize the window.
  EXPECT_EQ(h.form->minimumSize(), h.form->maximumSize());
  const struct {
    const char* name;
    QRect geometry;
  } kControls[] = {
      {"TV", QRect(11, 24, 215, 276)},
      {"Command1", QRect(15, 309, 108, 18)},
      {"Command2", QRect(294, 310, 59, 18)},
      {"LV", QRect(229, 23, 260, 276)},
  };
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.name);
    QWidget* widget = h.Find<QWidget>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
  }
  auto* command1 = h.Find<QPushButton>("Command1");
  auto* command2 = h.Find<QPushButton>("Command2");
  EXPECT_EQ(command1->text(), "Pilih DB");
  EXPECT_EQ(command2->text(), "Exit");
  for (QPushButton* button : {command1, command2}) {
    // With both flags off, Enter pressed elsewhere in the window does not press a button.
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
  }
  // Tab order: TV, Command1, Command2, LV (the chain also holds the views'
  // own inner widgets).
  const QStringList kNamed = {"TV", "Command1", "Command2", "LV"};
  QStringList order;
  QWidget* tv = h.Find<QWidget>("TV");
  QWidget* w = tv;
  // The focus chain is a ring, so the walk ends when it comes back to the tree where it started.
  do {
    // The bitwise test binds tighter than &&, so this reads as a known name and a widget that Tab
    // can reach.
    if (kNamed.contains(w->objectName()) && w->focusPolicy() & Qt::TabFocus) {
      order << w->objectName();
    }
    w = w->nextInFocusChain();
  } while (w != tv);
  EXPECT_EQ(order, kNamed);
}

TEST(Form1Test, TreeUsesVerdanaOrACloseSansSerif) {
  Harness h;
  QFont font = h.Find<QTreeWidget>("TV")->font();
  // 8.25 points are 11 pixels at 96 dots per inch (8.25 × 96 / 72).
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
  EXPECT_EQ(font.weight(), QFont::Normal);
  // The widget's font holds the family that was asked for. QFontInfo gives the one the system
  // really found, which is why several names are accepted.
  QString family = QFontInfo(font).family();
  EXPECT_TRUE(family == "Verdana" || family == "DejaVu Sans" ||
              family == "Bitstream Vera Sans" || family == "Liberation Sans" ||
              family == "Arial")
      << family.toStdString();
}

TEST(Form1Test, StartsEmptyWithFocusOnTheTree) {
  Harness h;
  h.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.get()));
  auto* tv = h.Find<QTreeWidget>("TV");
  auto* lv = h.Find<QTreeView>("LV");
  EXPECT_EQ(tv->topLevelItemCount(), 0);
  EXPECT_EQ(lv->model()->rowCount(), 0);
  EXPECT_EQ(lv->model()->columnCount(), 0);
  // The window's own focusWidget is asked, not the application's, so the answer does not depend on
  // the window being active.
  EXPECT_EQ(h.form->focusWidget(), tv);
  // Clicks in the empty controls do nothing.
  QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(tv->topLevelItemCount(), 0);
  EXPECT_EQ(lv->model()->rowCount(), 0);
  EXPECT_TRUE(h.opener.calls.empty());
}

TEST(Form1Test, ExitEndsTheEventLoopWithoutAnOpenDatabase) {
  Harness h;
  h.form->show();
  // The click is queued to run inside exec. A quit made before the loop starts has no effect, and
  // the loop would then go on running.
  QTimer::singleShot(0, h.Find<QPushButton>("Command2"), &QPushButton::click);
  // Should the button not end the loop, this ends it with a failing code.
  QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(h.form->database(), nullptr);
}

TEST(Form1Test, CancelledFirstDialogLeavesTheTreeEmpty) {
  Harness h;
  h.cd->choices = {""};
  QTest::mouseClick(h.Find<QPushButton>("Command1"), Qt::LeftButton);
  EXPECT_EQ(h.cd->shown, 1);
  // Cancelling does not stop the handler: it still calls the opener, with the dialog's file name,
  // which is empty here. The failure that follows must stay silent, with no alert and no password
  // prompt.
  ASSERT_EQ(h.opener.calls.size(), 1u);
  EXPECT_EQ(h.opener.calls[0].name, "");
  EXPECT_EQ(h.Find<QTreeWidget>("TV")->topLevelItemCount(), 0);
  EXPECT_TRUE(h.alert->shown.empty());
  EXPECT_TRUE(h.prompt->calls.empty());
}

TEST(Form1Test, PathGivenAtStartBecomesTheDialogsFileName) {
  Harness h;
  h.form->OpenFile("/data/given.mdb");
  ASSERT_EQ(h.opener.calls.size(), 1u);
  EXPECT_EQ(h.opener.calls[0].name, "/data/given.mdb");
  // OpenFile goes straight to the opener without showing the dialog, yet it leaves its path behind
  // as the dialog's file name, which the second half of the test relies on.
  EXPECT_EQ(h.cd->shown, 0);
  // A later cancelled dialog opens the same file again.
  h.cd->choices = {""};
  QTest::mouseClick(h.Find<QPushButton>("Command1"), Qt::LeftButton);
  ASSERT_EQ(h.opener.calls.size(), 2u);
  EXPECT_EQ(h.opener.calls[1].name, "/data/given.mdb");
}

// Looks only at direct children of roots with the given text, and gives null when there is no
// match. The comparison respects case, so "MSysData" and "msysData" are different items.
QTreeWidgetItem* ItemAt(QTreeWidget* tv, const QString& root,
                        const QString& child) {
  for (int i = 0; i < tv->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = tv->topLevelItem(i);
    if (top->text(0) != root) continue;
    for (int j = 0; j < top->childCount(); ++j) {
      if (top->child(j)->text(0) == child) return top->child(j);
    }
  }
  return nullptr;
}

// Clicks an item the way the user does, on its text in the viewport.
void ClickItem(QTreeWidget* tv, QTreeWidgetItem* item) {
  // An item under a collapsed parent has no visible rectangle, so all its ancestors are opened
  // first.
  for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) {
    up->setExpanded(true);
  }
  // Scrolling comes before the rectangle is taken, because the rectangle is in viewport
  // coordinates and would be out of date afterwards.
  tv->scrollToItem(item);
  QRect rect = tv->visualItemRect(item);
  // ASSERT leaves only this helper, not the test that called it, so a failure here shows up as a
  // missing click there too.
  ASSERT_TRUE(rect.isValid());
  QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, rect.center());
}

// The first line is always the header, even with no columns, when it is an empty string. An empty
// list therefore reads as {""}, and a table with columns A and B but no rows as {"A|B"}.
QStringList ListLines(const QAbstractItemModel* model) {
  QStringList lines;
  QStringList header;
  for (int c = 0; c < model->columnCount(); ++c) {
    header << model->headerData(c, Qt::Horizontal).toString();
  }
  lines << header.join('|');
  for (int r = 0; r < model->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c) {
      cells << model->data(model->index(r, c)).toString();
    }
    lines << cells.join('|');
  }
  return lines;
}

class Form1FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ =
        testing_fakes::WriteFixture(dir_, testing_fakes::SchemaSample(), "s");
    // One entry is scripted for the one open that the click below causes, and it has to be in
    // place before that click.
    h_.opener.script.push_back([](const testing_fakes::OpenCall& call) {
      return jet::DBEngine::OpenDatabase(call.name);
    });
    h_.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h_.form.get()));
    h_.cd->choices = {path_};
    QTest::mouseClick(h_.Find<QPushButton>("Command1"), Qt::LeftButton);
    tv_ = h_.Find<QTreeWidget>("TV");
    // The model is taken once and read after every fill, so the tests depend on the form refilling
    // this model and not setting a new one.
    lv_ = h_.Find<QTreeView>("LV")->model();
  }
  // Declared before the harness, so the window and its open database are gone before the directory
  // is destroyed.
  test_support::ScopedTempDir dir_;
  Harness h_;
  std::string path_;
  QTreeWidget* tv_ = nullptr;
  const QAbstractItemModel* lv_ = nullptr;
};

TEST_F(Form1FileTest, PilihDbFillsTheTreeWidget) {
  ASSERT_NE(h_.form->database(), nullptr);
  ASSERT_EQ(tv_->topLevelItemCount(), 2);
  EXPECT_EQ(tv_->topLevelItem(0)->text(0), "Table");
  EXPECT_EQ(tv_->topLevelItem(1)->text(0), "System");
  // The tree goes four levels deep: root, table, field, then the field's type and size.
  QTreeWidgetItem* city = ItemAt(tv_, "Table", "Customer")->child(0);
  EXPECT_EQ(city->text(0), "City");
  ASSERT_EQ(city->childCount(), 2);
  EXPECT_EQ(city->child(0)->text(0), "Jenis=Text");
  EXPECT_EQ(city->child(1)->text(0), "Ukuran=50");
  // Two names that differ only in case land under different roots, so the test for a system table
  // must respect case.
  EXPECT_NE(ItemAt(tv_, "System", "MSysData"), nullptr);
  EXPECT_NE(ItemAt(tv_, "Table", "msysData"), nullptr);
}

TEST_F(Form1FileTest, ClickingATableFillsTheList) {
  ClickItem(tv_, ItemAt(tv_, "Table", "Customer"));
  // Nine columns give eight bars, so blank cells keep their place. In the second row City, Count
  // and everything after Total are blank, while Active still shows False.
  EXPECT_EQ(ListLines(lv_),
            QStringList({"City|Active|Count|Total|Notes|Small|Price|Ratio|When",
                         "Bandung|True|3|70000|first|7|12.5|0.5|"
                         "2023-03-15 06:00:00",
                         "|False||-1|||||"}));
  EXPECT_FALSE(h_.form->HasRecordset());
  EXPECT_TRUE(h_.alert->shown.empty());
}

TEST_F(Form1FileTest, ClicksOffTablesChangeNothing) {
  // The list starts on a table other than Customer, so a click on City or its children that
  // wrongly filled Customer would change the header.
  ClickItem(tv_, ItemAt(tv_, "Table", "Empty Table"));
  const QStringList kEmptyTable = {"A|B"};
  ASSERT_EQ(ListLines(lv_), kEmptyTable);
  QTreeWidgetItem* city = ItemAt(tv_, "Table", "Customer")->child(0);
  for (QTreeWidgetItem* item : {tv_->topLevelItem(0), tv_->topLevelItem(1),
                                city, city->child(0), city->child(1)}) {
    SCOPED_TRACE(item->text(0).toStdString());
    ClickItem(tv_, item);
    EXPECT_EQ(ListLines(lv_), kEmptyTable);
  }
  EXPECT_TRUE(h_.alert->shown.empty());
}

TEST_F(Form1FileTest, ItemsTheTreeDidNotBuildAreIgnored) {
  // The stray item sits directly under the "Table" root, where real tables are, so its depth in
  // the tree cannot be what tells them apart.
  QTreeWidgetItem* stray =
      new QTreeWidgetItem(tv_->topLevelItem(0), QStringList{"Stray"});
  ClickItem(tv_, stray);
  EXPECT_TRUE(h_.alert->shown.empty());
  EXPECT_EQ(ListLines(lv_), QStringList{""});
}

// A file whose catalog cannot be read: the window shows the tables a
// salvage open finds, says so, and reads a clicked one by salvage; a file
// opened after it as it stands is read as before.
TEST(Form1SalvageTest, DamagedCatalogShowsAndReadsWhatSurvives) {
  test_support::ScopedTempDir dir;
  const std::string damaged = testing_fakes::WriteWithLostCatalog(dir);
  const std::string intact =
      testing_fakes::WriteFixture(dir, testing_fakes::SchemaSample(), "s");
  Harness h;
  // Three opens are expected: the damaged file as it stands, the same file by salvage, then the
  // intact file. Each entry passes on the mode it is given, so the form chooses how to open.
  for (int i = 0; i < 3; ++i) {
    h.opener.script.push_back([](const testing_fakes::OpenCall& call) {
      return schema::EngineOpener()(call.name, call.connect, call.mode);
    });
  }
  h.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.get()));
  h.form->OpenFile(damaged);
  ASSERT_EQ(h.opener.calls.size(), 2u);
  ASSERT_EQ(h.alert->shown.size(), 1u);
  EXPECT_TRUE(
      h.alert->shown[0].starts_with("This file cannot be opened as it stands."))
      << h.alert->shown[0];
  auto* tv = h.Find<QTreeWidget>("TV");
  const QAbstractItemModel* lv = h.Find<QTreeView>("LV")->model();
  ASSERT_NE(ItemAt(tv, "Table", "Kept"), nullptr);
  ClickItem(tv, ItemAt(tv, "Table", "Kept"));
  // Id 1 is missing, and the second alert tells of one damaged part. The rows on either side of
  // the gap are still listed.
  EXPECT_EQ(ListLines(lv), QStringList({"Id", "0", "2", "3"}));
  ASSERT_EQ(h.alert->shown.size(), 2u);
  EXPECT_TRUE(h.alert->shown[1].starts_with("1 damaged part of 'Kept'"))
      << h.alert->shown[1];
  EXPECT_FALSE(h.form->HasRecordset());

  h.form->OpenFile(intact);
  ASSERT_EQ(h.opener.calls.size(), 3u);
  // Salvage must not carry over: the next file is first tried in normal mode, and reading it adds
  // no alert.
  EXPECT_EQ(h.opener.calls[2].mode, schema::OpenMode::kNormal);
  ClickItem(tv, ItemAt(tv, "Table", "Empty Table"));
  EXPECT_EQ(ListLines(lv), QStringList{"A|B"});
  EXPECT_EQ(h.alert->shown.size(), 2u);
}

// The list's first line for each table of SchemaSample() the tests visit;
// no rows shows as the header alone.
const QString kCustomerHeader =
    "City|Active|Count|Total|Notes|Small|Price|Ratio|When";
const QString kEmptyTableHeader = "A|B";

TEST_F(Form1FileTest, KeyboardSelectionAndEnterDeliverTheNodeClick) {
  tv_->setFocus();
  tv_->topLevelItem(0)->setExpanded(true);
  // The spy starts after the root is expanded, so its count covers the key presses alone.
  QSignalSpy resets(lv_, &QAbstractItemModel::modelReset);
  const struct {
    const char* keys;  // a key name or text typed
    const char* current;
    QString header;  // the list's header afterwards
    int fills;       // list fills so far
  } kSteps[] = {
      {"Home", "Table", "", 0},
      {"Down", "Customer", kCustomerHeader, 1},
      {"Down", "Empty Table", kEmptyTableHeader, 2},
      {"cu", "Customer", kCustomerHeader, 3},
      {"End", "System", kCustomerHeader, 3},  // a root changes nothing
      {"Up", "Table", "Customer", 4},         // the table named Table
      {"Enter", "Table", "Customer", 5},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.keys);
    QString keys = step.keys;
    if (keys == "Home") {
      QTest::keyClick(tv_, Qt::Key_Home);
    } else if (keys == "End") {
      QTest::keyClick(tv_, Qt::Key_End);
    } else if (keys == "Down") {
      QTest::keyClick(tv_, Qt::Key_Down);
    } else if (keys == "Up") {
      QTest::keyClick(tv_, Qt::Key_Up);
    } else if (keys == "Enter") {
      // Enter leaves the current item where it is, so this fill comes from the key itself and not
      // from a change of selection.
      QTest::keyClick(tv_, Qt::Key_Return);
    } else {
      // Typing "cu" is two key presses but one fill: "c" already moves to Customer, and "u" still
      // matches it, so the current item does not change again.
      QTest::keyClicks(tv_, keys);
    }
    ASSERT_NE(tv_->currentItem(), nullptr);
    EXPECT_EQ(tv_->currentItem()->text(0), step.current);
    // The header is checked along with the current item because the root and one table are both
    // called Table. Only the column "Customer" shows that the table was reached.
    EXPECT_EQ(ListLines(lv_).first(), step.header);
    // Each fill clears the columns and the rows once.
    EXPECT_EQ(resets.count(), 2 * step.fills);
  }
  EXPECT_FALSE(h_.form->HasRecordset());
}

TEST_F(Form1FileTest, OneMouseClickFillsTheListOnce) {
  QSignalSpy resets(lv_, &QAbstractItemModel::modelReset);
  QTreeWidgetItem* customer = ItemAt(tv_, "Table", "Customer");
  ClickItem(tv_, customer);
  EXPECT_EQ(tv_->currentItem(), customer);
  // One click both changes the current item and counts as a click. If each of these filled the
  // list, there would be four resets, not two.
  EXPECT_EQ(resets.count(), 2);
  // Clicking the selected table again refills the list.
  ClickItem(tv_, customer);
  EXPECT_EQ(resets.count(), 4);
  // The header and two rows. A refill that failed to clear the old rows would give more lines.
  EXPECT_EQ(ListLines(lv_).size(), 3);
}

// The tooltip the tree shows at the centre of `item`, through its viewport.
QString ShownToolTip(QTreeWidget* tv, QTreeWidgetItem* item) {
  QPoint at = tv->visualItemRect(item).center();
  // With the tree scrolled to the right, an item's centre can lie left of the viewport. Two pixels
  // in is still over the item's row.
  at.setX(std::max(at.x(), 2));
  QHelpEvent event(QEvent::ToolTip, at, tv->viewport()->mapToGlobal(at));
  // sendEvent returns only after the event has been handled, so the tooltip can be read at once.
  QApplication::sendEvent(tv->viewport(), &event);
  return QToolTip::text();
}

TEST(Form1TreeTest, LongNamesScrollAndCutOffNodesShowTheirWholeText) {
  test_support::ScopedTempDir dir;
  fixture::Database file;
  const std::string kLong =
      "Penjualan per cabang per bulan menurut jenis barang dan pelanggan";
  for (const std::string& name : {kLong, std::string("Short")}) {
    fixture::Table t;
    t.name = name;
    t.columns = {{"Id", fixture::kLong}};
    t.rows = {{int32_t{1}}, {int32_t{2}}};
    file.tables.push_back(t);
  }
  Harness h;
  h.opener.OpenReal(testing_fakes::WriteFixture(dir, file, "long"));
  h.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.get()));
  h.form->OpenFile("long.mdb");
  auto* tv = h.Find<QTreeWidget>("TV");
  tv->topLevelItem(0)->setExpanded(true);
  QTreeWidgetItem* long_item =
      ItemAt(tv, "Table", QString::fromStdString(kLong));
  QTreeWidgetItem* short_item = ItemAt(tv, "Table", "Short");
  ASSERT_NE(long_item, nullptr);
  ASSERT_NE(short_item, nullptr);
  QScrollBar* bar = tv->horizontalScrollBar();
  // The column widens and the bar appears once the view has laid out.
  ASSERT_TRUE(
      WaitUntil([&] { return bar->maximum() > 0 && bar->isVisible(); }));
  const QString kWhole = QString::fromStdString(kLong);
  // The name comes first only because it is cut off. The short name fits, so its tooltip has just
  // the record count.
  EXPECT_EQ(ShownToolTip(tv, long_item), kWhole + "\nRecords: 2");
  EXPECT_EQ(ShownToolTip(tv, short_item), "Records: 2");
  // Scrolled to the right, the short name's start is out of sight too, and
  // the long one shows to its end.
  bar->setValue(bar->maximum());
  EXPECT_EQ(ShownToolTip(tv, short_item), "Short\nRecords: 2");
  // A root says nothing more than its text.
  bar->setValue(0);
  // ItemToolTip is asked directly here, and an empty string means there is nothing to show.
  EXPECT_EQ(ItemToolTip(*tv, tv->model()->index(0, 0)), "");
}

// A table for the list's own features: numbers, text, dates and a Memo of
// two lines, each column with a Null.
fixture::Database SalesSample() {
  fixture::Table t;
  t.name = "Sales";
  t.columns = {{"Id", fixture::kLong},
               {"Name", fixture::kText, 40},
               {"When", fixture::kDate},
               {"Notes", fixture::kMemo}};
  // The Ids tell a numeric sort from a text one: 9, 10, 100 against 10, 100, 9. Dates count days
  // from 1899-12-30, so 1.0 is 1899-12-31, and the .25 in 45000.25 is a quarter of a day, 06:00.
  t.rows = {
      {int32_t{10}, testing_fakes::Text("beta"), jet::Date{45000.25},
       testing_fakes::Text("satu\r\ndua")},
      {int32_t{9}, testing_fakes::Text("Alpha"), jet::Date{1.0}, jet::Null{}},
      {int32_t{100}, jet::Null{}, jet::Null{}, testing_fakes::Text("x")},
      {jet::Null{}, testing_fakes::Text("alpha"), jet::Date{45000.0},
       testing_fakes::Text("y")},
  };
  fixture::Database db;
  db.tables.push_back(t);
  // The second table lets a test leave Sales and come back to it.
  fixture::Table other;
  other.name = "Other";
  other.columns = {{"N", fixture::kLong}};
  other.rows = {{int32_t{1}}};
  db.tables.push_back(other);
  return db;
}

// The list's lines, as ListLines gives them, for Sales rows in this order.
QStringList SalesLines(std::initializer_list<int> rows) {
  // The indexes follow the order of SalesSample's rows, so SalesLines({3, 1, 0, 2}) means the Null
  // Id first, then 9, 10 and 100. The Memo's line break appears as a single sign.
  const QString kRows[] = {
      QString::fromUtf8("10|beta|2023-03-15 06:00:00|satu\u21B5dua"),
      "9|Alpha|1899-12-31|", "100|||x", "|alpha|2023-03-15|y"};
  QStringList lines = {"Id|Name|When|Notes"};
  for (int r : rows) lines << kRows[r];
  return lines;
}

class Form1ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testing_fakes::WriteFixture(dir_, SalesSample(), "sales");
    h_.opener.OpenReal(path_);
    h_.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h_.form.get()));
    h_.form->OpenFile(path_);
    tv_ = h_.Find<QTreeWidget>("TV");
    view_ = h_.Find<RecordListView>("LV");
    lv_ = view_->model();
    // Each test therefore starts with Sales listed in file order and not sorted.
    ClickItem(tv_, ItemAt(tv_, "Table", "Sales"));
  }
  void ClickHeader(int column) {
    QHeaderView* header = view_->header();
    // The click goes to the middle of the section, away from the dividers, where a press would
    // resize the column.
    QPoint at(header->sectionViewportPosition(column) +
                  header->sectionSize(column) / 2,
              header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  QAction* Action(const char* text) {
    // Matches the exact text and gives null when there is none, so callers check the result before
    // using it.
    for (QAction* action : view_->actions()) {
      if (action->text() == QString::fromUtf8(text)) return action;
    }
    return nullptr;
  }

  test_support::ScopedTempDir dir_;
  Harness h_;
  std::string path_;
  QTreeWidget* tv_ = nullptr;
  RecordListView* view_ = nullptr;
  const QAbstractItemModel* lv_ = nullptr;
};

TEST_F(Form1ListTest, OneLineARowWithTheWholeTextInTheTooltip) {
  ASSERT_EQ(ListLines(lv_), SalesLines({0, 1, 2, 3}));
  QModelIndex notes = lv_->index(0, 3);
  // The cell shows a sign for the line break, while this role keeps the original characters for
  // the tooltip.
  EXPECT_EQ(lv_->data(notes, kWholeTextRole).toString(), "satu\r\ndua");
  EXPECT_EQ(ItemToolTip(*view_, notes), "satu\r\ndua");
  // A short cell on one line says nothing more.
  EXPECT_EQ(ItemToolTip(*view_, lv_->index(1, 0)), "");
  // Uniform heights are right only while every cell is one line, which is what the line-break sign
  // ensures.
  EXPECT_TRUE(view_->uniformRowHeights());
  QHeaderView* header = view_->header();
  for (int c = 0; c < header->count(); ++c) {
    EXPECT_EQ(header->sectionSize(c), header->defaultSectionSize());
  }
  // A double-click on the divider after a column fits it to its text.
  EXPECT_EQ(header->sectionResizeMode(2), QHeaderView::Interactive);
  // The last pixel of section 2 lies within the grip of the divider after it.
  QPoint divider(
      header->sectionViewportPosition(2) + header->sectionSize(2) - 1,
      header->height() / 2);
  QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, divider);
  const int kWidest =
      view_->fontMetrics().horizontalAdvance("2023-03-15 06:00:00");
  // If the text were narrower than the default width, a column that had never been fitted would
  // pass the next check.
  ASSERT_GT(kWidest, header->defaultSectionSize());
  EXPECT_GE(header->sectionSize(2), kWidest);
  EXPECT_LT(header->sectionSize(2), kWidest + 30);
}

TEST_F(Form1ListTest, HeaderClicksSortAndReverseAnotherTableResets) {
  // Each click builds on the one before it: the same column reverses, another column starts
  // ascending. Under Name, "Alpha" and "alpha" compare equal, and row 1 stays before row 3.
  const struct {
    int column;
    QStringList lines;
    Qt::SortOrder order;
  } kClicks[] = {
      {0, SalesLines({3, 1, 0, 2}), Qt::AscendingOrder},  // Null first
      {0, SalesLines({2, 0, 1, 3}), Qt::DescendingOrder},
      {1, SalesLines({2, 1, 3, 0}), Qt::AscendingOrder},  // case aside
      {2, SalesLines({2, 1, 3, 0}), Qt::AscendingOrder},  // by date
      {2, SalesLines({0, 3, 1, 2}), Qt::DescendingOrder},
      {0, SalesLines({3, 1, 0, 2}), Qt::AscendingOrder},
  };
  for (const auto& click : kClicks) {
    SCOPED_TRACE(click.column);
    ClickHeader(click.column);
    EXPECT_EQ(ListLines(lv_), click.lines);
    EXPECT_TRUE(view_->header()->isSortIndicatorShown());
    EXPECT_EQ(view_->header()->sortIndicatorSection(), click.column);
    EXPECT_EQ(view_->header()->sortIndicatorOrder(), click.order);
  }
  ClickItem(tv_, ItemAt(tv_, "Table", "Other"));
  EXPECT_FALSE(view_->header()->isSortIndicatorShown());
  ClickItem(tv_, ItemAt(tv_, "Table", "Sales"));
  EXPECT_EQ(ListLines(lv_), SalesLines({0, 1, 2, 3}));
  EXPECT_FALSE(view_->header()->isSortIndicatorShown());
  // The first click after that sorts ascending again.
  ClickHeader(0);
  // The last sort before the change of table was also column 0 ascending, so if the form had
  // remembered it, this click would have sorted descending.
  EXPECT_EQ(ListLines(lv_), SalesLines({3, 1, 0, 2}));
}

TEST_F(Form1ListTest, CtrlCCopiesTheSelectedRowsInTheOrderShownWithHeaders) {
  ClickHeader(0);  // 3, 1, 0, 2
  view_->setFocus();
  QItemSelectionModel* selection = view_->selectionModel();
  // The lower row is selected first, so a copy made in the order of selection would come out
  // reversed.
  selection->select(lv_->index(2, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->select(lv_->index(0, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Clearing first makes sure that the text read below comes from this copy.
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
  // A Null becomes an empty field, so the first row begins with a tab. The Memo is copied with its
  // real line break, in quotes, and not with the sign shown in the cell.
  const QString kWithHeaders =
      "Id\tName\tWhen\tNotes\n"
      "\talpha\t2023-03-15\ty\n"
      "10\tbeta\t2023-03-15 06:00:00\t\"satu\r\ndua\"\n";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), kWithHeaders);
  // The context menu's two copies.
  ASSERT_NE(Action("Copy"), nullptr);
  ASSERT_NE(Action("Copy with headers"), nullptr);
  Action("Copy")->trigger();
  // Dropping everything up to the first line feed leaves the same text without its header line.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            kWithHeaders.mid(kWithHeaders.indexOf('\n') + 1));
  Action("Copy with headers")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), kWithHeaders);
  // Under this policy Qt builds the context menu from the view's own actions, so the actions
  // triggered above are the ones the user sees there.
  EXPECT_EQ(view_->contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(Form1ListTest, SaveWritesTheShownTableAsTheExportDoes) {
  QAction* save = Action("Save table as CSV\u2026");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());
  ClickHeader(1);  // the saved rows are the engine's, in its order
  std::string out = dir_.File("sales.csv");
  h_.save->choices = {out};
  save->trigger();
  EXPECT_EQ(h_.save->suggested, std::vector<std::string>{"Sales.csv"});
  EXPECT_TRUE(h_.alert->shown.empty());
  std::string saved = test_support::Slurp(out);
  // The list is sorted by Name at this point, yet the file keeps the table's order of 10, 9, 100
  // and Null. Lines end in \r\n, and a value holding a line break is quoted.
  EXPECT_EQ(saved,
            "Id,Name,When,Notes\r\n"
            "10,beta,2023-03-15 06:00:00,\"satu\r\ndua\"\r\n"
            "9,Alpha,1899-12-31,\r\n"
            "100,,,x\r\n"
            ",alpha,2023-03-15,y\r\n");
  // Another database replaces the one the list came from: nothing to save.
  h_.opener.OpenReal(path_);
  h_.form->OpenFile(path_);
  // Even the same path opened again counts as another database, since the shown list belongs to
  // the one that was replaced.
  EXPECT_FALSE(save->isEnabled());
}

// The list's context menu reads the shown table again: its deleted rows
// (none here, which it says), and with salvage on (all of it, quietly);
// neither is offered before a table is shown.
TEST_F(Form1ListTest, DeletedRowsAndWhatSurvivesFromTheContextMenu) {
  QAction* deleted = Action("Show deleted rows");
  QAction* survives = Action("Read what survives");
  ASSERT_NE(deleted, nullptr);
  ASSERT_NE(survives, nullptr);
  EXPECT_TRUE(deleted->isEnabled());
  EXPECT_TRUE(survives->isEnabled());
  deleted->trigger();
  // Five columns about where a row was found come before the table's own. With no deleted rows,
  // only the header is left.
  EXPECT_EQ(ListLines(lv_),
            QStringList{"State|Kind|Page|Slot|Found in|Id|Name|When|Notes"});
  EXPECT_EQ(h_.alert->shown,
            std::vector<std::string>{"No deleted rows of 'Sales' are left in "
                                     "the file."});
  survives->trigger();
  EXPECT_EQ(ListLines(lv_), SalesLines({0, 1, 2, 3}));
  // Still the single alert from the deleted rows, so reading by salvage added none.
  EXPECT_EQ(h_.alert->shown.size(), 1u);
  EXPECT_FALSE(h_.form->HasRecordset());

  // A second window with no table shown is needed, because the fixture has already listed Sales.
  Harness fresh;
  RecordListView* view = fresh.Find<RecordListView>("LV");
  for (QAction* action : view->actions()) {
    if (action->text() == "Show deleted rows" ||
        action->text() == "Read what survives") {
      EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
  }
}

TEST_F(Form1ListTest, WaitCursorWhileTheListFills) {
  std::vector<bool> waiting;
  QObject::connect(lv_, &QAbstractItemModel::modelReset, [&] {
    QCursor* cursor = QGuiApplication::overrideCursor();
    // The pointer is null when no override cursor is set, so it is checked before its shape is
    // read.
    waiting.push_back(cursor != nullptr && cursor->shape() == Qt::WaitCursor);
  });
  ClickItem(tv_, ItemAt(tv_, "Table", "Other"));
  // A fill resets the model twice, for columns and for rows, and the wait cursor must be up at
  // both.
  EXPECT_EQ(waiting, (std::vector<bool>{true, true}));
  // Override cursors are stacked, so each one set must be restored, or the wait cursor would stay
  // after the fill.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace app
