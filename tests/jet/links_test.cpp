// Linked tables: where their source files are looked for under each link
// policy, which files are refused, that a failing source is tried once per
// open, and that no message shows a link's connect text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fixture/jet_protect.h"
#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "support/temp_dir.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

using Kind = fixture::LinkedTable::Kind;

// A source file: one table "Source" whose one row's Code is `code`.
fixture::Database SourceDb(const std::string& code) {
  fixture::Table t;
  t.name = "Source";
  t.columns = {{"Code", fixture::kText, 20}};
  t.rows = {{code}};
  fixture::Database db;
  db.tables = {t};
  return db;
}

// Makes the parent directories first, so a test can name any path inside a fresh temporary
// directory. Follow returns `code` for whichever file was read, so giving each source its own text
// shows which of several candidates was picked.
void WriteSource(const fs::path& path, const std::string& code) {
  fs::create_directories(path.parent_path());
  fixture::WriteFile(SourceDb(code), path.string());
}

// The source table is always "Source", the one table SourceDb writes; `name` is only what the
// linking database calls it. `database` is stored as given, so it can hold backslashes, a drive or
// a path that leads nowhere.
fixture::LinkedTable AccessLink(const std::string& name,
                                const std::string& database,
                                const std::string& connect = "") {
  return {name, Kind::kAccess, database, "Source", connect};
}

void WriteLinks(const fs::path& path,
                const std::vector<fixture::LinkedTable>& links) {
  fs::create_directories(path.parent_path());
  fixture::Database db;
  db.linked_tables = links;
  fixture::WriteFile(db, path.string());
}

// A failed open is recorded without stopping the test, and null comes back; callers check with
// ASSERT_TRUE before they dereference.
std::shared_ptr<Database> OpenOrFail(const std::string& path,
                                     LinkPolicy links = LinkPolicy::kStored) {
  OpenSettings settings;
  settings.links = links;
  auto db = DBEngine::OpenDatabase(path, false, true, "", settings);
  if (!db.ok()) {
    ADD_FAILURE() << path << ": " << db.error().ToString();
    return nullptr;
  }
  return *db;
}

// The form in which expected errors are written in the tests below, such as "3031 Not a valid
// password."
std::string Describe(const Error& e) {
  return std::to_string(e.number()) + " " + e.description();
}

// What reading the linked table `name` gives: the Code of the source's
// first row, or "<number> <text>" of the error. TableDef::Fields and
// Database::OpenTable must agree.
std::string Follow(Database& db, const std::string& name) {
  const TableDef* table = nullptr;
  for (const TableDef& t : db.TableDefs()) {
    if (t.Name() == name) table = &t;
  }
  if (table == nullptr) return "no table " + name;
  // Both calls are made before either result is checked, so a source that fails is asked for twice
  // in a row and must give the same error both times.
  auto fields = table->Fields();
  auto rs = db.OpenTable(name);
  if (!fields.ok()) {
    if (rs.ok()) return "Fields failed but OpenTable opened";
    // The prefix keeps a disagreement from matching an expected error, so the comparison in the
    // test fails and shows which call differed.
    if (Describe(rs.error()) != Describe(fields.error()))
      return "OpenTable: " + Describe(rs.error());
    return Describe(fields.error());
  }
  if (!rs.ok()) return "OpenTable: " + Describe(rs.error());
  if (fields->size() != 1 || (*fields)[0].Name() != "Code")
    return "unexpected fields";
  // The end is checked before the first field is read, since an empty table has no current row.
  if ((*rs)->Eof()) return "no rows";
  const Value& code = (*rs)->Fields(0).Value();
  // std::get throws when the variant holds another type; this turns a Null or a number into a
  // readable mismatch instead.
  if (!std::holds_alternative<std::string>(code)) return "Code not text";
  return std::get<std::string>(code);
}

// Works on the text alone and never touches the disk, so it also serves for files that don't
// exist. "sub/../a.mdb" becomes "a.mdb", with symbolic links left unresolved.
std::string Normal(const fs::path& p) { return p.lexically_normal().string(); }

