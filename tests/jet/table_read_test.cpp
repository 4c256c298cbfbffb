// Reads fixture files through the object model and checks that every
// storage form decodes to the exact values written: all column types and
// their Nulls, compressed and plain text, the three long-value forms,
// deleted and overflow rows, rows older than a column, definitions over
// several pages, reference usage maps over several map pages, linked tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture/jet_complex.h"
#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "jet/value.h"
#include "support/temp_dir.h"

namespace {

using fixture::Version;
using jet::Value;
using Rows = std::vector<std::vector<Value>>;

// The names become the suffixes of the parameterized tests, so they must differ from each other
// and hold only letters, digits or underscores. ACE 14 is reached through the default branch.
const char* VersionName(Version v) {
  switch (v) {
    case Version::kJet3:
      return "Jet3";
    case Version::kJet4:
      return "Jet4";
    case Version::kAce12:
      return "Ace12";
    default:
      return "Ace14";
  }
}

// The files go to disk: some are sparse (pages past 33000) and some are
// the sources of linked tables, found beside the file that links them.
class TableReadTest : public ::testing::TestWithParam<Version> {
 protected:
  bool Jet3() const { return GetParam() == Version::kJet3; }

  std::string PathFor(const std::string& name) { return dir_.File(name); }

  // Writes `db` in the test's version and opens it.
  std::shared_ptr<jet::Database> Open(fixture::Database db,
                                      const std::string& name = "db.mdb") {
    // `db` is passed by value, so setting the version here leaves the caller's description
    // unchanged and overrides any version it had.
    db.version = GetParam();
    std::string path = PathFor(name);
    fixture::WriteFile(db, path);
    auto opened = jet::DBEngine::OpenDatabase(path);
    if (!opened.ok()) {
      // The ASSERT macros need a function returning void, so the failure is recorded by hand and
      // null is returned. Callers must check the pointer before using it.
      ADD_FAILURE() << "open: " << opened.error().ToString();
      return nullptr;
    }
    return *opened;
  }

  // Every row of `table`, in scan order.
  static Rows ReadAll(jet::Database& db, const std::string& table) {
    Rows rows;
    // On an error the rows read so far are returned along with a recorded failure, so a later
    // count mismatch may only be a consequence of the first message.
    auto rs = db.OpenTable(table);
    if (!rs.ok()) {
      ADD_FAILURE() << table << ": " << rs.error().ToString();
      return rows;
    }
    while (!(*rs)->Eof()) {
      std::vector<Value> row;
      // The values are gathered into `row` before MoveNext, since the fields are read again for
      // each record.
      for (const jet::Field& f : (*rs)->Fields()) row.push_back(f.Value());
      rows.push_back(std::move(row));
      jet::Status moved = (*rs)->MoveNext();
      // Without the break, a failed move that never reaches Eof would keep this loop running.
      if (!moved.ok()) {
        ADD_FAILURE() << table << ": " << moved.error().ToString();
        break;
      }
    }
    return rows;
  }

  // googletest builds a new fixture object for each test, so every test gets its own directory
  // object. PathFor and Open share it, which puts a link's source file beside the database.
  test_support::ScopedTempDir dir_;
};

std::string Printable(const Value& v) { return jet::FormatValue(v); }

// The size checks come first because the loops index `got` by the bounds of `want`. An ASSERT here
// leaves only this helper, not the calling test. Cells use EXPECT so that all mismatches are
// reported, and the alternative index is printed because two values of different types, such as an
// int16 0 and an int32 0, can look the same as text.
void ExpectRows(const Rows& got, const Rows& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t r = 0; r < want.size(); ++r) {
    ASSERT_EQ(got[r].size(), want[r].size()) << "row " << r;
    for (size_t c = 0; c < want[r].size(); ++c) {
      EXPECT_TRUE(got[r][c] == want[r][c])
          << "row " << r << " column " << c << ": got " << Printable(got[r][c])
          << " (alternative " << got[r][c].index() << "), want "
          << Printable(want[r][c]) << " (alternative " << want[r][c].index()
          << ")";
    }
  }
}

