// The tooltips of the schema tree's nodes, as BuildTree sets them.
#include "schema/node_tips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fixture/jet_properties.h"
#include "fixture/jet_writer.h"
#include "jet/dao_index.h"
#include "schema/node_tree.h"
#include "schema/schema_tree.h"
#include "support/corpus_manifest.h"
#include "support/fixture_files.h"
#include "support/open_bytes.h"

namespace schema {
namespace {

// Checks the tooltips that nodes give when asked: record counts, link notes, descriptions and
// primary key places. The database tests take one path: a fixture description becomes bytes, the
// bytes are opened, BuildTree fills a NodeTree, and nodes are looked up by their parent's text and
// their own. The opened database has to outlive the questions, because a table's tip is asked of
// it at that moment. FieldToolTip is also called directly, without a database, and the last test
// compares real files with their own indexes.
TEST(NodeTipsTest, TablesGiveTheirRecordCountLinksSayTheyAreLinks) {
  fixture::Database file = testing_fakes::SchemaSample();
  fixture::Table many;
  many.name = "Many";
  many.columns = {{"N", fixture::kLong}};
  for (int32_t i = 0; i < 200; ++i) many.rows.push_back({i});
  file.tables.push_back(many);
  // The source file does not exist, so the link's tip has to come without reading any record from
  // it.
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
    // SchemaSample also has a user table named "Table" with a field "Customer", so this pair of
    // texts fits two nodes. The expected "Records: 2" needs the one under the root.
    std::optional<NodeId> node = tv.Find(c.root, c.node);
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(tv.ToolTip(*node), c.tip);
  }
  for (NodeId root : tv.Roots()) EXPECT_EQ(tv.ToolTip(root), "");
}

TEST(NodeTipsTest, AskedWhenShownAndSilentOnceTheDatabaseIsGone) {
  // Declared outside the inner block so that the tree and the node id outlive the database opened
  // there.
  NodeTree tv;
  std::optional<NodeId> customer;
  {
    test_support::OpenedBytes db =
        test_support::OpenBytes(fixture::Build(testing_fakes::SchemaSample()));
    ASSERT_TRUE(db.ok());
    (void)BuildTree(**db, tv);
    customer = tv.Find("Table", "Customer");
    ASSERT_TRUE(customer.has_value());
    EXPECT_EQ(tv.ToolTip(*customer), "Records: 2");
  }
  // The same node said "Records: 2" a moment ago and the tree was not rebuilt. A tip stored as
  // text by BuildTree would still be there.
  EXPECT_EQ(tv.ToolTip(*customer), "");
  // A cleared tree asks no source; a tree built by hand has none.
  tv.Clear();
  NodeId root = tv.AddRoot("Table");
  EXPECT_EQ(tv.ToolTip(tv.AddChild(root, "Customer")), "");
}

TEST(NodeTipsTest, DescriptionsComeFirst) {
  fixture::Database file = testing_fakes::SchemaSample();
  // A reference into file.tables: setting properties through it changes what Build writes, but
  // adding a table to the vector could leave it dangling.
  fixture::Table& customer = file.tables.front();
  ASSERT_EQ(customer.name, "Customer");
  auto prop = [](const char* name, uint8_t type, jet::Value value) {
    fixture::PropertySpec spec;
    spec.name = name;
    spec.type = type;
    spec.value = std::move(value);
    return spec;
  };
  fixture::PropertyBlockSpec block;
  block.object = {
      prop("Description", fixture::kText, std::string("Daftar pelanggan"))};
  block.columns = {
      {"City", {prop("Description", fixture::kText, std::string("Kota"))}},
      // Only text is a description; other properties say nothing here.
      {"Count",
       {prop("Description", fixture::kLong, int32_t{7}),
        prop("Caption", fixture::kText, std::string("Jumlah"))}},
      {"Total", {prop("Format", fixture::kText, std::string("Fixed"))}},
  };
  // Encoded after the block is filled and for the file's own version, and before Build turns the
  // whole description into bytes.
  customer.properties = fixture::EncodePropertyBlock(block, file.version).bytes;
  test_support::OpenedBytes db = test_support::OpenBytes(fixture::Build(file));
  ASSERT_TRUE(db.ok());
  NodeTree tv;
  (void)BuildTree(**db, tv);
  const struct {
    const char* root;
    const char* node;
    const char* tip;
  } kCases[] = {
      {"Table", "Customer", "Daftar pelanggan\nRecords: 2"},
      {"Customer", "City", "Kota"},
      {"Customer", "Count", ""},
      {"Customer", "Total", ""},
      {"Table", "Empty Table", "Records: 0"},
  };
  // The table's description and its record count share one tip, split by a newline. Count has a
  // Description of 7, a number, and so its tip stays empty.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.node);
    std::optional<NodeId> node = tv.Find(c.root, c.node);
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(tv.ToolTip(*node), c.tip);
  }
}

