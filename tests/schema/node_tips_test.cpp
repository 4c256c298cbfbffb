// The tooltips of the schema tree's nodes, as BuildTree sets them.
#include "schema/node_tips.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture/jet_writer.h"
#include "schema/node_tree.h"
#include "schema/schema_tree.h"
#include "support/fixture_files.h"
#include "support/open_bytes.h"

namespace schema {
namespace {

TEST(NodeTipsTest, TablesGiveTheirRecordCountLinksSayTheyAreLinks) {
  fixture::Database file = testing_fakes::SchemaSample();
  fixture::Table many;
  many.name = "Many";
  many.columns = {{"N", fixture::kLong}};
  for (int32_t i = 0; i < 200; ++i) many.rows.push_back({i});
  file.tables.push_back(many);
  file.linked_tables = {{"Gone", fixture::LinkedTable::Kind::kAccess,
                         "/nonexistent/opendb/source.mdb", "Source", ""}};
  test_support::OpenedBytes db = test_support::OpenBytes(fixture::Build(file));
  ASSERT_TRUE(db.ok());
  NodeTree tv;
  (void)BuildTree(**db, tv);
  const struct {
    const char* root;
    const char* node;
    const char* tip;
  } kCases[] = {
      {"Table", "Customer", "Records: 2"},
      {"Table", "Empty Table", "Records: 0"},
      {"Table", "Many", "Records: 200"},
      {"System", "MSysData", "Records: 1"},
      {"Table", "Gone", "Linked table"},
      // Roots, fields and their leaves say nothing more than their text.
      {"Customer", "City", ""},
      {"City", "Jenis=Text", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.node);
    std::optional<NodeId> node = tv.Find(c.root, c.node);
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(tv.ToolTip(*node), c.tip);
  }
  for (NodeId root : tv.Roots()) EXPECT_EQ(tv.ToolTip(root), "");
}

}  // namespace
}  // namespace schema
