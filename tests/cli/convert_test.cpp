// `opendb-cli convert` into SQLite: every converted file is opened again
// through the sqlite3 library and its rows compared with the export's
// values of the same table.
#include "cli/convert.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/convert_view.h"
#include "cli/number_text.h"
#include "fixture/jet_complex.h"
#include "fixture/jet_queries.h"
#include "fixture/jet_writer.h"
#include "fixture/ole_writer.h"
#include "support/corpus_manifest.h"
#include "support/open_bytes.h"
#include "support/temp_dir.h"

namespace cli {
namespace {

// Stands for NULL in every row text built here, so a NULL cell differs from an empty one and from
// a text cell reading "NULL". The hex escape stops at N, which is no hex digit; a marker word
// beginning with A to F would be drawn into the escape.
constexpr char kNull[] = "\x01NULL";

// The converted file, opened read-only.
class Sqlite {
 public:
  // Read-only mode also makes a missing file an error, where a writable open with the create flag
  // would make an empty database. A failed open is recorded but does not stop the test, so the
  // queries that follow add failures of their own.
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
  }
  // sqlite3_close refuses a connection that still has unfinalized statements, so code that
  // prepares one through get() must finalize it before this object goes.
  ~Sqlite() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }
  // Every row of `sql`, each cell as text ("\x01NULL" for NULL), cells
  // joined with '|'.
  std::vector<std::string> Rows(const std::string& sql) const {
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    // On an error SQLite sets st to null, so the early return has nothing to finalize. The failure
    // is recorded as well as the empty result returned; otherwise a check that expects no rows,
    // such as the foreign key one in ExpectSound, would pass on a query that never ran.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return rows;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i) row += "|";
        // The type is asked before the text is fetched, because sqlite3_column_text may convert
        // the value and the reported type is undefined after that.
        if (sqlite3_column_type(st, i) == SQLITE_NULL) {
          row += kNull;
        } else {
          // The text is fetched first, so that sqlite3_column_bytes then counts the bytes of that
          // UTF-8 text. Appending by length keeps a zero byte inside a cell, where a plain C
          // string would end.
          const auto* text = sqlite3_column_text(st, i);
          row.append(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(st, i)));
        }
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    return rows;
  }
  // For queries that give one row; several columns come back joined with '|', as the Northwind
  // sums use it. Any other count gives text such as "(0 rows)", which fails the comparison with a
  // readable value instead of indexing an empty vector.
  std::string One(const std::string& sql) const {
    std::vector<std::string> rows = Rows(sql);
    return rows.size() == 1 ? rows[0]
                            : "(" + std::to_string(rows.size()) + " rows)";
  }

 private:
  sqlite3* db_ = nullptr;
};

// Uses the converter's own quoting, so that a table name with quotes and semicolons in it stays
// one identifier in the SQL the tests write.
std::string Q(const std::string& name) {
  return QuoteIdentifier(SqlDialect::kSqlite, name);
}

// A converted cell back in the export's text, by the Access field's type.
std::string ExportText(sqlite3_stmt* st, int i, const jet::Field& f) {
  // The storage class alone does not tell the Access type: a Boolean comes back as an integer, and
  // a date, a Currency and a Guid all as text. So the code looks at the storage class first and at
  // the field's type where the export writes the value differently.
  const int type = sqlite3_column_type(st, i);
  if (type == SQLITE_NULL) return kNull;
  std::string out;
  if (type == SQLITE_BLOB) {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, i));
    jet::AppendHexBytes(p, static_cast<size_t>(sqlite3_column_bytes(st, i)),
                        &out);
    return out;
  }
  // The converted cell is 0 or 1, while the export's side of the comparison has the words.
  if (f.Type() == jet::kTypeBoolean) {
    return sqlite3_column_int(st, i) != 0 ? "True" : "False";
  }
  // SQLite has no single-precision type and hands back a double. Narrowing it to float first makes
  // it the Single that Access held, so that both sides format the same value; 1.1 must not appear
  // with the further digits of a double.
  if (type == SQLITE_FLOAT && f.Type() == jet::kTypeSingle) {
    AppendExportNumber(static_cast<float>(sqlite3_column_double(st, i)), &out);
    return out;
  }
  if (type == SQLITE_FLOAT) {
    AppendExportNumber(sqlite3_column_double(st, i), &out);
    return out;
  }
  // Text, integers, exact decimals and dates are taken as SQLite gives them; of these only dates
  // need more work.
  out.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
             static_cast<size_t>(sqlite3_column_bytes(st, i)));
  if (f.Type() == jet::kTypeDate) {
    // The export leaves out a midnight time and the day of a time alone.
    const std::string midnight = " 00:00:00";
    // The midnight test comes first and excludes the other. Date 45000.0 is stored as "2023-03-15
    // 00:00:00" and becomes "2023-03-15"; 0.25 is stored as "1899-12-30 06:00:00" and becomes
    // "06:00:00". Day zero at midnight matches both patterns and keeps its day, where cutting both
    // parts would leave nothing of it.
    if (out.ends_with(midnight)) {
      out.resize(out.size() - midnight.size());
    } else if (out.starts_with("1899-12-30 ")) {
      // Eleven characters: the ten of the date and the space after it.
      out.erase(0, 11);
    }
  }
  return out;
}

