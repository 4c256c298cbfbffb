// The checks of the viewer's start-up options.
#include "app/start_options.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

// Runs ReadCodePageOption over a table of option values and checks both the message it returns and
// the number it stores. An empty message means the value was accepted. Text that is not wholly a
// positive number, such as "12x", gets a different message from a number the system cannot
// convert, such as 99999.
TEST(StartOptionsTest, CodePageOption) {
  const struct {
    const char* value;
    int code_page;  // stored when accepted
    const char* problem;
  } kCases[] = {
      {"1252", 1252, ""},
      {"874", 874, ""},
      {"1251", 1251, ""},
      {"abc", 0, "--codepage takes a positive number, not \"abc\""},
      {"12x", 0, "--codepage takes a positive number, not \"12x\""},
      {"", 0, "--codepage takes a positive number, not \"\""},
      {"0", 0, "--codepage takes a positive number, not \"0\""},
      {"-1252", 0, "--codepage takes a positive number, not \"-1252\""},
      {"99999", 0,
       "--codepage 99999: this system cannot convert text in code page 99999"},
      {"4", 0, "--codepage 4: this system cannot convert text in code page 4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    // Fresh for each case, so a refused value must leave 0 here and cannot pass on an earlier
    // number.
    int code_page = 0;
    EXPECT_EQ(ReadCodePageOption(c.value, &code_page), c.problem);
    EXPECT_EQ(code_page, c.code_page);
  }
}

}  // namespace
}  // namespace app
