// opendb-cli end to end: exit codes, messages and the export formats.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixture/jet_deleted.h"
#include "fixture/jet_writer.h"
#include "support/slurp.h"
#include "support/temp_dir.h"

namespace {

// Runs the opendb-cli program through the shell and compares its exit status, standard output and
// standard error with expected text. CliTest writes a small database into a temporary directory
// before each test and removes the directory afterwards. Cli() sends the two output streams to
// files there and reads them back into a CliRun, so a result stays usable after a later run
// overwrites the files. Tests that need another shape of database write their own; the damage
// tests build an image in memory, alter bytes at places its layout names, and only then write it.
// The statuses expected are 0 for success, 1 for a request that failed, 2 for wrong usage and 3
// for work done in part.
struct CliRun {
  // The program's exit code as the shell passes it on, or -1 if the shell did not exit normally.
  int status;
  std::string out;
  std::string err;
};

using test_support::Slurp;

class CliTest : public ::testing::Test {
 protected:
  // The one table is chosen to strain the exporters: its name holds a comma and a space, and its
  // rows hold quotes, raw bytes and nulls. Many expected strings below spell out these values, so
  // a change here must be carried into them.
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Tests within one
    // process share the path, which works because TearDown empties it between them.
    dir_ = std::filesystem::temp_directory_path() /
           ("opendb-cli-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    fixture::Table t;
    t.name = "People, Inc";
    t.columns = {{"Id", fixture::kLong},
                 {"Name", fixture::kText, 100},
                 {"Photo", fixture::kOle},
                 {"Active", fixture::kBoolean}};
    // Ann's name needs CSV quoting for both its comma and its quotes. The two photo bytes appear
    // as dead in hex and as 3q0= in base64. The second row has nulls in the text and the OLE
    // column, while its boolean is false, not null.
    t.rows = {{int32_t{1}, std::string("Ann \"A\", Jr."),
               jet::Binary{{0xde, 0xad}}, true},
              {int32_t{2}, jet::Null{}, jet::Null{}, false}};
    fixture::Database db;
    db.tables.push_back(t);
    db_path_ = (dir_ / "people.mdb").string();
    fixture::WriteFile(db, db_path_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The arguments are pasted into a shell command as they stand, so a caller must quote paths and
  // names with spaces or other special characters. Standard input is /dev/null, so a program that
  // tries to read it gets end of file and does not wait for a terminal.
  CliRun Cli(const std::string& args) {
    std::string out = (dir_ / "out").string(), err = (dir_ / "err").string();
    std::string cmd = std::string(OPENDB_CLI) + " " + args + " >" + out +
                      " 2>" + err + " </dev/null";
    int raw = std::system(cmd.c_str());
    // std::system waits for the command and returns a wait status, not an exit code, hence the
    // macros. Both files are complete by the time they are read. No test expects -1, so an
    // abnormal end fails the comparison.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  }
  // Single quotes stop the shell from interpreting anything inside them. The string itself must
  // hold no single quote, since that would end the quoting early.
  std::string Quoted(const std::string& s) { return "'" + s + "'"; }

  std::filesystem::path dir_;
  std::string db_path_;
};

TEST_F(CliTest, ExitStatusesAndMessages) {
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string err_part;
  };
  // Status 2 marks a command line that is wrong in itself, and status 1 a well-formed request that
  // could not be met. The last case passes the program's own executable: a file that exists but is
  // no database.
  const Case cases[] = {
      {"no command", "", 2,
       "opendb-cli: no command given\nTry 'opendb-cli --help'.\n"},
      {"unknown command", "frobnicate x", 2, "unknown command"},
      {"missing table argument", "export " + Quoted(db_path_), 2,
       "opendb-cli: export needs FILE TABLE\nTry 'opendb-cli --help'.\n"},
      {"bad format", "export --format xml " + Quoted(db_path_) + " x", 2,
       "csv or json"},
      {"missing file", "tables /nonexistent/x.mdb", 1,
       "opendb-cli: /nonexistent/x.mdb: Could not find file "
       "'/nonexistent/x.mdb'. (3024)\n"},
      {"missing table", "export " + Quoted(db_path_) + " Nope", 1, "'Nope'"},
      {"not a database", "tables " + Quoted(std::string(OPENDB_CLI)), 1,
       "(3343)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, c.status);
    // The expected text is searched for anywhere in standard error, so a case may give only the
    // telling fragment of a message.
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
  }
  EXPECT_EQ(Cli("--help").status, 0);
  EXPECT_NE(Cli("--version").out.find("opendb-cli "), std::string::npos);
}

// The same request in each of the forms the command line allows.
TEST_F(CliTest, OptionFormsAndTheEndOfOptions) {
  const std::string file = Quoted(db_path_);
  const std::string json =
      Cli("export --format json " + file + " 'People, Inc'").out;
  // Without this check, seven runs that all printed nothing would agree with each other and the
  // comparisons below would prove nothing.
  ASSERT_NE(json, "");
  // Long and short options, the value joined or separate, the option before the command or after
  // the operands, and an explicit end of options must all give the same bytes as the first run.
  for (const std::string& args :
       {"export --format=json " + file + " 'People, Inc'",
        "export -f json " + file + " 'People, Inc'",
        "export -fjson " + file + " 'People, Inc'",
        "-f json export " + file + " 'People, Inc'",
        "export " + file + " 'People, Inc' --format=json",
        "export --format=json -- " + file + " 'People, Inc'"}) {
    SCOPED_TRACE(args);
    CliRun r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, json);
  }

  // After "--", what looks like an option is a table's name.
  fixture::Table t;
  t.name = "-t";
  t.columns = {{"Id", fixture::kLong}};
  t.rows = {{int32_t{7}}};
  fixture::Database db;
  db.tables.push_back(t);
  const std::string dashed = Quoted((dir_ / "dashed.mdb").string());
  fixture::WriteFile(db, (dir_ / "dashed.mdb").string());
  // Here "--" stands after the file, so it must end the options even between two operands. The
  // last check leaves it out: -t is then read as an option and the run ends as a usage error.
  CliRun named = Cli("export " + dashed + " -- -t");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "Id\r\n7\r\n");
  EXPECT_EQ(Cli("export " + dashed + " -t").status, 2);
}

TEST_F(CliTest, UsageErrorsAreOneLine) {
  const std::string file = Quoted(db_path_);
  const std::string try_help = "\nTry 'opendb-cli --help'.\n";
  // The messages are given without the program's prefix and the closing hint, which the loop adds.
  // The comparison is of the whole text, so an extra line on standard error fails the test. An
  // unknown option is named without its value, as --bogus=1 shows, and an option known to another
  // command is refused with a message of its own.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"", "no command given"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"tables", "tables needs FILE"},
      {"tables " + file + " extra", "tables takes FILE, not 'extra'"},
      {"export " + file, "export needs FILE TABLE"},
      {"--bogus tables " + file, "unknown option '--bogus'"},
      {"--bogus=1 tables " + file, "unknown option '--bogus'"},
      {"-q tables " + file, "unknown option '-q'"},
      {"--system=yes tables " + file, "--system takes no value"},
      {"--format=xml export " + file + " x", "--format takes csv or json"},
      {"export " + file + " x --format", "--format takes csv or json"},
      {"--codepage=12x info " + file, "--codepage takes a code page number"},
      {"--format json tables " + file, "--format is not an option of tables"},
      {"help frobnicate", "unknown command 'frobnicate'"},
      {"extract " + file, "extract needs --out DIR"},
      {"--out=x tables " + file, "--out is not an option of tables"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "opendb-cli: " + c.message + try_help);
  }
}

TEST_F(CliTest, EachCommandHasItsHelp) {
  // Each row names an option that the command's help must mention and one that belongs elsewhere
  // and must be absent. This catches a help text that lists the options of all commands.
  const struct {
    const char* command;
    const char* usage;
    const char* has;
    const char* lacks;
  } cases[] = {
      {"export", "Usage: opendb-cli export [OPTION]... FILE TABLE\n",
       "--format=csv|json", "--system"},
      {"tables", "Usage: opendb-cli tables [OPTION]... FILE\n", "--system",
       "--format"},
      {"info", "Usage: opendb-cli info [OPTION]... FILE\n", "--password-file",
       "--system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CliRun help = Cli(std::string("help ") + c.command);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(c.usage)) << help.out;
    EXPECT_NE(help.out.find(c.has), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find(c.lacks), std::string::npos) << help.out;
    // The other three spellings are compared with the first output, so only that one needs
    // checking in detail.
    for (const std::string& same :
         {std::string(c.command) + " --help", std::string(c.command) + " -h",
          std::string("--help ") + c.command}) {
      EXPECT_EQ(Cli(same).out, help.out) << same;
    }
  }
  CliRun general = Cli("--help");
  EXPECT_TRUE(general.out.starts_with("Usage: opendb-cli [OPTION]... COMMAND"))
      << general.out;
  EXPECT_EQ(Cli("help").out, general.out);
  EXPECT_EQ(Cli("-h").out, general.out);
  CliRun version = Cli("-V");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with(std::string("opendb-cli ") +
                                      OPENDB_VERSION +
                                      "\nCopyright (c) 2026 "
                                      "The opendb authors\n"))
      << version.out;
  EXPECT_EQ(Cli("--version").out, version.out);
}

TEST_F(CliTest, ExportsCsvAndJson) {
  CliRun csv = Cli("export " + Quoted(db_path_) + " 'People, Inc'");
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Lines end in CR LF, quotes inside a quoted field are doubled, and a null is an empty field.
  EXPECT_EQ(csv.out,
            "Id,Name,Photo,Active\r\n"
            "1,\"Ann \"\"A\"\", Jr.\",dead,True\r\n"
            "2,,,False\r\n");
  CliRun json =
      Cli("export --format json " + Quoted(db_path_) + " 'People, Inc'");
  ASSERT_EQ(json.status, 0) << json.err;
  // JSON gives one object a line, ended by LF alone, and writes binary as base64 where CSV
  // defaults to hex. The bytes de ad split into the six-bit groups 55, 42 and 52, which are 3, q
  // and 0, and one = pads the result to 3q0=.
  EXPECT_EQ(json.out,
            "{\"Id\":1,\"Name\":\"Ann \\\"A\\\", "
            "Jr.\",\"Photo\":\"3q0=\",\"Active\":true}\n"
            "{\"Id\":2,\"Name\":null,\"Photo\":null,\"Active\":false}\n");
  CliRun tables = Cli("tables " + Quoted(db_path_));
  // The name is printed as it is, without CSV quoting, although it holds a comma.
  EXPECT_EQ(tables.out, "People, Inc\n");
  EXPECT_NE(
      Cli("tables --system " + Quoted(db_path_)).out.find("MSysObjects\n"),
      std::string::npos);
}

TEST_F(CliTest, CsvOptions) {
  const std::string table = Quoted(db_path_) + " 'People, Inc'";
  // Quoting depends on the delimiter in force. The text for a null is quoted too when it holds the
  // delimiter, as with a,b. With e as delimiter, the second row becomes 2eee"False": three
  // delimiters around two empty fields, then a value quoted because it contains an e. The '\\t'
  // case hands the program a backslash and a t, which it must turn into a tab.
  const struct {
    std::string options;
    std::string out;
  } cases[] = {
      {"--null NULL",
       "Id,Name,Photo,Active\r\n"
       "1,\"Ann \"\"A\"\", Jr.\",dead,True\r\n"
       "2,NULL,NULL,False\r\n"},
      {"--null='a,b'",
       "Id,Name,Photo,Active\r\n"
       "1,\"Ann \"\"A\"\", Jr.\",dead,True\r\n"
       "2,\"a,b\",\"a,b\",False\r\n"},
      {"--null ''",
       "Id,Name,Photo,Active\r\n"
       "1,\"Ann \"\"A\"\", Jr.\",dead,True\r\n"
       "2,,,False\r\n"},
      {"--delimiter ';'",
       "Id;Name;Photo;Active\r\n"
       "1;\"Ann \"\"A\"\", Jr.\";dead;True\r\n"
       "2;;;False\r\n"},
      {"--delimiter '\\t'",
       "Id\tName\tPhoto\tActive\r\n"
       "1\t\"Ann \"\"A\"\", Jr.\"\tdead\tTrue\r\n"
       "2\t\t\tFalse\r\n"},
      {"--delimiter=tab --null=-",
       "Id\tName\tPhoto\tActive\r\n"
       "1\t\"Ann \"\"A\"\", Jr.\"\tdead\tTrue\r\n"
       "2\t-\t-\tFalse\r\n"},
      // A delimiter that other values' text holds quotes them too.
      {"--delimiter e",
       "Ide\"Name\"ePhotoe\"Active\"\r\n"
       "1e\"Ann \"\"A\"\", Jr.\"e\"dead\"e\"True\"\r\n"
       "2eee\"False\"\r\n"},
      {"--no-header",
       "1,\"Ann \"\"A\"\", Jr.\",dead,True\r\n"
       "2,,,False\r\n"},
      {"--binary base64 --no-header",
       "1,\"Ann \"\"A\"\", Jr.\",3q0=,True\r\n"
       "2,,,False\r\n"},
      {"--binary hex --no-header",
       "1,\"Ann \"\"A\"\", Jr.\",dead,True\r\n"
       "2,,,False\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    CliRun r = Cli("export " + c.options + " " + table);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // Bad values are usage errors, so the run ends with status 2 and the usual hint. In the
  // messages, the doubled backslash stands for the two characters \t, not for a tab.
  const struct {
    std::string options;
    std::string message;
  } errors[] = {
      {"--delimiter ab",
       "--delimiter takes one character other than a quote "
       "or line end (\\t for a tab)"},
      {"--delimiter '\"'",
       "--delimiter takes one character other than a "
       "quote or line end (\\t for a tab)"},
      {"--binary octal", "--binary takes hex or base64"},
  };
  for (const auto& c : errors) {
    SCOPED_TRACE(c.options);
    CliRun r = Cli("export " + c.options + " " + table);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "opendb-cli: " + c.message + "\nTry 'opendb-cli --help'.\n");
  }
}

TEST_F(CliTest, InfoShowsTheHeadersCodePage) {
  fixture::Database db;
  db.code_page = 936;
  std::string path = (dir_ / "chinese.mdb").string();
  fixture::WriteFile(db, path);
  CliRun info = Cli("info " + Quoted(path));
  ASSERT_EQ(info.status, 0) << info.err;
  // The line breaks on either side make the match cover whole lines, so a longer number that
  // merely contains 936 would not pass.
  EXPECT_NE(info.out.find("\ncode page: 936\nsort order: 1033\n"),
            std::string::npos)
      << info.out;
}

TEST_F(CliTest, TreeListsEveryTablePastADamagedDefinition) {
  fixture::Database db;
  // Broken sorts between the other two, so Zeta appears in the tree only if the listing carries on
  // after the damage.
  for (const char* name : {"Alpha", "Broken", "Zeta"}) {
    fixture::Table t;
    t.name = name;
    t.columns = {{"Id", fixture::kLong}};
    db.tables.push_back(t);
  }
  fixture::Image image = fixture::BuildImage(db);
  // The layout records where the builder put each table, so the test can hit the first page of
  // Broken's definition without knowing the page numbers in advance.
  uint32_t page = image.layout.Table("Broken").definition_pages.at(0);
  image.pages.at(page)[0] = std::byte{0x01};  // a data page
  std::string path = (dir_ / "broken.mdb").string();
  fixture::WriteImage(image, path);
  std::string damage =
      "The database is damaged and cannot be read: expected a table "
      "definition page (page " +
      std::to_string(page) + ").";

  CliRun tree = Cli("tree " + Quoted(path));
  EXPECT_EQ(tree.status, 3);
  EXPECT_EQ(tree.err, "opendb-cli: " + path + ": " + damage + " (3049)\n");
  // The damage text stands in the tree where Broken's columns would be, and also on standard
  // error. What follows the first system table is left open.
  EXPECT_TRUE(
      tree.out.starts_with("Table\n"
                           "  Alpha\n"
                           "    Id\n"
                           "      Jenis=Long Integer\n"
                           "      Ukuran=4\n"
                           "  Broken\n"
                           "    " +
                           damage +
                           "\n"
                           "  Zeta\n"
                           "    Id\n"
                           "      Jenis=Long Integer\n"
                           "      Ukuran=4\n"
                           "System\n"
                           "  MSysObjects\n"))
      << tree.out;
}

// --links: a link stored as a relative path, read from the database's
// directory; one stored as a Windows path, read beside the database.
TEST_F(CliTest, LinksOptionChoosesWhereLinkedTablesAreRead) {
  test_support::ScopedTempDir dir;
  fixture::Table source;
  source.name = "Source";
  source.columns = {{"Code", fixture::kText, 20}};
  fixture::Database source_db;
  source_db.tables = {source};
  // The same source table is written twice under different names, one in a subdirectory and one
  // next to the linking database, so the outcome shows which place was searched.
  std::filesystem::create_directory(dir.path() / "sub");
  fixture::WriteFile(source_db, dir.File("sub/stored.mdb"));
  fixture::WriteFile(source_db, dir.File("beside.mdb"));
  fixture::Database db;
  db.linked_tables = {{"Relative", fixture::LinkedTable::Kind::kAccess,
                       "sub\\stored.mdb", "Source", ";PWD=Terces"},
                      {"Moved", fixture::LinkedTable::Kind::kAccess,
                       "C:\\moved\\beside.mdb", "Source", ""}};
  const std::string path = dir.File("links.mdb");
  fixture::WriteFile(db, path);

  // The column was made 20 bytes long. At two bytes a character, schema reports 10.
  const std::string fields = "  Code\tText\t10\n";
  struct Case {
    const char* option;
    int status;
    std::string out;
    std::string err;
  };
  // No option must behave like "stored". With "beside" only the last part of a stored path counts:
  // beside.mdb is found, but stored.mdb lies in sub and is missed. A table whose source cannot be
  // opened still has its name printed, without fields, and the status becomes 3. Output is in name
  // order, so Moved comes before Relative although it was added second.
  const Case cases[] = {
      {"", 0, "Moved\n" + fields + "Relative\n" + fields, ""},
      {"--links stored", 0, "Moved\n" + fields + "Relative\n" + fields, ""},
      {"--links beside", 3, "Moved\n" + fields + "Relative\n",
       "opendb-cli: " + path + ": Relative: Could not find file '" +
           dir.File("stored.mdb") + "'. (3024)\n"},
      {"--links none", 3, "Moved\nRelative\n",
       "opendb-cli: " + path +
           ": Moved: Could not open the source of table 'Moved': links are "
           "not followed. (3051)\n"
           "opendb-cli: " +
           path +
           ": Relative: Could not open the source of table 'Relative': "
           "links are not followed. (3051)\n"},
      {"--links sometimes", 2, "",
       "opendb-cli: --links takes stored, beside or none\n"},
      {"--links", 2, "", "opendb-cli: --links takes stored, beside or none\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    CliRun r = Cli(std::string("schema ") + Quoted(path) + " " + c.option);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    // The link's connect text carries a password, which must not reach the output.
    EXPECT_EQ(r.out.find("Terces"), std::string::npos);
  }
}

TEST_F(CliTest, SampleFilesSortOrderFlagsAndHiddenTables) {
  const std::string corpus = OPENDB_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus))
    GTEST_SKIP() << "no sample files in " << corpus;
  std::string password = (dir_ / "password").string();
  {
    std::FILE* f = std::fopen(password.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("dad\n", f);
    // Closing flushes the password to disk before the program reads it. The line ends in a
    // newline, which must not be taken as part of the password.
    std::fclose(f);
  }
  CliRun info = Cli("--password-file " + Quoted(password) + " info " +
                    Quoted(corpus + "/dariopereiradp-ibfc__logins.accdb"));
  ASSERT_EQ(info.status, 0) << info.err;
  // Flags are shown after the sort order here, while in InfoShowsTheHeadersCodePage the line ends
  // right after 1033.
  EXPECT_NE(info.out.find("\nsort order: 1033 (flags 0x0100)\n"),
            std::string::npos)
      << info.out;

  // The tables behind Northwind's complex columns: not in the viewer's tree
  // nor among the user tables; after the rest with the system tables.
  const std::string northwind =
      Quoted(corpus + "/netkawai-datagridview__Northwind.accdb");
  CliRun tree = Cli("tree " + northwind);
  ASSERT_EQ(tree.status, 0) << tree.err;
  EXPECT_EQ(tree.out.find("f_"), std::string::npos);
  EXPECT_EQ(Cli("tables " + northwind).out.find("f_"), std::string::npos);
  CliRun all = Cli("tables --system " + northwind);
  ASSERT_EQ(all.status, 0) << all.err;
  // Finding the two names on adjoining lines proves that the hidden tables begin directly after
  // the last user table.
  size_t first = all.out.find(
      "\nSuppliers\nf_00DC74C2FC844FFBB1EC647363368BB3_Supplier IDs\n");
  EXPECT_NE(first, std::string::npos) << all.out;
  EXPECT_TRUE(
      all.out.ends_with("\nf_E9A4A3C184A1419684EC949640F13719_Attachments\n"))
      << all.out;
}

// extract writes each object under --out and prints a line for each.
TEST_F(CliTest, ExtractWritesEachObjectUnderOut) {
  const std::string out = (dir_ / "files").string();
  CliRun r = Cli("extract " + Quoted(db_path_) + " --out " + Quoted(out));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string path = out + "/People, Inc/1/Photo/Photo.bin";
  // Exactly one line is expected, because the second row's photo is null and gives no file. The
  // two bytes match no known format, so they are kept unchanged under the extension .bin.
  EXPECT_EQ(r.out, path +
                       "\tBinary data, 2 bytes (kept raw: no OLE header and "
                       "no known file signature)\n");
  EXPECT_EQ(Slurp(path), "\xde\xad");
  CliRun missing =
      Cli("extract " + Quoted(db_path_) + " Nope --out " + Quoted(out));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("'Nope'"), std::string::npos) << missing.err;
}

}  // namespace

