// The table contents operation: which clicks fill the list, and what the
// list then holds for tables written by the fixture writer.
#include "contents/table_contents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contents/row_store.h"
#include "schema/fakes.h"
#include "schema/node_tree.h"

namespace contents {
namespace {

using schema::NodeId;
using schema::NodeTree;

// The list's whole content, header first, cells joined by '|'.
std::vector<std::string> Lines(const RowStore& lv) {
  std::vector<std::string> lines;
  std::string header;
  for (size_t c = 0; c < lv.ColumnCount(); ++c) {
    header += (c ? "|" : "") + lv.Column(c);
  }
  lines.push_back(header);
  for (RowId r = 0; r < lv.RowCount(); ++r) {
    std::string line;
    for (size_t c = 0; c < lv.ColumnCount(); ++c) {
      line += (c ? "|" : "") + std::string(lv.Cell(r, c));
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(SelectAllQueryTest, BracketsTheName) {
  EXPECT_EQ(SelectAllQuery("Order Details"), "SELECT * FROM [Order Details]");
  EXPECT_EQ(SelectAllQuery("Table"), "SELECT * FROM [Table]");
}

TEST(ShowTableContentsTest, OnlyChildrenOfARootAreTables) {
  // The shape the schema tree has, with a table named like a root.
  NodeTree tv;
  NodeId table_root = tv.AddRoot("Table");
  NodeId system_root = tv.AddRoot("System");
  NodeId customer = tv.AddChild(table_root, "Customer");
  NodeId city = tv.AddChild(customer, "City");
  NodeId type_leaf = tv.AddChild(city, "Jenis=Text");
  NodeId size_leaf = tv.AddChild(city, "Ukuran=50");
  NodeId msys = tv.AddChild(system_root, "MSysObjects");
  NodeId table_named_table = tv.AddChild(table_root, "Table");
  NodeId field_of_table = tv.AddChild(table_named_table, "Id");
  NodeId lower = tv.AddRoot("table");
  NodeId under_lower = tv.AddChild(lower, "Thing");

  const struct {
    const char* what;
    NodeId node;
    bool is_table;
  } kCases[] = {
      {"Table root", table_root, false},
      {"System root", system_root, false},
      {"field", city, false},
      {"type leaf", type_leaf, false},
      {"size leaf", size_leaf, false},
      {"user table", customer, true},
      {"system table", msys, true},
      {"table named Table", table_named_table, true},
      // Its parent reads "Table", so it is taken for a table.
      {"field of a table named Table", field_of_table, true},
      {"child of a root-like text in another case", under_lower, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RowStore lv;
    lv.AddColumn("Earlier");
    lv.AddRow("row");
    std::shared_ptr<jet::Recordset> rs;
    testing_fakes::FakeAlert alert;
    // No database: a table click clears the list and stops there.
    ShowTableContents(nullptr, tv, c.node, lv, rs, alert);
    const std::vector<std::string> kCleared = {""};
    const std::vector<std::string> kUntouched = {"Earlier", "row"};
    EXPECT_EQ(Lines(lv), c.is_table ? kCleared : kUntouched);
    EXPECT_EQ(rs, nullptr);
    EXPECT_TRUE(alert.shown.empty());
  }
}

}  // namespace
}  // namespace contents
