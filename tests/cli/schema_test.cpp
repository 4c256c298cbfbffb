// opendb-cli schema: the text, JSON and SQL forms of a database's structure,
// quoting that keeps every name from a file one identifier, and the sample
// files' SQL loading into SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/schema_command.h"
#include "cli/schema_sql.h"
#include "cli/sql_dialect.h"
#include "fixture/jet_complex.h"
#include "fixture/jet_index.h"
#include "fixture/jet_properties.h"
#include "fixture/jet_queries.h"
#include "fixture/jet_writer.h"
#include "support/corpus_manifest.h"
#include "support/open_bytes.h"
#include "support/slurp.h"
#include "support/temp_dir.h"
#include "support/test_servers.h"

namespace cli {
namespace {

using jet::Field;
using D = SqlDialect;

// Checks how a database's structure becomes text, JSON and SQL, from single quoting calls up to
// the command-line program. Fixtures built in memory go through RunOn, which calls RunSchema and
// keeps its status and two streams. The SQL is then run in an in-memory SQLite whose own catalog
// is queried, and the JSON goes through JsonCheck. The corpus tests do the same with sample files
// and send the SQL, cut up by Statements, to PostgreSQL and MySQL servers; Cli starts the program
// itself to test its options.
TEST(SqlDialectTest, QuotingKeepsEveryNameOneIdentifier) {
  struct Case {
    D dialect;
    std::string in;
    std::string identifier;
    std::string literal;
  };
  // The quoting character is doubled inside the name or string, and the other kinds of quote are
  // left alone. MySQL reads a backslash in a string as an escape, so there it is doubled too, but
  // not in an identifier. The NUL case needs its length of 8 spelled out, or the string would stop
  // at "nul"; the NUL comes out as U+FFFD.
  const Case cases[] = {
      {D::kSqlite, "Order Details", "\"Order Details\"", "'Order Details'"},
      {D::kSqlite, "a\"b", "\"a\"\"b\"", "'a\"b'"},
      {D::kSqlite, "x\"; DROP TABLE t; --", "\"x\"\"; DROP TABLE t; --\"",
       "'x\"; DROP TABLE t; --'"},
      {D::kPostgresql, "it's", "\"it's\"", "'it''s'"},
      {D::kPostgresql, "back\\slash", "\"back\\slash\"", "'back\\slash'"},
      {D::kMysql, "a`b", "`a``b`", "'a`b'"},
      {D::kMysql, "back\\slash'", "`back\\slash'`", "'back\\\\slash'''"},
      {D::kMysql, "[brackets]", "`[brackets]`", "'[brackets]'"},
      {D::kSqlite, std::string("nul\0here", 8), "\"nul\xEF\xBF\xBDhere\"",
       "'nul\xEF\xBF\xBDhere'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(DialectName(c.dialect)) + " " + c.in);
    EXPECT_EQ(QuoteIdentifier(c.dialect, c.in), c.identifier);
    EXPECT_EQ(QuoteString(c.dialect, c.in), c.literal);
  }
  // A comment cannot end early: line breaks and other controls are spaces.
  EXPECT_EQ(SqlComment("a\nDROP TABLE t;\r\x1b--"), "-- a DROP TABLE t;  --\n");
  EXPECT_EQ(DialectNamed("postgresql"), D::kPostgresql);
  // An unknown dialect gives no value rather than falling back to one of the three.
  EXPECT_EQ(DialectNamed("oracle"), std::nullopt);
}

TEST(SqlDialectTest, TypesForEachDialect) {
  struct Case {
    Field field;
    const char* sqlite;
    const char* postgresql;
    const char* mysql;
  };
  // The length given to a text Field is in characters, so 40 stays 40 in VARCHAR(40). SQLite's
  // column types carry no lengths, which is why its answers are bare names.
  const Case cases[] = {
      {Field("a", jet::kTypeBoolean, 1), "INTEGER", "BOOLEAN", "TINYINT(1)"},
      {Field("a", jet::kTypeLong, 4), "INTEGER", "INTEGER", "INT"},
      {Field("a", jet::kTypeCurrency, 8), "NUMERIC", "NUMERIC(19,4)",
       "DECIMAL(19,4)"},
      {Field("a", jet::kTypeDouble, 8), "REAL", "DOUBLE PRECISION", "DOUBLE"},
      {Field("a", jet::kTypeDate, 8), "TEXT", "TIMESTAMP", "DATETIME"},
      {Field("a", jet::kTypeText, 40), "TEXT", "VARCHAR(40)", "VARCHAR(40)"},
      {Field("a", jet::kTypeBinary, 16), "BLOB", "BYTEA", "VARBINARY(16)"},
      {Field("a", jet::kTypeMemo, 0), "TEXT", "TEXT", "LONGTEXT"},
      {Field("a", jet::kTypeLongBinary, 0), "BLOB", "BYTEA", "LONGBLOB"},
      {Field("a", jet::kTypeGuid, 16), "TEXT", "UUID", "CHAR(38)"},
      {Field("a", jet::kTypeBigInt, 8), "INTEGER", "BIGINT", "BIGINT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.TypeInfo().name);
    EXPECT_EQ(SqlType(D::kSqlite, c.field), c.sqlite);
    EXPECT_EQ(SqlType(D::kPostgresql, c.field), c.postgresql);
    EXPECT_EQ(SqlType(D::kMysql, c.field), c.mysql);
  }
}

TEST(SqlDefaultTest, LiteralsAndExactFunctionsOnly) {
  // One field of each kind, because the same default text is judged by the field's type: Now()
  // becomes CURRENT_TIMESTAMP for the date field and is refused for the text field.
  const Field text("t", jet::kTypeText, 20), number("n", jet::kTypeLong, 4),
      yes_no("b", jet::kTypeBoolean, 1), date("d", jet::kTypeDate, 8);
  struct Case {
    const Field* field;
    D dialect;
    const char* access;
    // Holds no value when the default must not be turned into SQL at all.
    std::optional<std::string> sql;
  };
  // A leading "=" is dropped, and a number on a text field is quoted. Anything not understood to
  // its last character is refused whole, as with "1 OR 1=1", so no part of a default reaches the
  // SQL as code. MySQL takes an expression as a default only in parentheses, hence
  // "(CURRENT_DATE)". Yes/No values become 1 in SQLite but TRUE or FALSE in PostgreSQL, where the
  // column is a BOOLEAN.
  const Case cases[] = {
      {&number, D::kSqlite, "0", "0"},
      {&number, D::kSqlite, "=-1.5", "-1.5"},
      {&number, D::kSqlite, "1e3", "1e3"},
      {&text, D::kSqlite, "\"Berlin\"", "'Berlin'"},
      {&text, D::kSqlite, "\"say \"\"hi\"\"\"", "'say \"hi\"'"},
      {&text, D::kMysql, "\"it's \\ here\"", "'it''s \\\\ here'"},
      {&text, D::kSqlite, "\"x'); DROP TABLE t; --\"",
       "'x''); DROP TABLE t; --'"},
      {&text, D::kSqlite, "5", "'5'"},
      {&yes_no, D::kSqlite, "Yes", "1"},
      {&yes_no, D::kPostgresql, "-1", "TRUE"},
      {&yes_no, D::kPostgresql, "False", "FALSE"},
      {&date, D::kSqlite, "Now()", "CURRENT_TIMESTAMP"},
      {&date, D::kPostgresql, "date()", "CURRENT_DATE"},
      {&date, D::kMysql, "Date()", "(CURRENT_DATE)"},
      // No exact equivalent: left to a comment.
      {&date, D::kSqlite, "Date()+1", std::nullopt},
      {&date, D::kSqlite, "#1/1/2000#", std::nullopt},
      {&number, D::kSqlite, "\"5\"", std::nullopt},
      {&text, D::kSqlite, "\"open", std::nullopt},
      {&text, D::kSqlite, "\"a\"b\"", std::nullopt},
      {&text, D::kSqlite, "Now()", std::nullopt},
      {&number, D::kSqlite, "1 OR 1=1", std::nullopt},
      {&number, D::kSqlite, "1.", "1."},
      {&number, D::kSqlite, ".", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.access) + " " +
                 std::string(DialectName(c.dialect)));
    EXPECT_EQ(SqlDefault(c.dialect, *c.field, c.access), c.sql);
  }
}

// SQLite's view of a database built from SQL text.
class Sqlite {
 public:
  // Every object gets a private in-memory database, so tests cannot see each other's tables, and
  // nothing is left once it is closed.
  Sqlite() { sqlite3_open(":memory:", &db_); }
  // sqlite3_close refuses to close while a prepared statement is alive, so Column has to finalize
  // its statement before it returns.
  ~Sqlite() { sqlite3_close(db_); }
  // Runs `sql`; "" when it ran, else SQLite's message.
  std::string Exec(const std::string& sql) {
    // sqlite3_exec stops at the first statement that fails. Those before it have already taken
    // effect, so a caller that gets a message may still find some tables in the database.
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) ==
        SQLITE_OK) {
      return "";
    }
    // The text is copied before sqlite3_free gives SQLite's buffer back. An error may come without
    // a message, and "error" then keeps the result from looking like success.
    std::string m = message != nullptr ? message : "error";
    sqlite3_free(message);
    return m;
  }
  // The first column of each row of `query`.
  std::vector<std::string> Column(const std::string& query) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    // A query that will not compile returns its message as the only row, so the caller's
    // comparison fails and prints the reason. SQLite leaves the statement null in that case, so
    // there is nothing to finalize.
    if (sqlite3_prepare_v2(db_, query.c_str(), -1, &st, nullptr) != SQLITE_OK)
      return {"prepare failed: " + std::string(sqlite3_errmsg(db_))};
    while (sqlite3_step(st) == SQLITE_ROW) {
      // The pointer is good only until the next step or the finalize, so the text is copied at
      // once. A NULL value becomes "", which makes it look the same as empty text to the caller.
      const unsigned char* t = sqlite3_column_text(st, 0);
      out.emplace_back(t != nullptr ? reinterpret_cast<const char*>(t) : "");
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct SchemaOutput {
  int status;
  std::string out;
  std::string err;
};

// Calls RunSchema in this process on a database that is already open, with the options a command
// line would have set. Tests can so inspect the status and both streams without writing a file or
// starting the program.
SchemaOutput RunOn(jet::Database& db, SchemaFormat format, D dialect,
                   bool system = false) {
  Options o;
  // Nothing is opened under this name here; it is the name that appears in error messages, as in
  // "opendb-cli: file.mdb: ...".
  o.operands = {"file.mdb"};
  o.schema_format = format;
  o.dialect = dialect;
  o.system = system;
  std::ostringstream out, err;
  int status = RunSchema(db, o, out, err);
  return {status, out.str(), err.str()};
}

// Names that would end a quoted identifier, a string or a statement in one
// dialect or another, and a default and a description that try the same.
fixture::Database HostileNames() {
  fixture::Table t;
  t.name = "x\"; DROP TABLE y; --";
  // The fixture gives a text column's size in bytes. Jet 4 stores two bytes for a character, so 40
  // here is printed as 20 in the expected outputs below.
  t.columns = {{"Id", fixture::kLong},
               {"it's `a` [b]", fixture::kText, 40},
               {"line\nbreak", fixture::kText, 40},
               {"back\\slash", fixture::kLong}};
  t.columns[0].flags = 0x04;  // AutoNumber
  t.rows = {{int32_t{1}, std::string("a"), jet::Null{}, int32_t{2}}};
  fixture::Index key;
  key.name = "Primary\"Key";
  key.kind = fixture::IndexKind::kPrimaryKey;
  key.unique = true;
  key.columns = {{0}};
  fixture::Index second;
  second.name = "i\"; DELETE FROM x; --";
  // Columns are given by position, and `true` makes one descending. This index is on column 1
  // descending, then column 2 ascending, and the expected output has DESC after the first name
  // only.
  second.columns = {{1, true}, {2}};
  t.indexes = {key, second};
  // The object's properties belong to the table, and the others are tied to a column by its name,
  // so these names must be spelled just like those in `columns`. One default is a quoted string
  // that can become a literal; the other starts with Now() but goes on, so it has no equivalent.
  fixture::PropertyBlockSpec props;
  props.object = {{"Description",
                   fixture::kText,
                   std::string("evil\n);DROP TABLE y;--"),
                   true,
                   {}}};
  props.columns = {
      {"it's `a` [b]",
       {{"DefaultValue",
         fixture::kMemo,
         std::string("\"x'); DROP --\""),
         true,
         {}},
        {"Required", fixture::kBoolean, true, true, {}}}},
      {"line\nbreak",
       {{"DefaultValue",
         fixture::kMemo,
         std::string("Now()\n);DROP TABLE y;--"),
         true,
         {}}}},
  };
  // The block is encoded for Jet 4, and the table carries only the finished bytes.
  // DamagedPropertiesAreReportedAndTheRestWritten relies on that when it spoils a single byte.
  t.properties =
      fixture::EncodePropertyBlock(props, fixture::Version::kJet4).bytes;
  // This is the table the hostile names try to drop. It is listed second, so its CREATE TABLE
  // comes after them and it must still be there at the end.
  fixture::Table y;
  y.name = "y";
  y.columns = {{"v", fixture::kLong}};
  fixture::Database d;
  d.tables = {t, y};
  return d;
}

TEST(SchemaSqlTest, HostileNamesStayNamesInSqlite) {
  auto opened = test_support::OpenBytes(fixture::Build(HostileNames()));
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  SchemaOutput r = RunOn(**opened, SchemaFormat::kSql, D::kSqlite);
  ASSERT_EQ(r.status, kExitOk) << r.err;
  Sqlite sqlite;
  // An empty message means that every statement ran. That alone would not show that a name stayed
  // a name, so the catalog is read back next.
  ASSERT_EQ(sqlite.Exec(r.out), "") << r.out;
  // Both tables and the one index, nothing dropped, deleted or added.
  EXPECT_EQ(sqlite.Column("SELECT name FROM sqlite_schema WHERE type = "
                          "'table' ORDER BY name"),
            (std::vector<std::string>{"x\"; DROP TABLE y; --", "y"}));
  // Indexes that SQLite makes by itself have no SQL text, so the condition leaves only those from
  // CREATE INDEX. The name is the table's, an underscore and the index's own.
  EXPECT_EQ(sqlite.Column("SELECT name FROM sqlite_schema WHERE type = "
                          "'index' AND sql IS NOT NULL"),
            (std::vector<std::string>{
                "x\"; DROP TABLE y; --_i\"; DELETE FROM x; --"}));
  EXPECT_EQ(sqlite.Column("SELECT name FROM pragma_table_info('x\"; DROP "
                          "TABLE y; --')"),
            (std::vector<std::string>{"Id", "it's `a` [b]", "line\nbreak",
                                      "back\\slash"}));
  // SQLite returns a default as the SQL text it was declared with, so the expected value still has
  // its outer quotes and its doubled inner one.
  EXPECT_EQ(sqlite.Column("SELECT dflt_value FROM pragma_table_info('x\"; "
                          "DROP TABLE y; --') WHERE name = 'it''s `a` [b]'"),
            (std::vector<std::string>{"'x''); DROP --'"}));
  // Two digits for a column: the NOT NULL flag, then its place in the primary key. "11" is the key
  // column Id, "10" the required text column, and "00" the two that are neither.
  EXPECT_EQ(sqlite.Column("SELECT \"notnull\" || pk FROM pragma_table_info("
                          "'x\"; DROP TABLE y; --')"),
            (std::vector<std::string>{"11", "10", "00", "00"}));
  // The default with no equivalent stays a comment of one line.
  EXPECT_NE(r.out.find("  -- line break: Access default Now() );DROP TABLE "
                       "y;-- has no equivalent here\n"),
            std::string::npos)
      << r.out;
}

TEST(SchemaSqlTest, OtherDialectsQuoteTheirWay) {
  auto opened = test_support::OpenBytes(fixture::Build(HostileNames()));
  ASSERT_TRUE(opened.ok());
  SchemaOutput pg = RunOn(**opened, SchemaFormat::kSql, D::kPostgresql);
  // The AutoNumber column becomes an identity column that still accepts a value given in an
  // INSERT, which GENERATED ALWAYS would refuse.
  EXPECT_NE(pg.out.find("CREATE TABLE \"x\"\"; DROP TABLE y; --\" (\n"
                        "  \"Id\" INTEGER NOT NULL GENERATED BY DEFAULT AS "
                        "IDENTITY,\n"),
            std::string::npos)
      << pg.out;
  SchemaOutput my = RunOn(**opened, SchemaFormat::kSql, D::kMysql);
  EXPECT_NE(my.out.find("  `Id` INT NOT NULL AUTO_INCREMENT,\n"
                        "  `it's ``a`` [b]` VARCHAR(20) NOT NULL DEFAULT "
                        "'x''); DROP --',\n"),
            std::string::npos)
      << my.out;
  // The index keeps its bare name here, without the table's in front, because MySQL index names
  // need to be unique only within their table. The line break stays inside the backquotes
  // unchanged.
  EXPECT_NE(my.out.find("CREATE INDEX `i\"; DELETE FROM x; --` ON `x\"; DROP "
                        "TABLE y; --` (`it's ``a`` [b]` DESC, `line\nbreak`);"),
            std::string::npos)
      << my.out;
}

// Index names share the tables' namespace in SQLite and PostgreSQL: one
// that would be a table's name (as the target compares names) gets a
// number.
TEST(SchemaSqlTest, IndexNamesNeverTakeATablesName) {
  // Makes a one-column table; an empty `index` means that it gets none.
  auto table = [](const std::string& name, const std::string& index) {
    fixture::Table t;
    t.name = name;
    t.columns = {{"v", fixture::kLong}};
    if (!index.empty()) {
      fixture::Index i;
      i.name = index;
      i.columns = {{0}};
      t.indexes = {i};
    }
    return t;
  };
  const std::string long_name(64, 'a');  // PostgreSQL reads 63 bytes of it
  fixture::Database d;
  // Two clashes in one database. Joined with its table, index "x" is "T_x", which SQLite cannot
  // tell from table "t_X" because it ignores case. Index "i" on the long name would be 64 letters
  // and "_i", which PostgreSQL cuts to the same 63 letters as the table's name.
  d.tables = {table("T", "x"), table("t_X", ""), table(long_name, "i")};
  auto opened = test_support::OpenBytes(fixture::Build(d));
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  SchemaOutput sqlite = RunOn(**opened, SchemaFormat::kSql, D::kSqlite);
  Sqlite db;
  // The generated script has to run as a whole, since a wrong name would fail only at the CREATE
  // INDEX that clashes.
  EXPECT_EQ(db.Exec(sqlite.out), "") << sqlite.out;
  EXPECT_NE(sqlite.out.find("CREATE INDEX \"T_x_2\" ON \"T\""),
            std::string::npos)
      << sqlite.out;
  SchemaOutput pg = RunOn(**opened, SchemaFormat::kSql, D::kPostgresql);
  // 61 letters and "_2" make exactly 63 bytes, so the number survives PostgreSQL's cut; added
  // after 63 letters it would be lost and the clash would be back. The table after ON keeps all 64
  // letters and is cut by the server as it was on creation.
  EXPECT_NE(pg.out.find("CREATE INDEX \"" + std::string(61, 'a') +
                        "_2\" ON \"" + long_name + "\""),
            std::string::npos)
      << pg.out;
  // PostgreSQL tells quoted names apart by case.
  EXPECT_NE(pg.out.find("CREATE INDEX \"T_x\" ON \"T\""), std::string::npos)
      << pg.out;
}

TEST(SchemaTextTest, KeysRequiredFieldsAndIndexes) {
  auto opened = test_support::OpenBytes(fixture::Build(HostileNames()));
  ASSERT_TRUE(opened.ok());
  SchemaOutput r = RunOn(**opened, SchemaFormat::kText, D::kSqlite);
  ASSERT_EQ(r.status, kExitOk) << r.err;
  // The text form prints names raw, so a line break in a name breaks the output line as well. A
  // key column says "primary key" and not "required" too. The primary key was added to the fixture
  // first but is listed after the other index.
  EXPECT_EQ(r.out,
            "x\"; DROP TABLE y; --\n"
            "  Id\tLong\t4\tprimary key\n"
            "  it's `a` [b]\tText\t20\trequired\n"
            "  line\nbreak\tText\t20\n"
            "  back\\slash\tLong\t4\n"
            "  index i\"; DELETE FROM x; --\tit's `a` [b] DESC, line\nbreak\n"
            "  index Primary\"Key\tId\tprimary key\n"
            "y\n"
            "  v\tLong\t4\n");
}

// A complex field is named for what it holds, not as "Complex".
TEST(SchemaTextTest, ComplexFieldsSayWhatTheyHold) {
  fixture::Database d = fixture::ComplexKinds("Items");
  auto opened = test_support::OpenBytes(fixture::Build(d));
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  SchemaOutput text = RunOn(**opened, SchemaFormat::kText, D::kSqlite);
  // The 4 is the size of what the row itself stores, the id that leads to the values in a hidden
  // table, and not the size of those values.
  EXPECT_EQ(text.out,
            "Items\n"
            "  ID\tLong\t4\n"
            "  Tags\tMulti-valued Text\t4\n"
            "  Files\tAttachment\t4\n"
            "  VersionHistory_1\tVersion history\t4\n")
      << text.err;
  SchemaOutput json = RunOn(**opened, SchemaFormat::kJson, D::kSqlite);
  // Only the start of the hidden table's name is compared, so the test does not depend on the rest
  // of it.
  EXPECT_NE(json.out.find("\"complex\": {\n"
                          "            \"kind\": \"multi-valued\",\n"
                          "            \"value_type\": \"Text\",\n"
                          "            \"hidden_table\": \"f_"),
            std::string::npos)
      << json.out;
  SchemaOutput sql = RunOn(**opened, SchemaFormat::kSql, D::kSqlite);
  EXPECT_NE(sql.out.find("  -- Files: Attachment field; the id of its values "
                         "in hidden table f_"),
            std::string::npos)
      << sql.out;
}

// A test-only JSON check: one value, strings with valid escapes, numbers,
// literals, nothing after it.
class JsonCheck {
 public:
  // Keeps a reference and not a copy, so the text must outlive the object. A temporary works only
  // when Valid is called in the same expression, as the tests do.
  explicit JsonCheck(const std::string& s) : s_(s) {}
  // Reads from the current position and does not go back to the start, so an object is good for
  // one call. Text left over after the value, other than white space, makes the result false.
  bool Valid() {
    if (!Value()) return false;
    Space();
    return i_ == s_.size();
  }

 private:
  void Space() {
    // The cast matters: std::isspace is undefined for negative values, which a plain char can hold
    // for bytes of 0x80 and above.
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_])))
      ++i_;
  }
  // Skips white space before comparing, so callers need not do it around punctuation. The
  // character itself is consumed only when it matches; on a mismatch the next attempt looks at the
  // same one.
  bool Eat(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Literal(const char* word) {
    size_t n = std::strlen(word);
    // A mismatch leaves the position alone, so Value can try one word after another.
    // string::compare throws when the position is past the end, and Value has ruled that out
    // before it calls this.
    if (s_.compare(i_, n, word) != 0) return false;
    i_ += n;
    return true;
  }
  // Returns true only at a closing quote. Running out of text inside the string ends the loop and
  // gives false.
  bool String() {
    if (!Eat('"')) return false;
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      // JSON does not allow raw control characters in a string. This is the check that catches a
      // line break in a name that was written without being escaped.
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (i_ >= s_.size()) return false;
      // The character after a backslash is consumed together with it, so an escaped quote does not
      // end the string.
      char e = s_[i_++];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k, ++i_) {
          if (i_ >= s_.size() ||
              !std::isxdigit(static_cast<unsigned char>(s_[i_])))
            return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) ==
                 std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  // Takes the longest run of characters that can occur in a number. An empty run is a failure, and
  // that is how Value turns down a character that starts no kind of value.
  bool Number() {
    size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    while (i_ < s_.size() &&
           (std::isdigit(static_cast<unsigned char>(s_[i_])) ||
            std::string_view(".eE+-").find(s_[i_]) != std::string_view::npos))
      ++i_;
    return i_ > start;
  }
  bool Value() {
    // Limits nesting to 64 so that bad input cannot exhaust the stack. This return skips the
    // matching decrement, which does no harm: a false result is passed up through every enclosing
    // Value and ends the check.
    if (++depth_ > 64) return false;
    Space();
    bool ok = false;
    if (i_ >= s_.size()) {
      ok = false;
    } else if (s_[i_] == '{') {
      ++i_;
      ok = true;
      if (!Eat('}')) {
        // The empty object has been dealt with, so at least one member must follow, and another
        // after each comma. A comma right before the closing brace therefore fails.
        do {
          ok = String() && Eat(':') && Value();
        } while (ok && Eat(','));
        ok = ok && Eat('}');
      }
    } else if (s_[i_] == '[') {
      ++i_;
      ok = true;
      if (!Eat(']')) {
        // In "[1, 2,]" the second comma sends the loop round again, Value finds "]" and gives
        // false, so the closing bracket is never reached.
        do {
          ok = Value();
        } while (ok && Eat(','));
        ok = ok && Eat(']');
      }
    } else if (s_[i_] == '"') {
      ok = String();
    } else {
      // Number comes last because it gives the final no. None of the words moves the position when
      // it does not match.
      ok = Literal("true") || Literal("false") || Literal("null") || Number();
    }
    --depth_;
    return ok;
  }
  const std::string& s_;
  size_t i_ = 0;
  int depth_ = 0;
};

