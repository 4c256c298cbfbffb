// opendb-cli export --order: rows in primary-key order, physical order by
// default, and the errors of a wrong value or a table without a key.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture/jet_writer.h"
#include "support/slurp.h"
#include "support/temp_dir.h"

namespace {

// Runs the real opendb-cli through the shell and checks its exit status, standard output and
// standard error. SetUp writes a new database for each test, with one table that has a primary key
// and one that has none. Cli sends both streams to files in the temporary directory and returns
// their contents as a CliRun, so a later run may overwrite the files without touching earlier
// results.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

class CliOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rows stored out of key order, the key several levels deep.
    fixture::Table keyed;
    keyed.name = "Keyed";
    keyed.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 20}};
    for (int32_t id : {5, -3, 12, 0, 7, 1}) {
      keyed.rows.push_back({id, "n" + std::to_string(id)});
    }
    fixture::Index pk;
    pk.name = "PrimaryKey";
    pk.columns = {{0}};
    pk.kind = fixture::IndexKind::kPrimaryKey;
    // With two entries to a leaf, the six keys need three leaves, so key order has to carry on
    // from one leaf to the next.
    pk.leaf_entries = 2;
    pk.branch_entries = 1;
    keyed.indexes = {pk};
    fixture::Table bare;
    bare.name = "Bare";
    bare.columns = {{"Id", fixture::kLong}};
    bare.rows = {{int32_t{2}}, {int32_t{1}}};
    fixture::Database db;
    db.tables = {keyed, bare};
    path_ = dir_.File("order.mdb");
    fixture::WriteFile(db, path_);
  }

  CliRun Cli(const std::string& args) {
    std::string out = dir_.File("out"), err = dir_.File("err");
    // The shell splits `args`, so callers put paths in single quotes. Input from /dev/null keeps
    // the program from waiting for a terminal.
    std::string cmd = std::string(OPENDB_CLI) + " " + args + " >" + out +
                      " 2>" + err + " </dev/null";
    int raw = std::system(cmd.c_str());
    // std::system returns a wait status. A run ended by a signal becomes -1, which matches no
    // status expected here.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test_support::Slurp(out),
            test_support::Slurp(err)};
  }

  test_support::ScopedTempDir dir_;
  std::string path_;
};

TEST_F(CliOrderTest, KeyOrderAndPhysicalOrder) {
  const std::string stored =
      "Id,Name\r\n5,n5\r\n-3,n-3\r\n12,n12\r\n0,n0\r\n7,n7\r\n1,n1\r\n";
  // Order by signed value: -3 comes before 0, and 7 before 12, where text order would put 12 ahead
  // of 5.
  const std::string by_key =
      "Id,Name\r\n-3,n-3\r\n0,n0\r\n1,n1\r\n5,n5\r\n7,n7\r\n12,n12\r\n";
  const struct {
    std::string args;
    std::string out;
  } cases[] = {
      {"export '" + path_ + "' Keyed", stored},
      {"export --order physical '" + path_ + "' Keyed", stored},
      {"export --order key '" + path_ + "' Keyed", by_key},
      {"export --order=key '" + path_ + "' keyed", by_key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(CliOrderTest, Errors) {
  CliRun wrong = Cli("export --order size '" + path_ + "' Keyed");
  // A wrong command line exits with 2, a failure in the database's contents with 1.
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err,
            "opendb-cli: --order takes physical or key\n"
            "Try 'opendb-cli --help'.\n");
  CliRun bare = Cli("export --order key '" + path_ + "' Bare");
  EXPECT_EQ(bare.status, 1);
  // The missing key is found before any output, so not even the header line is written.
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, "opendb-cli: " + path_ +
                          ": Table 'Bare' has no primary key. (3015)\n");
  // The option belongs to export; another command refuses it even with a valid value.
  EXPECT_EQ(Cli("tables --order key '" + path_ + "'").status, 2);
}

}  // namespace
