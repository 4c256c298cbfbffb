// Rows decoded one after another into the same values, as a scan does: each
// value is exactly its row's whatever the row before left in its place, and
// text and bytes keep their buffers.
#include "jet/row_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/table_scan.h"

namespace jet {
namespace {

using fixture::LongValueForm;

// Any version without its own case is named Ace14. The result becomes part of a test name, so two
// versions run by one suite must not share it.
const char* VersionName(fixture::Version v) {
  switch (v) {
    case fixture::Version::kJet3:
      return "Jet3";
    case fixture::Version::kJet4:
      return "Jet4";
    case fixture::Version::kAce12:
      return "Ace12";
    default:
      return "Ace14";
  }
}

// The letters cycle through 26 codes from `first`, so 'b' runs up to '{' and 'f' up to 0x7F. A
// later start would leave ASCII, where one char is no longer one UTF-8 character.
std::string Letters(size_t n, char first) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(static_cast<char>(first + static_cast<char>(i % 26)));
  }
  return s;
}

// The cast wraps at 256: seed 1 gives 1, 8, 15 and so on, and the pattern repeats after 256 bytes.
// Zero `n` gives an empty Binary, which is a value and not Null.
Binary Bytes(size_t n, uint8_t seed) {
  Binary b;
  for (size_t i = 0; i < n; ++i) {
    b.bytes.push_back(static_cast<uint8_t>(seed + i * 7));
  }
  return b;
}

// One table of text, long values and bytes, read from memory.
class RowDecoderTest : public ::testing::TestWithParam<fixture::Version> {
 protected:
  bool Jet3() const { return GetParam() == fixture::Version::kJet3; }

  fixture::Table MixedTable() const {
    fixture::Table t;
    t.name = "Mixed";
    t.columns = {{"Name", fixture::kText, 510, !Jet3()},
                 {"Memo", fixture::kMemo, 0, !Jet3()},
                 {"Ole", fixture::kOle},
                 {"Raw", fixture::kBinary, 255},
                 {"N", fixture::kLong}};
    // Below the shortest value that the cases store as a chain, 800 bytes, so none of them fits in
    // one piece.
    t.chain_piece = 700;
    return t;
  }

  // Writes `t` and returns every row as the cursor decodes it into one
  // span, which `check` sees after each row.
  template <typename Check>
  void Scan(const fixture::Table& t, Check check) {
    // The ASSERT macros return from this function only, which is why it returns void; the calling
    // test carries on after it.
    fixture::Database db;
    db.version = GetParam();
    db.tables.push_back(t);
    fixture::Image image = fixture::BuildImage(db);
    // Kept in a member, as are the reader and context built on it below, so that the bytes outlive
    // both.
    bytes_ = image.Flatten();
    pages_ = std::make_unique<PageReader>(DatabaseFile::FromBytes(bytes_),
                                          image.page_size);
    ctx_ = std::make_unique<ReadContext>(Jet3() ? kJet3Format : kJet4Format,
                                         *pages_, code_page_);
    auto def = ReadTableDefinition(
        *ctx_, image.layout.Table(t.name).definition_pages[0]);
    ASSERT_TRUE(def.ok()) << def.error().description();
    auto cursor = TableCursor::Open(*ctx_, *def);
    ASSERT_TRUE(cursor.ok()) << cursor.error().description();
    // Made once, outside the loop: each row is decoded over the values of the row before. A fresh
    // vector per row would leave nothing to test.
    std::vector<Value> out(def->columns.size());
    for (size_t r = 0;; ++r) {
      auto more = cursor->Next(out);
      ASSERT_TRUE(more.ok()) << more.error().description();
      // At the end `r` is the number of rows delivered, so a scan that stops early fails here.
      if (!*more) {
        EXPECT_EQ(r, t.rows.size());
        return;
      }
      // Must come before `check`, which uses `r` as an index into the expected rows.
      ASSERT_LT(r, t.rows.size());
      SCOPED_TRACE("row " + std::to_string(r));
      check(r, out);
    }
  }

  std::vector<std::byte> bytes_;
  // The é of one case is two bytes in the expected UTF-8 string but the single byte 0xE9 in this
  // code page.
  CodePage code_page_{1252};
  std::unique_ptr<PageReader> pages_;
  std::unique_ptr<ReadContext> ctx_;
};