TEST(SchemaJsonTest, HostileNamesMakeValidJson) {
  auto opened = test_support::OpenBytes(fixture::Build(HostileNames()));
  ASSERT_TRUE(opened.ok());
  SchemaOutput r = RunOn(**opened, SchemaFormat::kJson, D::kSqlite);
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_TRUE(JsonCheck(r.out).Valid()) << r.out;
  // Once JSON has been decoded the name holds a real line break; in the text it must be the two
  // characters \n.
  EXPECT_NE(r.out.find("\"name\": \"line\\nbreak\""), std::string::npos);
  EXPECT_NE(r.out.find("\"value\": \"evil\\n);DROP TABLE y;--\""),
            std::string::npos);
  // Tests the checker itself: if it accepted a trailing comma or a raw line break, its approval of
  // the real output would mean little.
  EXPECT_FALSE(JsonCheck("{\"a\": [1, 2,]}").Valid());
  EXPECT_FALSE(JsonCheck("{\"a\": \"x\ny\"}").Valid());
}

// A damaged property block: the table is still described, the error named.
TEST(SchemaSqlTest, DamagedPropertiesAreReportedAndTheRestWritten) {
  fixture::Database d = HostileNames();
  // Spoils the first byte of the block's magic, so the whole block is refused while the table's
  // columns and indexes remain readable.
  d.tables[0].properties[0] = 'X';
  auto opened = test_support::OpenBytes(fixture::Build(d));
  ASSERT_TRUE(opened.ok());
  SchemaOutput r = RunOn(**opened, SchemaFormat::kSql, D::kSqlite);
  EXPECT_EQ(r.status, kExitPartial);
  // rfind with position 0 looks only at the start, so this asks whether the message begins with
  // the text. The page number depends on how the fixture was laid out and is left out.
  EXPECT_EQ(r.err.rfind("opendb-cli: file.mdb: x\"; DROP TABLE y; --: The "
                        "database is damaged and cannot be read: property "
                        "block has no magic (page ",
                        0),
            0u)
      << r.err;
  Sqlite sqlite;
  EXPECT_EQ(sqlite.Exec(r.out), "") << r.out;
  // Losing its properties must not cost the damaged table its CREATE TABLE, nor keep `y` from
  // being written after it.
  EXPECT_EQ(sqlite.Column("SELECT count(*) FROM sqlite_schema WHERE type = "
                          "'table'"),
            (std::vector<std::string>{"2"}));
}

