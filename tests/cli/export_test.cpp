// Quoting and encoding in the exporters.
#include "cli/export.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(ExportQuotingTest, CsvField) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\n", "\"line\n\""},
      {" padded ", "\" padded \""},
      {"héllo", "héllo"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(CsvField(in), out);
  }
}

TEST(ExportQuotingTest, JsonString) {
  const std::pair<std::string, const char*> cases[] = {
      {"plain", "\"plain\""},     {"q\"b\\", "\"q\\\"b\\\\\""},
      {"t\tn\n", "\"t\\tn\\n\""}, {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f", "\"\\u001f\""},    {"ünï", "\"ünï\""},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(JsonString(in), out);
  }
}

TEST(ExportQuotingTest, Base64) {
  const std::pair<std::string, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {std::string("\xff\x00\x80", 3), "/wCA"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Base64(reinterpret_cast<const uint8_t*>(in.data()), in.size()),
              out);
  }
}

}  // namespace
}  // namespace cli
