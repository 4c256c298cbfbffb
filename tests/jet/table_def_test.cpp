// Column entries: the flag bytes and the words beside them reach ColumnDef
// in every version, each bit on its own column so that a shifted offset or
// a swapped bit shows.
#include "jet/table_def.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/page_reader.h"
#include "jet/read_context.h"
#include "jet/text.h"

namespace jet {
namespace {

using fixture::Version;

// A fixture file and its first table's definition as the reader sees it.
class Definition {
 public:
  // The order matters: the flattened bytes must exist before the page reader is built on them, and
  // the reader before the context that takes `*pages_`. Destruction runs in reverse order of
  // declaration, so the context goes first and the bytes last. Only the first definition page is
  // remembered, because reading starts there.
  Definition(const fixture::Database& db, const std::string& table) {
    fixture::Image image = fixture::BuildImage(db);
    bytes_ = image.Flatten();
    pages_ = std::make_unique<PageReader>(DatabaseFile::FromBytes(bytes_),
                                          image.page_size);
    // Only Jet 3 has its own format here; Jet 4, ACE 12 and ACE 14 all read with kJet4Format.
    ctx_ = std::make_unique<ReadContext>(
        db.version == Version::kJet3 ? kJet3Format : kJet4Format, *pages_,
        code_page_);
    page_ = image.layout.Table(table).definition_pages[0];
  }
  // Parsing happens on this call and not in the constructor, so a bad definition comes back as an
  // error the test can print.
  Result<TableDefinition> Read() const {
    return ReadTableDefinition(*ctx_, page_);
  }

 private:
  std::vector<std::byte> bytes_;
  CodePage code_page_{1252};
  std::unique_ptr<PageReader> pages_;
  std::unique_ptr<ReadContext> ctx_;
  uint32_t page_ = 0;
};

// Pairs the column handed to the writer with what the reader must report for it. The expectations
// describe Jet 4 and later; the test itself turns `flags2`, `compressed` and `calculated` into
// zero or false for Jet 3.
struct FlagCase {
  const char* name;
  fixture::Column column;
  uint8_t flags;   // first flag byte expected as stored
  uint8_t flags2;  // second; always 0 in Jet 3
  bool may_be_null, autonumber, hyperlink, compressed, calculated;
};

// `flags` holds only the extra bits. The expected stored byte also has 0x01 for a fixed-size
// column and 0x02 unless `not_null` is set, so Auto passes 0x04 and is stored as 0x04 + 0x02 +
// 0x01 = 0x07.
fixture::Column Col(const char* name, uint8_t type, uint8_t flags = 0,
                    bool not_null = false, uint8_t flags2 = 0,
                    bool compressed = false) {
  fixture::Column c{name, type};
  c.flags = flags;
  c.not_null = not_null;
  c.flags2 = flags2;
  c.compressed = compressed;
  return c;
}

// Two more sums: Link is a nullable memo, which is not fixed, so 0x80 + 0x02 = 0x82. Required is
// text with Nulls refused, so neither base bit is set and the byte is 0x00.
const FlagCase kFlagCases[] = {
    {"Plain", Col("Plain", fixture::kLong), 0x03, 0, true, false, false, false,
     false},
    {"Auto", Col("Auto", fixture::kLong, 0x04), 0x07, 0, true, true, false,
     false, false},
    {"Required", Col("Required", fixture::kText, 0, true), 0x00, 0, false,
     false, false, false, false},
    {"Link", Col("Link", fixture::kMemo, 0x80), 0x82, 0, true, false, true,
     false, false},
    {"Packed", Col("Packed", fixture::kText, 0, false, 0, true), 0x02, 0x01,
     true, false, false, true, false},
    {"Computed", Col("Computed", fixture::kLong, 0, false, 0xC0), 0x03, 0xC0,
     true, false, false, false, true},
    // Bits with no known meaning are kept as stored and change nothing.
    {"Unknown", Col("Unknown", fixture::kDate, 0x40), 0x43, 0x00, true, false,
     false, false, false},
};

class ColumnFlagsTest : public ::testing::TestWithParam<Version> {};

// All cases share one table, so an entry read with the wrong length also spoils the columns after
// it.
TEST_P(ColumnFlagsTest, EachFlagReachesItsColumn) {
  const bool jet3 = GetParam() == Version::kJet3;
  fixture::Table t;
  t.name = "Flags";
  for (const FlagCase& c : kFlagCases) t.columns.push_back(c.column);
  fixture::Database db;
  db.version = GetParam();
  db.tables = {t};
  Definition def(db, "Flags");
  auto read = def.Read();
  ASSERT_TRUE(read.ok()) << read.error().description();
  // The loop indexes both lists by the same position, so a differing count has to end the test
  // here.
  ASSERT_EQ(read->columns.size(), std::size(kFlagCases));
  for (size_t i = 0; i < std::size(kFlagCases); ++i) {
    const FlagCase& want = kFlagCases[i];
    const ColumnDef& got = read->columns[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.flags, want.flags);
    // The same columns are written in every version, but Jet 3 must report 0 even where the case
    // asked for 0xC0.
    EXPECT_EQ(got.flags2, jet3 ? 0 : want.flags2);
    // Derived from the stored byte and not listed in the case: 0x43 has bit 0x01 and is fixed,
    // 0x82 lacks it and is not.
    EXPECT_EQ(got.fixed, (want.flags & 0x01) != 0);
    EXPECT_EQ(got.may_be_null, want.may_be_null);
    EXPECT_EQ(got.autonumber, want.autonumber);
    EXPECT_EQ(got.hyperlink, want.hyperlink);
    EXPECT_EQ(got.compressed, !jet3 && want.compressed);
    EXPECT_EQ(got.calculated, !jet3 && want.calculated);
    // Expected on every column, numbers and dates included, so this word checks the entry's
    // offsets even where the type has no text.
    EXPECT_EQ(got.collation, 0x0409);
    EXPECT_EQ(got.complex_id, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ColumnFlagsTest,
                         ::testing::Values(Version::kJet3, Version::kJet4,
                                           Version::kAce12, Version::kAce14));

// A complex column keeps its ComplexID where other columns keep the
// collation; a Decimal keeps precision and scale there.
TEST(ColumnEntryTest, ComplexIdAndDecimalShareTheCollationWord) {
  fixture::Column files{"Files", fixture::kComplex};
  files.flags = 0x04;
  // Four different bytes, so a swapped byte order or a read of only two bytes gives another
  // number.
  files.complex_id = 0x01020304;
  fixture::Column amount{"Amount", fixture::kDecimal};
  amount.precision = 18;
  amount.scale = 4;
  fixture::Table t;
  t.name = "Things";
  t.columns = {{"Id", fixture::kLong}, files, amount};
  fixture::Database db;
  db.version = Version::kAce14;
  db.tables = {t};
  Definition def(db, "Things");
  auto read = def.Read();
  ASSERT_TRUE(read.ok()) << read.error().description();
  ASSERT_EQ(read->columns.size(), 3u);
  // The first and last columns guard against the shared word leaking: neither the Long's collation
  // nor the Decimal's precision and scale may show up as a complex id.
  EXPECT_EQ(read->columns[0].complex_id, 0u);
  EXPECT_EQ(read->columns[1].complex_id, 0x01020304u);
  EXPECT_TRUE(read->columns[1].autonumber);
  EXPECT_EQ(read->columns[2].complex_id, 0u);
  EXPECT_EQ(read->columns[2].precision, 18);
  EXPECT_EQ(read->columns[2].scale, 4);
}

}  // namespace
}  // namespace jet
