// Text forms of decoded values.
#include "jet/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace jet {
namespace {

// Checks the exact text given for decoded values. One large table pairs values of many types with
// their text and sends each through both FormatValue and AppendValue, which must agree. The tests
// after it cover what a table shows badly: a decimal at each scale from 0 to 28, long binary cut
// short by FormatValue but not by FormatValueFull, and the hex digits of all byte values.
// PowerOfTen and NamedFile build values that are awkward to write in place.
struct FormatCase {
  const char* name;
  // The type written in the table picks the kind of value held, so the exact-width types there
  // matter. The bigint 9007199254740993 is 2^53 + 1, which a double cannot hold: going through one
  // would change the last digit.
  Value value;
  std::string expected;
};

// C++ has no 128-bit integer literals, so the power is multiplied up. 10^38 is the largest that
// fits; n = 39 would wrap round without notice. For n of 0 or less the result is 1.
unsigned __int128 PowerOfTen(int n) {
  unsigned __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The type is "png" whatever the name, even for "Office Theme.thmx", which shows that the text
// comes from the name alone.
File NamedFile(const std::string& name) {
  File f;
  f.name = name;
  f.type = "png";
  return f;
}

// Currency counts ten-thousandths, so -12345 reads as -1.2345 and 15000 as 1.5, with trailing
// zeros dropped. Decimal holds magnitude, scale and sign: {12345, 3, true} is -12.345. A zero
// Decimal loses its sign, while a double keeps it and shows "-0".
TEST(FormatValueTest, Table) {
  unsigned __int128 big = (static_cast<unsigned __int128>(1) << 100) + 5;
  // All 128 bits set, which is 2^128 - 1, the largest magnitude a Decimal can be given here.
  const unsigned __int128 u128_max = ~static_cast<unsigned __int128>(0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A float is a value kind of its own. 0.1f must show as "0.1"; widened to a double first, it
  // would show the digits 0.10000000149011612.
  const float inf_f = std::numeric_limits<float>::infinity();
  // Dates count days from 1899-12-30, with the fraction as time of day running forward even for
  // negative numbers: -1.25 is one day back at 06:00, and -0.5 is 12:00:00. Day 0 with a time
  // shows the time alone; midnight shows the date alone. Times round to the second before the day
  // is settled, so 36526.99999999 becomes 2000-01-02. Beyond the range shown as dates the number
  // itself appears: 3000000 is still a date, 3000000.5 is not.
  const FormatCase cases[] = {
      {"null", Null{}, ""},
      {"true", true, "True"},
      {"false", false, "False"},
      {"byte", uint8_t{255}, "255"},
      {"integer", int16_t{-32768}, "-32768"},
      {"long", int32_t{-2147483647 - 1}, "-2147483648"},
      {"bigint", int64_t{9007199254740993}, "9007199254740993"},
      {"double shortest", 0.1, "0.1"},
      {"double large stays plain", 1e21, "1000000000000000000000"},
      {"double negative zero", -0.0, "-0"},
      {"double smallest", std::numeric_limits<double>::denorm_min(),
       "0." + std::string(323, '0') + "5"},
      {"double not a number", nan, "NaN"},
      {"double infinite", inf, "Infinity"},
      {"double minus infinite", -inf, "-Infinity"},
      {"single infinite", -inf_f, "-Infinity"},
      {"single not a number", std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {"single shortest", 0.1f, "0.1"},
      {"single negative", -2.5f, "-2.5"},
      {"currency whole", Currency{123450000}, "12345"},
      {"currency cents", Currency{-12345}, "-1.2345"},
      {"currency trailing zeros", Currency{15000}, "1.5"},
      {"currency min", Currency{INT64_MIN}, "-922337203685477.5808"},
      {"currency max", Currency{INT64_MAX}, "922337203685477.5807"},
      {"currency zero", Currency{0}, "0"},
      {"currency smallest", Currency{1}, "0.0001"},
      {"currency smallest negative", Currency{-1}, "-0.0001"},
      {"currency cents only", Currency{100}, "0.01"},
      {"currency minus one", Currency{-10000}, "-1"},
      {"currency every place", Currency{123456789}, "12345.6789"},
      {"decimal", Decimal{12345, 3, true}, "-12.345"},
      {"decimal leading zeros", Decimal{5, 4, false}, "0.0005"},
      {"decimal zero negative", Decimal{0, 2, true}, "0"},
      {"decimal 128-bit", Decimal{big, 0, false},
       "1267650600228229401496703205381"},
      {"decimal 128-bit max", Decimal{u128_max, 0, false},
       "340282366920938463463374607431768211455"},
      {"decimal 128-bit max scaled", Decimal{u128_max, 28, true},
       "-34028236692.0938463463374607431768211455"},
      {"decimal just over 64 bits",
       Decimal{static_cast<unsigned __int128>(UINT64_MAX) + 1, 0, false},
       "18446744073709551616"},
      {"decimal zeros inside a 19-digit group",
       Decimal{PowerOfTen(20) + 7, 0, false}, "100000000000000000007"},
      {"decimal two 19-digit groups", Decimal{PowerOfTen(38) + 1, 0, false},
       "1" + std::string(37, '0') + "1"},
      {"decimal smallest negative", Decimal{1, 28, true},
       "-0." + std::string(27, '0') + "1"},
      {"decimal zero at scale 28", Decimal{0, 28, false}, "0"},
      {"decimal scale past 28", Decimal{5, 40, false},
       "0." + std::string(39, '0') + "5"},
      {"date midnight", Date{36526.0}, "2000-01-01"},
      {"date and time", Date{36526.75}, "2000-01-01 18:00:00"},
      {"time only", Date{0.5}, "12:00:00"},
      {"epoch", Date{0.0}, "1899-12-30"},
      {"before 1900 with time", Date{-1.25}, "1899-12-29 06:00:00"},
      {"long ago", Date{-657434.0}, "0100-01-01"},
      {"rounds to next day", Date{1.9999999999}, "1900-01-01"},
      {"last second rounds to next day", Date{36526.99999999}, "2000-01-02"},
      {"time of day 0 rounds to day 1", Date{0.999999999}, "1899-12-31"},
      {"negative fraction rounds a day up", Date{-0.9999999999}, "1899-12-31"},
      {"before 1900 rounds up to the epoch", Date{-1.9999999999}, "1899-12-30"},
      {"seconds carry into minutes", Date{36526 + 59.6 / 86400},
       "2000-01-01 00:01:00"},
      {"under half a second is midnight", Date{36526 + 0.4 / 86400},
       "2000-01-01"},
      {"one second", Date{1.0 / 86400}, "00:00:01"},
      {"negative time only", Date{-0.5}, "12:00:00"},
      {"tiny fraction is the epoch", Date{5e-324}, "1899-12-30"},
      {"time before 1800", Date{-36526.75}, "1799-12-28 18:00:00"},
      {"noon long ago", Date{-657434.5}, "0100-01-01 12:00:00"},
      {"last day of year 0", Date{-693594.0}, "0000-12-31"},
      {"first day of year 0", Date{-693959.0}, "0000-01-01"},
      {"year before 0 in four places", Date{-694324.0}, "-001-01-01"},
      {"year -3 with time", Date{-695000.25}, "-003-02-24 06:00:00"},
      {"lowest date shown as one", Date{-3.0e6}, "-6314-04-10"},
      {"highest date shown as one", Date{3.0e6}, "10113-09-19"},
      {"last second of 9999", Date{2958465.99999}, "9999-12-31 23:59:59"},
      {"past the dates: the number", Date{3.0e6 + 0.5}, "3000000.5"},
      {"before the dates: the number", Date{-3.5e6}, "-3500000"},
      {"date not a number", Date{nan}, "NaN"},
      {"date infinite", Date{inf}, "Infinity"},
      {"date minus infinite", Date{-inf}, "-Infinity"},
      {"text", std::string("héllo"), "héllo"},
      {"guid",
       Guid{{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA,
             0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
       "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
      {"binary short", Binary{{0x00, 0xAB, 0x10}}, "00ab10"},
      {"complex id", ComplexId{42}, "42"},
      {"empty list", List{}, ""},
      {"list of one", List{{int32_t{4}}, 0x04}, "4"},
      {"list of ids", List{{int32_t{2}, int32_t{6}}, 0x04}, "2; 6"},
      {"list of text", List{{std::string("a; b"), std::string("c")}, 0x0A},
       "a; b; c"},
      {"list with a null", List{{Null{}, 1.5}, 0x07}, "; 1.5"},
      {"no attachments", Attachments{}, ""},
      {"attachments",
       Attachments{{NamedFile("Office Theme.thmx"), NamedFile("logo.png")}},
       "Office Theme.thmx; logo.png"},
      {"history",
       History{{HistoryEntry{Date{36526.75}, "first"},
                HistoryEntry{Null{}, "undated"}}},
       "[2000-01-01 18:00:00] first; undated"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatValue(c.value), c.expected);
    // The appending form adds the same text after what is there.
    std::string appended = "before|";
    AppendValue(c.value, &appended);
    EXPECT_EQ(appended, "before|" + c.expected);
  }
}

// Each scale a Decimal column can have, on a 29-digit magnitude (the most
// 96 bits hold) and on one that ends in zeros.
TEST(FormatValueTest, DecimalAtEveryScale) {
  const std::string digits = "12345678901234567890123456789";
  unsigned __int128 magnitude = 0;
  // Builds the number digit by digit for want of a 128-bit literal. Its 29 digits stay below 2^96,
  // about 7.9 * 10^28.
  for (char c : digits) magnitude = magnitude * 10 + (c - '0');
  for (uint8_t scale = 0; scale <= 28; ++scale) {
    SCOPED_TRACE(static_cast<int>(scale));
    std::string expected = digits;
    // Scale 28 puts the point after the first digit. Scale 0 is skipped, as it would leave a point
    // at the end. The last digit is 9, so no trailing zeros are dropped and the expected text
    // keeps all 29 digits.
    if (scale > 0) expected.insert(digits.size() - scale, ".");
    EXPECT_EQ(FormatDecimal({magnitude, scale, false}), expected);
    EXPECT_EQ(FormatDecimal({magnitude, scale, true}), "-" + expected);
  }
  // Zeros go only behind the point: 1200 at scale 0 keeps both, while at scale 3 the text 1.200
  // becomes 1.2. At scale 28 the value is 12 * 10^-26, hence 24 zeros before the 12.
  const std::pair<uint8_t, std::string> trailing_zeros[] = {
      {0, "1200"},   {1, "120"},
      {2, "12"},     {3, "1.2"},
      {4, "0.12"},   {5, "0.012"},
      {6, "0.0012"}, {28, "0." + std::string(24, '0') + "12"},
  };
  for (const auto& [scale, expected] : trailing_zeros) {
    SCOPED_TRACE(static_cast<int>(scale));
    EXPECT_EQ(FormatDecimal({1200, scale, false}), expected);
  }
}

TEST(FormatValueTest, LongBinaryIsCutAfter64BytesWithItsSize) {
  Binary b;
  b.bytes.assign(100, 0xAB);
  std::string shown = FormatValue(b);
  // The whole 128-character string is replaced by the lambda's result, so what is expected is "ab"
  // 64 times and then the full size, not the size shown.
  EXPECT_EQ(shown, std::string(128, 'a').replace(0, 128, [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "ab";
    return s;
  }()) + "... (100 bytes)");
  // The full form gives two digits for each of the 100 bytes, with no cut and no note of the size.
  EXPECT_EQ(FormatValueFull(b).size(), 200u);
  // Exactly 64 bytes are still shown whole: 128 digits and nothing after them.
  b.bytes.resize(64);
  EXPECT_EQ(FormatValue(b).size(), 128u);
}

// Every byte value, in blocks of sixteen and in a tail shorter than that,
// appended after what the string held.
TEST(FormatValueTest, HexBytesGiveEachByteItsTwoLowerCaseDigits) {
  // 271 bytes make sixteen blocks of sixteen and a tail of 15. The cast wraps at 256, so the tail
  // holds 0 to 14 again.
  std::vector<uint8_t> all(256 + 15);
  for (size_t b = 0; b < all.size(); ++b) all[b] = static_cast<uint8_t>(b);
  std::string out = "x";
  AppendHexBytes(all.data(), all.size(), &out);
  // An ASSERT, because the loop below reads up to out[542], the last of 543 characters, and must
  // not run on a shorter string.
  ASSERT_EQ(out.size(), 1 + 2 * all.size());
  EXPECT_EQ(out[0], 'x');
  const char* digits = "0123456789abcdef";
  for (size_t b = 0; b < all.size(); ++b) {
    SCOPED_TRACE(b);
    // The high half comes first, and the 1 skips the "x". Byte 0xAB at b = 171 must give 'a' at
    // out[343] and 'b' at out[344].
    EXPECT_EQ(out[1 + 2 * b], digits[all[b] >> 4]);
    EXPECT_EQ(out[2 + 2 * b], digits[all[b] & 0xF]);
  }
}

}  // namespace
}  // namespace jet