// Changes the current directory for as long as it lives.
class ScopedCurrentDir {
 public:
  // The old directory is saved in the initializer list, before the body moves away from it. Throws
  // if `to` can't be entered.
  explicit ScopedCurrentDir(const fs::path& to) : old_(fs::current_path()) {
    fs::current_path(to);
  }
  // Uses the error_code overload because an exception leaving a destructor would end the whole
  // test program.
  ~ScopedCurrentDir() {
    std::error_code ec;
    fs::current_path(old_, ec);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  fs::path old_;
};

TEST(LinkedTableTest, EachPolicyLooksWhereItSays) {
  test_support::ScopedTempDir dir;
  const fs::path db_dir = dir.path() / "db";
  const fs::path elsewhere = dir.path() / "elsewhere";
  // "stored.mdb" exists only under sub, so a search by bare file name next to the database misses
  // it, while "beside.mdb" is found only by such a search.
  WriteSource(db_dir / "sub" / "stored.mdb", "relative");
  WriteSource(db_dir / "beside.mdb", "beside");
  WriteSource(elsewhere / "absolute.mdb", "absolute");
  const std::string links_path = (db_dir / "links.mdb").string();
  WriteLinks(links_path,
             {AccessLink("Relative", "sub\\stored.mdb"),
              AccessLink("Moved", "C:\\moved\\beside.mdb"),
              AccessLink("Absolute", (elsewhere / "absolute.mdb").string()),
              {"Server", Kind::kOdbc, "", "dbo.Orders", "ODBC;DSN=Sales"}});

  const std::string not_followed =
      "3051 Could not open the source of table '%': links are not followed.";
  // Puts the table's name in place of the single '%', working on a copy so that the template can
  // be used again: off("Moved") gives "... the source of table 'Moved': links are not followed."
  auto off = [&](const std::string& table) {
    std::string text = not_followed;
    return text.replace(text.find('%'), 1, table);
  };
  const std::string odbc =
      "3151 ODBC--connection to 'Sales' failed: table 'Server' is linked "
      "through ODBC, which this program cannot read.";
  struct Case {
    const char* name;
    LinkPolicy policy;
    std::string relative, moved, absolute, server;
  };
  // kBeside keeps only the last part of a stored path, so "sub\stored.mdb" is reported missing as
  // db/stored.mdb. kStored reaches beside.mdb although its stored directory is gone. The ODBC
  // error appears under both, but under kNone the refusal to follow links comes first.
  const Case cases[] = {
      {"stored", LinkPolicy::kStored, "relative", "beside", "absolute", odbc},
      {"beside", LinkPolicy::kBeside,
       "3024 Could not find file '" + Normal(db_dir / "stored.mdb") + "'.",
       "beside",
       "3024 Could not find file '" + Normal(db_dir / "absolute.mdb") + "'.",
       odbc},
      {"none", LinkPolicy::kNone, off("Relative"), off("Moved"),
       off("Absolute"), off("Server")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Database> db = OpenOrFail(links_path, c.policy);
    ASSERT_TRUE(db);
    EXPECT_EQ(Follow(*db, "Relative"), c.relative);
    EXPECT_EQ(Follow(*db, "Moved"), c.moved);
    EXPECT_EQ(Follow(*db, "Absolute"), c.absolute);
    EXPECT_EQ(Follow(*db, "Server"), c.server);
  }
}

// A relative stored path is taken from the database's directory as it was
// when the database was opened, whatever the current directory holds.
TEST(LinkedTableTest, RelativePathIsFromTheDatabasesDirectory) {
  // Declared before the ScopedCurrentDir objects, so it is destroyed after them: the process has
  // left the directory by the time it is removed.
  test_support::ScopedTempDir dir;
  const fs::path db_dir = dir.path() / "db";
  const fs::path cwd = dir.path() / "cwd";
  WriteSource(db_dir / "sub" / "stored.mdb", "beside the database");
  // Decoys: one at the same relative path and one with the same bare name. A lookup that started
  // from the current directory would find one of them and return its text.
  WriteSource(cwd / "sub" / "stored.mdb", "in the current directory");
  WriteSource(cwd / "stored.mdb", "in the current directory");
  WriteLinks(db_dir / "links.mdb",
             {AccessLink("Relative", "sub\\stored.mdb"),
              AccessLink("Slashes", "./sub/../sub/stored.mdb")});

  ScopedCurrentDir in_cwd(cwd);
  std::shared_ptr<Database> by_full_path =
      OpenOrFail((db_dir / "links.mdb").string());
  ASSERT_TRUE(by_full_path);
  EXPECT_EQ(Follow(*by_full_path, "Relative"), "beside the database");
  EXPECT_EQ(Follow(*by_full_path, "Slashes"), "beside the database");

  // Opened by a relative name, then the current directory moves.
  std::shared_ptr<Database> by_relative_path = OpenOrFail("../db/links.mdb");
  ASSERT_TRUE(by_relative_path);
  // Nothing has been followed through this database yet, so the lookup happens after the move.
  // From cwd/sub, "../db" would mean cwd/db, which doesn't exist; only a directory fixed at
  // opening leads to the source. `moved` is destroyed before `in_cwd`, so the directories are
  // restored in reverse order.
  ScopedCurrentDir moved(cwd / "sub");
  EXPECT_EQ(Follow(*by_relative_path, "Relative"), "beside the database");
}

TEST(LinkedTableTest, SourceThatIsNoRegularFileGivesItsReason) {
  struct Case {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*make)(const fs::path& path);
    const char* why;
  };
  // An ASSERT inside a lambda returns from that lambda only, so a failed mkfifo is recorded and
  // the test runs on. Opening a pipe to read normally blocks until a writer appears, so the kind
  // of file has to be checked before it is opened.
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directories(p); },
       "it is a directory"},
      {"pipe",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "needs a regular file; a pipe cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScopedTempDir dir;
    const fs::path source = dir.path() / "sub" / "source.mdb";
    // Makes only the parent; `make` creates the source itself, and mkfifo doesn't create missing
    // directories.
    fs::create_directories(source.parent_path());
    c.make(source);
    WriteLinks(dir.path() / "links.mdb",
               {AccessLink("Linked", "sub\\source.mdb")});
    std::shared_ptr<Database> db = OpenOrFail(dir.File("links.mdb"));
    ASSERT_TRUE(db);
    EXPECT_EQ(Follow(*db, "Linked"), "3051 Could not open file '" +
                                         Normal(source) + "': " + c.why + ".");
  }
}

