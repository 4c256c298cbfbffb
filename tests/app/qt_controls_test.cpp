// The Qt dialogs behind the handlers' faces, shown for real under the
// offscreen platform and answered from a timer.
#include "app/qt_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "app/form1.h"
#include "app/qt_application.h"
#include "support/fakes.h"

namespace app {
namespace {

// Runs `answer` on the first modal dialog of type T once it is up.
template <typename T>
void WhenShown(std::function<void(T*)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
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
  bool seen = false;
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    seen = true;
    EXPECT_EQ(dialog->windowTitle(), "Pilih File Database");
    EXPECT_EQ(dialog->nameFilters(),
              QStringList({"File MDB (*.mdb)", "Semua File (*)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "File MDB");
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

bool Near(QPoint a, QPoint b) { return (a - b).manhattanLength() <= 4; }

TEST(QtPromptTest, MaskedAndCentredOnTheWindow) {
  Application();
  QWidget window;
  window.setGeometry(300, 200, Form1::kClientWidth, Form1::kClientHeight);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QtPrompt prompt(&window);
  const struct {
    const char* typed;
    bool ok;
    const char* answer;
  } kCases[] = {{"rahasia", true, "rahasia"}, {"typed", false, ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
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

// A prompt that notes whether the window was on the screen when it asked.
class WatchingPrompt : public schema::Prompt {
 public:
  const Form1* form = nullptr;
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
  opener.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  Form1::Seams seams;
  auto prompt_owned = std::make_unique<WatchingPrompt>();
  WatchingPrompt* prompt = prompt_owned.get();
  seams.prompt = std::move(prompt_owned);
  seams.alert = std::make_unique<testing_fakes::FakeAlert>();
  seams.open = opener.AsOpener();
  Form1 form(std::move(seams));
  prompt->form = &form;
  form.OpenFileWhenShown("/data/locked.mdb");
  EXPECT_TRUE(opener.calls.empty());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(WaitUntil([&] { return !opener.calls.empty(); }));
  EXPECT_EQ(opener.calls.size(), 1u);
  EXPECT_EQ(opener.calls[0].name, "/data/locked.mdb");
  EXPECT_EQ(prompt->exposed, std::vector<bool>{true});
  // Once shown, a file opens at once.
  form.OpenFileWhenShown("/data/other.mdb");
  ASSERT_EQ(opener.calls.size(), 2u);
  EXPECT_EQ(opener.calls[1].name, "/data/other.mdb");
}

}  // namespace
}  // namespace app