// Tables joined by relationships: one with cascades, one on a two-column
// key stored in the other order than the key's, and four that cannot be a
// foreign key (not enforced, no unique index on its fields, a missing
// table, rows that do not add up); and one saved query.
fixture::Database Related() {
  // Makes a primary key on the given column positions. Being a unique index, it is what lets a
  // relationship refer to those columns.
  auto key = [](std::vector<fixture::IndexColumn> columns) {
    fixture::Index i;
    i.name = "PrimaryKey";
    i.kind = fixture::IndexKind::kPrimaryKey;
    i.unique = true;
    i.columns = std::move(columns);
    return i;
  };
  fixture::Table customers;
  customers.name = "Customers";
  customers.columns = {{"ID", fixture::kLong}, {"Name", fixture::kText, 40}};
  customers.indexes = {key({{0}})};
  fixture::Table orders;
  orders.name = "Orders";
  orders.columns = {{"OrderID", fixture::kLong},
                    {"CustomerID", fixture::kLong},
                    {"Note", fixture::kText, 40}};
  orders.columns[1].not_null = true;  // made NOT NULL through SQL
  orders.indexes = {key({{0}})};
  fixture::Table items;
  items.name = "Items";
  items.columns = {{"A", fixture::kLong}, {"B", fixture::kText, 20}};
  // The key's order is A, then B. Refs, the table that will point here, has no index at all, so
  // none is needed on the referring side.
  items.indexes = {key({{0}, {1}})};
  fixture::Table refs;
  refs.name = "Refs";
  refs.columns = {{"X", fixture::kLong}, {"Y", fixture::kText, 20}};
  fixture::Database d;
  d.tables = {customers, orders, items, refs};
  // The two ItemsRefs rows are one relationship of two pairs. Position 0 is Y to B and position 1
  // is X to A, the reverse of the key on Items. In Loose the bit 0x2 means not enforced. NoKey
  // refers to Customers.Name, which has no unique index, and no table Suppliers exists for Gone.
  // Rows without numbers rely on the defaults.
  fixture::AddRelationships(
      d, {{"CustomersOrders", "Orders", "CustomerID", "Customers", "ID",
           int32_t{1}, int32_t{0}, int32_t{0x1100}},
          // A bit of no known meaning.
          {"ItemsRefs", "Refs", "Y", "Items", "B", int32_t{2}, int32_t{0},
           int32_t{0x2000}},
          {"ItemsRefs", "Refs", "X", "Items", "A", int32_t{2}, int32_t{1},
           int32_t{0x2000}},
          {"Loose", "Orders", "OrderID", "Customers", "ID", int32_t{1},
           int32_t{0}, int32_t{0x2}},
          {"NoKey", "Orders", "Note", "Customers", "Name"},
          {"Gone", "Orders", "CustomerID", "Suppliers", "ID"},
          {"Broken", "Orders", "b", "Customers", "a", int32_t{1}, int32_t{4}}});
  fixture::AddQueries(
      d, {{"Open Orders",
           {{.attribute = 5, .name1 = std::string("Orders")},
            {.attribute = 8, .expression = std::string("Note Is Null")},
            {.attribute = 3, .flag = int16_t{1}}}},
          {"~sq_fOrders",
           {{.attribute = 5, .name1 = std::string("Orders")},
            {.attribute = 3, .flag = int16_t{1}}}}});
  return d;
}