// Eight tables whose stored paths all come to one file that fails: after
// the first try the file is made good, and none of them tries again until
// the database is opened anew.
TEST(LinkedTableTest, FailedSourceIsTriedOncePerOpen) {
  test_support::ScopedTempDir dir;
  const fs::path source = dir.path() / "source.mdb";
  // Some lead to the file directly or after normalizing, as "sub\..\source.mdb" does; others, such
  // as the drive and server paths, reach it only by their last part, next to the database.
  const std::vector<std::string> stored = {
      "C:\\old\\source.mdb", "source.mdb",
      ".\\source.mdb",       "sub\\..\\source.mdb",
      source.string(),       "\\\\server\\share\\source.mdb",
      "D:/data/source.mdb",  "missing\\source.mdb",
  };
  std::vector<fixture::LinkedTable> links;
  for (size_t i = 0; i < stored.size(); ++i)
    links.push_back(AccessLink("T" + std::to_string(i), stored[i]));
  WriteLinks(dir.path() / "links.mdb", links);
  // A directory in the source's place makes the first try fail, and being empty it can later be
  // removed and replaced by a real file.
  fs::create_directory(source);

  std::shared_ptr<Database> db = OpenOrFail(dir.File("links.mdb"));
  ASSERT_TRUE(db);
  const std::string failed =
      "3051 Could not open file '" + Normal(source) + "': it is a directory.";
  for (const fixture::LinkedTable& l : links) {
    SCOPED_TRACE(l.database);
    EXPECT_EQ(Follow(*db, l.name), failed);
  }
  fs::remove(source);
  WriteSource(source, "good now");
  // The file is now readable, so getting the old error again shows that the answer comes from what
  // the open database remembers, not from the disk.
  for (const fixture::LinkedTable& l : links) {
    SCOPED_TRACE(l.database);
    EXPECT_EQ(Follow(*db, l.name), failed);
  }
  // The first database is still open here, so the remembered failure must belong to one open and
  // not to the process or the path.
  std::shared_ptr<Database> reopened = OpenOrFail(dir.File("links.mdb"));
  ASSERT_TRUE(reopened);
  for (const fixture::LinkedTable& l : links) {
    SCOPED_TRACE(l.database);
    EXPECT_EQ(Follow(*reopened, l.name), "good now");
  }
}

