// The PostgreSQL and MySQL targets of `opendb-cli convert`, each against
// its real test server: values that arrive exactly, hostile names, errors
// that name the row, existing tables, indexes and foreign keys the data
// does not hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/convert.h"
#include "cli/mysql_target.h"
#include "cli/output.h"
#include "cli/postgresql_target.h"
#include "fixture/jet_writer.h"
#include "support/open_bytes.h"
#include "support/test_servers.h"

namespace {

using cli::Cell;
using test_support::Server;
using test_support::ServerDatabase;

// Builds a column plan from just a name, type and size, with the other settings false or empty. A
// test that needs one sets it afterwards, as the foreign key test does with autonumber. The
// default size of 0 serves memo and long binary columns.
cli::ColumnPlan Column(std::string name, int16_t type, int32_t size = 0) {
  return cli::ColumnPlan{jet::Field(std::move(name), type, size), false, "",
                         false};
}

// Opens a new target on the test's database through the same entry points for each test. Calling
// it twice on one db gives two targets that see the same tables, which the test of existing tables
// relies on.
jet::Result<std::unique_ptr<cli::ConvertTarget>> Open(
    const ServerDatabase& db, cli::TargetOptions options = {}) {
  if (db.server() == Server::kPostgresql) {
    // On PostgreSQL the tables go into a schema named after the test database. The options are a
    // by-value copy, so the caller's own stay as they were.
    options.schema = db.name();
    return cli::OpenPostgresqlTarget(db.url(), options);
  }
  return cli::OpenMysqlTarget(db.url(), options);
}

// Creates the plan's tables and adds `rows` to its first table.
jet::Status Load(cli::ConvertTarget& target, const cli::ConvertPlan& plan,
                 const std::vector<std::vector<Cell>>& rows) {
  // Only the first table of the plan gets rows, so the plan must hold at least one. A test that
  // fills several tables has to make these calls itself.
  JET_RETURN_IF_ERROR(target.CreateTables(plan));
  JET_RETURN_IF_ERROR(target.BeginRows(plan.tables[0]));
  for (const auto& row : rows) {
    jet::Status s = target.AddRow(row);
    if (!s.ok()) {
      // The open row load is undone before the error goes back, so a caller can count the table's
      // rows straight after a failure.
      target.RollbackRows();
      return s;
    }
  }
  // A bad row may come to light here rather than in AddRow if its batch has not gone out yet.
  // Either way the caller gets the status.
  return target.CommitRows();
}

// The fixture keeps no state: each test makes its own ServerDatabase, and every TEST_P runs once
// for each server in the list at the end.
class ServerTargetTest : public ::testing::TestWithParam<Server> {};

// Names made of every character that could end an identifier early or
// start a comment, and values at the edges of their types.
const std::string kTable =
    "T\xC3\xA2"
    "ble \"1\" `x`; --";
// Serves as a column name, not as a value. It holds both a double quote and a backtick, so it
// tests the quoting of either server.
const std::string kText = "te\"xt`; DROP TABLE t; --";

// The order of these columns is a contract: the cells of each row, the select list and the
// expected rows in ValuesArriveExactly all follow it by position.
cli::ConvertPlan ValuesPlan() {
  cli::TablePlan t;
  t.name = kTable;
  t.columns = {Column("id", jet::kTypeLong, 4),
               Column(kText, jet::kTypeText, 50),
               Column("memo", jet::kTypeMemo),
               Column("money", jet::kTypeCurrency, 8),
               Column("real", jet::kTypeDouble, 8),
               Column("small", jet::kTypeSingle, 4),
               Column("yes no", jet::kTypeBoolean, 1),
               Column("when", jet::kTypeDate, 8),
               Column("bytes", jet::kTypeLongBinary),
               Column("guid", jet::kTypeGuid, 16)};
  t.primary_key = {"id"};
  return cli::ConvertPlan{{t}, {}};
}

TEST_P(ServerTargetTest, ValuesArriveExactly) {
  // The macro also brings `url` into scope for the lines below.
  OPENDB_REQUIRE_SERVER(GetParam(), url);
  ServerDatabase db(GetParam(), url);
  ASSERT_TRUE(db.ok());
  auto target = Open(db);
  ASSERT_TRUE(target.ok()) << target.error().description();

  // Zero, backslash, newline, tab and 0xFF: bytes that a text format has to escape or that are not
  // valid UTF-8. They must come back as 005c0a09ff.
  const uint8_t bytes[] = {0x00, 0x5C, 0x0A, 0x09, 0xFF};
  // Ends in a backslash and N, which PostgreSQL's COPY and MySQL's LOAD DATA read as NULL in their
  // text formats if it is not escaped.
  const std::string memo = "tab\there\nline\r\\back'quote\"\\N";
  // The last character takes four bytes in UTF-8, which MySQL stores only in utf8mb4, not in its
  // three-byte character set.
  const std::string unicode = "\xC3\x9Cn\xC3\xAF \xF0\x9F\x98\x80";
  const std::string guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  // The cells hold views of memo, unicode and guid, so those strings must outlive the load. Null
  // and "" both occur in the text and memo columns, to show they stay apart. The money values are
  // the 64-bit limits divided by 10,000. In the last date the fraction counts forward although the
  // number is negative: -657434.5208 is half past twelve on day -657434, not on the day before.
  std::vector<std::vector<Cell>> rows = {
      {int64_t{1}, std::string_view(""), std::monostate{},
       cli::DecimalText{"922337203685477.5807"}, 0.1, static_cast<double>(0.1f),
       true, cli::Timestamp{"1899-12-30 00:00:00", 0}, cli::Blob{bytes},
       std::string_view(guid)},
      {int64_t{2}, std::monostate{}, std::string_view(memo),
       cli::DecimalText{"-922337203685477.5808"}, -1e300, std::monostate{},
       false, cli::Timestamp{"9999-12-31 23:59:59", 2958465.999988426},
       cli::Blob{}, std::monostate{}},
      {int64_t{3}, std::string_view(unicode), std::string_view(""),
       cli::DecimalText{"0.0001"}, 1.7976931348623157e308,
       static_cast<double>(-3.40282347e38f), std::monostate{},
       cli::Timestamp{"0100-01-01 12:30:01", -657434.5208449074},
       std::monostate{}, std::monostate{}},
  };
  ASSERT_TRUE(Load(**target, ValuesPlan(), rows).ok());
  // Destroys the target before anything is read, so the query sees only what remains in the
  // database without it.
  target->reset();

  const bool pg = GetParam() == Server::kPostgresql;
  // Adds the quotes but doubles none inside the name, so it fits only plain names such as "when"
  // or "yes no". The two hostile names are written out below.
  auto q = [&](const std::string& name) {
    return pg ? "\"" + name + "\"" : "`" + name + "`";
  };
  // Each server doubles only its own quote character: PostgreSQL the double quotes, MySQL the
  // backticks. The literal is split after \xA2 because the b that follows is a hex digit and would
  // be read as part of the escape.
  std::string table = pg ? "\"T\xC3\xA2"
                           "ble \"\"1\"\" `x`; --\""
                         : "`T\xC3\xA2"
                           "ble \"1\" ``x``; --`";
  std::string text =
      pg ? "\"te\"\"xt`; DROP TABLE t; --\"" : "`te\"xt``; DROP TABLE t; --`";
  // HEX gives capitals and encode gives small letters; LOWER lets one expected string serve both
  // servers.
  std::string hex = pg ? "encode(bytes, 'hex')" : "LOWER(HEX(bytes))";
  // MySQL writes a FLOAT in six digits; as a DOUBLE it is exact.
  std::string sql = "SELECT " + text + ", memo, money, " + q("real") +
                    ", CAST(" + q("small") +
                    (pg ? " AS DOUBLE PRECISION)" : " AS DOUBLE)") +
                    ", CASE WHEN " + q("yes no") + " IS NULL THEN NULL WHEN " +
                    q("yes no") + " THEN '1' ELSE '0' END, " + q("when") +
                    ", " + hex + ", guid FROM " + table + " ORDER BY id";
  // The CASE in the query turns the servers' different forms of a Boolean into 1 and 0, and its
  // first branch keeps Null from turning into 0.
  std::vector<test_support::TextRow> got = db.Query(sql);
  ASSERT_EQ(got.size(), 3u);
  using Row = test_support::TextRow;
  // PostgreSQL writes a uuid in small letters without braces, while from MySQL the text is
  // expected just as it was given.
  std::string pg_guid = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
  // The empty strings in the fourth and fifth places stand for floating-point values, which the
  // loop checks and then blanks. The nullopt in the second row is a real expectation: that Single
  // must be Null.
  std::vector<Row> want = {
      {"", std::nullopt, "922337203685477.5807", "", "", "1",
       "1899-12-30 00:00:00", "005c0a09ff", pg ? pg_guid : guid},
      {std::nullopt, memo, "-922337203685477.5808", "", std::nullopt, "0",
       "9999-12-31 23:59:59", "", std::nullopt},
      {unicode, "", "0.0001", "", "", std::nullopt, "0100-01-01 12:30:01",
       std::nullopt, std::nullopt},
  };
  // Both arrays are indexed by row. The 0 in smalls only fills the place of the second row's Null.
  const double reals[] = {0.1, -1e300, 1.7976931348623157e308};
  const float smalls[] = {0.1f, 0, -3.40282347e38f};
  for (size_t r = 0; r < 3; ++r) {
    SCOPED_TRACE("row " + std::to_string(r + 1));
    // Floating-point columns compare as numbers: each server writes its
    // own shortest form.
    ASSERT_TRUE(got[r][3].has_value());
    EXPECT_EQ(std::strtod(got[r][3]->c_str(), nullptr), reals[r]);
    // A Null is left as it is, so one that turns up in the first or third row still fails the
    // comparison of whole rows below, where "" is wanted.
    if (got[r][4]) {
      // Narrowing to float undoes the widening in the query: 0.1f reads back as about
      // 0.10000000149 and becomes 0.1f again.
      EXPECT_EQ(static_cast<float>(std::strtod(got[r][4]->c_str(), nullptr)),
                smalls[r]);
      got[r][4] = "";
    }
    got[r][3] = "";
    EXPECT_EQ(got[r], want[r]);
  }
}

TEST_P(ServerTargetTest, ExistingTableStopsTheRunUnlessReplaced) {
  OPENDB_REQUIRE_SERVER(GetParam(), url);
  ServerDatabase db(GetParam(), url);
  ASSERT_TRUE(db.ok());
  cli::TablePlan t;
  t.name = "Orders";
  t.columns = {Column("n", jet::kTypeLong, 4)};
  cli::ConvertPlan plan{{t}, {}};
  {
    // The inner scope destroys this target before the next one opens, so the second run meets the
    // table as a finished earlier run would leave it.
    auto target = Open(db);
    ASSERT_TRUE(target.ok()) << target.error().description();
    ASSERT_TRUE(Load(**target, plan, {{int64_t{1}}, {int64_t{2}}}).ok());
  }
  {
    auto target = Open(db);
    ASSERT_TRUE(target.ok());
    jet::Status s = (*target)->CreateTables(plan);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().description().find("'Orders' exists already"),
              std::string::npos)
        << s.error().description();
    // The refused run must leave the first run's two rows alone.
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM \"Orders\""), "2");
  }
  cli::TargetOptions replace;
  replace.replace = true;
  auto target = Open(db, replace);
  ASSERT_TRUE(target.ok());
  ASSERT_TRUE(Load(**target, plan, {{int64_t{7}}}).ok());
  // Only the new row counts: had the rows been added to the old ones, the sum would be 1 + 2 + 7 =
  // 10.
  EXPECT_EQ(db.Value("SELECT SUM(n) FROM \"Orders\""), "7");
}

