// The "Pilih DB" operation: the file dialog, the one password retry and the
// quiet endings, driven through fakes of the dialogs and the engine's open.
#include "schema/open_database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/error.h"
#include "schema/node_tree.h"
#include "schema/schema_tree.h"
#include "support/fakes.h"
#include "support/fixture_files.h"
#include "support/temp_dir.h"

namespace schema {
namespace {

using testing_fakes::FakeControls;
using testing_fakes::FakeOpener;

// A tree left by an earlier run, which a failed open must not touch.
void SeedTree(NodeTree& tv) {
  // Clearing first makes a second call give the same three nodes again, which a test that loops
  // over cases relies on. The quiet endings compare the tree with exactly this text.
  tv.Clear();
  NodeId root = tv.AddRoot("Table");
  tv.AddChild(root, "Earlier");
  tv.AddRoot("System");
}

// Holds what one run of the operation touches: the tree, the fake dialogs, the scripted opener and
// the database pointer. A test queues answers and failures first, then runs the open, then reads
// the recorded calls. The test framework makes a new object for each test, so state carries over
// only between runs inside one test.
class OpenDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { SeedTree(tv_); }

  // Drops the returned OpenMode; tests that check how the file was read call OpenAndBuild
  // themselves.
  void Open(const std::string& path) {
    OpenAndBuild(path, controls_.For(tv_), opener_.AsOpener(), db_);
  }