// The rows of `table` as the export writes their values, and as the
// converted table holds them, each side sorted: the same multiset, or a
// failure naming the first difference. Complex fields live elsewhere.
void ExpectSameRows(jet::Database& db, const Sqlite& s,
                    const std::string& table) {
  SCOPED_TRACE(table);
  auto opened = db.OpenTable(table);
  // An ASSERT in a helper returns from the helper only, so a caller that loops over tables goes on
  // to the next one with this failure recorded.
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  std::shared_ptr<jet::Recordset> rs = *opened;
  // Used for the names and types of the compared columns, in the recordset's order. The values are
  // read from rs->Fields() again for every row, with the same complex fields skipped, so that both
  // sides have their cells in the same places.
  std::vector<jet::Field> fields;
  for (const jet::Field& f : rs->Fields()) {
    if (f.Type() != jet::kTypeComplex) fields.push_back(f);
  }
  std::vector<std::string> expected;
  while (!rs->Eof()) {
    std::string row;
    bool first = true;
    for (const jet::Field& f : rs->Fields()) {
      if (f.Type() == jet::kTypeComplex) continue;
      // A flag and not an index decides on the separator: with a complex field in front, the first
      // cell written is not at index 0.
      if (!first) row += "|";
      first = false;
      const jet::Value& v = f.Value();
      if (jet::IsNull(v)) {
        // Text goes in unchanged, since the converted side holds it unchanged too. Other types go
        // through AppendExportValue, which gives the form that ExportText rebuilds from the SQLite
        // cell.
        row += kNull;
      } else if (auto* text = std::get_if<std::string>(&v)) {
        row += *text;
      } else {
        AppendExportValue(v, &row);
      }
    }
    expected.push_back(row);
    // Leaving here on an error also ends the loop, which might otherwise wait for an end of the
    // rows that a failed move never reaches.
    ASSERT_TRUE(rs->MoveNext().ok());
  }
  std::string sql = "SELECT ";
  for (size_t i = 0; i < fields.size(); ++i) {
    sql += (i ? ", " : "") + Q(fields[i].Name());
  }
  sql += " FROM " + Q(table);
  // With no plain field there is nothing to select, but the rows still count. SELECT 1 gives one
  // result for each row, and the loop over the empty field list turns it into "", just as the
  // export's side did, so the comparison comes down to the number of rows.
  if (fields.empty()) sql = "SELECT 1 FROM " + Q(table);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(s.get(), sql.c_str(), -1, &st, nullptr),
            SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(s.get());
  std::vector<std::string> actual;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) row += "|";
      row += ExportText(st, static_cast<int>(i), fields[i]);
    }
    actual.push_back(row);
  }
  sqlite3_finalize(st);
  // Neither side promises an order, and a SELECT without ORDER BY has none. Sorting keeps
  // duplicates, so a row stored twice or lost among equal ones still shows, by the size check or
  // at the first difference.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  // Must hold before the loop, which indexes both vectors by the size of one.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << "row " << i << " of the sorted rows";
  }
}

