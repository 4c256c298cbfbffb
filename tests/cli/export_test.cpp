// Quoting and encoding in the exporters, and whole tables written out.
#include "cli/export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/number_text.h"
#include "fixture/jet_writer.h"
#include "jet/bytes.h"
#include "jet/dao.h"
#include "support/open_bytes.h"

namespace cli {
namespace {

TEST(ExportQuotingTest, CsvField) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\n", "\"line\n\""},
      {" padded ", "\" padded \""},
      {"héllo", "héllo"},
      {" ", "\" \""},
      {"tab\tstays", "tab\tstays"},
      {"\"", "\"\"\"\""},
      {"\"\"", "\"\"\"\"\"\""},
      {"a long field with no separator", "a long field with no separator"},
      {"inner space only, long", "\"inner space only, long\""},
      {"trailing space after eight ", "\"trailing space after eight \""},
      {"  leading spaces, then a quote\"",
       "\"  leading spaces, then a quote\"\"\""},
      {"ünïcödé bytes above 0x7f ÿ", "ünïcödé bytes above 0x7f ÿ"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(CsvField(in), out);
  }
}

// The scan goes eight bytes at a time with a last word that overlaps the
// one before: a byte that quotes must be found at every place in fields of
// every length around those words.
TEST(ExportQuotingTest, CsvFieldFindsTheQuotingByteAnywhere) {
  for (char mark : {',', '"', '\r', '\n'}) {
    for (size_t length = 1; length <= 40; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::string field(length, 'x');
        field[at] = mark;
        std::string inner = field;
        if (mark == '"') inner.insert(at, 1, '"');
        SCOPED_TRACE(testing::Message()
                     << int{mark} << " at " << at << " of " << length);
        EXPECT_EQ(CsvField(field), "\"" + inner + "\"");
      }
    }
  }
}

TEST(ExportQuotingTest, JsonString) {
  const std::pair<std::string, const char*> cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"t\tn\n", "\"t\\tn\\n\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f", "\"\\u001f\""},
      {"ünï", "\"ünï\""},
      {"", "\"\""},
      {"\r\n\r\n", "\"\\r\\n\\r\\n\""},
      {"\x7f stays, / too", "\"\x7f stays, / too\""},
      {"a longer text that needs no escape",
       "\"a longer text that needs no escape\""},
      {"ünïcödé, ÿ and more bytes above 0x7f",
       "\"ünïcödé, ÿ and more bytes above 0x7f\""},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(JsonString(in), out);
  }
}

// As for CSV: each byte JSON escapes, at every place around the words.
TEST(ExportQuotingTest, JsonStringFindsTheEscapedByteAnywhere) {
  const std::pair<char, std::string> escapes[] = {
      {'"', "\\\""},       {'\\', "\\\\"},      {'\n', "\\n"},
      {'\r', "\\r"},       {'\t', "\\t"},       {'\0', "\\u0000"},
      {'\x01', "\\u0001"}, {'\x1f', "\\u001f"},
  };
  // Around it, bytes next to those that are escaped, which are not.
  const std::string kNear = "x \x7f\x80\xff!#[]";
  for (const auto& [mark, escaped] : escapes) {
    for (size_t length = 1; length <= 40; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, 'x');
        for (size_t k = 0; k < length; ++k) text[k] = kNear[k % kNear.size()];
        text[at] = mark;
        SCOPED_TRACE(testing::Message()
                     << int{mark} << " at " << at << " of " << length);
        EXPECT_EQ(JsonString(text), "\"" + text.substr(0, at) + escaped +
                                        text.substr(at + 1) + "\"");
      }
    }
  }
}

TEST(ExportQuotingTest, Base64) {
  const std::pair<std::string, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\x00\x80", 3), "/wCA"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Base64(reinterpret_cast<const uint8_t*>(in.data()), in.size()),
              out);
  }
}

TEST(ExportQuotingTest, AppendingFormsKeepWhatIsThere) {
  std::string out = "a,";
  AppendCsvField("b,c", &out);
  out += ',';
  AppendJsonString("\"d\"", &out);
  out += ',';
  AppendBase64(reinterpret_cast<const uint8_t*>("foo"), 3, &out);
  EXPECT_EQ(out, "a,\"b,c\",\"\\\"d\\\"\",Zm9v");
}