// A connect text can carry the source's password; messages name the table,
// the source's kind or DSN, or the file, and nothing else of it.
TEST(LinkedTableTest, NoMessageShowsTheConnectText) {
  test_support::ScopedTempDir dir;
  fixture::Image source = fixture::BuildImage(SourceDb("unlocked"));
  fixture::SetPassword(source, "Secret");
  fixture::WriteImage(source, dir.File("locked.mdb"));
  const std::string missing = Normal(dir.path() / "gone.mdb");

  struct Case {
    fixture::LinkedTable link;
    std::string stored, none;  // under kStored, under kNone
  };
  const std::string off = "3051 Could not open the source of table '";
  const std::string off_end = "': links are not followed.";
  const std::string odbc_end =
      " is linked through ODBC, which this program cannot read.";
  // "Driver" has no DSN, and the DSN of "Crafted" is itself a password setting; in both, the
  // message falls back to the table's name. "Sheet" shows just the first part of its connect text,
  // the source's kind.
  const Case cases[] = {
      // Before the right password: the wrong one's failure is its own.
      {AccessLink("Wrong", "locked.mdb", "MS Access;PWD=Terces"),
       "3031 Not a valid password.", off + "Wrong" + off_end},
      {AccessLink("Right", "locked.mdb", ";PWD=Secret"), "unlocked",
       off + "Right" + off_end},
      {AccessLink("Bare", "locked.mdb", "PWD=Terces"),
       "3031 Not a valid password.", off + "Bare" + off_end},
      {AccessLink("Missing", missing, ";PWD=Terces;DATABASE=" + missing),
       "3024 Could not find file '" + missing + "'.",
       off + "Missing" + off_end},
      {AccessLink("Sheet", "book.xls", "Excel 8.0;PWD=Terces;DATABASE=b.xls"),
       "3170 Could not find installable ISAM: table 'Sheet' is linked to a "
       "'Excel 8.0' source, which this program cannot read.",
       off + "Sheet" + off_end},
      {{"Dsn", Kind::kOdbc, "", "dbo.T", "ODBC;DSN=Sales;UID=sa;PWD=Terces"},
       "3151 ODBC--connection to 'Sales' failed: table 'Dsn'" + odbc_end,
       off + "Dsn" + off_end},
      {{"Driver", Kind::kOdbc, "", "dbo.T",
        "ODBC;DRIVER={SQL Server};SERVER=db;PWD=Terces"},
       "3151 ODBC--connection to 'Driver' failed: table 'Driver'" + odbc_end,
       off + "Driver" + off_end},
      {{"Crafted", Kind::kOdbc, "", "dbo.T", "ODBC;DSN=PWD=Terces"},
       "3151 ODBC--connection to 'Crafted' failed: table 'Crafted'" + odbc_end,
       off + "Crafted" + off_end},
  };
  std::vector<fixture::LinkedTable> links;
  for (const Case& c : cases) links.push_back(c.link);
  WriteLinks(dir.path() / "links.mdb", links);

  // One open serves all the cases, in the order listed, so "Wrong", "Right" and "Bare" reach the
  // same locked file through the same Database with different connect texts.
  for (LinkPolicy policy : {LinkPolicy::kStored, LinkPolicy::kNone}) {
    std::shared_ptr<Database> db = OpenOrFail(dir.File("links.mdb"), policy);
    ASSERT_TRUE(db);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.link.name);
      std::string got = Follow(*db, c.link.name);
      EXPECT_EQ(got, policy == LinkPolicy::kStored ? c.stored : c.none);
      // No table name, path or expected text contains these words, so a match could come only from
      // a connect text.
      EXPECT_EQ(got.find("PWD"), std::string::npos) << got;
      EXPECT_EQ(got.find("Terces"), std::string::npos) << got;
    }
  }
}

}  // namespace
}  // namespace jet