Value Text(const std::string& s) { return s; }
// Each byte is the seed plus seven times its position, modulo 256: `Bytes(5, 1)` is 1, 8, 15, 22,
// 29. The pattern repeats only after 256 bytes, so misplaced pieces of a long value show.
jet::Binary Bytes(size_t n, uint8_t seed) {
  jet::Binary b;
  for (size_t i = 0; i < n; ++i)
    b.bytes.push_back(static_cast<uint8_t>(seed + i * 7));
  return b;
}
// The alphabet repeats every 26 characters. Since 700 is not a multiple of 26, a piece that starts
// at position 700 begins with 'y' and not 'a', which exposes pieces joined in the wrong order.
std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

TEST_P(TableReadTest, EveryTypeWithValuesAndNulls) {
  fixture::Table t;
  t.name = "Types";
  t.columns = {{"Flag", fixture::kBoolean},   {"B", fixture::kByte},
               {"I", fixture::kInteger},      {"L", fixture::kLong},
               {"Money", fixture::kCurrency}, {"S", fixture::kSingle},
               {"D", fixture::kDouble},       {"When", fixture::kDate},
               {"Bin", fixture::kBinary, 20}, {"Txt", fixture::kText, 100},
               {"Ole", fixture::kOle},        {"Memo", fixture::kMemo},
               {"G", fixture::kGuid}};
  jet::Guid guid{{0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0x9A, 0xBC,
                  0xDE, 0xF0, 0x01, 0x02, 0x03, 0x04}};
  // The first row holds ordinary values, the second Nulls, and the third zeros and empty strings
  // or binaries. The third row makes sure that an empty value is not read as Null.
  Rows want = {
      {true, uint8_t{200}, int16_t{-12345}, int32_t{-2000000000},
       jet::Currency{-1234567}, 1.5f, -2.25, jet::Date{-1.75},
       jet::Binary{{0, 1, 2, 0xFF}}, Text("caf\xC3\xA9"), Bytes(5, 1),
       Text("memo"), guid},
      {false, jet::Null{}, jet::Null{}, jet::Null{}, jet::Null{}, jet::Null{},
       jet::Null{}, jet::Null{}, jet::Null{}, jet::Null{}, jet::Null{},
       jet::Null{}, jet::Null{}},
      {true, uint8_t{0}, int16_t{0}, int32_t{0}, jet::Currency{0}, 0.0f, 0.0,
       jet::Date{0}, jet::Binary{}, Text(""), jet::Binary{}, Text(""), guid},
  };
  // Columns are added only for versions that are tested with them. Each added column needs one
  // value in all three rows, in the same order, or the later values would land under the wrong
  // column.
  if (!Jet3()) {
    t.columns.push_back({"Dec", fixture::kDecimal, 0, false, 28, 4});
    // The two halves hold different digits, so swapped or truncated words of the 128-bit number
    // change the value.
    unsigned __int128 big =
        (static_cast<unsigned __int128>(0x0123456789ABCDEFull) << 64) |
        0xFEDCBA9876543210ull;
    want[0].push_back(jet::Decimal{big, 4, true});
    want[1].push_back(jet::Null{});
    want[2].push_back(jet::Decimal{0, 4, false});
  }
  if (GetParam() == Version::kAce12 || GetParam() == Version::kAce14) {
    t.columns.push_back({"Big", fixture::kBigInt});
    t.columns.push_back({"Suppliers", fixture::kComplex});
    want[0].push_back(int64_t{-9000000000000000000});
    want[0].push_back(jet::ComplexId{42});
    want[1].push_back(jet::Null{});
    want[1].push_back(jet::Null{});
    want[2].push_back(int64_t{0});
    want[2].push_back(jet::ComplexId{0});
  }
  // This copy is taken after the last column is added and before the expectations change below:
  // the file must store complex ids, while `want` goes on to hold the lists the reader returns.
  t.rows = want;
  // A complex column's stored id reads as the hidden rows it names.
  const bool ace =
      GetParam() == Version::kAce12 || GetParam() == Version::kAce14;
  if (ace) {
    // `back()` is the Suppliers cell because that column was added last. Id 42 owns the single
    // hidden value 7 defined further down. Id 0 owns none, so it reads as an empty list and not as
    // Null.
    want[0].back() = jet::List{{int32_t{7}}, fixture::kLong};
    want[2].back() = jet::List{{}, fixture::kLong};
  }
  // A Yes/No column cannot hold Null: Null is written, No is read.
  t.rows[1][0] = jet::Null{};
  fixture::Database db;
  db.tables.push_back(t);
  // The complex column refers to its table and column by name, so the table is already in `db` at
  // this point. Each entry of `rows` pairs a stored id with the values kept under it.
  if (ace) {
    fixture::ComplexColumn suppliers;
    suppliers.table = "Types";
    suppliers.column = "Suppliers";
    suppliers.rows = {{42, {int32_t{7}}}};
    fixture::AddComplexColumns(db, {suppliers});
  }
  auto opened = Open(db);
  ASSERT_TRUE(opened);
  ExpectRows(ReadAll(*opened, "Types"), want);
}