// The exporter writes values other than text unquoted and unescaped: their
// forms must never hold a comma, a quote, a backslash, a control byte, or a
// space at either end. Every form, at its edges.
TEST(ExportQuotingTest, ValuesOtherThanTextNeedNoQuotesOrEscapes) {
  const double inf = std::numeric_limits<double>::infinity();
  const jet::Value values[] = {
      jet::Null{},
      true,
      false,
      uint8_t{255},
      int16_t{-32768},
      int32_t{-2147483647 - 1},
      int64_t{INT64_MIN},
      jet::Currency{INT64_MIN},
      jet::Currency{-1},
      -0.1f,
      -1e300,
      std::numeric_limits<double>::denorm_min(),
      std::nan(""),
      -inf,
      jet::Date{-695000.25},
      jet::Date{36526.75},
      jet::Date{0.5},
      jet::Date{-3.5e6},
      jet::Date{inf},
      jet::Guid{{0xff, 0, 0x10, 0xab}},
      jet::Decimal{~static_cast<unsigned __int128>(0), 28, true},
      jet::Binary{std::vector<uint8_t>(100, 0x2c)},
      jet::ComplexId{-1},
  };
  for (const jet::Value& v : values) {
    std::string export_text;
    AppendExportValue(v, &export_text);
    for (const std::string& text : {jet::FormatValueFull(v), export_text}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(CsvField(text), text);
      EXPECT_EQ(JsonString(text), "\"" + text + "\"");
    }
  }
}

// Plain digits where they are short, exponent form where they would only add
// zeros; a year outside 0001-9999 with its sign and six digits. The days
// count from 1899-12-30: -693593 is 0001-01-01, 2958465 is 9999-12-31.
TEST(ExportNumberTest, ShortestFormsAndExpandedYears) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<jet::Value, std::string> cases[] = {
      {0.0, "0"},
      {0.1, "0.1"},
      {-123.25, "-123.25"},
      {100000.0, "100000"},
      {1e-7, "0.0000001"},
      {9.99e-8, "9.99e-08"},
      {-2.5e-8, "-2.5e-08"},
      {999e18, "999000000000000000000"},
      {1e21, "1e+21"},
      {1e300, "1e+300"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::nan(""), "NaN"},
      {-inf, "-Infinity"},
      {0.1f, "0.1"},
      {16777216.0f, "16777216"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-10f, "1e-10"},
      {jet::Date{36526.75}, "2000-01-01 18:00:00"},
      {jet::Date{0.5}, "12:00:00"},
      {jet::Date{-693593}, "0001-01-01"},
      {jet::Date{2958465}, "9999-12-31"},
      {jet::Date{-693594}, "+000000-12-31"},
      {jet::Date{2958466}, "+010000-01-01"},
      {jet::Date{-700000}, "-000017-06-18"},
      {jet::Date{-700000.5}, "-000017-06-18 12:00:00"},
      {jet::Date{-3.5e6}, "-3500000"},
      {jet::Date{4e6}, "4000000"},
      {jet::Date{1e300}, "1e+300"},
      {int32_t{-5}, "-5"},
      {jet::Binary{{0xde, 0xad}}, "dead"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    std::string out = "x";
    AppendExportValue(value, &out);
    EXPECT_EQ(out, "x" + text);
  }
}

// A table exported into a string, and how the export ended.
struct Exported {
  jet::Status status;
  std::string text;
};

Exported Export(std::vector<std::byte> file, const std::string& table,
                ExportFormat format) {
  auto opened = test_support::OpenBytes(std::move(file));
  if (!opened.ok()) return {opened.error(), ""};
  std::ostringstream out;
  jet::Status s = ExportTable(**opened, table, format, out);
  return {s, out.str()};
}

// Rows of a few fields with text to quote and escape, enough of them for
// several of the blocks the exporter writes at a time.
fixture::Table Notes(size_t rows) {
  fixture::Table t;
  t.name = "Notes";
  t.columns = {{"Id", fixture::kLong},
               {"Name", fixture::kText, 100},
               {"Note", fixture::kMemo}};
  for (size_t i = 0; i < rows; ++i) {
    std::string n = std::to_string(i);
    t.rows.push_back({static_cast<int32_t>(i),
                      i % 7 == 0 ? "name, " + n + " \"q\"" : "name " + n,
                      "line\n" + n + std::string(30, '.')});
  }
  return t;
}

std::string NotesCsvRow(size_t i) {
  std::string n = std::to_string(i);
  std::string name = i % 7 == 0 ? "\"name, " + n + " \"\"q\"\"\"" : "name " + n;
  return n + "," + name + ",\"line\n" + n + std::string(30, '.') + "\"\r\n";
}

