// opendb-cli export --all: one file per table, names from the database kept
// inside the directory and apart, nothing replaced unasked, damage named.
#include "cli/export_all.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "support/run_cli.h"
#include "support/slurp.h"
#include "support/temp_dir.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using test_support::CliRun;
using test_support::Slurp;

// Files are matched to tables by position, so list order decides who keeps the bare name: the
// first table takes it and a later clash gets the next free number.
TEST(ExportFileNamesTest, SafeAndDistinct) {
  struct Case {
    const char* name;
    std::vector<std::string> tables;
    std::vector<std::string> files;
  };
  // Names clash when they match after cleaning and with case set aside, beyond ASCII too.
  // "../../etc/passwd" has its slashes turned into underscores and its leading dots dropped,
  // giving "_.._etc_passwd", while ".." has nothing left and falls back to "table". Control
  // characters are dropped, not replaced. For "T (2)", "T", "t", the last clashes with "T", finds
  // "T (2)" taken as well, and so becomes "t (3)".
  const Case cases[] = {
      {"plain",
       {"Orders", "Order Details"},
       {"Orders.csv", "Order Details.csv"}},
      {"case only",
       {"Orders", "orders", "ORDERS"},
       {"Orders.csv", "orders (2).csv", "ORDERS (3).csv"}},
      {"separators replaced",
       {"a/b", "a\\b", "a_b"},
       {"a_b.csv", "a_b (2).csv", "a_b (3).csv"}},
      {"traversal",
       {"../../etc/passwd", ".."},
       {"_.._etc_passwd.csv", "table.csv"}},
      {"controls",
       {"\x1b[31mred\n", "[31mred"},
       {"[31mred.csv", "[31mred (2).csv"}},
      {"fallback taken by a real name",
       {"", "table", "."},
       {"table.csv", "table (2).csv", "table (3).csv"}},
      {"number already in the name",
       {"T (2)", "T", "t"},
       {"T (2).csv", "T.csv", "t (3).csv"}},
      {"non-ASCII case",
       {"\xC3\x84rzte", "\xC3\xA4rzte"},
       {"\xC3\x84rzte.csv", "\xC3\xA4rzte (2).csv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExportFileNames(c.tables, ".csv"), c.files);
  }
}

// Holds a three-table database that SetUp describes but does not write. Each test puts it on disk
// itself, which lets one of them damage the pages first. The output directory is not created here
// either, so a test can check that a run left it absent.
class ExportAllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::Table people;
    people.name = "People";
    people.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 50}};
    people.rows = {{int32_t{1}, std::string("Ann")},
                   {int32_t{2}, jet::Null{}},
                   {int32_t{3}, std::string("Cy")}};
    // One row to a page, so that damaging the page of one row leaves the other two readable.
    people.rows_per_page = 1;
    fixture::Table lower = people;
    // Differs from "People" by case alone, which forces a numbered file name.
    lower.name = "people";
    lower.rows = {{int32_t{9}, std::string("lower")}};
    // The table was copied from people, so the one-row setting has to be undone.
    lower.rows_per_page = 0;
    fixture::Table slash;
    // Used unchanged as a file name, this would land beside the output directory instead of in it.
    slash.name = "../up";
    slash.columns = {{"X", fixture::kLong}};
    slash.rows = {{int32_t{7}}};
    db_.tables = {people, lower, slash};
    path_ = dir_.File("db.mdb");
    out_ = dir_.File("out");
  }

  // Arguments travel as one string, so paths are quoted by Q before they get here.
  CliRun Cli(const std::string& args) {
    return test_support::RunCli(OPENDB_CLI, args, dir_);
  }
  // Does not escape, so s must hold no single quote.
  std::string Q(const std::string& s) { return "'" + s + "'"; }
  // The extra options are appended directly after the quoted directory and must start with a
  // space.
  std::string All(const std::string& more = "") {
    return "export " + Q(path_) + " --all --out " + Q(out_) + more;
  }

  test_support::ScopedTempDir dir_;
  fixture::Database db_;
  std::string path_;
  std::string out_;
};