TEST(NodeTipsTest, FieldsSayWhereTheyStandInThePrimaryKey) {
  // Named variables and not temporaries, since the cases below hold references to them.
  const std::vector<std::string> kNone, kOne = {"Id"},
                                        kThree = {"Year", "Branch", "No"};
  const struct {
    const char* field;
    const std::vector<std::string>& key;
    const char* tip;
  } kCases[] = {
      {"Id", kOne, "Primary key"},
      {"id", kOne, ""},  // names are compared exactly
      {"Name", kOne, ""},
      {"Id", kNone, ""},
      {"Year", kThree, "Part of the primary key (field 1 of 3)"},
      {"No", kThree, "Part of the primary key (field 3 of 3)"},
      {"Branchx", kThree, ""},
  };
  // Places count from 1, so "No" in Year, Branch, No is field 3 of 3. A key of one field gets the
  // short text without a place, and "Branchx" shows that a longer name with a key field's name as
  // its start does not match.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(FieldToolTip(jet::Field(c.field, jet::kTypeLong, 4), c.key),
              c.tip);
  }
}

// Every primary key of the corpus: its fields' nodes, and only they, say so.
TEST(NodeTipsTest, CorpusPrimaryKeysShowOnTheirFieldNodes) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no corpus in ../shared";
  int keys = 0;
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(dir)) {
    SCOPED_TRACE(f.file);
    auto db = jet::DBEngine::OpenDatabase(dir + "/" + f.file, false, false,
                                          f.Connect());
    // A file that does not open is passed over, as is a table whose indexes or fields cannot be
    // read; the count of keys at the end shows that something was compared.
    if (!db.ok()) continue;
    NodeTree tv;
    (void)BuildTree(**db, tv);
    for (const jet::TableDef& table : (*db)->TableDefs()) {
      auto indexes = table.Indexes();
      auto fields = table.Fields();
      if (!indexes.ok() || !fields.ok()) continue;
      // Stays empty for a table without a primary key, and then none of its fields may mention
      // one.
      std::vector<std::string> key;
      for (const jet::Index& index : *indexes) {
        if (!index.Primary()) continue;
        for (const jet::IndexField& field : index.Fields()) {
          key.push_back(field.name);
        }
        ++keys;
      }
      for (const jet::Field& field : *fields) {
        std::optional<NodeId> node = tv.Find(table.Name(), field.Name());
        ASSERT_TRUE(node.has_value()) << table.Name() << "." << field.Name();
        bool in_key =
            std::find(key.begin(), key.end(), field.Name()) != key.end();
        // The first letter is left out so that one search fits both "Primary key" and "Part of the
        // primary key (field 1 of 3)", also when a description stands before it.
        EXPECT_EQ(tv.ToolTip(*node).find("rimary key") != std::string::npos,
                  in_key)
            << table.Name() << "." << field.Name();
      }
    }
  }
  // Fails if no primary key was met at all, for example because no file opened and the loops
  // compared nothing.
  EXPECT_GT(keys, 0);
}

}  // namespace
}  // namespace schema
