// The schema tree: type names, the "MSys" rule and the tree built from a
// database, compared as the text the command line prints.
#include "schema/schema_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "schema/node_tree.h"
#include "support/fixture_files.h"
#include "support/open_bytes.h"

namespace schema {
namespace {

// The tree of SchemaSample(), in the engine's order (by name, case aside),
// up to the catalog table's fields, which are the writer's business.
constexpr char kSchemaSampleTree[] =
    "Table\n"
    "  Customer\n"
    "    City\n"
    "      Jenis=Text\n"
    "      Ukuran=50\n"
    "    Active\n"
    "      Jenis=Boolean\n"
    "      Ukuran=1\n"
    "    Count\n"
    "      Jenis=Integer\n"
    "      Ukuran=2\n"
    "    Total\n"
    "      Jenis=Long Integer\n"
    "      Ukuran=4\n"
    "    Notes\n"
    "      Jenis=Memo\n"
    "      Ukuran=0\n"
    "    Small\n"
    "      Jenis=Unknown\n"
    "      Ukuran=1\n"
    "    Price\n"
    "      Jenis=Unknown\n"
    "      Ukuran=8\n"
    "    Ratio\n"
    "      Jenis=Unknown\n"
    "      Ukuran=8\n"
    "    When\n"
    "      Jenis=Unknown\n"
    "      Ukuran=8\n"
    "  Empty Table\n"
    "    A\n"
    "      Jenis=Long Integer\n"
    "      Ukuran=4\n"
    "    B\n"
    "      Jenis=Text\n"
    "      Ukuran=10\n"
    "  MSy\n"
    "    Id\n"
    "      Jenis=Long Integer\n"
    "      Ukuran=4\n"
    "  msysData\n"
    "    Id\n"
    "      Jenis=Long Integer\n"
    "      Ukuran=4\n"
    "  Table\n"
    "    Customer\n"
    "      Jenis=Text\n"
    "      Ukuran=10\n"
    "System\n"
    "  MSysData\n"
    "    Id\n"
    "      Jenis=Long Integer\n"
    "      Ukuran=4\n"
    "  MSysObjects\n";

TEST(FieldTypeNameTest, NamesFiveCodesAndNoOthers) {
  // The whole list of codes that have a name; the loop below takes every other code as "Unknown".
  const std::map<int16_t, std::string> named = {
      {1, "Boolean"}, {10, "Text"}, {4, "Long Integer"},
      {3, "Integer"}, {12, "Memo"},
  };
  // The counter is an int because an int16_t can never pass 32767, so the loop would not end. It
  // covers all 65536 codes, negative ones included.
  for (int code = std::numeric_limits<int16_t>::min();
       code <= std::numeric_limits<int16_t>::max(); ++code) {
    auto type = static_cast<int16_t>(code);
    auto it = named.find(type);
    // ASSERT stops at the first wrong code; EXPECT could report thousands of failures for a single
    // mistake.
    ASSERT_EQ(fieldTypeName(type), it == named.end() ? "Unknown" : it->second)
        << "code " << code;
  }
}

// The bare prefix counts as a system name, but one letter less, another case or a leading space
// does not. What follows the prefix is free, even outside ASCII.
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

TEST(AddFieldNodesTest, SizeIsSignedDecimalWithoutGrouping) {
  const struct {
    int16_t type;
    // Signed, and so tried with -1 and with the smallest value, -2147483648, which has no positive
    // counterpart in 32 bits.
    int32_t size;
    const char* leaves;
  } kCases[] = {
      {10, 50, "Jenis=Text\n    Ukuran=50\n"},
      {4, 1234567, "Jenis=Long Integer\n    Ukuran=1234567\n"},
      {7, -1, "Jenis=Unknown\n    Ukuran=-1\n"},
      {-3, std::numeric_limits<int32_t>::min(),
       "Jenis=Unknown\n    Ukuran=-2147483648\n"},
      {12, 0, "Jenis=Memo\n    Ukuran=0\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.leaves);
    NodeTree tv;
    // The field is made by hand, so types and sizes can be tried without a database that holds
    // them.
    AddFieldNodes(tv, tv.AddRoot("T"), jet::Field("F", c.type, c.size));
    // The four spaces of the first leaf end the common prefix; the second leaf carries its own in
    // the case's text.
    EXPECT_EQ(tv.ToString(), std::string("T\n  F\n    ") + c.leaves);
  }
}

// Builds the bytes of a fixture and opens them. A failure is recorded here with the engine's text,
// but the result is returned all the same, so a caller checks ok() before using the database.
test_support::OpenedBytes OpenFixture(const fixture::Database& db) {
  test_support::OpenedBytes opened =
      test_support::OpenBytes(fixture::Build(db));
  EXPECT_TRUE(opened.ok()) << opened.error().ToString();
  return opened;
}

TEST(BuildTreeTest, ShapeAndTextsOfUserAndSystemTables) {
  test_support::OpenedBytes db = OpenFixture(testing_fakes::SchemaSample());
  ASSERT_TRUE(db.ok());
  NodeTree tv;
  tv.AddRoot("Old");  // what an earlier open left
  ASSERT_TRUE(BuildTree(**db, tv).ok());
  std::string tree = tv.ToString();
  // Cuts the tree to the length of the expected text. If the tree is shorter, substr gives what
  // there is and the comparison fails with both texts shown.
  std::string head = tree.substr(0, std::string(kSchemaSampleTree).size());
  EXPECT_EQ(head, kSchemaSampleTree);
  // What follows are MSysObjects' fields with their two leaves each.
  std::string rest = tree.substr(head.size());
  ASSERT_FALSE(rest.empty());
  size_t lines = 0;
  // Steps from one line start to the next and ends when the position reaches the size, which needs
  // the last line to end in a newline, as ToString writes it.
  for (size_t at = 0; at < rest.size(); at = rest.find('\n', at) + 1) {
    // Four spaces or more mean that the line is still below MSysObjects; another table would begin
    // with two and a root with none.
    ASSERT_EQ(rest.compare(at, 4, "    "), 0) << rest.substr(at);
    ++lines;
  }
  // A field takes three lines: its name, its type and its size.
  EXPECT_EQ(lines % 3, 0u);
}

TEST(BuildTreeTest, BothRootsEvenWithoutUserTables) {
  // A description without tables still gives a file that opens.
  test_support::OpenedBytes db = OpenFixture(fixture::Database{});
  ASSERT_TRUE(db.ok());
  NodeTree tv;
  ASSERT_TRUE(BuildTree(**db, tv).ok());
  ASSERT_EQ(tv.Roots().size(), 2u);
  EXPECT_EQ(tv.Text(tv.Roots()[0]), "Table");
  EXPECT_EQ(tv.Text(tv.Roots()[1]), "System");
  EXPECT_TRUE(tv.Children(tv.Roots()[0]).empty());
  // Whatever the writer puts into the catalog on its own has to stand under System; the count is
  // left open.
  for (NodeId table : tv.Children(tv.Roots()[1])) {
    EXPECT_TRUE(tv.Text(table).starts_with("MSys")) << tv.Text(table);
  }
}

TEST(BuildTreeTest, UnreadableLinksKeepTheirNodeAndTheTablesAfterThem) {
  fixture::Database file;
  fixture::Table before;
  before.name = "Alpha";
  before.columns = {{"A", fixture::kLong}};
  fixture::Table after = before;
  after.name = "Zeta";
  // The width given here is twice the size that the tree shows: 20 becomes "Ukuran=10".
  after.columns = {{"Z", fixture::kText, 20}};
  file.tables = {before, after};
  // Two kinds of link that cannot be followed: one to a file that does not exist and one to an
  // ODBC source.
  file.linked_tables = {
      {"Gone", fixture::LinkedTable::Kind::kAccess,
       "/nonexistent/opendb/source.mdb", "Source", ""},
      {"Odbc", fixture::LinkedTable::Kind::kOdbc, "", "dbo.Orders",
       "ODBC;DSN=Sales;DATABASE=sales"},
  };
  test_support::OpenedBytes db = OpenFixture(file);
  ASSERT_TRUE(db.ok());
  // The leaf carries whatever the engine says about each link.
  std::map<std::string, std::string> description;
  // Collects the tables whose fields cannot be read, asking the engine directly and without
  // BuildTree, so the expected leaves do not depend on the code under test.
  for (const jet::TableDef& table : (*db)->TableDefs()) {
    auto fields = table.Fields();
    if (!fields.ok()) description[table.Name()] = fields.error().description();
  }
  // Exactly the two links fail. This stands before the lookups by name, since operator[] would add
  // an empty entry for a name that is missing.
  ASSERT_EQ(description.size(), 2u);
  EXPECT_FALSE(description["Gone"].empty());
  EXPECT_FALSE(description["Odbc"].empty());

  NodeTree tv;
  // The status is ok in spite of both links: a source that cannot be reached is not damage to this
  // file.
  ASSERT_TRUE(BuildTree(**db, tv).ok());
  std::string user_tables = tv.ToString();
  // Keeps the part before the System root, so the catalog's own fields need not be listed.
  user_tables = user_tables.substr(0, user_tables.find("System\n"));
  EXPECT_EQ(user_tables,
            "Table\n"
            "  Alpha\n"
            "    A\n"
            "      Jenis=Long Integer\n"
            "      Ukuran=4\n"
            "  Gone\n"
            "    " +
                description["Gone"] +
                "\n"
                "  Odbc\n"
                "    " +
                description["Odbc"] +
                "\n"
                "  Zeta\n"
                "    Z\n"
                "      Jenis=Text\n"
                "      Ukuran=10\n");
}

// Takes both arguments by value and moves them into the table, so the braced lists of the callers
// need no further copy.
fixture::Table TableOf(std::string name, std::vector<fixture::Column> columns) {
  fixture::Table t;
  t.name = std::move(name);
  t.columns = std::move(columns);
  return t;
}

// Makes the first definition page of table `name` some other kind of page;
// returns the description the engine gives for it.
std::string DamageDefinition(fixture::Image& image, const std::string& name) {
  // The writer's layout tells where the table's definition went; at() throws for a table without a
  // definition page instead of reading past the end.
  uint32_t page = image.layout.Table(name).definition_pages.at(0);
  // Only the first byte, which holds the kind of page, is changed. The image has to be flattened
  // after this for the change to reach the opened bytes.
  image.pages.at(page)[0] = std::byte{0x01};  // a data page
  // The page number depends on where the writer put the table, so the text is put together here
  // and cannot be a constant in the cases.
  return "The database is damaged and cannot be read: expected a table "
         "definition page (page " +
         std::to_string(page) + ").";
}

// The tree up to MSysObjects' own node; its fields are the writer's.
std::string TreeUpToCatalog(const NodeTree& tv) {
  std::string tree = tv.ToString();
  size_t catalog = tree.find("  MSysObjects\n");
  EXPECT_NE(catalog, std::string::npos) << tree;
  // The catalog's own line is kept and everything after it is cut, so the tests can compare the
  // whole tree without knowing the catalog's fields.
  return tree.substr(0, catalog + std::string("  MSysObjects\n").size());
}

// Replaces each "<Table>" in `text` with that table's error description.
std::string WithDescriptions(std::string text,
                             const std::map<std::string, std::string>& desc) {
  for (const auto& [name, description] : desc) {
    std::string mark = "<" + name + ">";
    // The search goes on after the inserted description, so a description that held the mark
    // itself would not be replaced again without end. For Beta the mark is "<Beta>".
    for (size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + description.size())) {
      text.replace(at, mark.size(), description);
    }
  }
  return text;
}

// For each case the definitions of the named tables are spoiled in a new image. The tree still has
// to hold all tables, with the error text in place of the fields, while the status reports the
// first damage met.
TEST(BuildTreeTest, DamagedDefinitionsKeepTheirNodeAndTheTablesAfterThem) {
  const struct {
    const char* name;
    std::vector<std::string> damaged;  // the first in the engine's order
    const char* tree;                  // up to MSysObjects
  } kCases[] = {
      {"first table",
       {"Alpha"},
       "Table\n"
       "  Alpha\n"
       "    <Alpha>\n"
       "  Beta\n"
       "    B\n"
       "      Jenis=Text\n"
       "      Ukuran=20\n"
       "  Gamma\n"
       "    G\n"
       "      Jenis=Boolean\n"
       "      Ukuran=1\n"
       "System\n"
       "  MSysData\n"
       "    M\n"
       "      Jenis=Integer\n"
       "      Ukuran=2\n"
       "  MSysObjects\n"},
      {"middle table",
       {"Beta"},
       "Table\n"
       "  Alpha\n"
       "    A\n"
       "      Jenis=Long Integer\n"
       "      Ukuran=4\n"
       "    A2\n"
       "      Jenis=Memo\n"
       "      Ukuran=0\n"
       "  Beta\n"
       "    <Beta>\n"
       "  Gamma\n"
       "    G\n"
       "      Jenis=Boolean\n"
       "      Ukuran=1\n"
       "System\n"
       "  MSysData\n"
       "    M\n"
       "      Jenis=Integer\n"
       "      Ukuran=2\n"
       "  MSysObjects\n"},
      {"table under System, then the catalog",
       {"MSysData"},
       "Table\n"
       "  Alpha\n"
       "    A\n"
       "      Jenis=Long Integer\n"
       "      Ukuran=4\n"
       "    A2\n"
       "      Jenis=Memo\n"
       "      Ukuran=0\n"
       "  Beta\n"
       "    B\n"
       "      Jenis=Text\n"
       "      Ukuran=20\n"
       "  Gamma\n"
       "    G\n"
       "      Jenis=Boolean\n"
       "      Ukuran=1\n"
       "System\n"
       "  MSysData\n"
       "    <MSysData>\n"
       "  MSysObjects\n"},
      {"two tables, the first reported",
       {"Beta", "Gamma"},
       "Table\n"
       "  Alpha\n"
       "    A\n"
       "      Jenis=Long Integer\n"
       "      Ukuran=4\n"
       "    A2\n"
       "      Jenis=Memo\n"
       "      Ukuran=0\n"
       "  Beta\n"
       "    <Beta>\n"
       "  Gamma\n"
       "    <Gamma>\n"
       "System\n"
       "  MSysData\n"
       "    M\n"
       "      Jenis=Integer\n"
       "      Ukuran=2\n"
       "  MSysObjects\n"},
  };
  fixture::Database file;
  // Written in another order than the tree shows, so the expected Alpha, Beta, Gamma has to come
  // from the engine's sorting and not from the file.
  file.tables = {
      TableOf("Gamma", {{"G", fixture::kBoolean}}),
      TableOf("MSysData", {{"M", fixture::kInteger}}),
      TableOf("Alpha", {{"A", fixture::kLong}, {"A2", fixture::kMemo}}),
      TableOf("Beta", {{"B", fixture::kText, 40}}),
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new image for each case, so the damage of one does not carry over to the next.
    fixture::Image image = fixture::BuildImage(file);
    std::map<std::string, std::string> description;
    // All the damage is done before Flatten, and each description is kept under the table's name
    // to fill the marks in the expected tree.
    for (const std::string& name : c.damaged) {
      description[name] = DamageDefinition(image, name);
    }
    test_support::OpenedBytes db = test_support::OpenBytes(image.Flatten());
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    NodeTree tv;
    jet::Status built = BuildTree(**db, tv);
    // Compared before the status is looked at: a failed status does not mean a tree cut short.
    EXPECT_EQ(TreeUpToCatalog(tv), WithDescriptions(c.tree, description));
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().number(), jet::kErrCorrupt);
    // With Beta and Gamma both damaged, the status carries Beta's description, for the later
    // failure does not replace the first.
    EXPECT_EQ(built.error().description(), description[c.damaged[0]]);
  }
}

TEST(BuildTreeTest, MissingLinkAndDamagedTableInOneDatabase) {
  fixture::Database file;
  file.tables = {TableOf("Local", {{"L", fixture::kLong}}),
                 TableOf("Zeta", {{"Z", fixture::kText, 20}})};
  // "Gone" sorts before "Local", so the link's failure is met before the damage and could be taken
  // for the first error.
  file.linked_tables = {{"Gone", fixture::LinkedTable::Kind::kAccess,
                         "/nonexistent/opendb/source.mdb", "Source", ""}};
  fixture::Image image = fixture::BuildImage(file);
  // Spoils only the local table's definition; Zeta after it stays whole and shows that the walk
  // goes on past both failures.
  std::string damage = DamageDefinition(image, "Local");
  test_support::OpenedBytes db = test_support::OpenBytes(image.Flatten());
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  NodeTree tv;
  jet::Status built = BuildTree(**db, tv);
  EXPECT_EQ(TreeUpToCatalog(tv),
            "Table\n"
            "  Gone\n"
            "    Could not find file '/nonexistent/opendb/source.mdb'.\n"
            "  Local\n"
            "    " +
                damage +
                "\n"
                "  Zeta\n"
                "    Z\n"
                "      Jenis=Text\n"
                "      Ukuran=10\n"
                "System\n"
                "  MSysObjects\n");
  // The link comes first but is not this file's damage; the table is.
  ASSERT_FALSE(built.ok());
  // The number belongs to the damaged table; a status taken from the missing link would carry that
  // link's text, "Could not find file", in its description.
  EXPECT_EQ(built.error().number(), jet::kErrCorrupt);
  EXPECT_EQ(built.error().description(), damage);
}

}  // namespace
}  // namespace schema