// A failing row is named by its number in the table, wherever it falls in
// the batches the rows go in; nothing of the table's rows stays.
TEST_P(ServerTargetTest, RowErrorsNameTheTableAndRow) {
  OPENDB_REQUIRE_SERVER(GetParam(), url);
  ServerDatabase db(GetParam(), url);
  ASSERT_TRUE(db.ok());
  cli::TablePlan t;
  t.name = "Short";
  t.columns = {Column("n", jet::kTypeLong, 4), Column("s", jet::kTypeText, 3)};
  cli::ConvertPlan plan{{t}, {}};
  auto target = Open(db);
  ASSERT_TRUE(target.ok());
  std::vector<std::vector<Cell>> rows;
  for (int64_t i = 1; i <= 2500; ++i) {
    // Row 1234 has four characters for a column of three. It lies well inside the 2500 rows, so
    // its number in the table differs from its place in a batch that starts later than row 1.
    rows.push_back({i, std::string_view(i == 1234 ? "long" : "ok")});
  }
  jet::Status s = Load(**target, plan, rows);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().description().find("table 'Short', row 1234: "),
            std::string::npos)
      << s.error().description();
  // The count is 0, not the 1233 good rows before the bad one. That the query works at all shows
  // that the table itself stays.
  EXPECT_EQ(db.Value("SELECT COUNT(*) FROM \"Short\""), "0");
}