TEST_F(ExportAllTest, OneFilePerTableAsExportWritesIt) {
  fixture::WriteFile(db_, path_);
  // With a null text given, the missing Name of row 2 can be told from an empty string; by default
  // it is written as nothing, as the forced run in the next test shows.
  CliRun r = Cli(All(" --null NULL"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Tables in name order, case aside: "../up" first.
  EXPECT_EQ(r.out, out_ + "/_up.csv\t../up\n" + out_ + "/People.csv\tPeople\n" +
                       out_ + "/people (2).csv\tpeople\n");
  EXPECT_EQ(Slurp(out_ + "/People.csv"),
            "Id,Name\r\n1,Ann\r\n2,NULL\r\n3,Cy\r\n");
  EXPECT_EQ(Slurp(out_ + "/people (2).csv"), "Id,Name\r\n9,lower\r\n");
  // The single-table export of the same table serves as the expected content, so the two commands
  // cannot drift apart.
  EXPECT_EQ(Slurp(out_ + "/_up.csv"), Cli("export " + Q(path_) + " ../up").out);
  // This is where "../up" would have ended up had its name been followed as a path.
  EXPECT_FALSE(fs::exists(dir_.path() / "up.csv"));
  // Only the three files: no temporaries left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), {}), 3);

  // Runs into the same directory as the CSV export; the format changes the extension to .jsonl,
  // and the null becomes a JSON null.
  CliRun json = Cli("--format json " + All(" --force"));
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(Slurp(out_ + "/People.jsonl"),
            "{\"Id\":1,\"Name\":\"Ann\"}\n{\"Id\":2,\"Name\":null}\n"
            "{\"Id\":3,\"Name\":\"Cy\"}\n");
}

// A file already there is refused before anything is written; --force
// replaces it, and a link planted at a name is replaced, not followed.
TEST_F(ExportAllTest, RefusesToReplaceUnlessForced) {
  fixture::WriteFile(db_, path_);
  fs::create_directories(out_);
  const std::string victim = dir_.File("victim");
  {
    std::FILE* f = std::fopen(victim.c_str(), "w");
    std::fputs("keep", f);
    std::fclose(f);
  }
  // The link's target lies outside the output directory and has known content, so writing through
  // the link would show.
  fs::create_symlink(victim, out_ + "/People.csv");

  CliRun refused = Cli(All());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "opendb-cli: " + out_ +
                "/People.csv: already exists; give --force to replace it\n");
  // "../up" sorts before "People", so writing table by table would have produced this file before
  // the refusal. Its absence shows that names are checked up front.
  EXPECT_FALSE(fs::exists(out_ + "/_up.csv"));

  CliRun forced = Cli(All(" --force"));
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_FALSE(fs::is_symlink(out_ + "/People.csv"));
  // The link itself was replaced; the file it pointed to is untouched.
  EXPECT_EQ(Slurp(victim), "keep");
  EXPECT_EQ(Slurp(out_ + "/People.csv"), "Id,Name\r\n1,Ann\r\n2,\r\n3,Cy\r\n");
}

TEST_F(ExportAllTest, CommandLineErrors) {
  fixture::WriteFile(db_, path_);
  struct Case {
    std::string args;
    std::string err;
  };
  // Holds the first line of each message; the loop adds the help hint that follows it. The third
  // case shows --out refused without --all, the last a missing table name.
  const Case cases[] = {
      {"export " + Q(path_) + " --all",
       "opendb-cli: export --all needs --out DIR\n"},
      {"export " + Q(path_) + " People --all --out " + Q(out_),
       "opendb-cli: export --all takes FILE alone, no TABLE\n"},
      {"export " + Q(path_) + " People --out " + Q(out_),
       "opendb-cli: --out and --force go with export --all\n"},
      {"export " + Q(path_), "opendb-cli: export needs FILE TABLE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CliRun r = Cli(c.args);
    // Usage errors exit with 2, apart from 1 for a refused overwrite and 3 for damage.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err + "Try 'opendb-cli --help'.\n");
  }
  EXPECT_FALSE(fs::exists(out_));
}

// A table whose page is damaged: without --salvage it is named and leaves
// no file while the others are written (status 3); with it, its intact
// rows are written and the damage named.
TEST_F(ExportAllTest, DamagedTableNamedAndSalvaged) {
  fixture::Image image = fixture::BuildImage(db_);
  // Index 1 is the row with Id 2, alone on its page.
  const fixture::RowPlace& row = image.layout.Table("People").rows[1];
  // A row count the page cannot hold.
  image.pages.at(row.page)[0x0C] = std::byte{0xFF};
  // The count is stored low byte first, so FF 7F reads as 0x7FFF, or 32767 rows.
  image.pages.at(row.page)[0x0D] = std::byte{0x7F};
  fixture::WriteImage(image, path_);

  CliRun strict = Cli(All());
  EXPECT_EQ(strict.status, 3);
  EXPECT_FALSE(fs::exists(out_ + "/People.csv"));
  EXPECT_TRUE(fs::exists(out_ + "/people (2).csv"));
  EXPECT_NE(strict.err.find("opendb-cli: " + path_ + ": People: "),
            std::string::npos)
      << strict.err;
  EXPECT_NE(strict.err.find("no file written"), std::string::npos);

  // The strict run already wrote the other tables, so without --force this one would be refused.
  CliRun salvaged = Cli(All(" --force --salvage"));
  // Salvaging still exits with 3, so a caller can tell that rows were lost: here row 2, while 1
  // and 3 are kept.
  EXPECT_EQ(salvaged.status, 3);
  EXPECT_EQ(Slurp(out_ + "/People.csv"), "Id,Name\r\n1,Ann\r\n3,Cy\r\n");
  EXPECT_NE(salvaged.err.find("salvage: table 'People', page " +
                              std::to_string(row.page) + ": "),
            std::string::npos)
      << salvaged.err;
}

}  // namespace
}  // namespace cli