// SQLite does not enforce foreign keys on a connection unless told to, so orphaned rows can be
// written without an error. The second check finds them: it gives one row for each violation,
// hence the empty list. The first gives the single row "ok" when the file's structure holds.
void ExpectSound(const Sqlite& s) {
  EXPECT_EQ(s.Rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(s.Rows("PRAGMA foreign_key_check"), std::vector<std::string>{});
}

// A status still at -1 means that Convert never ran: either the target could not be opened, and
// err says why, or the source database could not.
struct Converted {
  int status = -1;
  std::string err;
};

// Runs the conversion inside the test process under the file name "in", which is why the expected
// messages start with "opendb-cli: in:". Default target options refuse an existing file, so out
// must not exist yet. The target is destroyed on return, before the caller opens the result.
Converted ConvertTo(jet::Database& db, const std::string& out,
                    bool unwrap_ole = false) {
  Converted c;
  auto target = OpenSqliteTarget(out, {});
  if (!target.ok()) {
    c.err = target.error().ToString();
    return c;
  }
  std::ostringstream err;
  c.status =
      Convert(db, **target, {.unwrap_ole = unwrap_ole, .file = "in"}, err);
  c.err = err.str();
  return c;
}

// A test database converted into out.sqlite in a directory of its own.
struct ConvertedFile {
  // Converts at once on construction. When the bytes do not open, result keeps its -1, so tests
  // check opened before they look at the rest.
  explicit ConvertedFile(std::vector<std::byte> bytes)
      : opened(test_support::OpenBytes(std::move(bytes))) {
    if (opened.ok()) result = ConvertTo(**opened, out);
  }
  // The order of these members matters: out is built from dir and so has to follow it, and both
  // must be ready when the constructor's body converts. A Sqlite declared after this struct in a
  // test is closed before dir is destroyed.
  test_support::OpenedBytes opened;
  test_support::ScopedTempDir dir;
  const std::string out = dir.File("out.sqlite");
  Converted result;
};

// A unique one-column key; column is the zero-based position in the table's column list.
fixture::Index PrimaryKey(size_t column = 0) {
  fixture::Index pk;
  pk.name = "PrimaryKey";
  pk.columns = {{column}};
  pk.kind = fixture::IndexKind::kPrimaryKey;
  pk.unique = true;
  return pk;
}

// Compared with the exact names expected, so a temporary or journal file left by the converter is
// a failure. Sorted because a directory is listed in no fixed order.
std::vector<std::string> DirectoryEntries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every type with a value and with Null, "" beside Null, and names that
// hold quotes, semicolons and comment marks.
TEST(ConvertTest, TypesNullsAndHostileNames) {
  // Put into SQL without proper quoting, this name would close its own quotes, end the statement
  // and comment out the remainder. The query on sqlite_master further down requires it to come
  // through unchanged, as the only table.
  const std::string table = "Odd \"T\"; DROP TABLE x; --";
  const std::string text = "na\"me'; --";
  fixture::Table t;
  t.name = table;
  t.columns = {{"Id", fixture::kLong},
               {text, fixture::kText, 100},
               {"Memo", fixture::kMemo},
               {"Money", fixture::kCurrency},
               {"Dec", fixture::kDecimal, 0, false, 28, 6},
               {"When", fixture::kDate},
               {"Flag", fixture::kBoolean},
               {"G", fixture::kGuid},
               {"D", fixture::kDouble},
               {"S", fixture::kSingle},
               {"B", fixture::kByte},
               {"I", fixture::kInteger},
               {"Bin", fixture::kBinary, 8},
               {"Ole", fixture::kOle}};
  // The first three groups of a Guid are stored low byte first: 33 22 11 00 reads as 00112233, 55
  // 44 as 4455 and 77 66 as 6677. The last eight bytes read in the order they stand.
  jet::Guid guid{{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99,
                  0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  // 10^27 does not fit 64 bits, which end near 1.8 * 10^19. With a scale of 6 and the sign set,
  // the value is -10^21 with the fraction .123456, and a digit lost at either end would show.
  unsigned __int128 big = 1;
  for (int i = 0; i < 27; ++i) big *= 10;
  big += 123456;  // 28 digits, beyond a double's 17
  // The first row has ordinary values and limits such as 255 and -32768, the second empty strings,
  // zeros, negatives and a time without a day. The third is Null except for its key, a date at
  // midnight and the flag.
  t.rows = {
      {int32_t{1}, std::string("a'b\"c;\n"), std::string(3000, 'm'),
       jet::Currency{123456}, jet::Decimal{big, 6, true}, jet::Date{45000.5},
       true, guid, 0.1, 1.1f, uint8_t{255}, int16_t{-32768},
       jet::Binary{{0, 1, 2}}, jet::Binary{{'P', 'K', 3, 4}}},
      {int32_t{2}, std::string(""), std::string(""), jet::Currency{-1},
       jet::Decimal{5000000, 6, false}, jet::Date{0.25}, false, jet::Null{},
       -1e300, 2.5e-8f, uint8_t{0}, int16_t{0}, jet::Null{}, jet::Null{}},
      {int32_t{3}, jet::Null{}, jet::Null{}, jet::Null{}, jet::Null{},
       jet::Date{45000.0}, false, jet::Null{}, jet::Null{}, jet::Null{},
       jet::Null{}, jet::Null{}, jet::Null{}, jet::Null{}},
  };
  t.indexes = {PrimaryKey()};
  fixture::Database d;
  d.tables.push_back(t);
  ConvertedFile f(fixture::Build(d));
  ASSERT_TRUE(f.opened.ok()) << f.opened.error().ToString();
  jet::Database& access = **f.opened;
  const Converted& c = f.result;
  const std::string& out = f.out;
  ASSERT_EQ(c.status, kExitOk) << c.err;
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(DirectoryEntries(f.dir.path()),
            std::vector<std::string>{"out.sqlite"});

  Sqlite s(out);
  ExpectSound(s);
  EXPECT_EQ(s.Rows("SELECT name FROM sqlite_master WHERE type = 'table'"),
            std::vector<std::string>{table});
  ExpectSameRows(access, s, table);
  struct Case {
    std::string sql;
    std::string expected;
  };
  const std::string from = " FROM " + Q(table) + " ORDER BY Id";
  // group_concat leaves out NULL, so the Money case lists two of the three rows: 123456
  // ten-thousandths as 12.3456 and -1 as -0.0001. The text case wraps its column in coalesce to
  // keep the third row in view. Cases that end in LIMIT 1 read the row with Id 1.
  const Case cases[] = {
      // "" and Null stay apart.
      {"SELECT group_concat(coalesce(typeof(" + Q(text) +
           "), '') || ':' || "
           "coalesce(" +
           Q(text) + ", 'null'), ',')" + from,
       "text:a'b\"c;\n,text:,null:null"},
      // Money and decimals exact, as text; never a rounded double.
      {"SELECT group_concat(typeof(Money) || ':' || Money, ',')" + from,
       "text:12.3456,text:-0.0001"},
      {"SELECT Dec" + from + " LIMIT 1", "-1000000000000000000000.123456"},
      // Dates in one form, the time always there.
      {"SELECT group_concat(\"When\", ',')" + from,
       "2023-03-15 12:00:00,1899-12-30 06:00:00,2023-03-15 00:00:00"},
      {"SELECT group_concat(typeof(Flag) || Flag, ',')" + from,
       "integer1,integer0,integer0"},
      {"SELECT G" + from + " LIMIT 1",
       "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
      {"SELECT S" + from + " LIMIT 1", "1.1"},
      {"SELECT typeof(Bin) || hex(Bin)" + from + " LIMIT 1", "blob000102"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(s.One(k.sql), k.expected);
  }
}

// --unwrap-ole: an OLE Object field's blob is the file the object holds;
// a value with no file in it, and any Binary field, stay as stored.
TEST(ConvertTest, UnwrapOleStoresTheObjectsFile) {
  const fixture::ByteString bmp = fixture::BmpImage(2, 1);
  fixture::OleWrapperSpec pbrush;
  pbrush.native = bmp;
  const fixture::ByteString wrapped = fixture::OleWrapper(pbrush);
  const fixture::ByteString raw = {1, 2, 3};
  fixture::Table t;
  t.name = "Docs";
  t.columns = {{"Id", fixture::kLong},
               {"Doc", fixture::kOle},
               {"Raw", fixture::kBinary, 200}};
  // The same wrapped bytes stand in an OLE field and in a Binary one, so the test can tell a
  // choice made by field type from one made by content. The second row's three bytes hold no
  // object at all.
  t.rows = {{int32_t{1}, jet::Binary{wrapped}, jet::Binary{wrapped}},
            {int32_t{2}, jet::Binary{raw}, jet::Null{}}};
  fixture::Database d;
  d.tables.push_back(t);
  auto opened = test_support::OpenBytes(fixture::Build(d));
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  auto hex = [](const fixture::ByteString& b) {
    return jet::HexBytes(b.data(), b.size());
  };
  // One source is converted twice, each time into a new directory, so the option is the only
  // difference. Doc of row 1 changes from the wrapper to the bare bitmap; the other cells must be
  // the same in both runs.
  for (bool unwrap : {false, true}) {
    SCOPED_TRACE(unwrap);
    test_support::ScopedTempDir dir;
    const std::string out = dir.File("out.sqlite");
    Converted c = ConvertTo(**opened, out, unwrap);
    ASSERT_EQ(c.status, kExitOk) << c.err;
    Sqlite s(out);
    // hex() of NULL is "": a NULL is kept NULL here.
    EXPECT_EQ(s.Rows("SELECT lower(hex(Doc)), iif(Raw IS NULL, NULL, "
                     "lower(hex(Raw))) FROM Docs ORDER BY Id"),
              (std::vector<std::string>{
                  hex(unwrap ? bmp : wrapped) + "|" + hex(wrapped),
                  hex(raw) + "|" + kNull}));
  }
}

// Enforced relationships become foreign keys with their cascades; one the
// rows do not hold is left out and named, and the rows stay.
TEST(ConvertTest, RelationshipsBecomeForeignKeys) {
  fixture::Database d;
  fixture::Table customers;
  customers.name = "Customers";
  customers.columns = {{"ID", fixture::kLong}, {"Name", fixture::kText, 20}};
  customers.rows = {{int32_t{1}, std::string("Ann")},
                    {int32_t{2}, std::string("Bob")}};
  customers.indexes = {PrimaryKey()};
  fixture::Table orders;
  orders.name = "Orders";
  orders.columns = {{"ID", fixture::kLong}, {"CustomerID", fixture::kLong}};
  // Order 12 has no customer. A Null in a foreign key column breaks no rule, so CustomersOrders
  // must still become a key.
  orders.rows = {{int32_t{10}, int32_t{1}},
                 {int32_t{11}, int32_t{2}},
                 {int32_t{12}, jet::Null{}}};
  orders.indexes = {PrimaryKey()};
  fixture::Table lines;
  lines.name = "Lines";
  lines.columns = {{"OrderID", fixture::kLong}, {"Qty", fixture::kLong}};
  // Order 10 exists and 99 does not. This one row is the "1 row of Lines" in the expected message,
  // and it is what keeps OrdersLines from becoming a key.
  lines.rows = {{int32_t{10}, int32_t{5}}, {int32_t{99}, int32_t{7}}};
  // Lines first: the tables are made parents first all the same.
  d.tables = {lines, orders, customers};
  fixture::AddRelationships(
      d, {{"CustomersOrders", "Orders", "CustomerID", "Customers", "ID",
           int32_t{1}, int32_t{0}, int32_t{0x1100}},
          {"OrdersLines", "Lines", "OrderID", "Orders", "ID"},
          {"Loose", "Lines", "Qty", "Customers", "ID", int32_t{1}, int32_t{0},
           int32_t{2}}});
  ConvertedFile f(fixture::Build(d));
  ASSERT_TRUE(f.opened.ok()) << f.opened.error().ToString();
  jet::Database& access = **f.opened;
  const Converted& c = f.result;
  const std::string& out = f.out;
  ASSERT_EQ(c.status, kExitOk) << c.err;
  // The comparison is exact, so it also shows that 'Loose' is dropped without a message, although
  // the quantities 5 and 7 name no customer. The status is still kExitOk: a relationship left out
  // does not make the result partial.
  EXPECT_EQ(c.err,
            "opendb-cli: in: relationship 'OrdersLines' left out: 1 row of "
            "Lines name no row of Orders\n");
  Sqlite s(out);
  ExpectSound(s);
  for (const char* table : {"Customers", "Orders", "Lines"}) {
    ExpectSameRows(access, s, table);
  }
  // id|seq|table|from|to|on_update|on_delete|match
  EXPECT_EQ(s.Rows("PRAGMA foreign_key_list(Orders)"),
            std::vector<std::string>{
                "0|0|Customers|CustomerID|ID|CASCADE|CASCADE|NONE"});
  EXPECT_EQ(s.Rows("PRAGMA foreign_key_list(Lines)"),
            std::vector<std::string>{});
  // The rebuilt table kept its rows and its place.
  EXPECT_EQ(s.One("SELECT count(*) FROM Lines"), "2");
}

// Multi-valued and attachment fields become tables TABLE__FIELD keyed by
// the parent's key and the value's position.
TEST(ConvertTest, ComplexColumnsBecomeChildTables) {
  fixture::Database db;
  db.version = fixture::Version::kAce14;
  fixture::Table t;
  t.name = "Items";
  t.columns = {{"ID", fixture::kLong},
               {"Tags", fixture::kComplex},
               {"Files", fixture::kComplex}};
  // A complex field stores only an id in the row; the values are in rows of their own that carry
  // this id. Tags and Files each count their own ids, so both can use 1. Item 2 has no files at
  // all.
  t.rows = {{int32_t{1}, jet::ComplexId{1}, jet::ComplexId{1}},
            {int32_t{2}, jet::ComplexId{2}, jet::Null{}}};
  t.indexes = {PrimaryKey()};
  db.tables.push_back(t);
  fixture::ComplexColumn tags;
  tags.table = "Items";
  tags.column = "Tags";
  tags.value_type = fixture::kText;
  // The order here gives the positions 1 and 2 within an item. The comma in "red, dark" must not
  // split the value, and the empty tag of item 2 must remain a row with "" in it, since a NULL
  // would show as the marker.
  tags.rows = {{1, {std::string("red, dark")}},
               {1, {std::string("blue")}},
               {2, {std::string("")}}};
  fixture::ComplexColumn files;
  files.kind = fixture::ComplexColumn::Kind::kAttachment;
  files.table = "Items";
  files.column = "Files";
  // The file is stored in its encoded, deflated form. The expected 616263 is "abc" itself, so the
  // converter has to decode the data before it writes the blob.
  files.rows = {
      {1, fixture::AttachmentCells(
              "abc.txt", "txt",
              fixture::EncodeFileData("txt", {'a', 'b', 'c'},
                                      fixture::FileDataForm::kDeflated))}};
  fixture::AddComplexColumns(db, {tags, files});
  ConvertedFile f(fixture::Build(db));
  ASSERT_TRUE(f.opened.ok()) << f.opened.error().ToString();
  jet::Database& access = **f.opened;
  const Converted& c = f.result;
  const std::string& out = f.out;
  ASSERT_EQ(c.status, kExitOk) << c.err;
  Sqlite s(out);
  ExpectSound(s);
  // Compares the ID column alone, as complex fields are skipped; the queries that follow check
  // their contents.
  ExpectSameRows(access, s, "Items");
  EXPECT_EQ(s.Rows("SELECT * FROM Items__Tags ORDER BY 1, 2"),
            (std::vector<std::string>{"1|1|red, dark", "1|2|blue", "2|1|"}));
  EXPECT_EQ(s.Rows("SELECT ID, position, file_name, file_type, typeof(data), "
                   "hex(data) FROM Items__Files"),
            std::vector<std::string>{"1|1|abc.txt|txt|blob|616263"});
  for (const char* child : {"Items__Tags", "Items__Files"}) {
    // Both child tables point at the parent's key with cascades, so deleting or renumbering an
    // item carries over to its values when foreign keys are enforced.
    EXPECT_EQ(s.Rows(std::string("PRAGMA foreign_key_list(") + child + ")"),
              std::vector<std::string>{"0|0|Items|ID|ID|CASCADE|CASCADE|NONE"});
  }
}

// A select that means the same in SQLite is a view; any other query is a
// row of access_queries, named on standard error.
TEST(ConvertTest, QueriesBecomeViewsOrRows) {
  fixture::Database d;
  fixture::Table t;
  t.name = "Orders";
  t.columns = {{"ID", fixture::kLong},
               {"Qty", fixture::kLong},
               {"Shipped", fixture::kDate}};
  t.rows = {{int32_t{1}, int32_t{3}, jet::Date{45000.0}},
            {int32_t{2}, int32_t{8}, jet::Null{}},
            {int32_t{3}, int32_t{9}, jet::Date{45001.0}}};
  t.indexes = {PrimaryKey()};
  d.tables.push_back(t);
  // A saved query is a set of rows, one for each part of the statement. These helpers make the row
  // for the source table and the one for the condition; the text expected for 'Odd' at the end
  // shows the SQL that such rows add up to.
  auto input = [] {
    return fixture::QueryRow{.attribute = 5, .name1 = std::string("Orders")};
  };
  auto where = [](const char* e) {
    return fixture::QueryRow{.attribute = 8, .expression = std::string(e)};
  };
  const fixture::QueryRow all{.attribute = 3, .flag = int16_t{1}};
  // The first two have plain comparisons and become views. 'Odd' calls a function and stays text.
  // The name starting with "~sq_" is of the kind Access gives its hidden queries; it must appear
  // neither in access_queries nor on standard error.
  fixture::AddQueries(d, {{"Big", {input(), where("Qty > 5"), all}},
                          {"Open", {input(), where("Shipped Is Null"), all}},
                          {"Odd", {input(), where("Qty > Abs(-5)"), all}},
                          {"~sq_fOrders", {input(), all}}});
  ConvertedFile f(fixture::Build(d));
  ASSERT_TRUE(f.opened.ok()) << f.opened.error().ToString();
  const Converted& c = f.result;
  const std::string& out = f.out;
  // A query kept as text still counts as success, as long as access_queries could take it.
  ASSERT_EQ(c.status, kExitOk) << c.err;
  EXPECT_EQ(c.err,
            "opendb-cli: in: query 'Odd' (select) kept in access_queries\n");
  Sqlite s(out);
  ExpectSound(s);
  // Quantities 8 and 9 exceed 5, which are the orders 2 and 3. Reading through the view shows that
  // it runs, not just that its text was stored.
  EXPECT_EQ(s.Rows("SELECT ID FROM Big ORDER BY ID"),
            (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(s.Rows("SELECT ID FROM Open"), std::vector<std::string>{"2"});
  EXPECT_EQ(s.Rows("SELECT * FROM access_queries"),
            std::vector<std::string>{
                "Odd|select|SELECT *\nFROM Orders\nWHERE Qty > Abs(-5);"});
}

// What becomes a view: only SQL whose meaning cannot change.
TEST(ConvertViewTest, TranslatesOnlyWhatMeansTheSame) {
  // The plan is made by hand, with no database behind it: the translator needs just the table
  // names and the names and types of the columns, to resolve a reference and to judge whether a
  // comparison keeps its meaning.
  ConvertPlan plan;
  auto table = [&](const char* name,
                   std::vector<std::pair<const char*, int16_t>> columns) {
    TablePlan t;
    t.name = name;
    for (const auto& [column, type] : columns) {
      ColumnPlan c;
      c.field = jet::Field(column, type, 0);
      t.columns.push_back(c);
    }
    plan.tables.push_back(t);
  };
  // Qty stands in both tables on purpose, so that an unqualified Qty over the two is ambiguous,
  // and a star over their join would give two columns of one name.
  table("Orders", {{"ID", jet::kTypeLong},
                   {"CustomerID", jet::kTypeText},
                   {"Freight", jet::kTypeCurrency},
                   {"Qty", jet::kTypeInteger}});
  table("Order Lines", {{"OrderID", jet::kTypeLong}, {"Qty", jet::kTypeLong}});
  // A null postgresql means that the case is not checked for that dialect, not that no view is
  // expected there.
  struct Case {
    const char* access;
    const char* sqlite;  // nullptr: no view
    const char* postgresql = nullptr;
  };
  // In the accepted cases each name is resolved and written as the plan spells it, so "orders"
  // becomes "Orders", and a listed column gets an explicit AS. SQLite sorts NULL lowest, first
  // when ascending and last when descending. PostgreSQL does the reverse, so there the same order
  // has to be spelled out with NULLS FIRST or NULLS LAST.
  const Case cases[] = {
      {"SELECT *\nFROM Orders;", "SELECT * FROM \"Orders\""},
      {"SELECT Orders.ID, [Orders].[Qty] AS [Count \"x\"]\nFROM Orders\n"
       "WHERE (((Orders.Qty)>5) And Not Orders.ID<=-2)\nORDER BY Orders.ID "
       "DESC, Qty;",
       "SELECT \"Orders\".\"ID\" AS \"ID\", \"Orders\".\"Qty\" AS \"Count "
       "\"\"x\"\"\" FROM \"Orders\" WHERE (((\"Orders\".\"Qty\") > 5) AND NOT "
       "\"Orders\".\"ID\" <= -2) ORDER BY \"Orders\".\"ID\" DESC, "
       "\"Orders\".\"Qty\"",
       "SELECT \"Orders\".\"ID\" AS \"ID\", \"Orders\".\"Qty\" AS \"Count "
       "\"\"x\"\"\" FROM \"Orders\" WHERE (((\"Orders\".\"Qty\") > 5) AND NOT "
       "\"Orders\".\"ID\" <= -2) ORDER BY \"Orders\".\"ID\" DESC NULLS LAST, "
       "\"Orders\".\"Qty\" NULLS FIRST"},
      {"SELECT o.ID, l.Qty\nFROM orders AS o LEFT JOIN [Order Lines] AS l ON "
       "o.ID = l.OrderID\nWHERE o.CustomerID Is Not Null;",
       "SELECT \"o\".\"ID\" AS \"ID\", \"l\".\"Qty\" AS \"Qty\" FROM "
       "\"Orders\" AS \"o\" LEFT JOIN \"Order Lines\" AS \"l\" ON \"o\".\"ID\" "
       "= \"l\".\"OrderID\" WHERE \"o\".\"CustomerID\" IS NOT NULL"},
      {"SELECT Orders.Qty, Count(*) AS N\nFROM Orders\nGROUP BY Orders.Qty;",
       "SELECT \"Orders\".\"Qty\" AS \"Qty\", count(*) AS \"N\" FROM "
       "\"Orders\" GROUP BY \"Orders\".\"Qty\""},
      // Access compares text without regard to case.
      {"SELECT * FROM Orders WHERE CustomerID = 'abc';", nullptr},
      {"SELECT * FROM Orders WHERE CustomerID = OrderID;", nullptr},
      // Money is text in SQLite: the comparison would be of text.
      {"SELECT * FROM Orders WHERE Freight > 5;", nullptr},
      {"SELECT * FROM Orders ORDER BY CustomerID;", nullptr},
      {"SELECT Sum(Qty) AS S FROM Orders;", nullptr},
      {"SELECT Count(*) FROM Orders;", nullptr},  // Access names it Expr1000
      {"SELECT DISTINCT Qty FROM Orders;", nullptr},
      {"SELECT TOP 5 * FROM Orders;", nullptr},
      {"SELECT * FROM Orders WHERE Qty > 1.5;", nullptr},
      {"SELECT * FROM Orders WHERE Qty / 2 > 1;", nullptr},
      {"SELECT ID & CustomerID AS X FROM Orders;", nullptr},
      {"SELECT * FROM Orders WHERE ID > #2024-01-01#;", nullptr},
      {"SELECT * FROM [Other Query];", nullptr},
      {"SELECT Qty FROM Orders, [Order Lines];", nullptr},  // ambiguous
      {"SELECT * FROM Orders INNER JOIN [Order Lines] ON ID = OrderID;",
       nullptr},  // two Qty columns
      {"SELECT ID AS A, Qty AS a FROM Orders;", nullptr},
      {"SELECT Qty FROM Orders GROUP BY Qty HAVING Count(*) > 1;", nullptr},
      {"SELECT * FROM Orders; DROP TABLE Orders;", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.access);
    jet::QueryDef q("Q", {0, k.access, {}});
    std::optional<std::string> sqlite =
        TranslateView(SqlDialect::kSqlite, q, plan);
    if (k.sqlite == nullptr) {
      EXPECT_EQ(sqlite, std::nullopt);
      continue;
    }
    // The substitute text makes a refused translation fail as a readable mismatch, without reading
    // an empty optional.
    EXPECT_EQ(sqlite.value_or("(none)"), k.sqlite);
    if (k.postgresql != nullptr) {
      EXPECT_EQ(
          TranslateView(SqlDialect::kPostgresql, q, plan).value_or("(none)"),
          k.postgresql);
    }
  }
  // A query with parameters, or of another kind, is never a view.
  jet::QueryDef with_parameter(
      "P", {0, "SELECT * FROM Orders;", {{"x", 4, "Long"}}});
  EXPECT_EQ(TranslateView(SqlDialect::kSqlite, with_parameter, plan),
            std::nullopt);
  jet::QueryDef append("A", {64, "SELECT * FROM Orders;", {}});
  EXPECT_EQ(TranslateView(SqlDialect::kSqlite, append, plan), std::nullopt);
}

// OUT is made only when the run completes: an existing one is refused
// unless forced, and a failure or a signal leaves nothing beside it.
TEST(ConvertTest, OutAppearsOnlyWhenComplete) {
  fixture::Database d;
  fixture::Table t;
  t.name = "T";
  t.columns = {{"Id", fixture::kLong}};
  t.rows = {{int32_t{1}}};
  d.tables = {t};
  // Two tables with one row each, because the failure further down is set to strike at the second
  // one, when the first is already written.
  t.name = "U";
  d.tables.push_back(t);
  auto opened = test_support::OpenBytes(fixture::Build(d));
  ASSERT_TRUE(opened.ok());
  test_support::ScopedTempDir dir;
  const std::string out = dir.File("out.sqlite");
  { std::ofstream(out) << "mine"; }
  // The block above has closed its stream, so the file with "mine" in it is complete on disk when
  // the target looks for it.
  auto refused = OpenSqliteTarget(out, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().description(),
            out + " exists; --force replaces it");
  TargetOptions force;
  force.force = true;
  auto forced = OpenSqliteTarget(out, force);
  ASSERT_TRUE(forced.ok());
  std::ostringstream err;
  EXPECT_EQ(Convert(**opened, **forced, {}, err), kExitOk) << err.str();
  // The temporary Sqlite is closed at the end of this statement, before the file is removed. A
  // count from U shows that the old content was replaced by a real database.
  EXPECT_EQ(Sqlite(out).One("SELECT count(*) FROM U"), "1");
  std::filesystem::remove(out);

  // A target that fails on the second table's rows: nothing is left.
  class Failing : public ConvertTarget {
   public:
    // Passes each call on to a real SQLite target, so that the temporary file and the transactions
    // are genuine, and alters only the result of one commit.
    explicit Failing(std::unique_ptr<ConvertTarget> real)
        : real_(std::move(real)) {}
    SqlDialect Dialect() const override { return real_->Dialect(); }
    jet::Status CreateTables(const ConvertPlan& p) override {
      return real_->CreateTables(p);
    }
    jet::Status BeginRows(const TablePlan& t) override {
      return real_->BeginRows(t);
    }
    jet::Status AddRow(std::span<const Cell> row) override {
      return real_->AddRow(row);
    }
    jet::Status CommitRows() override {
      // Table T commits for real on the first call. The second call reports an error without
      // reaching the real target, which leaves the rows of U uncommitted there.
      if (++commits_ == 2) return jet::Error(jet::kErrDiskIo, "disk full");
      return real_->CommitRows();
    }
    void RollbackRows() override { real_->RollbackRows(); }
    jet::Status CreateIndexes(const TablePlan& t,
                              std::vector<LeftOut>* l) override {
      return real_->CreateIndexes(t, l);
    }
    jet::Status AddForeignKeys(std::span<const ForeignKeyPlan> k,
                               std::vector<LeftOut>* l) override {
      return real_->AddForeignKeys(k, l);
    }
    jet::Status CreateView(const ViewPlan& v) override {
      return real_->CreateView(v);
    }
    jet::Status StoreQueries(std::span<const SavedQuery> q) override {
      return real_->StoreQueries(q);
    }
    jet::Status Finish() override { return real_->Finish(); }
    void Abort() override { real_->Abort(); }

   private:
    std::unique_ptr<ConvertTarget> real_;
    int commits_ = 0;
  };
  auto real = OpenSqliteTarget(out, {});
  ASSERT_TRUE(real.ok());
  Failing failing(std::move(*real));
  std::ostringstream failed;
  EXPECT_EQ(Convert(**opened, failing, {.file = "in"}, failed), kExitFailed);
  EXPECT_EQ(failed.str(), "opendb-cli: in: disk full (3043)\n");
  // failing is still alive here, so the directory is empty because Convert had the target cleaned
  // up, and not through a destructor at the end of the test.
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{});

  // Interrupted while the temporary file is there.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto target = OpenSqliteTarget(out, {});
    raise(SIGINT);
    // Reached only if the signal did not end the child; the parent then sees a normal exit and
    // fails, whatever the code. _exit skips the destructors and exit handlers the child copied
    // from the test process, which could remove the shared directory.
    _exit(target.ok() ? 0 : 1);
  }
  int status = 0;
  // Waiting first makes sure that the child has finished its cleanup before the directory is
  // listed.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child has to die of SIGINT itself, not exit with some status after cleaning up, so that a
  // shell or other parent can tell it was interrupted.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{});
}

// A table whose rows cannot be read is named, left empty, and the rest
// converted; the status says the work is partial.
TEST(ConvertTest, DamagedTableIsNamedAndTheRestConverted) {
  fixture::Table t;
  t.name = "T";
  t.columns = {{"Id", fixture::kLong}};
  t.rows = {{int32_t{0}}, {int32_t{1}}, {int32_t{2}}, {int32_t{3}}};
  // Four rows at two to a page fill two pages, so the damage sits on the second page, behind rows
  // that read well.
  t.rows_per_page = 2;
  fixture::Database db;
  db.tables.push_back(t);
  t.name = "Whole";
  db.tables.push_back(t);
  fixture::Image image = fixture::BuildImage(db);
  const fixture::RowPlace& cut = image.layout.Table("T").rows[3];
  // The page keeps a two-byte entry, low byte first, for where the row starts. Moving the start to
  // one before the end leaves a row of a single byte, too short to hold its contents. The other
  // rows of T stay intact. The pages have to be changed before Flatten joins them into the file's
  // bytes.
  const uint16_t one_byte = static_cast<uint16_t>(cut.end() - 1);
  image.pages.at(cut.page)[cut.entry] = std::byte(one_byte & 0xFF);
  image.pages.at(cut.page)[cut.entry + 1] = std::byte(one_byte >> 8);
  ConvertedFile f(image.Flatten());
  ASSERT_TRUE(f.opened.ok()) << f.opened.error().ToString();
  jet::Database& access = **f.opened;
  const Converted& c = f.result;
  const std::string& out = f.out;
  EXPECT_EQ(c.status, kExitPartial);
  EXPECT_TRUE(
      c.err.starts_with("opendb-cli: in: table 'T': The database is "
                        "damaged"))
      << c.err;
  Sqlite s(out);
  ExpectSound(s);
  // Three of the four rows are undamaged, yet none may remain: a table is taken whole or left
  // empty, so a reader cannot mistake a part of it for the whole.
  EXPECT_EQ(s.One("SELECT count(*) FROM T"), "0");
  ExpectSameRows(access, s, "Whole");
}

// What SQLite refuses is named and left out, and the rest converted: a
// Null that an old row keeps in a field made required later, and queries
// when a table already has the name access_queries.
TEST(ConvertTest, WhatTheTargetRefusesIsNamed) {
  fixture::Database d;
  fixture::Table t;
  t.name = "Required";
  t.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 20}};
  t.columns[1].not_null = true;
  // The second row breaks the column's own rule, as a row written before the rule was made would.
  // The converted table carries NOT NULL, so SQLite refuses the row.
  t.rows = {{int32_t{1}, std::string("a")}, {int32_t{2}, jet::Null{}}};
  d.tables.push_back(t);
  fixture::Table q;
  q.name = "access_queries";
  q.columns = {{"Id", fixture::kLong}};
  q.rows = {{int32_t{7}}};
  d.tables.push_back(q);
  const fixture::QueryRow input{.attribute = 5,
                                .name1 = std::string("Required")};
  // A comparison of text is not translated to a view, because Access ignores case and SQLite does
  // not. The query therefore needs access_queries, the name that is already taken.
  const fixture::QueryRow where{.attribute = 8,
                                .expression = std::string("Name > 'a'")};
  const fixture::QueryRow all{.attribute = 3, .flag = int16_t{1}};
  fixture::AddQueries(d, {{"Named", {input, where, all}}});
  ConvertedFile f(fixture::Build(d));
  ASSERT_TRUE(f.opened.ok()) << f.opened.error().ToString();
  jet::Database& access = **f.opened;
  const Converted& c = f.result;
  const std::string& out = f.out;
  EXPECT_EQ(c.status, kExitPartial);
  EXPECT_EQ(c.err,
            "opendb-cli: in: table 'Required', row 2: NOT NULL constraint "
            "failed: Required.Name (3043); the table is left empty\n"
            "opendb-cli: in: the queries kept as text are left out: a table "
            "is named access_queries\n"
            "opendb-cli: in: query 'Named' (select) left out\n");
  Sqlite s(out);
  ExpectSound(s);
  // Row 1 was acceptable but goes with row 2, as the message says.
  EXPECT_EQ(s.One("SELECT count(*) FROM Required"), "0");
  // The user's own table of that name is converted like any other, with nothing of the queries
  // mixed into it.
  ExpectSameRows(access, s, "access_queries");
}

// An exact number from a value: Currency in ten-thousandths, integers as
// they are.
int64_t Scaled(const jet::Value& v) {
  // The unit depends on the type held: Currency 32.38 gives 323800, an integer 12 gives 12.
  // Multiplying a price by a quantity therefore stays in ten-thousandths.
  if (auto* m = std::get_if<jet::Currency>(&v)) return m->scaled;
  if (auto* i = std::get_if<int16_t>(&v)) return *i;
  if (auto* i = std::get_if<int32_t>(&v)) return *i;
  if (auto* i = std::get_if<uint8_t>(&v)) return *i;
  // Null ends here and adds nothing, which agrees with SQL's sum(), where NULL is passed over.
  return 0;
}

// Orders: count and freight; order lines: count, quantities, prices and
// price times quantity; each from the export's values and in SQLite, money
// in ten-thousandths so that both sums are exact.
// False when the file has no classic Northwind orders (the ACE template
// names its columns otherwise).
bool ExpectNorthwindSums(jet::Database& db, const Sqlite& s) {
  // Returns a pointer into the recordset's own fields, which is read again after each MoveNext for
  // the current row. It must not outlive the recordset. The name has to match in case as well.
  auto column = [](jet::Recordset& rs, const char* name) -> const jet::Field* {
    for (const jet::Field& f : rs.Fields()) {
      if (f.Name() == name) return &f;
    }
    return nullptr;
  };
  auto orders = db.OpenTable("Orders");
  // Up to the Freight check, a missing part only means that this is another kind of file, and the
  // answer is false. After it the file counts as a Northwind copy: a missing table or column is
  // then a test failure, and the function returns true.
  if (!orders.ok()) return false;
  const jet::Field* freight = column(**orders, "Freight");
  if (freight == nullptr) return false;
  int64_t order_count = 0, freight_sum = 0;
  while (!(*orders)->Eof()) {
    ++order_count;
    freight_sum += Scaled(freight->Value());
    // The break is needed because a failed move may leave Eof false for good.
    if (!(*orders)->MoveNext().ok()) {
      ADD_FAILURE() << "a row of the export fails";
      break;
    }
  }
  // Freight is stored as text, so the multiplication goes through a double. Rounding takes the
  // result back to the exact whole number, 32.38 to 323800, and the cast makes sum() add integers,
  // so its text has no ".0" and equals std::to_string.
  EXPECT_EQ(s.One("SELECT count(*), sum(CAST(round(Freight * 10000) AS "
                  "INTEGER)) FROM Orders"),
            std::to_string(order_count) + "|" + std::to_string(freight_sum));
  auto lines = db.OpenTable("Order Details");
  EXPECT_TRUE(lines.ok());
  if (!lines.ok()) return true;
  const jet::Field* price = column(**lines, "UnitPrice");
  const jet::Field* quantity = column(**lines, "Quantity");
  EXPECT_TRUE(price != nullptr && quantity != nullptr);
  if (price == nullptr || quantity == nullptr) return true;
  int64_t line_count = 0, quantities = 0, prices = 0, totals = 0;
  while (!(*lines)->Eof()) {
    ++line_count;
    quantities += Scaled(quantity->Value());
    prices += Scaled(price->Value());
    // With a price of 14.00 and a quantity of 12 this adds 140000 * 12 = 1680000, that is
    // 168.0000. The SQL below multiplies in the same units.
    totals += Scaled(price->Value()) * Scaled(quantity->Value());
    if (!(*lines)->MoveNext().ok()) {
      ADD_FAILURE() << "a row of the export fails";
      break;
    }
  }
  EXPECT_GT(line_count, 0);
  EXPECT_EQ(s.One("SELECT count(*), sum(Quantity), sum(CAST(round(UnitPrice * "
                  "10000) AS INTEGER)), sum(CAST(round(UnitPrice * 10000) AS "
                  "INTEGER) * Quantity) FROM \"Order Details\""),
            std::to_string(line_count) + "|" + std::to_string(quantities) +
                "|" + std::to_string(prices) + "|" + std::to_string(totals));
  return true;
}

// Every corpus file converts (or names its damaged table), sound, with
// the rows of every table equal to the export's; on the Northwind copies
// the order counts and sums match those of the export's values.
TEST(ConvertCorpusTest, EveryFileConvertsWithTheExportsRows) {
  const std::string corpus = test_support::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus beside the project";
  test_support::ScopedTempDir dir;
  int northwinds = 0;
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(corpus)) {
    SCOPED_TRACE(f.file);
    auto opened = jet::DBEngine::OpenDatabase(corpus + "/" + f.file, false,
                                              true, f.Connect());
    if (!opened.ok()) continue;  // what the open tests check
    // The same name serves each file in turn. The target refuses an existing file, so the loop has
    // to remove it at its end.
    const std::string out = dir.File("out.sqlite");
    Converted c = ConvertTo(**opened, out);
    ASSERT_TRUE(c.status == kExitOk || c.status == kExitPartial) << c.err;
    Sqlite s(out);
    ExpectSound(s);
    for (const jet::TableDef& t : (*opened)->TableDefs()) {
      // System tables are Access's own bookkeeping, and the rows of a linked table are in another
      // file.
      if (t.IsSystem() || t.IsLinked()) continue;
      // Matches the message for a table that could not be read, with the colon right after the
      // name. When the target refuses a row the message goes on with ", row" instead, so such a
      // table is not skipped here and its missing rows fail the comparison.
      const std::string damaged = "table '" + t.Name() + "': ";
      if (c.err.find(damaged) != std::string::npos) continue;
      ExpectSameRows(**opened, s, t.Name());
    }
    if (ExpectNorthwindSums(**opened, s)) ++northwinds;
    std::filesystem::remove(out);
  }
  // Without this the sums could go unchecked unnoticed, if no file in the corpus were recognised
  // as a Northwind copy.
  EXPECT_GT(northwinds, 0);
}

}  // namespace
}  // namespace cli