// --salvage: a row cut short is left out and named on standard error, the
// others are exported, and the status says the work was done in part;
// without it the export stops at the damage.
TEST_F(CliTest, SalvageLeavesOutADamagedRowAndSaysSo) {
  fixture::Table t;
  t.name = "T";
  t.columns = {{"Id", fixture::kLong}};
  t.rows = {{int32_t{0}}, {int32_t{1}}, {int32_t{2}}, {int32_t{3}}};
  // Two rows a page put Ids 0 and 1 on one page and 2 and 3 on the next. The last row is therefore
  // row 1 of its page, the number the salvage message must give.
  t.rows_per_page = 2;
  fixture::Database db;
  db.tables.push_back(t);
  fixture::Image image = fixture::BuildImage(db);
  const fixture::RowPlace& cut = image.layout.Table("T").rows[3];
  // The row's entry in the page gives the offset where it starts. Moving the start to one byte
  // before the end leaves a row one byte long, too short for its column. The entry is stored low
  // byte first: an end of 0x0FF0 gives 0x0FEF, written as EF and then 0F.
  const uint16_t one_byte = static_cast<uint16_t>(cut.end() - 1);
  image.pages.at(cut.page)[cut.entry] = std::byte(one_byte & 0xFF);
  image.pages.at(cut.page)[cut.entry + 1] = std::byte(one_byte >> 8);
  std::string path = (dir_ / "cut.mdb").string();
  fixture::WriteImage(image, path);

  CliRun strict = Cli("export " + Quoted(path) + " T");
  EXPECT_EQ(strict.status, 1);
  const std::string prefix = "opendb-cli: " + path + ": ";
  ASSERT_TRUE(strict.err.starts_with(prefix + "The database is damaged"))
      << strict.err;
  ASSERT_TRUE(strict.err.ends_with(" (3049)\n")) << strict.err;
  // The damage text is cut out of the strict run, to be compared with the salvage message below.
  // The 8 is the length of " (3049)\n". The two assertions before it ensure that prefix and suffix
  // are there, so the subtraction cannot wrap.
  const std::string damage =
      strict.err.substr(prefix.size(), strict.err.size() - prefix.size() - 8);

  CliRun salvaged = Cli("export --salvage " + Quoted(path) + " T");
  EXPECT_EQ(salvaged.status, 3);
  EXPECT_EQ(salvaged.out, "Id\r\n0\r\n1\r\n2\r\n");
  EXPECT_EQ(salvaged.err, prefix + "salvage: table 'T', page " +
                              std::to_string(cut.page) + ", row 1: " + damage +
                              "\n");

  // Listing the tables does not meet the damaged row, so --salvage has nothing to report and the
  // status stays 0.
  CliRun tables = Cli("tables --salvage " + Quoted(path));
  EXPECT_EQ(tables.status, 0);
  EXPECT_EQ(tables.out, "T\n");
  EXPECT_EQ(tables.err, "");
}

