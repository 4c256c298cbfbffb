// The Qt dialogs behind the handlers' faces, shown for real under the
// offscreen platform and answered from a timer.
#include "app/qt_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "app/form1.h"
#include "app/qt_application.h"
#include "app/wait_cursor.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace app {
namespace {

// Runs `answer` on the first modal dialog of type T once it is up.
template <typename T>
void WhenShown(std::function<void(T*)> answer) {
  // On the heap because this function returns before the dialog exists. The caller then makes a
  // blocking call, and the timer fires inside that dialog's own event loop, so WhenShown has to
  // come before the call it is to answer.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    // The cast gives null both when no modal widget is up and when the one that is up has another
    // type; either way the next tick tries again.
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopped before the answer runs, so each WhenShown answers one dialog even if the answer lets
    // events through. The timer is inside its own signal here, so it is released with deleteLater,
    // not deleted outright.
    timer->stop();
    timer->deleteLater();
    answer(dialog);
  });
  timer->start();
}

QStringList ComboTexts(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

TEST(QtFileDialogTest, CaptionsWithoutPatternsFirstSelected) {
  Application();
  QWidget parent;
  QtFileDialog cd(&parent);
  cd.SetFileName("/tmp/earlier.mdb");
  // Checks inside the callback count for nothing if it never runs; this flag makes a dialog that
  // was never answered fail the test.
  bool seen = false;
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    seen = true;
    EXPECT_EQ(dialog->windowTitle(), "Pilih File Database");
    // The dialog still holds the patterns it filters by; only the selected filter and the combo
    // below are reduced to the captions.
    EXPECT_EQ(dialog->nameFilters(),
              QStringList({"File MDB (*.mdb)", "Semua File (*)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "File MDB");
    // Looked up by the object name that Qt's own widget-based file dialog gives its type list.
    auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(ComboTexts(combo), QStringList({"File MDB", "Semua File"}));
    EXPECT_EQ(combo->currentIndex(), 0);
    dialog->reject();
  });
  cd.ShowOpen();
  EXPECT_TRUE(seen);
  EXPECT_EQ(cd.FileName(), "/tmp/earlier.mdb");  // Cancel keeps it
}

// Compares |dx| + |dy| with 4 pixels, which leaves room for rounding when a centre is halved to
// whole pixels: an offset of (2, 2) passes, (3, 2) does not.
bool Near(QPoint a, QPoint b) { return (a - b).manhattanLength() <= 4; }

TEST(QtPromptTest, MaskedAndCentredOnTheWindow) {
  Application();
  QWidget window;
  window.setGeometry(300, 200, Form1::kClientWidth, Form1::kClientHeight);
  window.show();
  // The position of the window's frame is compared below, so the window has to be on the screen
  // before a dialog is centred on it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QtPrompt prompt(&window);
  // The second case types a text and then cancels, so the empty answer shows that cancelling drops
  // what was typed.
  const struct {
    const char* typed;
    bool ok;
    const char* answer;
  } kCases[] = {{"rahasia", true, "rahasia"}, {"typed", false, ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    // Filled in while the dialog is up and compared after Ask has returned. Left at (0, 0) it
    // would be far from the window's centre, so a callback that never ran fails too.
    QPoint centre;
    WhenShown<QInputDialog>([&](QInputDialog* dialog) {
      centre = dialog->frameGeometry().center();
      EXPECT_EQ(dialog->windowTitle(), "Password?");
      EXPECT_EQ(dialog->labelText(), "Mungkin ada password: ");
      EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
      dialog->setTextValue(c.typed);
      c.ok ? dialog->accept() : dialog->reject();
    });
    EXPECT_EQ(prompt.Ask("Mungkin ada password: ", "Password?", ""), c.answer);
    EXPECT_TRUE(Near(centre, window.frameGeometry().center()))
        << centre.x() << "," << centre.y();
  }
}

TEST(QtMessageBoxesTest, AlertAndQuestionCentredOnTheWindow) {
  Application();
  QWidget window;
  window.setWindowTitle("Open DB");
  window.setGeometry(260, 180, Form1::kClientWidth, Form1::kClientHeight);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QtAlert alert(&window);
  QtConfirm confirm(&window);
  const struct {
    const char* name;
    // The alert has no answer to give, so its entry returns a fixed false that matches its
    // `answer`.
    std::function<bool()> show;  // the answer, for the question
    QMessageBox::StandardButton press;
    bool answer;
  } kCases[] = {
      {"alert",
       [&] {
         alert.Show("Rusak.");
         return false;
       },
       QMessageBox::Ok, false},
      {"question yes", [&] { return confirm.Ask("Ganti?"); }, QMessageBox::Yes,
       true},
      {"question no", [&] { return confirm.Ask("Ganti?"); }, QMessageBox::No,
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    QPoint centre;
    QString text;
    // A start value that the final check refuses: if the callback finds no override cursor at all,
    // this stays blank and does not equal the arrow.
    Qt::CursorShape cursor = Qt::BlankCursor;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      centre = box->frameGeometry().center();
      text = box->text();
      // Shown during long work, a box still has the ordinary pointer.
      if (QCursor* shape = QGuiApplication::overrideCursor()) {
        cursor = shape->shape();
      }
      EXPECT_EQ(box->windowTitle(), "Open DB");
      // Clicks the real button instead of closing the box, so the answer takes the same path as a
      // user's press.
      box->button(c.press)->click();
    });
    {
      // The block keeps the wait cursor in force while the box is open and ends it before the next
      // case, which the check after the loop relies on.
      WaitCursor wait;
      EXPECT_EQ(c.show(), c.answer);
    }
    EXPECT_TRUE(Near(centre, window.frameGeometry().center()))
        << centre.x() << "," << centre.y();
    EXPECT_TRUE(text == "Rusak." || text == "Ganti?") << text.toStdString();
    EXPECT_EQ(cursor, Qt::ArrowCursor);
  }
  // Qt keeps override cursors on a stack; null means that each one set during the cases was also
  // taken off.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(QtSaveDialogTest, AsksNothingOfItsOwnAndStartsWhereTheLastSaveWent) {
  Application();
  test_support::ScopedTempDir dir;
  const std::string kA = dir.File("a.csv"), kB = dir.File("b.csv");
  QWidget parent;
  QtSaveDialog save(&parent);
  // The cases share one QtSaveDialog and depend on their order. Saving to a.csv makes the second
  // dialog start in that directory, and cancelling there must not lose it for the third. The first
  // start directory is not fixed, so only the file name is checked.
  const struct {
    const char* suggested;
    std::string chosen;  // "" cancels
    std::string shown;   // the end of the path the dialog starts with
  } kCases[] = {
      {"Sales.csv", kA, "/Sales.csv"},
      {"Other.csv", "", dir.File("Other.csv")},
      {"Other.csv", kB, dir.File("Other.csv")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.suggested);
    QString shown;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Save table as CSV");
      EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
      // Replacing a file is asked about by the save itself.
      EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
      // Read before anything is answered, so this is the path the dialog itself proposes.
      QStringList selected = dialog->selectedFiles();
      shown = selected.isEmpty() ? QString() : selected.first();
      if (c.chosen.empty()) {
        dialog->reject();
      } else {
        // As the user types it into the name field.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(c.chosen));
        // QFileDialog makes accept() protected while QDialog has it public. The call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
      }
    });
    EXPECT_EQ(save.AskSavePath(c.suggested), c.chosen);
    EXPECT_TRUE(shown.endsWith(QString::fromStdString(c.shown)))
        << shown.toStdString();
  }
}

