// COPY's text form of each kind of cell the PostgreSQL target sends.
#include "cli/postgresql_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Hands single cells to AppendCopyField and compares the text it appends with what COPY should
// read, then hands it cells it must refuse. Both tests begin with text already in the output
// string: a written cell must land after that text, and a refused one must leave it untouched and
// put its reason in `why`.
TEST(AppendCopyField, WritesEachCellAsCopyReadsIt) {
  // The middle byte is a backslash. In hex it is just the digits 5c, so the only backslash to
  // double is the one in bytea's own \x prefix.
  const uint8_t bytes[] = {0x00, 0x5C, 0xFF};
  struct Case {
    const char* name;
    cli::Cell cell;
    const char* want;
  };
  // An unescaped \N is COPY's null, so the text \N needs its backslash doubled to stay text. Years
  // count through a year 0 that BC dates lack: year 0 is 1 BC, so year -17 is 17 + 1 = 18 BC.
  const Case cases[] = {
      {"null", std::monostate{}, "\\N"},
      {"empty text is not null", std::string_view(""), ""},
      {"text \\N is not null", std::string_view("\\N"), "\\\\N"},
      {"delimiter and line ends", std::string_view("a\tb\nc\rd\\e"),
       "a\\tb\\nc\\rd\\\\e"},
      {"other control characters stay", std::string_view("\x01\x7f|,\""),
       "\x01\x7f|,\""},
      {"integer", int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
      {"true", true, "t"},
      {"false", false, "f"},
      {"shortest double", 0.1, "0.1"},
      {"large double", -1e300, "-1e+300"},
      {"nan", std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {"infinity", -std::numeric_limits<double>::infinity(), "-Infinity"},
      {"bytea", cli::Blob{bytes}, "\\\\x005cff"},
      {"empty bytea", cli::Blob{}, "\\\\x"},
      {"decimal", cli::DecimalText{"-922337203685477.5808"},
       "-922337203685477.5808"},
      {"timestamp", cli::Timestamp{"1999-12-31 23:59:59", 0},
       "1999-12-31 23:59:59"},
      {"year 10000", cli::Timestamp{"+010000-01-01 00:00:00", 0},
       "10000-01-01 00:00:00"},
      {"year -17 is 18 BC", cli::Timestamp{"-000017-06-18 00:00:00", 0},
       "0018-06-18 00:00:00 BC"},
      {"year 0 is 1 BC", cli::Timestamp{"+000000-01-01 00:00:00", 0},
       "0001-01-01 00:00:00 BC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "x";
    std::string why;
    ASSERT_TRUE(cli::AppendCopyField(c.cell, &out, &why)) << why;
    EXPECT_EQ(out, std::string("x") + c.want);
  }
}

TEST(AppendCopyField, RefusesWhatPostgresqlCannotHold) {
  struct Case {
    const char* name;
    cli::Cell cell;
    const char* why;
  };
  // The explicit length 3 keeps the NUL inside the view, which would otherwise end at "a". Year
  // -4713 is 4714 BC, one year before the earliest that is accepted.
  const Case cases[] = {
      {"nul in text", std::string_view("a\0b", 3), "NUL"},
      {"before 4713 BC", cli::Timestamp{"-004713-01-01 00:00:00", 0},
       "4713 BC"},
      {"not a date", cli::Timestamp{"12345.5", 0}, "out of the range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "kept";
    std::string why;
    EXPECT_FALSE(cli::AppendCopyField(c.cell, &out, &why));
    EXPECT_EQ(out, "kept");
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

}  // namespace