// Some converted .accdb files keep every column, fixed-size ones too, in the
// variable area (the fixed flag clear).
TEST_P(TableReadTest, FixedTypesStoredAsVariableColumns) {
  fixture::Table t;
  t.name = "Loose";
  // The last `true` puts the column in the variable area; 18 and 0 merely fill the precision and
  // scale positions before it. The column named Fixed stays in the fixed area, so both areas are
  // used in one row.
  t.columns = {{"Id", fixture::kLong, 0, false, 18, 0, true},
               {"Name", fixture::kText, 40},
               {"Price", fixture::kCurrency, 0, false, 18, 0, true},
               {"Ratio", fixture::kDouble, 0, false, 18, 0, true},
               {"When", fixture::kDate, 0, false, 18, 0, true},
               {"Fixed", fixture::kInteger}};
  // In the second row Ratio has a value between Null neighbours, so its position is right only if
  // the empty entries before it are counted.
  t.rows = {
      {int32_t{1}, Text("a"), jet::Currency{15000}, 0.25, jet::Date{45000.5},
       int16_t{9}},
      {jet::Null{}, Text("b"), jet::Null{}, -1.0, jet::Null{}, jet::Null{}},
  };
  fixture::Database db;
  db.tables.push_back(t);
  auto opened = Open(db);
  ASSERT_TRUE(opened);
  ExpectRows(ReadAll(*opened, "Loose"), t.rows);
}

TEST_P(TableReadTest, CompressedAndPlainText) {
  if (Jet3()) GTEST_SKIP() << "Jet 3 text is code-page bytes";
  fixture::Table t;
  t.name = "Texts";
  t.columns = {{"Packed", fixture::kText, 200, true},
               {"Plain", fixture::kText, 200, false},
               {"Notes", fixture::kMemo, 0, true}};
  // ASCII, Latin-1, a switch to two-byte runs and back, a character whose
  // low byte is 0 (the writer falls back to plain UTF-16), and a cell the
  // test asks to be plain in the compressed column.
  std::vector<std::string> texts = {
      "hello",     "na\xC3\xAFve",    "a\xE4\xB8\xAD\xE6\x96\x87z",
      "\xC4\x80x", "plain in packed", ""};
  for (const std::string& s : texts) {
    // All three columns get the same text, so only the storage form differs. The 3000 added
    // letters make the memo a long value as well.
    t.rows.push_back({s, s, s + " / " + Letters(3000)});
  }
  // Each pair is a row and a column. Row 4 is "plain in packed", and columns 0 and 2 are the two
  // that allow compression.
  t.plain_text_cells = {{4, 0}, {4, 2}};
  fixture::Database db;
  db.tables.push_back(t);
  auto opened = Open(db);
  ASSERT_TRUE(opened);
  Rows want;
  for (const std::string& s : texts) {
    want.push_back({s, s, s + " / " + Letters(3000)});
  }
  ExpectRows(ReadAll(*opened, "Texts"), want);
}

