// opendb-cli among other Unix tools: output that cannot be written, files
// that are no database files, files behind a password, and the CSV forms.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture/jet_protect.h"
#include "fixture/jet_writer.h"
#include "support/slurp.h"
#include "support/temp_dir.h"

namespace {

struct ShellRun {
  int status;
  std::string out;
  std::string err;
};

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

class CliUnixTest : public ::testing::Test {
 protected:
  // Runs `line` in sh with $CLI set to the program; stdout and stderr are
  // caught unless `line` sends them elsewhere; stdin is empty. A guard of a
  // minute ends a run that hangs, so that a regression fails instead of
  // stopping the suite.
  ShellRun Shell(const std::string& line) {
    const std::string out = dir_.File("out"), err = dir_.File("err");
    const std::string script = dir_.File("run.sh");
    {
      std::FILE* f = std::fopen(script.c_str(), "w");
      std::fprintf(f, "CLI=%s\n%s\n", Quoted(OPENDB_CLI).c_str(), line.c_str());
      std::fclose(f);
    }
    std::string cmd = "timeout 60 sh " + Quoted(script) + " >" + Quoted(out) +
                      " 2>" + Quoted(err) + " </dev/null";
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test_support::Slurp(out),
            test_support::Slurp(err)};
  }

  // A database with one table "T" of `rows` rows of some 50 bytes each.
  std::string BigDatabase(size_t rows) {
    fixture::Table t;
    t.name = "T";
    t.columns = {{"Id", fixture::kLong}, {"Note", fixture::kText, 100}};
    for (size_t i = 0; i < rows; ++i) {
      t.rows.push_back({static_cast<int32_t>(i),
                        "row " + std::to_string(i) + std::string(40, '.')});
    }
    fixture::Database db;
    db.tables.push_back(t);
    const std::string path = dir_.File("big.mdb");
    fixture::WriteFile(db, path);
    return path;
  }

  test_support::ScopedTempDir dir_;
};

// Output to a full device: every command says so and fails, --help too.
TEST_F(CliUnixTest, AFullDeviceIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string db = Quoted(BigDatabase(3000));
  for (const std::string& args :
       {std::string("--help"), std::string("--version"),
        std::string("help export"), "tables " + db, "schema " + db,
        "info " + db, "tree " + db, "export " + db + " T",
        "export -f json " + db + " T"}) {
    SCOPED_TRACE(args);
    ShellRun r = Shell("\"$CLI\" " + args + " >/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "opendb-cli: write error: No space left on device\n");
  }
}

// With SIGPIPE ignored, as some parents leave it, a reader that goes away
// ends the export at the next block: quietly, with the status a shell shows
// for a program the signal ended. Without the check the whole table would
// be read and the status would be 0.
TEST_F(CliUnixTest, AClosedPipeEndsTheExportQuietly) {
  const std::string db = Quoted(BigDatabase(20000));
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    ShellRun r = Shell(std::string("trap '' PIPE\n") + "{ \"$CLI\" export -f " +
                       format + " " + db + " T; echo $? >" +
                       Quoted(dir_.File("status")) + "; } | head -1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string(format) == std::string("csv")
                         ? "Id,Note\r\n"
                         : "{\"Id\":0,\"Note\":\"row 0" + std::string(40, '.') +
                               "\"}\n");
    EXPECT_EQ(test_support::Slurp(dir_.File("status")), "141\n");
  }
}

// What is not a regular file is refused at once, named, with its reason; a
// FIFO is never opened, so no writer is waited for.
TEST_F(CliUnixTest, FilesThatAreNoDatabaseFiles) {
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sub = dir_.File("sub");
  std::filesystem::create_directory(sub);
  const std::string missing = dir_.File("missing.mdb");
  const struct {
    const char* name;
    std::string path;
    std::string message;
  } cases[] = {
      {"fifo", fifo,
       "Could not open file '" + fifo +
           "': needs a regular file; a pipe cannot be read. (3051)"},
      {"directory", sub,
       "Could not open file '" + sub + "': it is a directory. (3051)"},
      {"device", "/dev/null",
       "Could not open file '/dev/null': it is a device. (3051)"},
      {"missing", missing, "Could not find file '" + missing + "'. (3024)"},
      {"standard input", "-",
       "Could not open file '-': needs a regular file; a pipe cannot be read. "
       "(3051)"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"tables", "info", "export"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + command);
      std::string args = std::string(command) + " -- " + Quoted(c.path);
      if (std::string(command) == "export") args += " T";
      ShellRun r = Shell("\"$CLI\" " + args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "opendb-cli: " + c.path + ": " + c.message + "\n");
    }
  }
}