TEST_P(ServerTargetTest, ManyRowsInBatches) {
  OPENDB_REQUIRE_SERVER(GetParam(), url);
  ServerDatabase db(GetParam(), url);
  ASSERT_TRUE(db.ok());
  cli::TablePlan t;
  t.name = "Many";
  t.columns = {Column("n", jet::kTypeLong, 4), Column("s", jet::kTypeText, 20)};
  cli::ConvertPlan plan{{t}, {}};
  auto target = Open(db);
  ASSERT_TRUE(target.ok());
  std::vector<std::string> texts;
  std::vector<std::vector<Cell>> rows;
  // All the texts are made before any view of them is taken. In a single loop, a growing vector
  // would move the strings and leave earlier views dangling.
  for (int64_t i = 1; i <= 2501; ++i) texts.push_back(std::to_string(i * 3));
  for (int64_t i = 1; i <= 2501; ++i) {
    rows.push_back({i, std::string_view(texts[static_cast<size_t>(i - 1)])});
  }
  ASSERT_TRUE(Load(**target, plan, rows).ok());
  EXPECT_EQ(db.Value("SELECT COUNT(*) FROM \"Many\""), "2501");
  // The sum of 1 to 2501 is 2501 * 2502 / 2 = 3128751, so a row lost and another sent twice would
  // show even where the count is right.
  EXPECT_EQ(db.Value("SELECT SUM(n) FROM \"Many\""), "3128751");
  EXPECT_EQ(db.Value("SELECT s FROM \"Many\" WHERE n = 2501"), "7503");
}

