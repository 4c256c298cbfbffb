// The record list's rows as tab-separated text.
#include "contents/copy_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace contents {
namespace {

// Only a tab, a line break or a quote calls for quoting, and a quote inside is then doubled: say
// "hi" becomes "say ""hi""". Commas and outer spaces need none.
TEST(CopyTextTest, FieldsQuotedOnlyWhenTheyHoldATabBreakOrQuote) {
  const struct {
    const char* text;
    const char* field;
  } kCases[] = {
      {"", ""},
      {"plain, with comma", "plain, with comma"},
      {"a\tb", "\"a\tb\""},
      {"one\r\ntwo", "\"one\r\ntwo\""},
      {"one\ntwo", "\"one\ntwo\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {" spaced ", " spaced "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // Starts non-empty to show that the field is appended and earlier text kept.
    std::string out = "x";
    AppendTsvField(c.text, &out);
    EXPECT_EQ(out, std::string("x") + c.field);
  }
}

TEST(CopyTextTest, RowsInTheOrderGivenWithOrWithoutTheHeader) {
  RowStore store;
  store.AddColumn("Nama");
  store.AddColumn("Catatan\tpanjang");
  for (const char* name : {"Budi", "Sari", "Eko"}) {
    RowId row = store.AddRow(name);
    store.SetCell(row, 1, std::string(name) == "Sari" ? "dua\nbaris" : "");
  }
  // The list holds row numbers, so {2, 0} gives Eko before Budi. Their empty second cell still
  // gets its tab, and the last row ends in a newline too.
  EXPECT_EQ(RowsAsTsv(store, {2, 0}, false), "Eko\t\nBudi\t\n");
  EXPECT_EQ(RowsAsTsv(store, {1}, true),
            "Nama\t\"Catatan\tpanjang\"\nSari\t\"dua\nbaris\"\n");
  // No rows with the header asked for still gives the header line.
  EXPECT_EQ(RowsAsTsv(store, {}, true), "Nama\t\"Catatan\tpanjang\"\n");
  // Rows the store does not hold are left out.
  EXPECT_EQ(RowsAsTsv(store, {7, 0}, false), "Budi\t\n");
}

}  // namespace
}  // namespace contents