TEST_P(TableReadTest, LongValuesInlineOnePageAndChains) {
  using Form = fixture::LongValueForm;
  fixture::Table t;
  t.name = "Long";
  // Memo compression is asked for only after Jet 3, whose text is code-page bytes.
  t.columns = {{"N", fixture::kLong},
               {"Memo", fixture::kMemo, 0, !Jet3()},
               {"Ole", fixture::kOle}};
  const size_t sizes[] = {10, 60, 1500, 9000, 30000};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    // The row number serves as the seed, so the binary values of different rows start with
    // different bytes.
    t.rows.push_back({static_cast<int32_t>(i), Letters(sizes[i]),
                      Bytes(sizes[i], static_cast<uint8_t>(i))});
  }
  // Automatic forms for rows 0-4 (inline, inline, one page, chain, chain),
  // then every form forced on the same values, chains in 700-byte links.
  struct Forced {
    Form form;
    size_t sizes[3];
  };
  // Every form is also tried with an empty value. The inline sizes stop at 600 while the other
  // forms go to 1500. With 700-byte links, the 1500-byte Ole value needs three: 700, 700 and 100.
  const Forced forced[] = {{Form::kInline, {0, 60, 600}},
                           {Form::kSingle, {0, 10, 1500}},
                           {Form::kChain, {0, 10, 1500}}};
  size_t n = t.rows.size();
  for (const Forced& f : forced) {
    for (size_t size : f.sizes) {
      // Taken before the row is added, so it is the new row's index. The same number is stored in
      // N and used as the key that forces the form of both long cells.
      size_t r = t.rows.size();
      t.rows.push_back({static_cast<int32_t>(r), Letters(size),
                        Bytes(size, static_cast<uint8_t>(r))});
      t.long_value_cells[{r, 1}] = f.form;
      t.long_value_cells[{r, 2}] = f.form;
    }
  }
  t.chain_piece = 700;
  // Three forms times three sizes add nine rows to the five automatic ones.
  ASSERT_EQ(t.rows.size(), n + 9);
  fixture::Database db;
  db.tables.push_back(t);
  auto opened = Open(db);
  ASSERT_TRUE(opened);
  ExpectRows(ReadAll(*opened, "Long"), t.rows);
}

TEST_P(TableReadTest, DeletedAndOverflowRows) {
  fixture::Table t;
  t.name = "Moved";
  t.columns = {{"N", fixture::kLong}, {"Name", fixture::kText, 100}};
  // At four rows per page the pages hold rows 0-3, 4-7 and 8-11. Each of them gets one deleted row
  // (2, 7, 11) and one overflow row (0, 5, 8), and no row is both.
  for (int i = 0; i < 12; ++i) {
    t.rows.push_back({int32_t{i}, "row " + std::to_string(i)});
  }
  t.deleted_rows = {2, 7, 11};
  t.overflow_rows = {0, 5, 8};
  t.rows_per_page = 4;
  fixture::Database db;
  db.tables.push_back(t);
  auto opened = Open(db);
  ASSERT_TRUE(opened);
  Rows want;
  for (size_t i = 0; i < t.rows.size(); ++i) {
    // Overflow rows are expected at their original positions and exactly once, so the moved copy
    // must not be read as a row of its own.
    if (!t.deleted_rows.count(i)) want.push_back(t.rows[i]);
  }
  ExpectRows(ReadAll(*opened, "Moved"), want);
}

// Columns added after a row was written read Null, except Yes/No, which is
// nothing but its null-mask bit and reads No (Access has no Null Yes/No).
TEST_P(TableReadTest, RowsOlderThanAddedColumnsReadNull) {
  fixture::Table t;
  t.name = "Grown";
  t.columns = {{"A", fixture::kLong},   {"B", fixture::kText, 50},
               {"C", fixture::kDouble}, {"D", fixture::kText, 50},
               {"E", fixture::kMemo},   {"F", fixture::kBoolean}};
  t.rows = {
      {int32_t{1}, Text("one"), jet::Null{}, jet::Null{}, jet::Null{},
       jet::Null{}},
      {int32_t{2}, Text("two"), 2.5, jet::Null{}, jet::Null{}, jet::Null{}},
      {int32_t{3}, Text("three"), 3.5, Text("d"), Text("e"), true},
  };
  // Maps a row to the number of leading columns it was stored with: row 0 has only A and B, row 1
  // has A to C. Row 2 is absent from the map and is stored whole.
  t.stored_columns = {{0, 2}, {1, 3}};
  fixture::Database db;
  db.tables.push_back(t);
  auto opened = Open(db);
  ASSERT_TRUE(opened);
  std::vector<fixture::Row> expected = t.rows;
  // The Null in F cannot be compared as written: for these two short rows it must read as No.
  expected[0][5] = false;
  expected[1][5] = false;
  ExpectRows(ReadAll(*opened, "Grown"), expected);
}