// Stops before the page number, which depends on the fixture's layout. The tests compare it with
// the start of the error stream.
const char kBrokenRelation[] =
    "opendb-cli: file.mdb: The database is damaged and cannot be read: "
    "relationship 'Broken' stores column pair 4 of 1 (page ";

TEST(SchemaSqlTest, RelationshipsBecomeForeignKeysSqliteEnforces) {
  auto opened = test_support::OpenBytes(fixture::Build(Related()));
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  SchemaOutput r = RunOn(**opened, SchemaFormat::kSql, D::kSqlite);
  // 'Broken' cannot be read, so the run is only partly successful even though the SQL it wrote is
  // complete enough to load.
  EXPECT_EQ(r.status, kExitPartial);
  EXPECT_EQ(r.err.rfind(kBrokenRelation, 0), 0u) << r.err;
  Sqlite sqlite;
  ASSERT_EQ(sqlite.Exec(r.out), "") << r.out;
  // Joins each row of SQLite's own list into one string, such as
  // "Customers:CustomerID>ID:CASCADE:CASCADE", so that a single comparison covers the table, both
  // columns and both actions.
  EXPECT_EQ(sqlite.Column("SELECT \"table\" || ':' || \"from\" || '>' || "
                          "\"to\" || ':' || on_update || ':' || on_delete "
                          "FROM pragma_foreign_key_list('Orders')"),
            (std::vector<std::string>{"Customers:CustomerID>ID:CASCADE:"
                                      "CASCADE"}));
  // The pairs in the referenced key's order.
  EXPECT_EQ(sqlite.Column("SELECT \"from\" || '>' || \"to\" || ':' || "
                          "on_update FROM pragma_foreign_key_list('Refs') "
                          "ORDER BY seq"),
            (std::vector<std::string>{"X>A:NO ACTION", "Y>B:NO ACTION"}));
  // OrderID is NOT NULL as the primary key and CustomerID because the fixture defines it so; Note
  // may be null.
  EXPECT_EQ(sqlite.Column("SELECT \"notnull\" FROM pragma_table_info("
                          "'Orders')"),
            (std::vector<std::string>{"1", "1", "0"}));
  // The keys hold: a missing customer is refused, a deleted one takes its
  // orders along.
  ASSERT_EQ(sqlite.Exec("PRAGMA foreign_keys = ON;"
                        "INSERT INTO Customers VALUES (1, 'a');"
                        "INSERT INTO Orders VALUES (10, 1, NULL);"),
            "");
  // Customer 2 does not exist, so the row is refused and only order 10 is in the table.
  EXPECT_EQ(sqlite.Exec("INSERT INTO Orders VALUES (11, 2, NULL)"),
            "FOREIGN KEY constraint failed");
  // The cascade takes order 10 along with customer 1. Without it this statement would fail on the
  // foreign key.
  ASSERT_EQ(sqlite.Exec("DELETE FROM Customers"), "");
  EXPECT_EQ(sqlite.Column("SELECT count(*) FROM Orders"),
            (std::vector<std::string>{"0"}));
  // A relationship that cannot be a foreign key leaves a comment with its reason. ItemsRefs does
  // become one, and its comment is only about the bit that is not carried over. The query's text
  // starts with a line break so that the match has to begin on a new line.
  for (const char* comment :
       {"-- relationship Gone is no foreign key here: table Suppliers is not "
        "written here\n",
        "-- relationship Loose is no foreign key here: Access does not "
        "enforce it\n",
        "-- relationship NoKey is no foreign key here: no primary key or "
        "unique index of Customers has exactly its fields\n",
        "-- relationship ItemsRefs: attribute bits 0x00002000 of unknown "
        "meaning are not carried over\n",
        "\n-- query Open Orders (select), in Access's SQL:\n"
        "--   SELECT *\n"
        "--   FROM Orders\n"
        "--   WHERE Note Is Null;\n"}) {
    EXPECT_NE(r.out.find(comment), std::string::npos) << comment << r.out;
  }
  // RunOn leaves `system` false by default, so the hidden query must not show up even as a
  // comment.
  EXPECT_EQ(r.out.find("~sq_"), std::string::npos);
}