// A prompt that notes whether the window was on the screen when it asked.
class WatchingPrompt : public schema::Prompt {
 public:
  // Set after construction, since the prompt is handed to the form before the form exists.
  const Form1* form = nullptr;
  // One entry for each call of Ask, so its length also tells how often the password was asked for.
  std::vector<bool> exposed;
  std::string Ask(const std::string&, const std::string&,
                  const std::string&) override {
    exposed.push_back(form->windowHandle() != nullptr &&
                      form->windowHandle()->isExposed());
    return {};
  }
};

TEST(Form1StartTest, FileGivenAtStartOpensOnceTheWindowIsShown) {
  Application();
  testing_fakes::FakeOpener opener;
  // A password error makes the form turn to its prompt, which is where the state of the window is
  // noted.
  opener.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  Form1::Seams seams;
  auto prompt_owned = std::make_unique<WatchingPrompt>();
  // The form takes ownership below; this plain pointer is good for as long as the form lives.
  WatchingPrompt* prompt = prompt_owned.get();
  seams.prompt = std::move(prompt_owned);
  seams.alert = std::make_unique<testing_fakes::FakeAlert>();
  seams.open = opener.AsOpener();
  Form1 form(std::move(seams));
  prompt->form = &form;
  form.OpenFileWhenShown("/data/locked.mdb");
  // Asking for the file only records it: without a shown window nothing is opened yet.
  EXPECT_TRUE(opener.calls.empty());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The opening happens from the event loop some time after the window appears, so it is waited
  // for and not expected at once.
  ASSERT_TRUE(WaitUntil([&] { return !opener.calls.empty(); }));
  EXPECT_EQ(opener.calls.size(), 1u);
  EXPECT_EQ(opener.calls[0].name, "/data/locked.mdb");
  EXPECT_EQ(prompt->exposed, std::vector<bool>{true});
  // Once shown, a file opens at once.
  form.OpenFileWhenShown("/data/other.mdb");
  // No wait here: the call itself must have opened the file before it returned.
  ASSERT_EQ(opener.calls.size(), 2u);
  EXPECT_EQ(opener.calls[1].name, "/data/other.mdb");
}

}  // namespace
}  // namespace app
