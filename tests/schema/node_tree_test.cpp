// The in-memory tree that the command line prints.
#include "schema/node_tree.h"

#include <gtest/gtest.h>

namespace schema {
namespace {

// Builds trees by hand and checks their printed text, the lookups by parent and by text, and
// clearing.
TEST(NodeTreeTest, PrintsDepthFirstWithTwoSpacesALevel) {
  NodeTree tv;
  NodeId table = tv.AddRoot("Table");
  NodeId system = tv.AddRoot("System");
  NodeId customer = tv.AddChild(table, "Customer");
  // Added before City, yet printed after it: the output follows the parents, not the order of
  // adding.
  tv.AddChild(system, "MSysObjects");
  NodeId city = tv.AddChild(customer, "City");
  tv.AddChild(city, "Jenis=Text");
  tv.AddChild(city, "Ukuran=50");
  tv.AddChild(customer, "Id");
  EXPECT_EQ(tv.ToString(),
            "Table\n"
            "  Customer\n"
            "    City\n"
            "      Jenis=Text\n"
            "      Ukuran=50\n"
            "    Id\n"
            "System\n"
            "  MSysObjects\n");
  EXPECT_EQ(tv.Parent(table), std::nullopt);
  EXPECT_EQ(tv.Parent(city), customer);
  EXPECT_EQ(tv.Find("Customer", "City"), city);
  // City is a grandchild of Table, and Find matches a direct parent only.
  EXPECT_EQ(tv.Find("Table", "City"), std::nullopt);
}

TEST(NodeTreeTest, ClearRemovesEveryNode) {
  NodeTree tv;
  tv.AddChild(tv.AddRoot("Table"), "Old");
  tv.Clear();
  EXPECT_EQ(tv.ToString(), "");
  // A cleared tree takes new nodes, and none of the old ones come back with them.
  tv.AddRoot("Table");
  EXPECT_EQ(tv.ToString(), "Table\n");
}

}  // namespace
}  // namespace schema
