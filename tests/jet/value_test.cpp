// Text forms of decoded values.
#include "jet/value.h"

#include <gtest/gtest.h>

namespace jet {
namespace {

struct FormatCase {
  const char* name;
  Value value;
  std::string expected;
};

TEST(FormatValueTest, Table) {
  unsigned __int128 big = (static_cast<unsigned __int128>(1) << 100) + 5;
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
      {"single shortest", 0.1f, "0.1"},
      {"single negative", -2.5f, "-2.5"},
      {"currency whole", Currency{123450000}, "12345"},
      {"currency cents", Currency{-12345}, "-1.2345"},
      {"currency trailing zeros", Currency{15000}, "1.5"},
      {"currency min", Currency{INT64_MIN}, "-922337203685477.5808"},
      {"decimal", Decimal{12345, 3, true}, "-12.345"},
      {"decimal leading zeros", Decimal{5, 4, false}, "0.0005"},
      {"decimal zero negative", Decimal{0, 2, true}, "0"},
      {"decimal 128-bit", Decimal{big, 0, false},
       "1267650600228229401496703205381"},
      {"date midnight", Date{36526.0}, "2000-01-01"},
      {"date and time", Date{36526.75}, "2000-01-01 18:00:00"},
      {"time only", Date{0.5}, "12:00:00"},
      {"epoch", Date{0.0}, "1899-12-30"},
      {"before 1900 with time", Date{-1.25}, "1899-12-29 06:00:00"},
      {"long ago", Date{-657434.0}, "0100-01-01"},
      {"rounds to next day", Date{1.9999999999}, "1900-01-01"},
      {"text", std::string("héllo"), "héllo"},
      {"guid",
       Guid{{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA,
             0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
       "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
      {"binary short", Binary{{0x00, 0xAB, 0x10}}, "00ab10"},
      {"complex id", ComplexId{42}, "42"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatValue(c.value), c.expected);
  }
}

TEST(FormatValueTest, LongBinaryIsCutAfter64BytesWithItsSize) {
  Binary b;
  b.bytes.assign(100, 0xAB);
  std::string shown = FormatValue(b);
  EXPECT_EQ(shown, std::string(128, 'a').replace(0, 128, [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "ab";
    return s;
  }()) + "... (100 bytes)");
  EXPECT_EQ(FormatValueFull(b).size(), 200u);
  b.bytes.resize(64);
  EXPECT_EQ(FormatValue(b).size(), 128u);
}

}  // namespace
}  // namespace jet