// Access allows 255 columns of 255 characters; InnoDB's rows hold 65,535
// bytes of VARCHAR, and utf8mb4 counts four a character.
TEST_P(ServerTargetTest, WideTablesFit) {
  OPENDB_REQUIRE_SERVER(GetParam(), url);
  ServerDatabase db(GetParam(), url);
  ASSERT_TRUE(db.ok());
  cli::TablePlan t;
  t.name = "Wide";
  // A hundred columns are enough: 100 * 255 * 4 = 102,000 bytes, well past the limit.
  for (int i = 0; i < 100; ++i) {
    t.columns.push_back(Column("c" + std::to_string(i), jet::kTypeText, 255));
  }
  cli::ConvertPlan plan{{t}, {}};
  const std::string text(255, 'w');
  std::vector<Cell> row(100, std::string_view(text));
  auto target = Open(db);
  ASSERT_TRUE(target.ok());
  jet::Status s = Load(**target, plan, {row});
  ASSERT_TRUE(s.ok()) << s.error().description();
  // On MySQL this also needs a connection that takes double quotes as identifier quotes; otherwise
  // the result would be the string c99 itself.
  EXPECT_EQ(db.Value("SELECT \"c99\" FROM \"Wide\""), text);
}

// Indexes and foreign keys come after the rows: one the rows do not
// allow is left out and said why; the others are made, with their
// cascades, and an AutoNumber counts on from the largest value.
TEST_P(ServerTargetTest, KeysTheDataDoesNotHoldAreLeftOut) {
  OPENDB_REQUIRE_SERVER(GetParam(), url);
  ServerDatabase db(GetParam(), url);
  ASSERT_TRUE(db.ok());
  cli::TablePlan parent;
  parent.name = "Parent";
  parent.columns = {Column("id", jet::kTypeLong, 4),
                    Column("code", jet::kTypeText, 10)};
  parent.columns[0].autonumber = true;
  parent.primary_key = {"id"};
  parent.indexes = {{"code unique", {{"code", false}}, true},
                    {"code sorted", {{"code", true}}, false}};
  cli::TablePlan child;
  child.name = "Child";
  child.columns = {Column("id", jet::kTypeLong, 4),
                   Column("parent", jet::kTypeLong, 4),
                   Column("other", jet::kTypeLong, 4)};
  child.primary_key = {"id"};
  // The last flag is true here and false in `broken`; the delete near the end of the test relies
  // on it to cascade.
  cli::ForeignKeyPlan good{"ParentChild", "Child", {"parent"}, "Parent",
                           {"id"},        false,   true};
  cli::ForeignKeyPlan broken{"ParentOther", "Child", {"other"}, "Parent",
                             {"id"},        false,   false};
  cli::ConvertPlan plan{{parent, child}, {good, broken}};

  auto target = Open(db);
  ASSERT_TRUE(target.ok());
  ASSERT_TRUE((*target)->CreateTables(plan).ok());
  std::vector<cli::LeftOut> left_out;
  // Load will not do here, as it creates the tables and fills only the first. The rows are
  // committed before the indexes are made. An ASSERT in the lambda leaves only the lambda, not the
  // test.
  auto load = [&](const cli::TablePlan& t,
                  const std::vector<std::vector<Cell>>& rows) {
    ASSERT_TRUE((*target)->BeginRows(t).ok());
    for (const auto& row : rows) ASSERT_TRUE((*target)->AddRow(row).ok());
    ASSERT_TRUE((*target)->CommitRows().ok());
    ASSERT_TRUE((*target)->CreateIndexes(t, &left_out).ok());
  };
  // Both rows have the code "a", which rules out the unique index but not the sorted one. The ids
  // skip from 1 to 5, so a counter that went by the number of rows would be found out.
  load(parent, {{int64_t{1}, std::string_view("a")},
                {int64_t{5}, std::string_view("a")}});
  // In `other`, the first row's Null breaks no foreign key, while the two 9s name no parent: these
  // are the 2 rows in the message below. Every value in `parent` is 1, 5 or Null, so that key
  // holds.
  load(child, {{int64_t{1}, int64_t{1}, std::monostate{}},
               {int64_t{2}, int64_t{5}, int64_t{9}},
               {int64_t{3}, std::monostate{}, int64_t{9}}});
  // This has to wait until both tables are filled, since the check compares the rows of one with
  // the other.
  ASSERT_TRUE((*target)->AddForeignKeys(plan.foreign_keys, &left_out).ok());
  ASSERT_TRUE((*target)->Finish().ok());

  // Both calls append to the same list, so the index comes before the relationship.
  ASSERT_EQ(left_out.size(), 2u);
  EXPECT_EQ(left_out[0].what, "index 'code unique' of table 'Parent'");
  EXPECT_EQ(left_out[1].what, "relationship 'ParentOther'");
  EXPECT_EQ(left_out[1].why, "2 rows of Child name no row of Parent");

  db.Query("DELETE FROM \"Parent\" WHERE id = 5");  // cascades to child 2
  // Children 1 and 3 remain: one names parent 1, and the other has a Null parent, which a cascade
  // does not touch.
  EXPECT_EQ(db.Value("SELECT COUNT(*) FROM \"Child\""), "2");
  db.Query("INSERT INTO \"Parent\" (code) VALUES ('b')");
  // The largest id loaded was 5, so the next is 6, even though row 5 has just been deleted.
  EXPECT_EQ(db.Value("SELECT id FROM \"Parent\" WHERE code = 'b'"), "6");
}

