// The "Pilih DB" operation: the file dialog, the one password retry and the
// quiet endings, driven through fakes of the dialogs and the engine's open.
#include "schema/open_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jet/error.h"
#include "schema/fakes.h"
#include "schema/node_tree.h"

namespace schema {
namespace {

using testing_fakes::FakeControls;
using testing_fakes::FakeOpener;

// A tree left by an earlier run, which a failed open must not touch.
void SeedTree(NodeTree& tv) {
  tv.Clear();
  NodeId root = tv.AddRoot("Table");
  tv.AddChild(root, "Earlier");
  tv.AddRoot("System");
}

class OpenDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { SeedTree(tv_); }

  void Open(const std::string& path) {
    OpenAndBuild(path, controls_.For(tv_), opener_.AsOpener(), db_);
  }

  NodeTree tv_;
  FakeControls controls_;
  FakeOpener opener_;
  std::shared_ptr<jet::Database> db_;
};

TEST_F(OpenDatabaseTest, OtherFailuresEndQuietlyWithoutPrompt) {
  for (int number : std::vector<int>{jet::kErrFileNotFound, jet::kErrUnrecognizedFormat,
                     jet::kErrCorrupt, 3030, 3032}) {
    SCOPED_TRACE(number);
    opener_.calls.clear();
    opener_.Fail(number, "refused");
    Open("/data/x.mdb");
    EXPECT_EQ(opener_.calls.size(), 1u);
    EXPECT_TRUE(controls_.prompt.calls.empty());
    EXPECT_TRUE(controls_.alert.shown.empty());
    EXPECT_EQ(db_, nullptr);
    EXPECT_EQ(tv_.ToString(), "Table\n  Earlier\nSystem\n");
  }
}

TEST_F(OpenDatabaseTest, PasswordRefusalPromptsOnceWithFixedTexts) {
  opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  controls_.prompt.answers = {""};
  Open("/data/locked.mdb");
  ASSERT_EQ(controls_.prompt.calls.size(), 1u);
  EXPECT_EQ(controls_.prompt.calls[0].message,
            "Mungkin database ini ada passwordnya, silakan masukkan "
            "password: ");
  EXPECT_EQ(controls_.prompt.calls[0].title, "Password?");
  EXPECT_EQ(controls_.prompt.calls[0].default_text, "");
  ASSERT_EQ(opener_.calls.size(), 1u);
  EXPECT_EQ(opener_.calls[0].connect, "");
}

TEST_F(OpenDatabaseTest, EmptyAnswerEndsQuietly) {
  // Cancel and OK on an empty entry both give empty text.
  opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  controls_.prompt.answers = {""};
  Open("/data/locked.mdb");
  EXPECT_EQ(opener_.calls.size(), 1u);
  EXPECT_TRUE(controls_.alert.shown.empty());
  EXPECT_EQ(db_, nullptr);
  EXPECT_EQ(tv_.ToString(), "Table\n  Earlier\nSystem\n");
}

TEST_F(OpenDatabaseTest, WrongAnswerOpensOnceMoreThenShowsDescription) {
  opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  opener_.Fail(jet::kErrNotValidPassword, "Still not a valid password.");
  controls_.prompt.answers = {" Wrong;pass ", "never asked"};
  Open("/data/locked.mdb");
  EXPECT_EQ(controls_.prompt.calls.size(), 1u);
  ASSERT_EQ(opener_.calls.size(), 2u);
  EXPECT_EQ(opener_.calls[1].name, "/data/locked.mdb");
  // The answer goes in exactly as typed: no trimming, no quoting.
  EXPECT_EQ(opener_.calls[1].connect, "MS Access;PWD= Wrong;pass ");
  ASSERT_EQ(controls_.alert.shown.size(), 1u);
  EXPECT_EQ(controls_.alert.shown[0], "Still not a valid password.");
  EXPECT_EQ(db_, nullptr);
  EXPECT_EQ(tv_.ToString(), "Table\n  Earlier\nSystem\n");
}

TEST_F(OpenDatabaseTest, AnyFailureOfTheRetryIsShown) {
  opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  opener_.Fail(jet::kErrCorrupt, "The file is damaged.");
  controls_.prompt.answers = {"secret"};
  Open("/data/locked.mdb");
  EXPECT_EQ(controls_.prompt.calls.size(), 1u);
  EXPECT_EQ(controls_.alert.shown,
            std::vector<std::string>{"The file is damaged."});
}

TEST_F(OpenDatabaseTest, FirstDialogCancelledOpensTheEmptyPath) {
  controls_.cd.choices = {""};
  ChooseAndOpen(controls_.For(tv_), opener_.AsOpener(), db_);
  EXPECT_EQ(controls_.cd.shown, 1);
  ASSERT_EQ(opener_.calls.size(), 1u);
  EXPECT_EQ(opener_.calls[0].name, "");
  EXPECT_TRUE(controls_.prompt.calls.empty());
  EXPECT_TRUE(controls_.alert.shown.empty());
  EXPECT_EQ(tv_.ToString(), "Table\n  Earlier\nSystem\n");
}

TEST_F(OpenDatabaseTest, PasswordRetryDoesNotShowTheDialogAgain) {
  controls_.cd.choices = {"/data/locked.mdb", "/data/other.mdb"};
  opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  controls_.prompt.answers = {"guess"};
  ChooseAndOpen(controls_.For(tv_), opener_.AsOpener(), db_);
  EXPECT_EQ(controls_.cd.shown, 1);
  ASSERT_EQ(opener_.calls.size(), 2u);
  EXPECT_EQ(opener_.calls[0].name, "/data/locked.mdb");
  EXPECT_EQ(opener_.calls[1].name, "/data/locked.mdb");
}

TEST_F(OpenDatabaseTest, ConnectTextStartsEmptyOnEveryRun) {
  for (int run = 0; run < 2; ++run) {
    opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
    opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
    controls_.prompt.answers.push_back("guess");
    Open("/data/locked.mdb");
  }
  ASSERT_EQ(opener_.calls.size(), 4u);
  EXPECT_EQ(opener_.calls[2].connect, "");
  EXPECT_EQ(controls_.prompt.calls.size(), 2u);
}

}  // namespace
}  // namespace schema
