// Jet 3 specifics: one-byte variable offsets with the jump table on rows
// longer than 256 and 512 bytes, text and names in the file's code page.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "jet/row_decoder.h"
#include "jet/value.h"

namespace jet {
namespace {

using Rows = std::vector<std::vector<Value>>;

struct Opened {
  std::vector<std::byte> bytes;  // must outlive the database
  std::shared_ptr<Database> db;
};

Opened Open(const fixture::Database& description,
            const OpenSettings& settings = {}) {
  Opened o;
  o.bytes = fixture::Build(description);
  auto db = DBEngine::OpenDatabaseFromBytes(o.bytes, "jet3.mdb", "", settings);
  if (db.ok()) {
    o.db = *db;
  } else {
    ADD_FAILURE() << db.error().description();
  }
  return o;
}

Rows ReadAll(Database& db, const std::string& table) {
  Rows rows;
  auto rs = db.OpenTable(table);
  if (!rs.ok()) {
    ADD_FAILURE() << rs.error().description();
    return rows;
  }
  while (!(*rs)->Eof()) {
    std::vector<Value> row;
    for (const Field& f : (*rs)->Fields()) row.push_back(f.Value());
    rows.push_back(std::move(row));
    Status moved = (*rs)->MoveNext();
    if (!moved.ok()) {
      ADD_FAILURE() << moved.error().description();
      break;
    }
  }
  return rows;
}

// ------------------------------------------------------- jump table --

// Rows whose variable data ends at every length from 200 to 1060 bytes, so
// that data, offsets and jump entries straddle the 256, 512, 768 and 1024
// marks in every way; every fourth row leaves a column Null, whose offset
// then repeats its neighbour's (right at a mark, for some rows).
TEST(Jet3RowTest, WideRowsThroughEveryJumpBoundary) {
  fixture::Table t;
  t.name = "Wide";
  t.columns = {{"Id", fixture::kLong},     {"A", fixture::kText, 255},
               {"B", fixture::kText, 255}, {"C", fixture::kText, 255},
               {"D", fixture::kText, 255}, {"E", fixture::kBinary, 255}};
  for (int n = 200; n <= 1060; ++n) {
    fixture::Row row{n};
    int left = n - 4;  // past the column count and Id
    for (int col = 0; col < 5; ++col) {
      int len = std::min(left, 255);
      left -= len;
      bool null = n % 4 == 0 && col == 2;
      if (null) {
        row.push_back(Null{});
        left += len;
      } else if (col == 4) {
        row.push_back(
            Binary{std::vector<uint8_t>(static_cast<size_t>(len), 0xB0)});
      } else {
        row.push_back(std::string(static_cast<size_t>(len),
                                  static_cast<char>('a' + (n + col) % 26)));
      }
    }
    t.rows.push_back(row);
  }
  fixture::Database d;
  d.version = fixture::Version::kJet3;
  d.tables.push_back(t);
  Opened o = Open(d);
  ASSERT_TRUE(o.db);
  Rows got = ReadAll(*o.db, "Wide");
  ASSERT_EQ(got.size(), t.rows.size());
  for (size_t r = 0; r < got.size(); ++r) {
    SCOPED_TRACE("data length " + std::to_string(200 + r));
    EXPECT_EQ(got[r], t.rows[r]);
  }
}

// Rows built by hand, so that what the jump entries hold is under the
// test's control rather than the fixture writer's.
//   0      1  column count
//   1      .. fixed columns (none here)
//   ..        variable data
//   ..        offsets, one byte each, last column's end first
//   ..        jump table, last entry first
//   L-nm-1 1  variable-column count
//   L-nm   nm null mask
// A row of length L has (L - 1) / 256 jump entries; entry j holds the
// first offset index whose offset is at least (j + 1) * 256. An entry no
// offset reaches is unused, and its byte must not matter.
std::vector<std::byte> Jet3Row(const std::vector<std::string>& values,
                               uint8_t unused_entry) {
  size_t ncols = values.size();
  std::vector<uint8_t> row{static_cast<uint8_t>(ncols)};
  std::vector<size_t> offsets;
  for (const std::string& v : values) {
    offsets.push_back(row.size());
    row.insert(row.end(), v.begin(), v.end());
  }
  offsets.push_back(row.size());
  size_t nm = (ncols + 7) / 8;
  size_t base = row.size() + offsets.size() + 1 + nm;
  size_t jumps = 0;
  while ((base + jumps - 1) / 256 != jumps) ++jumps;
  for (size_t k = offsets.size(); k-- > 0;) {
    row.push_back(static_cast<uint8_t>(offsets[k]));
  }
  for (size_t j = jumps; j-- > 0;) {
    uint8_t entry = unused_entry;
    for (size_t k = 0; k < offsets.size(); ++k) {
      if (offsets[k] >= (j + 1) * 256) {
        entry = static_cast<uint8_t>(k);
        break;
      }
    }
    row.push_back(entry);
  }
  row.push_back(static_cast<uint8_t>(ncols));
  row.insert(row.end(), nm, 0xFF);
  std::vector<std::byte> out(row.size());
  for (size_t i = 0; i < row.size(); ++i) out[i] = std::byte{row[i]};
  return out;
}

TableDefinition TextTable(size_t ncols) {
  TableDefinition t;
  for (size_t i = 0; i < ncols; ++i) {
    ColumnDef c;
    c.name = "T" + std::to_string(i);
    c.type = kColText;
    c.number = c.row_index = c.var_index = static_cast<uint16_t>(i);
    c.length = 255;
    t.columns.push_back(c);
  }
  t.var_columns = static_cast<uint16_t>(ncols);
  return t;
}

TEST(Jet3RowTest, UnusedJumpEntriesAreIgnoredWhateverTheyHold) {
  struct Case {
    const char* name;
    size_t columns;
    size_t data;          // bytes of variable data, spread over the columns
    size_t jump_entries;  // (L - 1) / 256 of the row built
    size_t unused;        // entries no offset reaches
  };
  // Many short columns: the trailer alone pushes the row over the marks.
  const Case cases[] = {
      {"one_entry_unused", 150, 150, 1, 1},
      {"two_entries_both_unused", 255, 240, 2, 2},
      {"two_entries_last_unused", 200, 300, 2, 1},
      {"one_entry_used", 3, 300, 1, 0},
      {"one_entry_used_by_the_end_offset_only", 3, 255, 1, 0},
      {"two_entries_used", 3, 600, 2, 0},
  };
  for (const Case& c : cases) {
    for (uint8_t unused_entry : {uint8_t{0}, uint8_t{1}, uint8_t{0xFF}}) {
      SCOPED_TRACE(std::string(c.name) + " unused entry " +
                   std::to_string(unused_entry));
      std::vector<std::string> values;
      for (size_t i = 0; i < c.columns; ++i) {
        size_t len = c.data / c.columns + (i < c.data % c.columns ? 1 : 0);
        values.push_back(std::string(len, static_cast<char>('A' + i % 26)));
      }
      std::vector<std::byte> row = Jet3Row(values, unused_entry);
      ASSERT_EQ((row.size() - 1) / 256, c.jump_entries) << row.size();
      size_t data_end = 1 + c.data;
      ASSERT_EQ(c.jump_entries - std::min(c.jump_entries, data_end / 256),
                c.unused);

      TableDefinition table = TextTable(c.columns);
      CodePage cp(1252);
      PageReader pages(DatabaseFile::FromBytes({}), kJet3Format.page_size);
      ReadContext ctx{kJet3Format, pages, cp};
      std::vector<Value> out(c.columns);
      Status s = DecodeRow(ctx, table, Row{7, row, nullptr}, out);
      ASSERT_TRUE(s.ok()) << s.error().description();
      for (size_t i = 0; i < c.columns; ++i) {
        ASSERT_EQ(out[i], Value(values[i])) << "column " << i;
      }
    }
  }
}

// A jump entry that points an offset past the variable data is damage.
TEST(Jet3RowTest, JumpPastTheDataIsCorrupt) {
  std::vector<std::byte> row =
      Jet3Row({std::string(150, 'x'), std::string(150, 'y')}, 0);
  // Layout: 1 + 300 data, 3 offsets, 1 jump entry, count, mask = 307 bytes.
  ASSERT_EQ(row.size(), 307u);
  // The jump entry names offset 2 (the end, 301); make it name offset 1 so
  // that column 0 would end at 151 + 256.
  row[row.size() - 3] = std::byte{1};
  TableDefinition table = TextTable(2);
  CodePage cp(1252);
  PageReader pages(DatabaseFile::FromBytes({}), kJet3Format.page_size);
  ReadContext ctx{kJet3Format, pages, cp};
  std::vector<Value> out(2);
  Status s = DecodeRow(ctx, table, Row{7, row, nullptr}, out);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().number(), kErrCorrupt);
  EXPECT_EQ(s.error().description(),
            "The database is damaged and cannot be read: variable column "
            "outside the row (page 7).");
}

// ------------------------------------------------------- code pages --

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The writer stores Jet 3 text as Windows-1252 bytes; read in another code
// page, the same bytes are that code page's letters. "Ïðèâåò" is the 1252
// reading of the 1251 bytes of "Привет".
fixture::Database CyrillicBytes(uint16_t header_code_page) {
  fixture::Table t;
  t.name =
      "\xC3\x8A\xC3\xAB\xC3\xA8\xC3\xA5\xC3\xAD\xC3\xB2\xC3\xBB";  // Êëèåíòû
  t.columns = {{"\xC3\x88\xC3\xAC\xC3\xBF", fixture::kText, 50},  // Èìÿ
               {"Notes", fixture::kMemo}};
  const std::string word =
      "\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2";  // Ïðèâåò
  t.rows = {{word, word},                                  // memo inline
            {word, Repeat(word, 200)},   // 1200 bytes: one LVAL row
            {word, Repeat(word, 1000)},  // 6000 bytes: a chain
            {std::string(), std::string()},
            {Null{}, Null{}}};
  t.long_values = fixture::LongValueForm::kAuto;
  fixture::Database d;
  d.version = fixture::Version::kJet3;
  d.code_page = header_code_page;
  d.tables.push_back(t);
  return d;
}

TEST(Jet3CodePageTest, TextNamesAndMemosInTheFilesCodePage) {
  const std::string privet =
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
  const std::string table =
      "\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B";
  const std::string column = "\xD0\x98\xD0\xBC\xD1\x8F";  // Имя
  struct Case {
    const char* name;
    uint16_t header;
    int setting;
  };
  const Case cases[] = {
      {"header_says_1251", 1251, 0},
      {"header_says_1252_setting_1251", 1252, 1251},  // like the Greek file
      {"setting_overrides_header", 1253, 1251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenSettings settings;
    settings.code_page = c.setting;
    Opened o = Open(CyrillicBytes(c.header), settings);
    ASSERT_TRUE(o.db);
    EXPECT_EQ(o.db->GetInfo().code_page, 1251);
    bool found = false;
    for (const TableDef& t : o.db->TableDefs())
      found = found || t.Name() == table;
    EXPECT_TRUE(found) << "no table named " << table;
    Rows rows = ReadAll(*o.db, table);
    ASSERT_EQ(rows.size(), 5u);
    auto rs = o.db->OpenTable(table);
    ASSERT_TRUE(rs.ok());
    EXPECT_EQ((*rs)->Fields(0).Name(), column);
    EXPECT_EQ(rows[0][0], Value(privet));
    EXPECT_EQ(rows[0][1], Value(privet));
    EXPECT_TRUE(rows[1][1] == Value(Repeat(privet, 200))) << "one-row memo";
    EXPECT_TRUE(rows[2][1] == Value(Repeat(privet, 1000))) << "chained memo";
    EXPECT_EQ(rows[3][0], Value(std::string()));
    EXPECT_EQ(rows[3][1], Value(std::string()));
    EXPECT_TRUE(IsNull(rows[4][0]));
    EXPECT_TRUE(IsNull(rows[4][1]));
  }
}

// Without a setting, 1252 text reads as 1252: the header's code page is
// the default, not a guess from the letters.
TEST(Jet3CodePageTest, HeaderCodePageIsTheDefault) {
  Opened o = Open(CyrillicBytes(1252));
  ASSERT_TRUE(o.db);
  Rows rows = ReadAll(
      *o.db, "\xC3\x8A\xC3\xAB\xC3\xA8\xC3\xA5\xC3\xAD\xC3\xB2\xC3\xBB");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(
      rows[0][0],
      Value(std::string("\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2")));
}

}  // namespace
}  // namespace jet