TEST_P(RowDecoderTest, EachValueIsItsOwnRowsWhateverCameBefore) {
  struct Case {
    const char* name;
    std::vector<Value> row;
    LongValueForm form;  // of the Memo and the OLE value
  };
  // The order matters, since each row meets what its predecessor left: long then short, values
  // then Nulls, Null then an empty string, a chain then inline values.
  const Case cases[] = {
      {"long_values_chained",
       {Letters(200, 'a'), Letters(3000, 'b'), Bytes(3000, 1), Bytes(200, 2),
        1},
       LongValueForm::kChain},
      {"shorter_all_round",
       {std::string("short"), std::string("tiny"), Bytes(3, 3), Bytes(2, 4),
        Null{}},
       LongValueForm::kInline},
      {"all_null", {Null{}, Null{}, Null{}, Null{}, 3}, LongValueForm::kAuto},
      {"empty_after_null",
       {std::string(), Letters(1500, 'c'), Bytes(1500, 5), Bytes(1, 6), 4},
       LongValueForm::kSingle},
      {"shorter_chain_than_the_first",
       {std::string("caf\xC3\xA9"), Letters(1000, 'd'), Bytes(800, 7),
        Bytes(255, 8), 5},
       LongValueForm::kChain},
      {"inline_after_a_chain",
       {Letters(40, 'e'), Letters(50, 'f'), Bytes(50, 9), Bytes(0, 10), 6},
       LongValueForm::kInline},
  };
  fixture::Table t = MixedTable();
  for (const Case& c : cases) {
    // Taken before the push, so it is the new row's index, and row `r` of the table stays case `r`
    // for the check below.
    size_t r = t.rows.size();
    t.rows.push_back(c.row);
    t.long_value_cells[{r, 1}] = c.form;
    t.long_value_cells[{r, 2}] = c.form;
  }
  Scan(t, [&](size_t r, const std::vector<Value>& out) {
    SCOPED_TRACE(cases[r].name);
    for (size_t col = 0; col < out.size(); ++col) {
      EXPECT_TRUE(out[col] == cases[r].row[col])
          << "column " << col << ": got " << FormatValue(out[col]) << ", want "
          << FormatValue(cases[r].row[col]);
    }
  });
}

// Shorter values reuse the buffers that the first row grew, after a row
// of Nulls too.
TEST_P(RowDecoderTest, ShorterValuesKeepTheBuffers) {
  fixture::Table t = MixedTable();
  // The first row is the longest in each of the four buffered columns, so no later value needs a
  // larger buffer.
  t.rows = {
      {Letters(200, 'a'), Letters(3000, 'b'), Bytes(3000, 1), Bytes(200, 2), 1},
      {Letters(20, 'c'), Letters(30, 'd'), Bytes(30, 3), Bytes(20, 4), 2},
      {Null{}, Null{}, Null{}, Null{}, 3},
      {Letters(10, 'e'), Letters(15, 'f'), Bytes(12, 5), Bytes(9, 6), 4}};
  // Addresses from row 0, only compared and never read through.
  std::vector<const void*> first;
  Scan(t, [&](size_t r, const std::vector<Value>& out) {
    for (size_t col = 0; col < out.size(); ++col) {
      EXPECT_TRUE(out[col] == t.rows[r][col]) << "column " << col;
    }
    // Row 2 holds Nulls, on which std::get would throw. Its values were compared above, and the
    // return leaves only this callback, so row 3 is still scanned.
    if (r == 2) return;
    std::vector<const void*> buffers = {std::get<std::string>(out[0]).data(),
                                        std::get<std::string>(out[1]).data(),
                                        std::get<Binary>(out[2]).bytes.data(),
                                        std::get<Binary>(out[3]).bytes.data()};
    if (r == 0) {
      first = buffers;
    } else {
      // For row 3 this means that the buffers outlasted a row whose values held no string or
      // Binary at all.
      EXPECT_EQ(buffers, first);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Versions, RowDecoderTest,
                         ::testing::Values(fixture::Version::kJet3,
                                           fixture::Version::kJet4,
                                           fixture::Version::kAce14),
                         [](const auto& info) {
                           // The test framework accepts only letters, digits and underscores here,
                           // and the names must differ within the suite.
                           return std::string(VersionName(info.param));
                         });

}  // namespace
}  // namespace jet
