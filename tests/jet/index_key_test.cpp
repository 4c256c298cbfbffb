// Index keys of numeric columns: the stored bytes of each type, both ways,
// negative values and nulls, descending columns, and bytes that are no key.
#include "jet/index_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/column_type.h"

namespace jet {
namespace {

// Checks AppendIndexKey and DecodeIndexKey against key bytes written out by hand. One table drives
// the round trip: each case is encoded, compared with its bytes, and those bytes are decoded back
// to the value. Two more tests cover the sort order of double keys and the input that is refused.
struct KeyCase {
  const char* name;
  KeyColumn column;
  Value value;
  std::vector<uint8_t> bytes;
};

// A flag byte comes first, 0x7F for a value and 0x00 for null. The value follows big-endian with
// its sign bit flipped, so 10248 (0x2808) gives 80 00 28 08; a negative float has all its bits
// inverted, and a byte stays as it is. A descending column inverts every byte, flag included: 7F
// 80 00 28 08 becomes 80 7F FF D7 F7.
const KeyCase kKeyCases[] = {
    {"long", {kColLong}, int32_t{10248}, {0x7F, 0x80, 0x00, 0x28, 0x08}},
    {"negative long", {kColLong}, int32_t{-2}, {0x7F, 0x7F, 0xFF, 0xFF, 0xFE}},
    {"byte", {kColByte}, uint8_t{200}, {0x7F, 0xC8}},
    {"integer", {kColInt}, int16_t{-32768}, {0x7F, 0x00, 0x00}},
    {"currency",
     {kColMoney},
     Currency{10000},
     {0x7F, 0x80, 0, 0, 0, 0, 0, 0x27, 0x10}},
    {"single", {kColFloat}, 1.5f, {0x7F, 0xBF, 0xC0, 0x00, 0x00}},
    {"negative single", {kColFloat}, -1.5f, {0x7F, 0x40, 0x3F, 0xFF, 0xFF}},
    {"double", {kColDouble}, 2.0, {0x7F, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
    {"negative date",
     {kColDateTime},
     Date{-2.0},
     {0x7F, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"null", {kColLong}, Null{}, {0x00}},
    {"descending long",
     {kColLong, true},
     int32_t{10248},
     {0x80, 0x7F, 0xFF, 0xD7, 0xF7}},
    {"descending null", {kColDouble, true}, Null{}, {0xFF}},
};

TEST(IndexKeyTest, EachTypeBothWays) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(AppendIndexKey(c.column, c.value, &encoded));
    EXPECT_EQ(encoded, c.bytes);
    auto decoded = DecodeIndexKey({&c.column, 1}, c.bytes);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ((*decoded)[0], c.value);
  }
}

// Keys sort as their values do, negative numbers included.
TEST(IndexKeyTest, BytesSortAsValues) {
  const double values[] = {-1e300, -2.5, -0.0, 0.0, 1e-300, 3.0, 1e300};
  std::vector<uint8_t> before;
  for (double v : values) {
    std::vector<uint8_t> key;
    ASSERT_TRUE(AppendIndexKey({kColDouble}, v, &key));
    // Vectors compare byte by byte, as keys must; the empty start value sorts before any key.
    EXPECT_LE(before, key) << v;
    before = key;
  }
}

TEST(IndexKeyTest, DecodingStopsAtTextAndRefusesWhatIsNoKey) {
  const KeyColumn columns[] = {{kColInt}, {kColText}, {kColLong}};
  // 80 05 is the integer 5. The text column ends decoding there, so the long after it is not
  // returned either.
  auto two = DecodeIndexKey(
      columns, std::vector<uint8_t>{0x7F, 0x80, 0x05, 0x7F, 0x4A, 0x01});
  ASSERT_TRUE(two.has_value());
  ASSERT_EQ(two->size(), 1u);
  EXPECT_EQ((*two)[0], Value(int16_t{5}));
  const std::vector<uint8_t> bad[] = {
      {},                  // no flag byte
      {0x7F, 0x80},        // value cut short
      {0x42, 0x80, 0x05},  // neither value nor null
  };
  for (const auto& bytes : bad) {
    EXPECT_FALSE(DecodeIndexKey(columns, bytes).has_value());
  }
  std::vector<uint8_t> out;
  EXPECT_FALSE(AppendIndexKey({kColText}, std::string("x"), &out));
  EXPECT_FALSE(AppendIndexKey({kColLong}, 1.0, &out));
  // A refused value must leave no flag byte behind in the output.
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace jet