// recover: the whole deleted rows with their page, slot and kind, CSV and
// JSON; a table that does not exist is named with its error.
TEST_F(CliTest, RecoverListsWholeDeletedRows) {
  fixture::Image image = fixture::DeletedRowsImage(fixture::Version::kJet4);
  std::string path = (dir_ / "deleted.mdb").string();
  fixture::WriteImage(image, path);
  const fixture::TableLayout& people = image.layout.Table("People");
  // Gives the "page,slot" pair of a row as the CSV prints it, taken from the layout so that the
  // expected text follows wherever the builder places the rows.
  auto at = [&](size_t row) {
    return std::to_string(people.rows[row].page) + "," +
           std::to_string(people.rows[row].index);
  };

  CliRun csv = Cli("recover " + Quoted(path) + " People");
  EXPECT_EQ(csv.status, 0) << csv.err;
  // Rows 1 and 3 of the layout are the deleted ones. Row 3 is an earlier state of a row that was
  // changed, hence "older version" instead of "deleted".
  EXPECT_EQ(csv.out,
            "table,page,slot,found,status,Id,Name\r\n"
            "People," +
                at(1) +
                ",deleted slot,deleted,2,Bob\r\n"
                "People," +
                at(3) + ",deleted slot,older version,1,Ann Smith\r\n");

  CliRun json = Cli("recover --format json " + Quoted(path) + " People");
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "{\"table\":\"People\",\"page\":" +
                          std::to_string(people.rows[1].page) +
                          ",\"slot\":" + std::to_string(people.rows[1].index) +
                          ",\"found\":\"deleted "
                          "slot\",\"status\":\"deleted\",\"values\":{\"Id\":2,"
                          "\"Name\":\"Bob\"}}"
                          "\n{\"table\":\"People\",\"page\":" +
                          std::to_string(people.rows[3].page) +
                          ",\"slot\":" + std::to_string(people.rows[3].index) +
                          ",\"found\":\"deleted slot\",\"status\":\"older "
                          "version\",\"values\":{\"Id\":1,"
                          "\"Name\":\"Ann Smith\"}}\n");

  CliRun missing = Cli("recover " + Quoted(path) + " People Nobody");
  // The status is 3 and not 1 because one of the two tables named, People, can still be recovered.
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err,
            "opendb-cli: " + path +
                ": Nobody: The database engine cannot find the input table or "
                "query 'Nobody'. Make sure it exists and that its name is "
                "spelled correctly. (3078)\n");
}

