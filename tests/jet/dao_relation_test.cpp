// Relationships read from MSysRelationships: grouping, order, attributes,
// and relationships whose rows do not add up.
#include "jet/dao_relation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture/jet_queries.h"
#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "support/corpus_manifest.h"
#include "support/open_bytes.h"

namespace jet {
namespace {

using fixture::Cell;
using fixture::RelationshipRow;
using fixture::Version;

// Keeps the opened database together with the page number that ends the damage test's expected
// error text. The number comes from the writer's own layout, so no test hard-codes it.
struct Built {
  test_support::OpenedBytes opened;
  uint32_t page;  // MSysRelationships' definition page
};

// Writes the rows into a fixture database, opens its bytes and hands both results back. A failed
// open is passed on in opened and not reported here, so going through it is valid only when ok()
// holds.
Built Build(const std::vector<RelationshipRow>& rows,
            Version version = Version::kJet4) {
  fixture::Database d;
  d.version = version;
  fixture::AddRelationships(d, rows);
  fixture::Image image = fixture::BuildImage(d);
  // at(0) throws if the table has no definition page, which ends the test instead of giving it a
  // wrong number.
  uint32_t page =
      image.layout.Table("MSysRelationships").definition_pages.at(0);
  return {test_support::OpenBytes(image.Flatten()), page};
}

// Two relationships, the pairs of the two-column one stored out of order
// and its name in another case on one row.
const std::vector<RelationshipRow> kTwo = {
    {"OrdersLines", "Lines", "OrderNo", "Orders", "No", int32_t{2}, int32_t{1},
     int32_t{0x1000}},
    {"CustomersOrders", "Orders", "Customer", "Customers", "Id", int32_t{1},
     int32_t{0}, int32_t{0x100}},
    {"ORDERSLINES", "Lines", "OrderYear", "Orders", "Year", int32_t{2},
     int32_t{0}, int32_t{0x1000}},
};

// Three stored rows become two relationships. The rows lie as OrdersLines pair 1, CustomersOrders
// pair 0, ORDERSLINES pair 0, so grouping, sorting by name and ordering by position each have to
// change something for the checks to hold.
TEST(RelationTest, GroupsPairsInKeyOrderSortedByName) {
  for (Version v : {Version::kJet3, Version::kJet4, Version::kAce12}) {
    SCOPED_TRACE(static_cast<int>(v));
    Built b = Build(kTwo, v);
    ASSERT_TRUE(b.opened.ok()) << b.opened.error().ToString();
    auto relations = (*b.opened)->Relations();
    ASSERT_TRUE(relations.ok()) << relations.error().ToString();
    // Two, not three: names that differ in case alone belong to one relationship.
    ASSERT_EQ(relations->size(), 2u);
    // Stored second but listed first, because the result is sorted by name.
    const Relation& c = (*relations)[0];
    EXPECT_EQ(c.Name(), "CustomersOrders");
    EXPECT_EQ(c.Table(), "Customers");
    EXPECT_EQ(c.ForeignTable(), "Orders");
    // A row stores the foreign column before the table's own ("Customer", then "Id"); a
    // RelationField has them the other way round.
    EXPECT_EQ(c.Fields(), (std::vector<RelationField>{{"Id", "Customer"}}));
    // 0x100 alone stands for cascading updates. Cascading deletes have their own bit, 0x1000,
    // which the other relationship sets.
    EXPECT_TRUE(c.CascadeUpdates());
    EXPECT_FALSE(c.CascadeDeletes());
    const Relation& o = (*relations)[1];
    // The spelling is that of the row stored first, although ORDERSLINES is the row at position 0.
    EXPECT_EQ(o.Name(), "OrdersLines");
    EXPECT_EQ(o.Table(), "Orders");
    EXPECT_EQ(o.ForeignTable(), "Lines");
    // Year has position 0 and comes first, though its row is stored last.
    EXPECT_EQ(o.Fields(), (std::vector<RelationField>{{"Year", "OrderYear"},
                                                      {"No", "OrderNo"}}));
    EXPECT_TRUE(o.CascadeDeletes());
  }
}

// Builds a one-pair relationship per flag value and compares each accessor with the table. All six
// are checked for each value, so a bit that leaks into another accessor shows up too.
TEST(RelationTest, AttributesAsDaoNamesThem) {
  struct Case {
    int32_t grbit;
    bool enforced, updates, deletes, unique, left, right;
  };
  // The bits combine: 0x1100 is 0x1000 for deletes plus 0x100 for updates, and 0x01000002 is a
  // left join plus 0x2. The 0x2 bit is a negative one, so a plain 0 means enforced.
  const Case cases[] = {
      {0, true, false, false, false, false, false},
      {0x2, false, false, false, false, false, false},
      {0x1100, true, true, true, false, false, false},
      {0x1, true, false, false, true, false, false},
      {0x01000002, false, false, false, false, true, false},
      {0x02000000, true, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    // The trace prints the value in decimal, so 0x1100 appears as 4352.
    SCOPED_TRACE(c.grbit);
    // Count 1 with position 0 is the smallest relationship that adds up, which leaves the flags as
    // the one thing that varies.
    Built b = Build(
        {{"AB", "B", "a", "A", "a", int32_t{1}, int32_t{0}, int32_t{c.grbit}}});
    auto relations = (*b.opened)->Relations();
    ASSERT_TRUE(relations.ok()) << relations.error().ToString();
    ASSERT_EQ(relations->size(), 1u);
    const Relation& r = relations->front();
    // The stored number comes back whole, beside the answers drawn from it.
    EXPECT_EQ(r.Attributes(), c.grbit);
    EXPECT_EQ(r.Enforced(), c.enforced);
    EXPECT_EQ(r.CascadeUpdates(), c.updates);
    EXPECT_EQ(r.CascadeDeletes(), c.deletes);
    EXPECT_EQ(r.Unique(), c.unique);
    EXPECT_EQ(r.LeftJoin(), c.left);
    EXPECT_EQ(r.RightJoin(), c.right);
  }
}

// AddRelationships is not called here, so there is nothing to read. That gives an empty list and
// not an error.
TEST(RelationTest, NoTableRelatesNothing) {
  fixture::Database d;
  auto opened = test_support::OpenBytes(fixture::Build(d));
  ASSERT_TRUE(opened.ok());
  auto relations = (*opened)->Relations();
  ASSERT_TRUE(relations.ok());
  EXPECT_TRUE(relations->empty());
}

// Each damaged relationship "AB" beside a sound "CD": without a list of
// damage the call fails with the text; with one, "CD" still comes back.
TEST(RelationTest, PairsThatDoNotAddUpNameTheRelationship) {
  // Makes one row of "AB" with the same column name on both sides. Count and position are cells
  // and not integers, so that a case can store Null in them.
  auto pair = [](Cell count, Cell position, std::string column = "a") {
    return RelationshipRow{"AB",
                           "B",
                           column,
                           "A",
                           column,
                           std::move(count),
                           std::move(position),
                           int32_t{0}};
  };
  // The text is the middle of the message alone; the loop adds the general wording and the page.
  struct Case {
    const char* what;
    std::vector<RelationshipRow> rows;
    std::string text;
  };
  // Positions count from 0, so with a count of 2 the valid ones are 0 and 1, and 2 is already
  // outside. A repeated position is reported before a missing one: rows at 1 and 1 of 2 give "1
  // twice", not "1 of its 2". Positions 0 and 2 of 3 are each valid, so there the shortfall is
  // what gets named.
  const std::vector<Case> cases = {
      {"position beyond the count",
       {pair(int32_t{2}, int32_t{0}), pair(int32_t{2}, int32_t{2}, "b")},
       "relationship 'AB' stores column pair 2 of 2"},
      {"negative position",
       {pair(int32_t{1}, int32_t{-1})},
       "relationship 'AB' stores column pair -1 of 1"},
      {"no position",
       {pair(int32_t{1}, Null{})},
       "relationship 'AB' stores column pair (none) of 1"},
      {"a pair twice",
       {pair(int32_t{2}, int32_t{1}), pair(int32_t{2}, int32_t{1}, "b")},
       "relationship 'AB' stores column pair 1 twice"},
      {"a pair missing",
       {pair(int32_t{3}, int32_t{0}), pair(int32_t{3}, int32_t{2}, "b")},
       "relationship 'AB' has 2 of its 3 column pairs"},
      {"more rows than pairs",
       {pair(int32_t{1}, int32_t{0}), pair(int32_t{1}, int32_t{0}, "b")},
       "relationship 'AB' stores column pair 0 twice"},
      {"no count",
       {pair(Null{}, int32_t{0})},
       "relationship 'AB' has no valid column count"},
      {"rows disagree",
       {pair(int32_t{2}, int32_t{0}), pair(int32_t{3}, int32_t{1}, "b")},
       "relationship 'AB': its rows disagree on its tables, count or "
       "attributes"},
      {"no column name",
       {pair(int32_t{1}, int32_t{0}, "")},
       "relationship 'AB' has a column pair without its table or column "
       "names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RelationshipRow> rows = c.rows;
    // Added last, so the reader has to get past the damaged rows to reach it. Count, position and
    // attributes are left to the row's defaults.
    rows.push_back({"CD", "D", "c", "C", "c"});
    Built b = Build(rows);
    ASSERT_TRUE(b.opened.ok());
    // The page named is the table's definition page, not the data page that holds the bad row.
    const std::string expected =
        "The database is damaged and cannot be read: " + c.text + " (page " +
        std::to_string(b.page) + ").";
    auto strict = (*b.opened)->Relations();
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().number(), kErrCorrupt);
    EXPECT_EQ(strict.error().description(), expected);

    std::vector<Error> damaged;
    // Passing a list turns the failure into an entry in it. "AB" is dropped whole, including pairs
    // that are sound by themselves, and gives one entry even where two rows take part in the
    // damage.
    auto lenient = (*b.opened)->Relations(&damaged);
    ASSERT_TRUE(lenient.ok());
    ASSERT_EQ(lenient->size(), 1u);
    EXPECT_EQ(lenient->front().Name(), "CD");
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].description(), expected);
  }
}

// The corpus's classic Northwind: the relationships of the sample.
TEST(RelationTest, NorthwindRelationships) {
  const std::filesystem::path file = std::filesystem::path(OPENDB_CORPUS_DIR) /
                                     "gabriellogue-northwind__Northwind.mdb";
  // The sample may be absent from a checkout, which skips the test and does not fail it.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
  auto db = DBEngine::OpenDatabase(file.string());
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  auto relations = (*db)->Relations();
  ASSERT_TRUE(relations.ok()) << relations.error().ToString();
  struct Expected {
    const char* name;
    const char* table;
    const char* foreign_table;
    const char* field;
    const char* foreign_field;
    int32_t grbit;
  };
  // Listed in the order the call returns, by name, because the loop below compares by index.
  const Expected expected[] = {
      {"CategoriesProducts", "Categories", "Products", "CategoryID",
       "CategoryID", 0},
      {"CustomersOrders", "Customers", "Orders", "CustomerID", "CustomerID",
       0x100},
      {"EmployeesOrders", "Employees", "Orders", "EmployeeID", "EmployeeID", 0},
      {"MSysNavPaneGroupCategoriesMSysNavPaneGroups",
       "MSysNavPaneGroupCategories", "MSysNavPaneGroups", "Id",
       "GroupCategoryID", 0x1100},
      {"MSysNavPaneGroupsMSysNavPaneGroupToObjects", "MSysNavPaneGroups",
       "MSysNavPaneGroupToObjects", "Id", "GroupID", 0x1100},
      {"OrdersOrder Details", "Orders", "Order Details", "OrderID", "OrderID",
       0x1000},
      {"ProductsOrder Details", "Products", "Order Details", "ProductID",
       "ProductID", 0},
      {"ShippersOrders", "Shippers", "Orders", "ShipperID", "ShipVia", 0},
      {"SuppliersProducts", "Suppliers", "Products", "SupplierID", "SupplierID",
       0},
  };
  // Has to stop the test on a mismatch: with fewer relationships the loop would index past the
  // end.
  ASSERT_EQ(relations->size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const Relation& r = (*relations)[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(r.Name(), e.name);
    EXPECT_EQ(r.Table(), e.table);
    EXPECT_EQ(r.ForeignTable(), e.foreign_table);
    // Compares the whole list, so a second column pair would fail as well.
    EXPECT_EQ(r.Fields(),
              (std::vector<RelationField>{{e.field, e.foreign_field}}));
    EXPECT_EQ(r.Attributes(), e.grbit);
    // None of the expected values has the 0x2 bit, so all of these are enforced.
    EXPECT_TRUE(r.Enforced());
  }
}

// Every relationship of every sample file adds up. Files that do not open
// (the page-encrypted ones with unknown formats) are other tests' concern.
TEST(RelationTest, EverySampleFileRelatesCleanly) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " << OPENDB_CORPUS_DIR;
  size_t relations = 0;
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(dir)) {
    SCOPED_TRACE(f.file);
    const std::string path = dir + "/" + f.file;
    if (!std::filesystem::exists(path)) continue;
    auto db = DBEngine::OpenDatabase(path, false, true, f.Connect());
    if (!db.ok()) continue;
    // With a list, one bad row does not hide the file's other relationships; what lands in it is
    // judged below.
    std::vector<Error> damaged;
    auto read = (*db)->Relations(&damaged);
    ASSERT_TRUE(read.ok()) << read.error().ToString();
    // This file's own bytes are damaged in one row of the table; the rows
    // around it still read.
    if (f.file == "xalmetov-gmuzbekistan__kontener.mdb") {
      // The damage is pinned exactly, then cleared so that the general check below does not report
      // it again. A second damaged row in this file would still fail.
      ASSERT_EQ(damaged.size(), 1u);
      EXPECT_EQ(damaged[0].ToString(),
                "The database is damaged and cannot be read: row offsets "
                "outside the row (page 75). (3049)");
      EXPECT_FALSE(read->empty());
      damaged.clear();
    }
    // Records a failure without stopping, so one run shows the damage of all the files it reads.
    for (const Error& e : damaged) ADD_FAILURE() << e.ToString();
    for (const Relation& r : *read) {
      EXPECT_FALSE(r.Fields().empty()) << r.Name();
    }
    relations += read->size();
  }
  // Absent files and ones that do not open are passed over above, so without this floor the test
  // could succeed having read nothing.
  EXPECT_GT(relations, 200u);
}

}  // namespace
}  // namespace jet