std::string NotesJsonRow(size_t i) {
  std::string n = std::to_string(i);
  std::string name = i % 7 == 0 ? "name, " + n + " \\\"q\\\"" : "name " + n;
  return "{\"Id\":" + n + ",\"Name\":\"" + name + "\",\"Note\":\"line\\n" + n +
         std::string(30, '.') + "\"}\n";
}

// The number forms reach both formats; in JSON a Double stays a number.
TEST(ExportTableTest, NumberFormsInCsvAndJson) {
  fixture::Table t;
  t.name = "Numbers";
  t.columns = {{"D", fixture::kDouble},
               {"S", fixture::kSingle},
               {"When", fixture::kDate}};
  t.rows = {{1e300, 1e-10f, jet::Date{-700000}},
            {0.25, 1.5f, jet::Date{2958466.25}}};
  fixture::Database db;
  db.tables.push_back(t);
  std::vector<std::byte> file = fixture::Build(db);
  Exported csv = Export(file, "Numbers", ExportFormat::kCsv);
  ASSERT_TRUE(csv.status.ok()) << csv.status.error().description();
  EXPECT_EQ(csv.text,
            "D,S,When\r\n"
            "1e+300,1e-10,-000017-06-18\r\n"
            "0.25,1.5,+010000-01-01 06:00:00\r\n");
  Exported json = Export(file, "Numbers", ExportFormat::kJson);
  ASSERT_TRUE(json.status.ok()) << json.status.error().description();
  EXPECT_EQ(json.text,
            "{\"D\":1e+300,\"S\":1e-10,\"When\":\"-000017-06-18\"}\n"
            "{\"D\":0.25,\"S\":1.5,\"When\":\"+010000-01-01 06:00:00\"}\n");
}

TEST(ExportTableTest, ManyBlocksArriveWholeAndInOrder) {
  const size_t kRows = 6000;
  fixture::Database db;
  db.tables.push_back(Notes(kRows));
  std::vector<std::byte> file = fixture::Build(db);
  std::string csv = "Id,Name,Note\r\n", json;
  for (size_t i = 0; i < kRows; ++i) {
    csv += NotesCsvRow(i);
    json += NotesJsonRow(i);
  }
  ASSERT_GT(csv.size(), 4 * 64 * 1024u);

  Exported got_csv = Export(file, "Notes", ExportFormat::kCsv);
  ASSERT_TRUE(got_csv.status.ok()) << got_csv.status.error().description();
  EXPECT_TRUE(got_csv.text == csv);  // not EXPECT_EQ: 300 KB in a message
  Exported got_json = Export(file, "Notes", ExportFormat::kJson);
  ASSERT_TRUE(got_json.status.ok()) << got_json.status.error().description();
  EXPECT_TRUE(got_json.text == json);
}

// Row 4000 of 5000 names a long value on a page past the end: the export
// fails there, and the 4000 rows before it, many blocks of them, are all
// written.
TEST(ExportTableTest, RowsBeforeADamagedRowAreWritten) {
  const size_t kRows = 5000, kDamaged = 4000;
  fixture::Table t = Notes(kRows);
  std::get<std::string>(t.rows[kDamaged][2]) += std::string(2000, '.');
  t.long_value_cells[{kDamaged, 2}] = fixture::LongValueForm::kSingle;
  fixture::Database db;
  db.tables.push_back(t);
  fixture::Image image = fixture::BuildImage(db);
  const fixture::LongValuePlace& note =
      image.layout.Table("Notes").LongValue(kDamaged, 2);
  jet::EncodeU32Le(image.pages.at(note.page).data() + note.field + 4,
                   (image.page_count + 10) << 8);
  std::vector<std::byte> file = image.Flatten();

  std::string csv = "Id,Name,Note\r\n", json;
  for (size_t i = 0; i < kDamaged; ++i) {
    csv += NotesCsvRow(i);
    json += NotesJsonRow(i);
  }
  for (auto [format, expected] : {std::pair{ExportFormat::kCsv, &csv},
                                  std::pair{ExportFormat::kJson, &json}}) {
    SCOPED_TRACE(format == ExportFormat::kCsv ? "csv" : "json");
    Exported got = Export(file, "Notes", format);
    ASSERT_FALSE(got.status.ok());
    EXPECT_EQ(got.status.error().number(), jet::kErrCorrupt);
    EXPECT_TRUE(got.text == *expected)
        << got.text.size() << " bytes, " << expected->size() << " expected";
  }
}

}  // namespace
}  // namespace cli