TEST_P(ServerTargetTest, SavedQueriesAndViews) {
  OPENDB_REQUIRE_SERVER(GetParam(), url);
  ServerDatabase db(GetParam(), url);
  ASSERT_TRUE(db.ok());
  cli::TablePlan t;
  t.name = "Items";
  t.columns = {Column("n", jet::kTypeLong, 4)};
  cli::ConvertPlan plan{{t}, {}};
  auto target = Open(db);
  ASSERT_TRUE(target.ok());
  ASSERT_TRUE(Load(**target, plan, {{int64_t{2}}, {int64_t{3}}}).ok());
  const bool pg = GetParam() == Server::kPostgresql;
  // The view's SELECT is passed in the server's own SQL, so the table name has to be quoted to
  // suit the server.
  std::string items = pg ? "\"Items\"" : "`Items`";
  ASSERT_TRUE(
      (*target)
          ->CreateView({"Big Items", "SELECT n FROM " + items + " WHERE n > 2"})
          .ok());
  // The texts hold a doubled quote, a semicolon, a line break and a comment, and TRANSFORM is
  // Access SQL that neither server can run. They must be stored as plain text and never executed.
  std::vector<cli::SavedQuery> queries = {
      {"Add it", "append", "INSERT INTO Items SELECT 'it''s';\n-- x"},
      {"Q\"`", "crosstab", "TRANSFORM Sum(n) SELECT 1 PIVOT n"}};
  ASSERT_TRUE((*target)->StoreQueries(queries).ok());
  EXPECT_EQ(db.Value("SELECT SUM(n) FROM \"Big Items\""), "3");
  // Sorting by kind puts "append" before "crosstab", which fixes the order of the checks below.
  // The column name sql is quoted because it is a reserved word in MySQL.
  std::vector<test_support::TextRow> stored =
      db.Query("SELECT name, kind, \"sql\" FROM access_queries ORDER BY kind");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0],
            (test_support::TextRow{"Add it", "append", queries[0].sql}));
  EXPECT_EQ(stored[1],
            (test_support::TextRow{"Q\"`", "crosstab", queries[1].sql}));
}