TEST(SchemaSqlTest, ForeignKeysFollowEveryTableInPostgresqlAndMysql) {
  auto opened = test_support::OpenBytes(fixture::Build(Related()));
  ASSERT_TRUE(opened.ok());
  struct Case {
    D dialect;
    std::string customers, items;
  };
  // ItemsRefs lists X before Y although its rows store Y first: the pairs follow the order of the
  // key on Items, and each column keeps its partner. It has no ON UPDATE or ON DELETE clause
  // because neither cascade bit is set.
  const Case cases[] = {
      {D::kPostgresql,
       "ALTER TABLE \"Orders\" ADD CONSTRAINT \"CustomersOrders\" FOREIGN KEY "
       "(\"CustomerID\") REFERENCES \"Customers\" (\"ID\") ON UPDATE CASCADE "
       "ON DELETE CASCADE;\n",
       "ALTER TABLE \"Refs\" ADD CONSTRAINT \"ItemsRefs\" FOREIGN KEY (\"X\", "
       "\"Y\") REFERENCES \"Items\" (\"A\", \"B\");\n"},
      {D::kMysql,
       "ALTER TABLE `Orders` ADD CONSTRAINT `CustomersOrders` FOREIGN KEY "
       "(`CustomerID`) REFERENCES `Customers` (`ID`) ON UPDATE CASCADE ON "
       "DELETE CASCADE;\n",
       "ALTER TABLE `Refs` ADD CONSTRAINT `ItemsRefs` FOREIGN KEY (`X`, `Y`) "
       "REFERENCES `Items` (`A`, `B`);\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DialectName(c.dialect));
    SchemaOutput r = RunOn(**opened, SchemaFormat::kSql, c.dialect);
    // The last CREATE TABLE is the mark: a foreign key that comes after it comes after every
    // table, whichever two it joins.
    size_t last_table = r.out.rfind("CREATE TABLE");
    size_t customers = r.out.find(c.customers);
    size_t items = r.out.find(c.items);
    ASSERT_NE(customers, std::string::npos) << r.out;
    ASSERT_NE(items, std::string::npos) << r.out;
    EXPECT_LT(last_table, customers);
    EXPECT_LT(last_table, items);
    // None inside CREATE TABLE, where the referenced table may not be yet.
    EXPECT_LT(last_table, r.out.find("CONSTRAINT")) << r.out;
  }
}

TEST(SchemaTextTest, RelationshipsAndQueriesFollowTheTables) {
  auto opened = test_support::OpenBytes(fixture::Build(Related()));
  ASSERT_TRUE(opened.ok());
  for (bool system : {false, true}) {
    SCOPED_TRACE(system);
    SchemaOutput r = RunOn(**opened, SchemaFormat::kText, D::kSqlite, system);
    EXPECT_EQ(r.status, kExitPartial);
    // This form keeps the pairs as they are stored, B before A, unlike the SQL. It also describes
    // what the database says and not what SQL can express, so Gone and NoKey appear as enforced
    // although neither becomes a foreign key.
    const std::string tail =
        "relationship CustomersOrders\tCustomers.ID = Orders.CustomerID\t"
        "enforced, cascade updates, cascade deletes\n"
        "relationship Gone\tSuppliers.ID = Orders.CustomerID\tenforced\n"
        "relationship ItemsRefs\tItems.B = Refs.Y, Items.A = Refs.X\t"
        "enforced\n"
        "relationship Loose\tCustomers.ID = Orders.OrderID\tnot enforced\n"
        "relationship NoKey\tCustomers.Name = Orders.Note\tenforced\n"
        "query Open Orders\tselect\n"
        "  SELECT *\n"
        "  FROM Orders\n"
        "  WHERE Note Is Null;\n";
    const std::string hidden =
        "query ~sq_fOrders\tselect\n"
        "  SELECT *\n"
        "  FROM Orders;\n";
    const std::string want = system ? tail + hidden : tail;
    // The sizes are unsigned, so if the output were shorter than the expected ending, the
    // subtraction below would wrap to a huge position and substr would throw.
    ASSERT_GE(r.out.size(), want.size());
    EXPECT_EQ(r.out.substr(r.out.size() - want.size()), want) << r.out;
    EXPECT_NE(r.out.find("  CustomerID\tLong\t4\trequired\n"),
              std::string::npos);
  }
}

TEST(SchemaJsonTest, RelationshipsAndQueries) {
  auto opened = test_support::OpenBytes(fixture::Build(Related()));
  ASSERT_TRUE(opened.ok());
  SchemaOutput r = RunOn(**opened, SchemaFormat::kJson, D::kSqlite);
  EXPECT_TRUE(JsonCheck(r.out).Valid()) << r.out;
  // Orders.CustomerID alone is defined NOT NULL.
  const size_t not_null = r.out.find("\"allows_null\": false");
  ASSERT_NE(not_null, std::string::npos);
  // Searching backwards from the match finds the nearest "name" before it, which is the field it
  // belongs to. That must be at the same place as the first CustomerID.
  EXPECT_EQ(r.out.rfind("\"name\": \"", not_null),
            r.out.find("\"name\": \"CustomerID\""));
  EXPECT_EQ(r.out.find("\"allows_null\": false", not_null + 1),
            std::string::npos);
  // 4352 is 0x1100 in decimal, the same two cascade bits that the three flags below it spell out.
  // The last part shows that the damage is also described within the JSON itself and not only on
  // the error stream.
  for (const char* part : {
           "\"relationships\": [\n"
           "    {\n"
           "      \"name\": \"CustomersOrders\",\n"
           "      \"table\": \"Customers\",\n"
           "      \"foreign_table\": \"Orders\",\n"
           "      \"fields\": [\n"
           "        {\n"
           "          \"name\": \"ID\",\n"
           "          \"foreign_name\": \"CustomerID\"\n"
           "        }\n"
           "      ],\n"
           "      \"attributes\": 4352,\n"
           "      \"enforced\": true,\n"
           "      \"cascade_updates\": true,\n"
           "      \"cascade_deletes\": true,\n"
           "      \"one_to_one\": false,\n"
           "      \"join\": \"inner\"\n"
           "    },\n",
           "\"queries\": [\n"
           "    {\n"
           "      \"name\": \"Open Orders\",\n"
           "      \"kind\": \"select\",\n"
           "      \"dao_type\": 0,\n"
           "      \"parameters\": [],\n"
           "      \"sql\": \"SELECT *\\nFROM Orders\\nWHERE Note Is Null;\"\n"
           "    }\n"
           "  ],\n",
           "\"description\": \"The database is damaged and cannot be read: "
           "relationship 'Broken' stores column pair 4 of 1 (page ",
       }) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
}

TEST(SchemaCorpusTest, SqlLoadsIntoSqliteAndJsonParses) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " OPENDB_CORPUS_DIR;
  int files = 0, tables = 0, foreign_keys = 0;
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(dir)) {
    SCOPED_TRACE(f.file);
    auto db = jet::DBEngine::OpenDatabase(dir + "/" + f.file, false, true,
                                          f.Connect());
    // Ends the whole test and not just this round of the loop, because nothing after it can work
    // without an open database.
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    ++files;
    // The files are tried with and without their system tables, since those add tables and names
    // that the plain run never writes.
    for (bool system : {false, true}) {
      SchemaOutput sql = RunOn(**db, SchemaFormat::kSql, D::kSqlite, system);
      Sqlite sqlite;
      EXPECT_EQ(sqlite.Exec(sql.out), "") << sql.out;
      // Every foreign key names a parent key SQLite can use (a primary key
      // or unique index on exactly its columns), as PostgreSQL demands.
      EXPECT_EQ(sqlite.Exec("PRAGMA foreign_key_check;"), "");
      // Every enforced relationship has a unique key on its referenced
      // fields in Access too, so each becomes a foreign key.
      EXPECT_EQ(sql.out.find("no primary key or unique index"),
                std::string::npos);
      EXPECT_EQ(sql.out.find(" has no field "), std::string::npos);
      // Counts in one of the two passes only; otherwise every user table would be counted twice.
      if (!system) {
        // The list has a row for each column of a foreign key, so a two-column key adds 2 to this
        // total.
        foreign_keys += static_cast<int>(
            sqlite
                .Column("SELECT m.name FROM sqlite_schema m, "
                        "pragma_foreign_key_list(m.name) WHERE m.type = "
                        "'table'")
                .size());
        tables += static_cast<int>(
            sqlite
                .Column("SELECT name FROM sqlite_schema WHERE type = "
                        "'table'")
                .size());
      }
      SchemaOutput json = RunOn(**db, SchemaFormat::kJson, D::kSqlite, system);
      EXPECT_TRUE(JsonCheck(json.out).Valid());
      // Whatever could not be read is named, the same way in both.
      EXPECT_EQ(sql.err, json.err);
    }
  }
  std::cout << "[ corpus ] schema of " << files << " files: " << tables
            << " user tables loaded into SQLite, " << foreign_keys
            << " foreign-key columns\n";
  // Lower bounds for the whole collection. Without them the test would also pass if the manifest
  // came back empty or the schemas had no tables.
  EXPECT_GT(tables, 500);
  EXPECT_GT(foreign_keys, 100);
}

