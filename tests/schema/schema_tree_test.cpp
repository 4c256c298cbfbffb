// The schema tree: type names, the "MSys" rule and the tree built from a
// database, compared as the text the command line prints.
#include "schema/schema_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace schema {
namespace {

TEST(FieldTypeNameTest, NamesFiveCodesAndNoOthers) {
  const std::map<int16_t, std::string> named = {
      {1, "Boolean"}, {10, "Text"}, {4, "Long Integer"},
      {3, "Integer"}, {12, "Memo"},
  };
  for (int code = std::numeric_limits<int16_t>::min();
       code <= std::numeric_limits<int16_t>::max(); ++code) {
    auto type = static_cast<int16_t>(code);
    auto it = named.find(type);
    ASSERT_EQ(fieldTypeName(type), it == named.end() ? "Unknown" : it->second)
        << "code " << code;
  }
}

TEST(IsSystemTableNameTest, ExactCaseSensitivePrefix) {
  const struct {
    const char* name;
    bool system;
  } kCases[] = {
      {"MSysObjects", true}, {"MSysData", true},   {"MSys", true},
      {"msysData", false},   {"MSYSData", false},  {"MSy", false},
      {"", false},           {" MSysData", false}, {"XMSys", false},
      {"MSysÄ", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSystemTableName(c.name), c.system);
  }
}

}  // namespace
}  // namespace schema