TEST_P(TableReadTest, DefinitionOverSeveralPages) {
  fixture::Table wide;
  wide.name = "Wide";
  std::vector<Value> row;
  // The names alone come to 3630 characters. That exceeds a 2048-byte page at one byte each and a
  // 4096-byte page at two bytes each, so the definition cannot fit on one page in either format.
  for (int i = 0; i < 220; ++i) {
    bool text = i % 3 == 0;
    wide.columns.push_back({"Column number " + std::to_string(i),
                            text ? fixture::kText : fixture::kLong,
                            static_cast<uint16_t>(text ? 20 : 0)});
    // Both arms are wrapped in Value because a string and an integer have no common type for the
    // conditional operator.
    row.push_back(text ? Value(std::to_string(i)) : Value(int32_t{i * 1000}));
  }
  wide.rows = {row};
  fixture::Table padded;  // a short definition stretched over four pages
  padded.name = "Padded";
  padded.columns = {{"X", fixture::kLong}, {"Y", fixture::kText, 10}};
  padded.rows = {{int32_t{7}, Text("y")}};
  padded.definition_pages = 4;
  fixture::Database db;
  db.tables = {wide, padded};
  auto opened = Open(db);
  ASSERT_TRUE(opened);

  const jet::TableDef* def = nullptr;
  for (const jet::TableDef& d : (*opened).TableDefs()) {
    if (d.Name() == "Wide") def = &d;
  }
  // The pointer stays null if the table is missing from the list, so this must stop the test
  // before it is used.
  ASSERT_NE(def, nullptr);
  auto fields = def->Fields();
  ASSERT_TRUE(fields.ok()) << fields.error().ToString();
  ASSERT_EQ(fields->size(), 220u);
  // A column near the end is checked because its type and its name must still be paired correctly
  // after the page changes. As 218 % 3 is 2, it is a Long; column 0 is text.
  EXPECT_EQ((*fields)[218].Name(), "Column number 218");
  EXPECT_EQ((*fields)[218].Type(), jet::kTypeLong);
  EXPECT_EQ((*fields)[0].Type(), jet::kTypeText);
  // The column was declared with 20 bytes. Jet 3 keeps one byte per character and reports 20; the
  // later versions keep two and report 10.
  EXPECT_EQ((*fields)[0].Size(), Jet3() ? 20 : 10);
  ExpectRows(ReadAll(*opened, "Wide"), wide.rows);
  ExpectRows(ReadAll(*opened, "Padded"), padded.rows);
}

TEST_P(TableReadTest, ReferenceUsageMapOverSeveralMapPages) {
  fixture::Table t;
  t.name = "Far";
  t.columns = {{"N", fixture::kLong}, {"Where", fixture::kText, 40}};
  for (int i = 0; i < 6; ++i) {
    t.rows.push_back({int32_t{i}, "page " + std::to_string(i / 2)});
  }
  // The rows go to the listed pages in pairs: rows 0-1 to 33000, 2-3 to 12 and 4-5 to 40000. One
  // map page covers 32736 pages in the larger format, so 33000 is bit 264 of the second map page.
  // In Jet 3 it covers 16352, so 33000 is bit 296 of the third.
  t.rows_per_page = 2;
  // Past the first map page's range in both page sizes ((4096-4)*8 and
  // (2048-4)*8 pages), and a page beyond a second range for Jet 3.
  t.data_pages = {33000, 12, 40000};
  fixture::Database db;
  db.tables.push_back(t);
  auto opened = Open(db);
  ASSERT_TRUE(opened);
  // Pages count from 0, so a file whose highest page is 40000 has 40001 of them.
  EXPECT_EQ(opened->GetInfo().page_count, 40001u);
  Rows got = ReadAll(*opened, "Far");
  // Scans go in page order: 12, 33000, 40000.
  Rows want = {t.rows[2], t.rows[3], t.rows[0],
               t.rows[1], t.rows[4], t.rows[5]};
  ExpectRows(got, want);
}