// recover --salvage: a file whose catalog cannot be read still gives the
// deleted rows of its tables, found from their definitions and named from
// what the catalog's pages keep; without it the open fails.
TEST_F(CliTest, RecoverWithSalvageReadsPastALostCatalog) {
  fixture::Image image = fixture::DeletedRowsImage(fixture::Version::kJet4);
  const fixture::RowPlace& map = image.layout.catalog.used_pages_map;
  // Overwriting the first byte of the catalog's page map is enough to make a plain open fail,
  // while the table's own definition and rows stay untouched.
  image.pages.at(map.page)[map.offset] = std::byte{9};
  std::string path = (dir_ / "lost_catalog.mdb").string();
  fixture::WriteImage(image, path);

  CliRun strict = Cli("recover " + Quoted(path) + " People");
  EXPECT_EQ(strict.status, 1);
  EXPECT_TRUE(strict.err.ends_with(" (3049)\n")) << strict.err;

  CliRun salvaged = Cli("recover --salvage " + Quoted(path) + " People");
  // The rows match those of the intact file in RecoverListsWholeDeletedRows, yet the status is 3,
  // since the catalog could not be read in full.
  EXPECT_EQ(salvaged.status, 3);
  const fixture::TableLayout& people = image.layout.Table("People");
  EXPECT_EQ(salvaged.out,
            "table,page,slot,found,status,Id,Name\r\n"
            "People," +
                std::to_string(people.rows[1].page) + "," +
                std::to_string(people.rows[1].index) +
                ",deleted slot,deleted,2,Bob\r\n"
                "People," +
                std::to_string(people.rows[3].page) + "," +
                std::to_string(people.rows[3].index) +
                ",deleted slot,older version,1,Ann Smith\r\n");
  EXPECT_TRUE(salvaged.err.starts_with("opendb-cli: " + path +
                                       ": salvage: table 'MSysObjects', page "))
      << salvaged.err;
}
