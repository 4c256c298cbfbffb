// Long values read through their 12-byte fields: the three storage forms,
// pointers to pages that hold none, and damage in a chain named on the page
// that holds it.
#include "jet/long_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace jet {
namespace {

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kPages = 8;
// Page 1 and 4: long-value pages; 2: a table definition; 3: a data page of
// a table; 5: a long-value page whose one row is too short to be a link.
constexpr uint32_t kHolderPage = 3;

std::vector<std::byte> Text(const std::string& s) {
  std::vector<std::byte> out;
  for (char c : s) out.push_back(static_cast<std::byte>(c));
  return out;
}

// A Jet 4 data page holding `rows`, row 0 at the page's end.
void WriteDataPage(std::vector<std::byte>& file, uint32_t page, bool lval,
                   const std::vector<std::vector<std::byte>>& rows) {
  std::byte* p = file.data() + size_t{page} * kPageSize;
  p[0] = std::byte{0x01};
  if (lval) {
    std::memcpy(p + 4, "LVAL", 4);
  } else {
    EncodeU32Le(p + 4, 2);  // owned by the table defined on page 2
  }
  EncodeU16Le(p + kJet4Format.data_row_count,
              static_cast<uint16_t>(rows.size()));
  size_t end = kPageSize;
  for (size_t i = 0; i < rows.size(); ++i) {
    end -= rows[i].size();
    std::memcpy(p + end, rows[i].data(), rows[i].size());
    EncodeU16Le(p + kJet4Format.data_row_offsets + 2 * i,
                static_cast<uint16_t>(end));
  }
}

// A chain link: the next link's pointer, then data.
std::vector<std::byte> Link(uint32_t next, const std::string& data) {
  std::vector<std::byte> row(4);
  EncodeU32Le(row.data(), next);
  std::vector<std::byte> text = Text(data);
  row.insert(row.end(), text.begin(), text.end());
  return row;
}

std::vector<std::byte> Field(uint32_t word, uint32_t ptr,
                             const std::string& inline_data = "") {
  std::vector<std::byte> field(12);
  EncodeU32Le(field.data(), word);
  EncodeU32Le(field.data() + 4, ptr);
  std::vector<std::byte> text = Text(inline_data);
  field.insert(field.end(), text.begin(), text.end());
  return field;
}

constexpr uint32_t kInline = 0x80000000u;
constexpr uint32_t kSingle = 0x40000000u;

class LongValueTest : public ::testing::Test {
 protected:
  LongValueTest() : file_(size_t{kPages} * kPageSize) {
    // Page 1: row 0 a whole value, row 1 the first link of a chain that
    // goes on at page 4 row 0, row 2 a link that names itself, row 3 the
    // start of a chain whose second link (page 5 row 0) is cut short.
    WriteDataPage(file_, 1, true,
                  {Text("single value"), Link(0x400, "first "),
                   Link(0x102, "again "), Link(0x500, "start ")});
    file_[2 * kPageSize] = std::byte{0x02};
    WriteDataPage(file_, 3, false, {Text("row of a table")});
    // Page 4: row 0 ends the chain; row 1 a link without data; row 2 a
    // last link that stops before the stated length.
    WriteDataPage(file_, 4, true,
                  {Link(0, "second"), Link(0, ""), Link(0, "short")});
    WriteDataPage(file_, 5, true, {Text("ab")});
    pages_ =
        std::make_unique<PageReader>(DatabaseFile::FromBytes(file_), kPageSize);
    ctx_ = std::make_unique<ReadContext>(kJet4Format, *pages_, code_page_);
  }

  Result<std::optional<std::vector<std::byte>>> Read(
      const std::vector<std::byte>& field,
      FreedLongValue freed = FreedLongValue::kDamage) {
    return ReadLongValue(*ctx_, Row{kHolderPage, Bytes(), nullptr}, field,
                         freed);
  }

  std::vector<std::byte> file_;
  CodePage code_page_{1252};
  std::unique_ptr<PageReader> pages_;
  std::unique_ptr<ReadContext> ctx_;
};

TEST_F(LongValueTest, StorageForms) {
  struct Case {
    const char* name;
    std::vector<std::byte> field;
    std::string expected;
  };
  const Case cases[] = {
      {"inline", Field(kInline | 5, 0, "hello"), "hello"},
      {"empty", Field(0, 0), ""},
      {"single row", Field(kSingle | 6, 0x100), "single"},
      {"chain", Field(12, 0x101), "first second"},
      {"chain cut at the length", Field(9, 0x101), "first sec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = Read(c.field);
    ASSERT_TRUE(value.ok()) << value.error().description();
    ASSERT_TRUE(value->has_value());
    std::string text(reinterpret_cast<const char*>((*value)->data()),
                     (*value)->size());
    EXPECT_EQ(text, c.expected);
  }
}

// A value in one piece is decoded where it lies: in the field, or in the
// row on its page. Only a chain is joined, in the caller's buffer, which
// loses what an earlier value left there.
TEST_F(LongValueTest, FoundInPlaceUnlessChained) {
  enum class Where { kField, kPage, kBuffer };
  struct Case {
    const char* name;
    std::vector<std::byte> field;
    std::string expected;
    Where where;
  };
  const Case cases[] = {
      {"inline", Field(kInline | 5, 0, "hello"), "hello", Where::kField},
      {"single row", Field(kSingle | 6, 0x100), "single", Where::kPage},
      {"chain", Field(12, 0x101), "first second", Where::kBuffer},
      {"shorter chain after a longer one", Field(9, 0x101), "first sec",
       Where::kBuffer},
      {"inline after a chain", Field(kInline | 2, 0, "hi"), "hi",
       Where::kField},
  };
  LongValueScratch scratch;
  scratch.chain = Text("left over from an earlier value");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = FindLongValue(*ctx_, Row{kHolderPage, Bytes(), nullptr},
                               c.field, &scratch);
    ASSERT_TRUE(found.ok()) << found.error().description();
    ASSERT_TRUE(found->has_value());
    Bytes bytes = **found;
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        c.expected);
    auto within = [&](const std::vector<std::byte>& v) {
      return bytes.data() >= v.data() &&
             bytes.data() + bytes.size() <= v.data() + v.size();
    };
    EXPECT_EQ(within(c.field), c.where == Where::kField);
    EXPECT_EQ(within(file_), c.where == Where::kPage);
    EXPECT_EQ(bytes.data() == scratch.chain.data(), c.where == Where::kBuffer);
  }
}