// The statements of `sql` as WriteSchemaSql writes them, each ending in
// ";" at the end of a line, comment lines kept with the statement they
// precede; what is only comments is left out. (A sample file's names hold
// no ";" before a line break, which this split relies on.)
std::vector<std::string> Statements(const std::string& sql) {
  std::vector<std::string> out;
  std::string current;
  // Set once the text gathered so far holds a line that is neither blank nor a comment.
  bool code = false;
  std::istringstream lines(sql);
  for (std::string line; std::getline(lines, line);) {
    current += line + "\n";
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, 2, "--") != 0) {
      code = true;
    }
    // A comment may end in ";" as well, like the last line of a query written as "--   WHERE Note
    // Is Null;". As long as no code has been seen, such a line does not end a statement and is
    // kept for the next one.
    if (!line.empty() && line.back() == ';' && code) {
      out.push_back(current);
      current.clear();
      code = false;
    }
  }
  // Text still gathered here has no finished statement in it, such as comments at the end of the
  // script, and is dropped.
  return out;
}

// The parameter is the server to load into, so the one test body below serves both.
class SchemaServerTest : public ::testing::TestWithParam<test_support::Server> {
};

// Every sample file's data definition, foreign keys included, loads into
// the real server, statement by statement.
TEST_P(SchemaServerTest, EveryCorpusFileLoads) {
  // The macro declares `url` with the server's address, which the target database below is opened
  // with.
  OPENDB_REQUIRE_SERVER(GetParam(), url);
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " OPENDB_CORPUS_DIR;
  const D dialect = GetParam() == test_support::Server::kPostgresql
                        ? D::kPostgresql
                        : D::kMysql;
  int statements = 0;
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(dir)) {
    SCOPED_TRACE(f.file);
    auto db = jet::DBEngine::OpenDatabase(dir + "/" + f.file, false, true,
                                          f.Connect());
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    // With the system tables: every other table's statements are there too.
    SchemaOutput sql = RunOn(**db, SchemaFormat::kSql, dialect, true);
    // Created inside the loop, so each file gets a target object of its own and the previous one
    // is gone before the next file's statements run.
    test_support::ServerDatabase target(GetParam(), url);
    ASSERT_TRUE(target.ok());
    for (const std::string& statement : Statements(sql.out)) {
      target.Query(statement);
      ++statements;
    }
  }
  std::cout << "[ corpus ] " << statements << " statements loaded into "
            << test_support::ServerName(GetParam()) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Servers, SchemaServerTest,
                         ::testing::Values(test_support::Server::kPostgresql,
                                           test_support::Server::kMysql),
                         [](const auto& info) {
                           // googletest puts this text into the test's name, which may hold only
                           // letters, digits and underscores.
                           return std::string(
                               test_support::ServerName(info.param));
                         });