  test_support::ScopedTempDir dir_;  // the files the tests write
  NodeTree tv_;
  FakeControls controls_;
  FakeOpener opener_;
  // Starts null and is filled by a successful open, so null after a run means that nothing was
  // opened.
  std::shared_ptr<jet::Database> db_;
};

TEST_F(OpenDatabaseTest, OtherFailuresEndQuietlyWithoutPrompt) {
  // Damage is tried once more as a salvage read, which fails here too.
  const struct {
    int number;
    // How many times the opener has to be called for this error number.
    size_t opens;
  } kCases[] = {{jet::kErrFileNotFound, 1},
                {jet::kErrUnrecognizedFormat, 1},
                {jet::kErrCorrupt, 2},
                {3030, 1},
                {3032, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.number);
    // The calls recorded for the previous case would otherwise be counted again in this one.
    opener_.calls.clear();
    opener_.Fail(c.number, "refused");
    // Queued for every case, though only damage leads to a second open. For the other numbers this
    // entry stays unused, and the count of calls shows it.
    opener_.Fail(c.number, "refused again");
    std::optional<OpenMode> mode = OpenAndBuild(
        "/data/x.mdb", controls_.For(tv_), opener_.AsOpener(), db_);
    // Removes the entry a single open leaves behind; the next case would otherwise start with this
    // case's error number.
    opener_.script.clear();
    EXPECT_EQ(mode, std::nullopt);
    ASSERT_EQ(opener_.calls.size(), c.opens);
    // The mode of the last call tells a salvage read from a plain repeat of the first open.
    EXPECT_EQ(opener_.calls.back().mode,
              c.opens == 2 ? OpenMode::kSalvage : OpenMode::kNormal);
    EXPECT_TRUE(controls_.prompt.calls.empty());
    EXPECT_TRUE(controls_.alert.shown.empty());
    EXPECT_EQ(db_, nullptr);
    EXPECT_EQ(tv_.ToString(), "Table\n  Earlier\nSystem\n");
  }
}

TEST_F(OpenDatabaseTest, PasswordRefusalPromptsOnceWithFixedTexts) {
  opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  // An empty answer ends the run after the prompt, so the single recorded open below is the one
  // made before asking.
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
  // Only the first open was made: an empty answer is not tried as a password.
  EXPECT_EQ(opener_.calls.size(), 1u);
  EXPECT_TRUE(controls_.alert.shown.empty());
  EXPECT_EQ(db_, nullptr);
  EXPECT_EQ(tv_.ToString(), "Table\n  Earlier\nSystem\n");
}

TEST_F(OpenDatabaseTest, WrongAnswerOpensOnceMoreThenShowsDescription) {
  opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  opener_.Fail(jet::kErrNotValidPassword, "Still not a valid password.");
  // The second answer is there so that a second prompt would have something to return; the count
  // of one prompt below shows it is not asked for.
  controls_.prompt.answers = {" Wrong;pass ", "never asked"};
  Open("/data/locked.mdb");
  EXPECT_EQ(controls_.prompt.calls.size(), 1u);
  ASSERT_EQ(opener_.calls.size(), 2u);
  EXPECT_EQ(opener_.calls[1].name, "/data/locked.mdb");
  // The answer goes in exactly as typed: no trimming, no quoting.
  EXPECT_EQ(opener_.calls[1].connect, "MS Access;PWD= Wrong;pass ");
  ASSERT_EQ(controls_.alert.shown.size(), 1u);
  // The text of the second refusal, not of the first, which led to the prompt and is not shown in
  // the message box.
  EXPECT_EQ(controls_.alert.shown[0], "Still not a valid password.");
  EXPECT_EQ(db_, nullptr);
  EXPECT_EQ(tv_.ToString(), "Table\n  Earlier\nSystem\n");
}

TEST_F(OpenDatabaseTest, AnyFailureOfTheRetryIsShown) {
  opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  // Damage after the password leads to a salvage read as well, for which nothing is scripted here.
  // The message expected is still the damage refusal's own description.
  opener_.Fail(jet::kErrCorrupt, "The file is damaged.");
  controls_.prompt.answers = {"secret"};
  Open("/data/locked.mdb");
  EXPECT_EQ(controls_.prompt.calls.size(), 1u);
  EXPECT_EQ(controls_.alert.shown,
            std::vector<std::string>{"The file is damaged."});
}

TEST_F(OpenDatabaseTest, FirstDialogCancelledOpensTheEmptyPath) {
  // An empty choice stands for a cancelled dialog. Nothing was chosen before, so the empty path
  // itself goes to the opener, whose failure ends quietly.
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
  // If the dialog were shown again for the retry, it would give the second path; both recorded
  // opens have to name the first.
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
  // Two runs of two opens each, so calls[2] is the first open of the second run. Connect text kept
  // from the first run would show there as "MS Access;PWD=guess".
  ASSERT_EQ(opener_.calls.size(), 4u);
  EXPECT_EQ(opener_.calls[2].connect, "");
  EXPECT_EQ(controls_.prompt.calls.size(), 2u);
}

// The tree the engine's own open of `path` gives, for comparison.
std::string TreeOf(const std::string& path) {
  // Opens without connect text and in the default mode, so it suits only files that need neither a
  // password nor salvage.
  auto db = jet::DBEngine::OpenDatabase(path);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a string. After a failed open the result is the text of an empty tree.
  EXPECT_TRUE(db.ok());
  NodeTree tv;
  if (db.ok()) {
    EXPECT_TRUE(BuildTree(**db, tv).ok());
  }
  return tv.ToString();
}

// The table's name is what tells one such database from another in the tree; it has one Long
// column and no rows.
fixture::Database OneTable(const std::string& name) {
  fixture::Database file;
  fixture::Table table;
  table.name = name;
  table.columns = {{"Id", fixture::kLong}};
  file.tables = {table};
  return file;
}

TEST_F(OpenDatabaseTest, RightPasswordYieldsTheFullTree) {
  // The file on disk has no password. The lock is played by the opener's script, so that TreeOf
  // can open the same file plainly for comparison.
  std::string path =
      testing_fakes::WriteFixture(dir_, OneTable("Secret"), "locked");
  opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
  // Answers the second open: the real file is opened only if the connect text is exactly right.
  // Any other text gives one more refusal, which would fill the message box and leave db_ null.
  opener_.script.push_back([](const testing_fakes::OpenCall& call) {
    if (call.connect != "MS Access;PWD=right") {
      return FakeOpener::Result(jet::Error::NotValidPassword());
    }
    return jet::DBEngine::OpenDatabase(call.name);
  });
  controls_.prompt.answers = {"right"};
  Open(path);
  EXPECT_EQ(controls_.prompt.calls.size(), 1u);
  EXPECT_TRUE(controls_.alert.shown.empty());
  ASSERT_NE(db_, nullptr);
  EXPECT_EQ(tv_.ToString(), TreeOf(path));
  EXPECT_NE(tv_.Find("Table", "Secret"), std::nullopt);
}

TEST_F(OpenDatabaseTest, SecondDatabaseReplacesTheWholeTree) {
  std::string first =
      testing_fakes::WriteFixture(dir_, OneTable("First"), "first");
  std::string second =
      testing_fakes::WriteFixture(dir_, OneTable("Second"), "second");
  // The real engine takes the place of the fake opener here; the fake dialogs stay.
  Opener engine = EngineOpener();
  OpenAndBuild(first, controls_.For(tv_), engine, db_);
  // Keeps the first database alive, so the second cannot be placed at the same address and the
  // pointers really differ when the file was opened anew.
  std::shared_ptr<jet::Database> first_db = db_;
  OpenAndBuild(second, controls_.For(tv_), engine, db_);
  EXPECT_NE(db_, first_db);
  EXPECT_EQ(tv_.ToString(), TreeOf(second));
  EXPECT_EQ(tv_.Find("Table", "First"), std::nullopt);
  // The nodes from SetUp have to be gone too, not just those of the first file.
  EXPECT_EQ(tv_.Find("Table", "Earlier"), std::nullopt);
}

TEST_F(OpenDatabaseTest, CancelledLaterDialogReopensTheSameFile) {
  std::string path =
      testing_fakes::WriteFixture(dir_, OneTable("Kept"), "kept");
  Opener engine = EngineOpener();
  // The second choice is a cancelled dialog. As the tree is the same after it, the path of the
  // first choice has to be used again rather than an empty one.
  controls_.cd.choices = {path, ""};
  ChooseAndOpen(controls_.For(tv_), engine, db_);
  // Held for the same reason as in the test above: a live first database makes the comparison of
  // pointers mean a second open.
  std::shared_ptr<jet::Database> first_db = db_;
  std::string first_tree = tv_.ToString();
  ASSERT_NE(first_db, nullptr);
  ChooseAndOpen(controls_.For(tv_), engine, db_);
  EXPECT_EQ(controls_.cd.shown, 2);
  EXPECT_NE(db_, first_db);  // opened again, not kept
  EXPECT_EQ(tv_.ToString(), first_tree);
}

TEST_F(OpenDatabaseTest, FileThatIsNotADatabaseKeepsThePreviousOne) {
  std::string good =
      testing_fakes::WriteFixture(dir_, OneTable("Good"), "good");
  std::string junk = dir_.File("not_a_database.mdb");
  FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("this is not an Access file, only some text\n", f);
  // Closing flushes the text to disk before the engine opens the file.
  std::fclose(f);
  Opener engine = EngineOpener();
  OpenAndBuild(good, controls_.For(tv_), engine, db_);
  std::shared_ptr<jet::Database> good_db = db_;
  std::string good_tree = tv_.ToString();
  OpenAndBuild(junk, controls_.For(tv_), engine, db_);
  // The pointer is replaced only once an open succeeds, so the good database and its tree stay in
  // place together.
  EXPECT_EQ(db_, good_db);
  EXPECT_EQ(tv_.ToString(), good_tree);
  EXPECT_TRUE(controls_.alert.shown.empty());
  EXPECT_TRUE(controls_.prompt.calls.empty());
}

TEST_F(OpenDatabaseTest, DamagedDefinitionStillBuildsTheWholeTreeQuietly) {
  std::string path = testing_fakes::WriteWithBrokenDefinition(dir_);
  // The catalog reads, so the file opens as it stands, not by salvage.
  EXPECT_EQ(OpenAndBuild(path, controls_.For(tv_), EngineOpener(), db_),
            OpenMode::kNormal);
  ASSERT_NE(db_, nullptr);
  EXPECT_EQ(db_->Name(), path);
  std::optional<NodeId> broken = tv_.Find("Table", "Broken");
  ASSERT_TRUE(broken.has_value());
  // One child takes the place of all the table's fields: a node with the error's text.
  ASSERT_EQ(tv_.Children(*broken).size(), 1u);
  // Only the start is compared, since the rest tells which damage was found and where.
  EXPECT_TRUE(tv_.Text(tv_.Children(*broken)[0])
                  .starts_with("The database is damaged and cannot be read: "))
      << tv_.Text(tv_.Children(*broken)[0]);
  // The error text is a leaf, without the type and size leaves that a field node has.
  EXPECT_TRUE(tv_.Children(tv_.Children(*broken)[0]).empty());
  // Both other tables have to keep their fields, so one bad definition does not end the walk over
  // the tables.
  EXPECT_NE(tv_.Find("Zeta", "ZetaColumn"), std::nullopt);
  EXPECT_NE(tv_.Find("Alpha", "AlphaColumn"), std::nullopt);
  EXPECT_TRUE(controls_.alert.shown.empty());
  EXPECT_TRUE(controls_.prompt.calls.empty());
}

// An open refused as damaged is tried once more as a salvage read with
// the same connect text, after a password too; the tree then shows what
// that read finds and the message box says how it was read.
TEST_F(OpenDatabaseTest, DamageIsReadOnceMoreBySalvage) {
  std::string path =
      testing_fakes::WriteFixture(dir_, OneTable("Found"), "found");
  const struct {
    const char* name;
    bool locked;
  } kCases[] = {{"plain", false}, {"after a password", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Everything a case leaves behind is reset here. Without the reset of db_, the database of the
    // first case would satisfy the null check of the second.
    opener_.calls.clear();
    controls_.alert.shown.clear();
    db_.reset();
    SeedTree(tv_);
    if (c.locked) {
      opener_.Fail(jet::kErrNotValidPassword, "Not a valid password.");
      controls_.prompt.answers = {"secret"};
    }
    // The script is used in the order of the opens: the password refusal if there is one, then the
    // damage, then the real open that answers the salvage read.
    opener_.Fail(jet::kErrCorrupt, "The file is damaged.");
    opener_.OpenReal(path);
    EXPECT_EQ(OpenAndBuild(path, controls_.For(tv_), opener_.AsOpener(), db_),
              OpenMode::kSalvage);
    // A plain file takes two opens, the refused one and the salvage. A locked one takes three, as
    // the refusal for the password comes before them.
    ASSERT_EQ(opener_.calls.size(), c.locked ? 3u : 2u);
    EXPECT_EQ(opener_.calls.back().mode, OpenMode::kSalvage);
    EXPECT_EQ(opener_.calls.back().connect,
              c.locked ? "MS Access;PWD=secret" : "");
    ASSERT_NE(db_, nullptr);
    // The file itself is sound and only the scripted refusal calls it damaged, so the tree has to
    // be as full as that of a normal open.
    EXPECT_EQ(tv_.ToString(), TreeOf(path));
    EXPECT_EQ(controls_.alert.shown,
              std::vector<std::string>{
                  "This file cannot be opened as it stands. The file is "
                  "damaged.\nThe tables shown are those a salvage read found "
                  "in what survives of it. Each is read the same way when "
                  "chosen: its damaged rows and pages are left out, and said "
                  "so."});
  }
}

// The engine itself: a catalog it cannot read, whose tables only a
// salvage open finds.
TEST_F(OpenDatabaseTest, UnreadableCatalogShowsTheTablesSalvageFinds) {
  std::string path = testing_fakes::WriteWithLostCatalog(dir_);
  // Shows first that a normal open really is refused as damaged; its error also supplies the
  // description for the expected message below.
  auto plain = jet::DBEngine::OpenDatabase(path);
  ASSERT_FALSE(plain.ok());
  ASSERT_EQ(plain.error().number(), jet::kErrCorrupt);
  EXPECT_EQ(OpenAndBuild(path, controls_.For(tv_), EngineOpener(), db_),
            OpenMode::kSalvage);
  ASSERT_NE(db_, nullptr);
  // System has no children, for the catalog is unreadable and salvage lists just the two user
  // tables it finds. Both roots are still there.
  EXPECT_EQ(
      tv_.ToString(),
      "Table\n  Kept\n    Id\n      Jenis=Long Integer\n      Ukuran=4\n"
      "  Whole\n    Id\n      Jenis=Long Integer\n      Ukuran=4\nSystem\n");
  // The second argument says whether any table was found, which picks the closing sentence of the
  // message. Here it is true, since Kept and Whole are in the tree.
  EXPECT_EQ(controls_.alert.shown, std::vector<std::string>{SalvageOpenMessage(
                                       plain.error().description(), true)});
}

TEST(SalvageOpenMessageTest, SaysWhenNothingWasFound) {
  // The engine's description stands in the middle of the text, so it has to be a full sentence
  // with its own period.
  EXPECT_EQ(SalvageOpenMessage("Damaged.", false),
            "This file cannot be opened as it stands. Damaged.\nA salvage "
            "read found no table in what survives of it.");
}

// Real password-protected files and the engine's own password check: a
// Jet 3 and a Jet 4 database password, and an encrypted .accdb.
struct ProtectedFile {
  // The name inside the corpus directory; SetUp puts the directory in front of it.
  const char* file;
  const char* password;
};

// Runs each of its tests once for each protected file, with the real engine and the fake dialogs.
// SetUp makes sure that the file exists and asks for a password before the test body starts.
class EnginePasswordTest : public OpenDatabaseTest,
                           public ::testing::WithParamInterface<ProtectedFile> {
 protected:
  void SetUp() override {
    // This override hides the base one, which therefore has to be called by hand; without it the
    // tree would lack the "Earlier" node that the failure tests expect.
    OpenDatabaseTest::SetUp();
    path_ = std::string(OPENDB_CORPUS_DIR) + "/" + GetParam().file;
    if (FILE* f = std::fopen(path_.c_str(), "rb")) {
      std::fclose(f);
    } else {
      // A skip in SetUp also keeps the test body from running, so a missing file is not reported
      // as a failure.
      GTEST_SKIP() << "corpus file missing: " << path_;
    }
    // The open without a password has to be refused for that very reason; a file refused for
    // damage would never reach the prompt.
    auto probe = jet::DBEngine::OpenDatabase(path_);
    ASSERT_FALSE(probe.ok());
    ASSERT_EQ(probe.error().number(), jet::kErrNotValidPassword);
  }
  void OpenWithEngine() {
    OpenAndBuild(path_, controls_.For(tv_), EngineOpener(), db_);
  }
  std::string path_;
};

TEST_P(EnginePasswordTest, RightPasswordOpensAfterOnePrompt) {
  controls_.prompt.answers = {GetParam().password};
  OpenWithEngine();
  EXPECT_EQ(controls_.prompt.calls.size(), 1u);
  EXPECT_TRUE(controls_.alert.shown.empty());
  ASSERT_NE(db_, nullptr);
  // Both roots have tables under them, which shows that the catalog was read with the password and
  // not merely that the open succeeded.
  ASSERT_EQ(tv_.Roots().size(), 2u);
  EXPECT_FALSE(tv_.Children(tv_.Roots()[0]).empty());
  EXPECT_FALSE(tv_.Children(tv_.Roots()[1]).empty());
}

TEST_P(EnginePasswordTest, WrongPasswordIsShownWithoutASecondPrompt) {
  std::string wrong = std::string(GetParam().password) + "x";
  // The right password waits as a second answer: a second prompt would open the file and leave db_
  // set, which the checks below would notice.
  controls_.prompt.answers = {wrong, GetParam().password};
  OpenWithEngine();
  EXPECT_EQ(controls_.prompt.calls.size(), 1u);
  ASSERT_EQ(controls_.alert.shown.size(), 1u);
  EXPECT_EQ(controls_.alert.shown[0],
            jet::Error::NotValidPassword().description());
  EXPECT_EQ(db_, nullptr);
  EXPECT_EQ(tv_.ToString(), "Table\n  Earlier\nSystem\n");
}

TEST_P(EnginePasswordTest, EmptyAnswerKeepsThePreviousTree) {
  controls_.prompt.answers = {""};
  OpenWithEngine();
  EXPECT_EQ(controls_.prompt.calls.size(), 1u);
  EXPECT_TRUE(controls_.alert.shown.empty());
  EXPECT_EQ(db_, nullptr);
  EXPECT_EQ(tv_.ToString(), "Table\n  Earlier\nSystem\n");
}

// The index is the position in the Values list below, so both lists keep the same order and
// length; index 2 gives "AccdbAes". The names become part of the test names and so have to be
// unique.
std::string KindName(size_t index) {
  static const char* const kNames[] = {"Jet3", "Jet4", "AccdbAes", "AccdbRc4"};
  return kNames[index];
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, EnginePasswordTest,
    ::testing::Values(
        ProtectedFile{"psc-hamza-hospital__Hospital.mdb", "nmhbahoo"},
        ProtectedFile{"allomani-fawatir__database.mdb", "master"},
        ProtectedFile{"dariopereiradp-ibfc__logins.accdb", "dad"},
        ProtectedFile{"ramkendre-mycity__newschool.accdb", "mahesh"}),
    [](const auto& info) { return KindName(info.index); });

}  // namespace
}  // namespace schema