// The quick look at a field takes only an intact inline value; anything
// else is left to FindLongValue, which reads it or names the damage.
TEST_F(LongValueTest, InlineLookTakesOnlyIntactInlineValues) {
  struct Case {
    const char* name;
    std::vector<std::byte> field;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"inline", Field(kInline | 5, 0, "hello"), "hello"},
      {"inline with bytes after it", Field(kInline | 4, 0, "hello"), "hell"},
      {"inline and empty", Field(kInline, 0), ""},
      {"inline longer than the field", Field(kInline | 6, 0, "hello"),
       std::nullopt},
      {"field cut short", std::vector<std::byte>(11), std::nullopt},
      {"single row", Field(kSingle | 6, 0x100), std::nullopt},
      {"chain", Field(12, 0x101), std::nullopt},
      {"empty, not inline", Field(0, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Bytes> bytes = InlineLongValue(c.field);
    ASSERT_EQ(bytes.has_value(), c.expected.has_value());
    if (!bytes) continue;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()),
                          bytes->size()),
              *c.expected);
    // What FindLongValue gives for the same field.
    LongValueScratch scratch;
    auto found = FindLongValue(*ctx_, Row{kHolderPage, Bytes(), nullptr},
                               c.field, &scratch);
    ASSERT_TRUE(found.ok() && found->has_value());
    EXPECT_EQ((*found)->data(), bytes->data());
    EXPECT_EQ((*found)->size(), bytes->size());
  }
}

// Each damaged field or chain is reported on the page that holds the
// damage: the row's for the field itself, the link's for a link.
TEST_F(LongValueTest, DamageNamesItsPage) {
  struct Case {
    const char* name;
    std::vector<std::byte> field;
    std::string text;
  };
  const Case cases[] = {
      {"field cut short", std::vector<std::byte>(11),
       "long value field cut short (page 3)"},
      {"inline longer than the field", Field(kInline | 6, 0, "hello"),
       "inline long value longer than its field (page 3)"},
      {"longer than the file", Field(kSingle | 0x3FFFFFFF, 0x100),
       "long value longer than the file (page 3)"},
      {"pointer beyond the file", Field(kSingle | 4, 200u << 8),
       "long value pointer beyond the end of the file (page 200)"},
      {"pointer to a definition page", Field(kSingle | 4, 0x200),
       "long value pointer names a page that holds no long values (page 2)"},
      {"pointer to a table's data page", Field(kSingle | 4, 0x300),
       "long value pointer names a page that holds no long values (page 3)"},
      {"single longer than its row", Field(kSingle | 40, 0x100),
       "long value longer than its row (page 1)"},
      {"row beyond the page's rows", Field(kSingle | 4, 0x109),
       "row number beyond the page's rows (page 1)"},
      {"chain ends early", Field(40, 0x101),
       "long value chain ends early (page 4)"},
      {"link holds no data", Field(40, 0x401),
       "long value link holds no data (page 4)"},
      {"chain loops back", Field(40, 0x102),
       "long value chain loops back (page 1)"},
      {"link cut short", Field(40, 0x103),
       "long value link cut short (page 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = Read(c.field);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error().number(), kErrCorrupt);
    EXPECT_EQ(value.error().description(),
              "The database is damaged and cannot be read: " + c.text + ".");
  }
}

// Where Access itself leaves pointers to freed values (its catalog), the
// value reads as absent; in a table's data the same pointer is damage.
TEST_F(LongValueTest, FreedPointersReadAbsentOnlyWhenAskedTo) {
  const std::vector<std::byte> fields[] = {
      Field(kSingle | 4, 200u << 8), Field(kSingle | 4, 0x200),
      Field(kSingle | 4, 0x300), Field(12, 0x300)};
  for (const auto& field : fields) {
    auto lenient = Read(field, FreedLongValue::kNull);
    ASSERT_TRUE(lenient.ok()) << lenient.error().description();
    EXPECT_FALSE(lenient->has_value());
    auto strict = Read(field);
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().number(), kErrCorrupt);
  }
}

}  // namespace
}  // namespace jet