TEST_P(TableReadTest, CatalogListsLocalSystemAndLinkedTables) {
  fixture::Table source;
  source.name = "Source";
  source.columns = {{"Code", fixture::kText, 20}, {"Amount", fixture::kLong}};
  source.rows = {{Text("x1"), int32_t{10}}};
  fixture::Database source_db;
  source_db.tables.push_back(source);
  // The source sits beside the database under the name the link stores.
  std::string source_path = PathFor("source.mdb");
  // The source is written without Open, which would otherwise set the version, so it has to be set
  // here.
  source_db.version = GetParam();
  fixture::WriteFile(source_db, source_path);
  // Only the file name is kept. If the path had no slash, npos + 1 wraps to 0 and the whole string
  // is used.
  std::string base = source_path.substr(source_path.find_last_of('/') + 1);

  fixture::Table local;
  local.name = "local";
  local.columns = {{"V", fixture::kLong}};
  fixture::Table sys;
  sys.name = "MSysExtra";
  sys.system = true;
  sys.columns = {{"V", fixture::kLong}};
  fixture::Database db;
  db.tables = {local, sys};
  // Neither stored folder holds the source. Near differs from Gone in that its file name matches
  // the one written beside the database, so Near opens only if the reader also looks there.
  db.linked_tables = {
      {"Gone", fixture::LinkedTable::Kind::kAccess, "C:\\nowhere\\missing.mdb",
       "Source", ""},
      {"Near", fixture::LinkedTable::Kind::kAccess, "C:\\moved\\" + base,
       "Source", ""},
      {"Server", fixture::LinkedTable::Kind::kOdbc, "", "dbo.Orders",
       "ODBC;DSN=Sales;DATABASE=sales"},
  };
  auto opened = Open(db);
  ASSERT_TRUE(opened);

  struct Expected {
    const char* name;
    bool system;
    bool linked;
  };
  // The order is alphabetical without regard to case, since "local" stands before "MSysExtra";
  // plain byte order would put it last. MSysObjects is listed although the test never adds it. The
  // checks below use these positions: 0 is Gone, 4 is Near and 5 is Server.
  const Expected expected[] = {
      {"Gone", false, true},      {"local", false, false},
      {"MSysExtra", true, false}, {"MSysObjects", true, false},
      {"Near", false, true},      {"Server", false, true},
  };
  const auto& defs = opened->TableDefs();
  ASSERT_EQ(defs.size(), std::size(expected));
  for (size_t i = 0; i < defs.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(defs[i].Name(), expected[i].name);
    EXPECT_EQ(defs[i].IsSystem(), expected[i].system);
    EXPECT_EQ(defs[i].IsLinked(), expected[i].linked);
  }
  // A link with no reachable source is still listed; the error appears only when its fields or
  // rows are asked for.
  auto gone = defs[0].Fields();
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().number(), jet::kErrFileNotFound);
  EXPECT_EQ(opened->OpenTable("Gone").ok(), false);

  auto near = defs[4].Fields();
  ASSERT_TRUE(near.ok()) << near.error().ToString();
  ASSERT_EQ(near->size(), 2u);
  EXPECT_EQ((*near)[0].Name(), "Code");
  // The link's own name is used for reading, and the rows must be those of the source file's
  // table.
  ExpectRows(ReadAll(*opened, "Near"), source.rows);

  // An ODBC link appears in the catalog, but asking for its fields must fail. No particular error
  // number is required.
  EXPECT_FALSE(defs[5].Fields().ok());
}

INSTANTIATE_TEST_SUITE_P(Versions, TableReadTest,
                         ::testing::Values(Version::kJet3, Version::kJet4,
                                           Version::kAce12, Version::kAce14),
                         [](const auto& p) {
                           return std::string(VersionName(p.param));
                         });

}  // namespace
