// `opendb-cli relations`: one block per relationship, damage reported.
#include "cli/relations_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fixture/jet_queries.h"
#include "support/open_bytes.h"

namespace cli {
namespace {

// Builds three relationships, one ordinary, one damaged and one between system tables, and
// compares everything PrintRelations writes. The system one appears only on request, while the
// damaged one is reported on the error stream and makes the result 1 in both passes.
TEST(RelationsCommandTest, PrintsBlocksAndReportsDamage) {
  fixture::Database d;
  // Each row names the foreign table and field, then the referenced ones, the number of pairs,
  // this pair's position and the attribute bits. 0x1100 is 0x100 + 0x1000, the two cascades;
  // 0x01000002 is a left join that is not enforced. 'Broken' has one pair, so only position 0
  // would fit, not 4.
  fixture::AddRelationships(
      d, {{"CustomersOrders", "Orders", "CustomerID", "Customers", "ID",
           int32_t{1}, int32_t{0}, int32_t{0x1100}},
          {"Broken", "B", "b", "A", "a", int32_t{1}, int32_t{4}},
          {"MSysAB", "MSysB", "b", "MSysA", "a", int32_t{1}, int32_t{0},
           int32_t{0x01000002}}});
  auto opened = test_support::OpenBytes(fixture::Build(d));
  ASSERT_TRUE(opened.ok());
  const std::string customers =
      "CustomersOrders\n"
      "  table: Customers\n"
      "  foreign table: Orders\n"
      "  field: Customers.ID = Orders.CustomerID\n"
      "  enforced: yes\n"
      "  cascade updates: yes\n"
      "  cascade deletes: yes\n"
      "  one-to-one: no\n"
      "  join: inner\n";
  const std::string system =
      "\nMSysAB\n"
      "  table: MSysA\n"
      "  foreign table: MSysB\n"
      "  field: MSysA.a = MSysB.b\n"
      "  enforced: no\n"
      "  cascade updates: no\n"
      "  cascade deletes: no\n"
      "  one-to-one: no\n"
      "  join: left\n";
  for (bool with_system : {false, true}) {
    SCOPED_TRACE(with_system);
    std::ostringstream out, err;
    EXPECT_EQ(PrintRelations(**opened, with_system, out, err), 1);
    EXPECT_EQ(out.str(), with_system ? customers + system : customers);
    EXPECT_EQ(err.str(),
              "The database is damaged and cannot be read: relationship "
              "'Broken' stores column pair 4 of 1 (page 3). (3049)\n");
  }
}

}  // namespace
}  // namespace cli
