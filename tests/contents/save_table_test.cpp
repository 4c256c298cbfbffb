// "Save table as CSV…": the file is what the command line's export writes,
// an existing file is replaced only when the user agrees, failures are told.
#include "contents/save_table.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixture/jet_writer.h"
#include "support/fakes.h"
#include "support/fixture_files.h"
#include "support/open_bytes.h"
#include "support/save_fakes.h"
#include "support/slurp.h"
#include "support/temp_dir.h"

namespace contents {
namespace {

using test_support::Slurp;

// Quoting, line breaks, Nulls, numbers, dates and binary data.
fixture::Database SaveSample() {
  fixture::Table t;
  // The comma and the space must reach the suggested file name unchanged, and they make CliExport
  // quote the name for the shell.
  t.name = "People, Inc";
  t.columns = {{"Id", fixture::kLong},    {"Name", fixture::kText, 100},
               {"Notes", fixture::kMemo}, {"Photo", fixture::kOle},
               {"When", fixture::kDate},  {"Price", fixture::kCurrency}};
  // The first row has a value in each column that the export must format or quote; 45000.25 is
  // 2023-03-15 06:00 and the scaled currency 125000 is 12.5. The second row is Null in every
  // column but Id.
  t.rows = {
      {int32_t{1}, std::string("Ann \"A\", Jr."),
       std::string("line one\r\nline two"), jet::Binary{{0x01, 0xAB, 0x00}},
       jet::Date{45000.25}, jet::Currency{125000}},
      {int32_t{2}, jet::Null{}, jet::Null{}, jet::Null{}, jet::Null{},
       jet::Null{}}};
  fixture::Database db;
  db.tables.push_back(t);
  return db;
}

class SaveTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture goes to a real file because CliExport has another process open the same path.
    db_path_ = testing_fakes::WriteFixture(dir_, SaveSample(), "people");
    auto opened = jet::DBEngine::OpenDatabase(db_path_);
    ASSERT_TRUE(opened.ok());
    db_ = *opened;
  }
  void Save(const std::string& table) {
    // The fakes answer from what a test queued beforehand and record what they were asked, so
    // choices and answers must be set before this call.
    SaveTableAsCsv(*db_, table, dialog_, confirm_, alert_);
  }
  // What `opendb-cli export` prints for the table.
  std::string CliExport(const std::string& table) {
    std::string out = dir_.File("cli.csv");
    std::string cmd = std::string(OPENDB_CLI) + " export --format csv '" +
                      db_path_ + "' '" + table + "' >'" + out + "'";
    // std::system returns a wait status, not the exit code, hence the two macros below.
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    return Slurp(out);
  }

  // Declared first and so destroyed last: db_ is released before the directory that holds its
  // file.
  test_support::ScopedTempDir dir_;
  std::string db_path_;
  std::shared_ptr<jet::Database> db_;
  testing_fakes::FakeSaveDialog dialog_;
  testing_fakes::FakeConfirm confirm_;
  testing_fakes::FakeAlert alert_;
};

TEST_F(SaveTableTest, WritesWhatTheCommandLineExportWrites) {
  std::string path = dir_.File("saved.csv");
  dialog_.choices = {path};
  Save("People, Inc");
  EXPECT_EQ(dialog_.suggested, std::vector<std::string>{"People, Inc.csv"});
  EXPECT_TRUE(confirm_.asked.empty());  // nothing was there to replace
  EXPECT_TRUE(alert_.shown.empty());
  std::string saved = Slurp(path);
  EXPECT_EQ(saved, CliExport("People, Inc"));
  // Comparing two exports would miss an error they share, so one value is pinned: Ann "A", Jr.
  // must come out wrapped in quotes with its inner quotes doubled.
  EXPECT_NE(saved.find("\"Ann \"\"A\"\", Jr.\""), std::string::npos) << saved;
}

TEST_F(SaveTableTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  std::string path = dir_.File("there.csv");
  for (bool agree : {false, true}) {
    SCOPED_TRACE(agree);
    // The temporary stream closes at the end of this statement, so the text is on disk before Save
    // looks at the path. Writing it on each pass gives both answers the same start.
    std::ofstream(path) << "keep me";
    dialog_.choices = {path};
    confirm_.answers = {agree};
    confirm_.asked.clear();
    Save("People, Inc");
    EXPECT_EQ(confirm_.asked,
              std::vector<std::string>{path + " already exists. Replace it?"});
    // Refusal must leave the old text and agreement must change it, so the two sides are equal in
    // both passes.
    EXPECT_EQ(Slurp(path) == "keep me", !agree);
  }
  EXPECT_TRUE(alert_.shown.empty());
}

TEST_F(SaveTableTest, CancelAndFailures) {
  // Cancel writes nothing and asks nothing.
  Save("People, Inc");
  EXPECT_TRUE(confirm_.asked.empty());
  EXPECT_TRUE(alert_.shown.empty());

  const std::string kNoDir = dir_.File("no/such/dir/x.csv");
  // One choice for each Save below: a path whose directory does not exist, then a writable path
  // for a table the database lacks.
  dialog_.choices = {kNoDir, dir_.File("gone.csv")};
  Save("People, Inc");
  Save("Gone");
  ASSERT_EQ(alert_.shown.size(), 2u);
  EXPECT_EQ(alert_.shown[0],
            "Cannot write " + kNoDir + ": No such file or directory");
  EXPECT_NE(alert_.shown[1].find("'Gone'"), std::string::npos)
      << alert_.shown[1];
}

// Each separator, reserved character or tab becomes one underscore, so "2023/2024" gives
// "2023_2024" and the name cannot lead to another directory. A name of ".." or an empty one gets
// "table" in front: "table" + ".." + ".csv" is "table...csv". Letters outside ASCII stay.
TEST(SuggestedCsvNameTest, KeepsTheNameButNotAPath) {
  const struct {
    const char* table;
    const char* name;
  } kCases[] = {
      {"Customer", "Customer.csv"},
      {"People, Inc", "People, Inc.csv"},
      {"Penjualan 2023/2024", "Penjualan 2023_2024.csv"},
      {"../../etc/passwd", ".._.._etc_passwd.csv"},
      {"a\\b:c*d?e\"f<g>h|i\tj", "a_b_c_d_e_f_g_h_i_j.csv"},
      {"..", "table...csv"},
      {"", "table.csv"},
      {"Ürümqi", "Ürümqi.csv"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(SuggestedCsvName(c.table), c.name);
  }
}

}  // namespace
}  // namespace contents