// A file the user may not read. As root, who reads it anyway, the program
// runs as nobody; without a way to do that the test is skipped.
TEST_F(CliUnixTest, AnUnreadableFileIsNamedWithTheReason) {
  fixture::Database db;
  const std::string path = dir_.File("locked.mdb");
  fixture::WriteFile(db, path);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  std::string as_user;
  if (::geteuid() == 0) {
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups "
                    "true 2>/dev/null") != 0) {
      GTEST_SKIP() << "root reads every file, and setpriv cannot drop that";
    }
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  ShellRun r = Shell(as_user + "\"$CLI\" tables " + Quoted(path));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "opendb-cli: " + path + ": Could not open file '" + path +
                       "': Permission denied. (3051)\n");
}

// info reads the header without the password and says what needs it.
TEST_F(CliUnixTest, InfoWithoutThePassword) {
  fixture::Table t;
  t.name = "People";
  t.columns = {{"Id", fixture::kLong}};
  fixture::Database db;
  db.tables.push_back(t);
  fixture::Image image = fixture::BuildImage(db);
  fixture::SetPassword(image, "secret");
  const std::string path = dir_.File("locked.mdb");
  fixture::WriteImage(image, path);
  const std::string head =
      "version: Jet 4 (Access 2000-2003) (version byte 1)\n"
      "page size: 4096\n"
      "pages: " +
      std::to_string(image.page_count) +
      "\n"
      "code page: 1252\n"
      "sort order: 1033\n"
      "password: yes\n"
      "encoded: no\n"
      "encrypted: no\n";
  ShellRun none = Shell("\"$CLI\" info " + Quoted(path));
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, head + "tables: (the password is needed to read them)\n");
  EXPECT_EQ(none.err, "");
  ShellRun right =
      Shell("OPENDB_PASSWORD=secret \"$CLI\" info " + Quoted(path));
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(right.out, head + "tables: 1\n");
  ShellRun wrong = Shell("OPENDB_PASSWORD=guess \"$CLI\" info " + Quoted(path));
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, head);
  EXPECT_EQ(wrong.err,
            "opendb-cli: " + path + ": Not a valid password. (3031)\n");
}

TEST_F(CliUnixTest, InfoOnAnEncryptedSampleWithoutThePassword) {
  const std::string path =
      std::string(OPENDB_CORPUS_DIR) + "/dariopereiradp-ibfc__logins.accdb";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  ShellRun r = Shell("unset OPENDB_PASSWORD; \"$CLI\" info " + Quoted(path));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "version: ACE 14 (Access 2010) (version byte 3)\n"
            "page size: 4096\n"
            "pages: 89\n"
            "code page: 1252\n"
            "sort order: 1033 (flags 0x0100)\n"
            "password: yes\n"
            "encoded: no\n"
            "encrypted: yes\n"
            "tables: (the password is needed to read them)\n");
}

// The bash completion reads the commands, options and their values from the
// program's help, and the tables from the file named before.
TEST_F(CliUnixTest, BashCompletion) {
  const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";
  if (!std::filesystem::exists(kBashCompletion)) {
    GTEST_SKIP() << "no " << kBashCompletion;
  }
  fixture::Database db;
  for (const char* name : {"Orders", "Order Lines", "People"}) {
    fixture::Table t;
    t.name = name;
    t.columns = {{"Id", fixture::kLong}};
    db.tables.push_back(t);
  }
  const std::string path = dir_.File("shop.mdb");
  fixture::WriteFile(db, path);
  const std::string cli_dir =
      std::filesystem::path(OPENDB_CLI).parent_path().string();
  const struct {
    std::string line;  // the words before the cursor and the one at it
    std::string offered;
  } cases[] = {
      {"ta", "tables"},
      {"help sc", "schema"},
      {"export --for", "--format= --force"},
      {"export --al", "--all"},
      {"export --format ''", "csv json"},
      {"export -f j", "json"},
      {"export --format=j", "json"},
      {"--links ''", "stored beside none"},
      {"tables --sys", "--system"},
      {"export " + Quoted(path) + " Ord", "Order\\ Lines Orders"},
      {"export -f json " + Quoted(path) + " P", "People"},
      {"export --order key -- " + Quoted(path) + " P", "People"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ShellRun r = Shell(
        std::string("exec bash -c '\n") + "source " + kBashCompletion +
        "\nsource \"$1\"\nPATH=\"$2:$PATH\"\n" + "words=(opendb-cli " +
        "\"${@:3}\")\n" +
        "COMP_WORDS=(\"${words[@]}\"); COMP_CWORD=$((${#words[@]} - 1))\n" +
        "COMP_LINE=\"${words[*]}\"; COMP_POINT=${#COMP_LINE}\n" +
        "_opendb_cli 2>/dev/null; printf \"%s \" \"${COMPREPLY[@]}\"' " +
        "bash " + Quoted(OPENDB_COMPLETION) + " " + Quoted(cli_dir) + " " +
        c.line);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.offered + " ");
  }
}

}  // namespace