TEST_P(ServerTargetTest, WrongPasswordIsClearAndNotShown) {
  OPENDB_REQUIRE_SERVER(GetParam(), url);
  const std::string secret = "Wr0ng-s3cret%21";
  size_t at = url.find('@');
  // Searching back from the @ finds the colon between user and password, not the one after the
  // scheme or before a port. The url must therefore have the form user:password@host.
  size_t colon = url.rfind(':', at);
  ASSERT_NE(at, std::string::npos);
  std::string bad = url.substr(0, colon + 1) + secret + url.substr(at);
  auto target = GetParam() == Server::kPostgresql
                    ? cli::OpenPostgresqlTarget(bad, {})
                    : cli::OpenMysqlTarget(bad, {});
  ASSERT_FALSE(target.ok());
  const std::string& message = target.error().description();
  EXPECT_NE(message.find(GetParam() == Server::kPostgresql
                             ? "password authentication failed"
                             : "Access denied"),
            std::string::npos)
      << message;
  // Looks only for the start of the password, which is the same whether the message has it
  // percent-encoded as in the url or decoded.
  EXPECT_EQ(message.find("Wr0ng"), std::string::npos) << message;
}

// An Access file of every type, with Null beside "" and a hostile name,
// through the whole conversion: each value as the server reads it back.
TEST_P(ServerTargetTest, AccessFileRoundTrips) {
  OPENDB_REQUIRE_SERVER(GetParam(), url);
  ServerDatabase db(GetParam(), url);
  ASSERT_TRUE(db.ok());
  const std::string table = "Odd \"T\"; DROP TABLE x; --";
  fixture::Table t;
  t.name = table;
  t.columns = {{"Id", fixture::kLong},
               {"Text", fixture::kText, 100},
               {"Money", fixture::kCurrency},
               {"Dec", fixture::kDecimal, 0, false, 28, 6},
               {"When", fixture::kDate},
               {"Flag", fixture::kBoolean},
               {"G", fixture::kGuid},
               {"S", fixture::kSingle},
               {"B", fixture::kByte},
               {"I", fixture::kInteger},
               {"Bin", fixture::kBinary, 8}};
  // The first three groups of a GUID are stored with their low byte first, so 33 22 11 00 reads as
  // 00112233. The last eight bytes keep their order.
  jet::Guid guid{{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99,
                  0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  // 10 to the power 27 does not fit in 64 bits, hence the 128-bit integer. With a scale of 6, the
  // sum below stands for 1000000000000000000000.123456.
  unsigned __int128 big = 1;
  for (int i = 0; i < 27; ++i) big *= 10;
  big += 123456;  // 28 digits, beyond a double's 17
  // Dates are days from 1899-12-30 with the time as a fraction: 0.25 is six in the morning of that
  // day, and 45000.5 is noon on 2023-03-15. The third row is Null in all but Id, When and Flag.
  t.rows = {
      {int32_t{1}, std::string("a'b\"c;\n\\"), jet::Currency{INT64_MAX},
       jet::Decimal{big, 6, true}, jet::Date{45000.5}, true, guid, 1.1f,
       uint8_t{255}, int16_t{-32768}, jet::Binary{{0, 1, 2}}},
      {int32_t{2}, std::string(""), jet::Currency{INT64_MIN},
       jet::Decimal{5000000, 6, false}, jet::Date{0.25}, false, jet::Null{},
       2.5e-8f, uint8_t{0}, int16_t{0}, jet::Null{}},
      {int32_t{3}, jet::Null{}, jet::Null{}, jet::Null{}, jet::Date{-657434.0},
       false, jet::Null{}, jet::Null{}, jet::Null{}, jet::Null{}, jet::Null{}},
  };
  fixture::Index pk;
  pk.name = "PrimaryKey";
  // The key names its column by position: 0 is Id.
  pk.columns = {{0}};
  pk.kind = fixture::IndexKind::kPrimaryKey;
  pk.unique = true;
  t.indexes = {pk};
  fixture::Database d;
  d.tables.push_back(t);
  auto opened = test_support::OpenBytes(fixture::Build(d));
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  auto target = Open(db);
  ASSERT_TRUE(target.ok()) << target.error().description();
  std::ostringstream err;
  ASSERT_EQ(cli::Convert(**opened, **target, {.file = "in"}, err), cli::kExitOk)
      << err.str();

  const bool pg = GetParam() == Server::kPostgresql;
  // The prefix text: makes an empty string visible beside Null. The test for Null has to come
  // first, because PostgreSQL's CONCAT skips a Null and would return the bare prefix.
  std::vector<test_support::TextRow> got = db.Query(
      "SELECT CASE WHEN \"Text\" IS NULL THEN 'null' ELSE "
      "CONCAT('text:', \"Text\") END, \"Money\", \"Dec\", \"When\", "
      "CASE WHEN \"Flag\" THEN '1' ELSE '0' END, \"G\", \"S\", \"B\", "
      "\"I\", " +
      std::string(pg ? "encode(\"Bin\", 'hex')" : "LOWER(HEX(\"Bin\"))") +
      " FROM \"Odd \"\"T\"\"; DROP TABLE x; --\" ORDER BY \"Id\"");
  using Row = test_support::TextRow;
  // The Singles are not cast here, so each server's own notation is expected: 2.5e-08 from
  // PostgreSQL and 0.000000025 from MySQL. The decimal 5000000 with scale 6 keeps its zeros as
  // 5.000000.
  const std::vector<Row> want = {
      {"text:a'b\"c;\n\\", "922337203685477.5807",
       "-1000000000000000000000.123456", "2023-03-15 12:00:00", "1",
       pg ? "00112233-4455-6677-8899-aabbccddeeff"
          : "{00112233-4455-6677-8899-AABBCCDDEEFF}",
       "1.1", "255", "-32768", "000102"},
      {"text:", "-922337203685477.5808", "5.000000", "1899-12-30 06:00:00", "0",
       std::nullopt, pg ? "2.5e-08" : "0.000000025", "0", "0", std::nullopt},
      {"null", std::nullopt, std::nullopt, "0100-01-01 00:00:00", "0",
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerTargetTest,
                         ::testing::Values(Server::kPostgresql, Server::kMysql),
                         [](const auto& info) {
                           // The server's name becomes part of the test's name, so googletest
                           // needs it to be unique and made only of letters, digits and
                           // underscores.
                           return std::string(
                               test_support::ServerName(info.param));
                         });

}  // namespace
