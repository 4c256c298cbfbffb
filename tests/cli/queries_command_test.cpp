// `opendb-cli queries`: one block per query, hidden ones on request, one
// query by name, damage reported.
#include "cli/queries_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fixture/jet_queries.h"
#include "support/open_bytes.h"

namespace cli {
namespace {

using fixture::QueryRow;

// Runs PrintQueries on a small database that Sample builds and opens: a plain query, a hidden one
// whose name starts with ~sq_, and one that cannot be read. The tests check the return code, the
// output and the error stream separately, because a damaged query is reported on the error stream
// while the readable ones still print.
test_support::OpenedBytes Sample() {
  fixture::Database d;
  auto input = [](const char* table) {
    return QueryRow{.attribute = 5, .name1 = std::string(table)};
  };
  // The rows become the parts of the SQL: attribute 5 gives the FROM table, 8 the WHERE
  // expression, and 3 with flag 1 the "SELECT *". Attribute 77 is not known, which is what makes
  // 'Broken' unreadable.
  fixture::AddQueries(
      d,
      {{"Open Orders",
        {input("Orders"),
         {.attribute = 8, .expression = std::string("Shipped Is Null")},
         {.attribute = 3, .flag = int16_t{1}}}},
       {"~sq_fOrders", {input("Orders"), {.attribute = 3, .flag = int16_t{1}}}},
       {"Broken", {{.attribute = 77}}}});
  return test_support::OpenBytes(fixture::Build(d));
}

TEST(QueriesCommandTest, PrintsBlocksHiddenOnRequestAndDamage) {
  auto opened = Sample();
  ASSERT_TRUE(opened.ok());
  const std::string open_orders =
      "Open Orders\n"
      "  kind: select\n"
      "  SELECT *\n"
      "  FROM Orders\n"
      "  WHERE Shipped Is Null;\n";
  const std::string hidden =
      "\n~sq_fOrders\n"
      "  kind: select\n"
      "  SELECT *\n"
      "  FROM Orders;\n";
  const std::string damage =
      "The database is damaged and cannot be read: query 'Broken' has a row "
      "of unknown attribute 77 (page 3). (3049)\n";
  for (bool system : {false, true}) {
    SCOPED_TRACE(system);
    std::ostringstream out, err;
    // The code is 1 with or without hidden queries, since the damage is met either way.
    EXPECT_EQ(PrintQueries(**opened, std::nullopt, system, out, err), 1);
    EXPECT_EQ(out.str(), system ? open_orders + hidden : open_orders);
    EXPECT_EQ(err.str(), damage);
  }
}

TEST(QueriesCommandTest, OneQueryByName) {
  auto opened = Sample();
  ASSERT_TRUE(opened.ok());
  std::ostringstream out, err;
  // The name matches in another case, and a hidden query is found by name although `system` is
  // false. The damage elsewhere is not reported once the query is found.
  EXPECT_EQ(PrintQueries(**opened, "~SQ_FORDERS", false, out, err), 0);
  EXPECT_EQ(out.str(),
            "~sq_fOrders\n  kind: select\n  SELECT *\n  FROM Orders;\n");
  EXPECT_EQ(err.str(), "");

  std::ostringstream none_out, none_err;
  // A name that is not found gives 2 rather than 1, and the damage is reported ahead of the
  // not-found error.
  EXPECT_EQ(PrintQueries(**opened, "Missing", false, none_out, none_err), 2);
  EXPECT_EQ(none_out.str(), "");
  EXPECT_EQ(none_err.str(),
            "The database is damaged and cannot be read: query 'Broken' has a "
            "row of unknown attribute 77 (page 3). (3049)\n"
            "The database engine cannot find the input table or query "
            "'Missing'. Make sure it exists and that its name is spelled "
            "correctly. (3078)\n");
}

}  // namespace
}  // namespace cli