struct CliRun {
  // The program's exit code, or -1 when it did not exit normally, for example because a signal
  // ended it.
  int status;
  std::string out;
  std::string err;
};

// Runs the program through the shell and waits for it. The arguments go in without quoting, so
// they must hold nothing the shell would treat specially. Each run overwrites the same two files
// in `dir`, and input comes from /dev/null so that a command that reads it sees the end at once
// and does not hang.
CliRun Cli(const test_support::ScopedTempDir& dir, const std::string& args) {
  std::string out = dir.File("out"), err = dir.File("err");
  std::string cmd = std::string(OPENDB_CLI) + " " + args + " >" + out + " 2>" +
                    err + " </dev/null";
  // std::system returns a wait status and not the exit code itself, so it is unpacked with the
  // WIFEXITED and WEXITSTATUS macros.
  int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test_support::Slurp(out),
          test_support::Slurp(err)};
}

TEST(SchemaCommandTest, FormatAndDialectOptions) {
  test_support::ScopedTempDir dir;
  std::string path = dir.File("hostile.mdb");
  // The program is a separate process, so unlike in the tests above the fixture has to be a real
  // file.
  fixture::WriteFile(HostileNames(), path);
  struct Case {
    std::string args;
    int status;
    std::string out_start;
    std::string err;
  };
  // --format is shared by schema and export, but each allows its own set of values, and tables
  // does not take it. A -f with nothing after it gets the same message as a wrong value. The wrong
  // uses here give status 2 and print nothing but the error.
  const Case cases[] = {
      {"schema " + path + " --format sql --dialect postgresql", 0,
       "-- Written by opendb-cli for postgresql\n", ""},
      {"schema --format=json " + path, 0, "{\n", ""},
      {"schema " + path + " --format csv", 2, "",
       "opendb-cli: --format takes text, json or sql\n"},
      {"schema " + path + " -f", 2, "",
       "opendb-cli: --format takes text, json or sql\n"},
      {"export " + path + " y --format sql", 2, "",
       "opendb-cli: --format takes csv or json\n"},
      {"export " + path + " y -f json", 0, "", ""},
      {"tables " + path + " -f json", 2, "",
       "opendb-cli: --format is not an option of tables\n"},
      {"schema " + path + " --dialect mysql", 2, "",
       "opendb-cli: --dialect goes with --format sql\n"},
      {"schema " + path + " --format sql --dialect oracle", 2, "",
       "opendb-cli: --dialect takes sqlite, postgresql or mysql\n"},
      {"schema " + path + " --format yaml", 2, "",
       "opendb-cli: --format takes text, json or sql\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CliRun r = Cli(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Both streams are compared by their beginning only. An empty expectation matches any text, so
    // those cases rest on the exit status and on the other stream.
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace cli
