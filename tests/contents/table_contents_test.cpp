// The table contents operation: which clicks fill the list, and what the
// list then holds for tables written by the fixture writer.
#include "contents/table_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "contents/row_store.h"
#include "fixture/jet_writer.h"
#include "fixture/ole_writer.h"
#include "jet/dao.h"
#include "schema/node_tree.h"
#include "schema/schema_tree.h"
#include "support/fakes.h"
#include "support/fixture_files.h"
#include "support/open_bytes.h"
#include "support/row_store_lines.h"

namespace contents {
namespace {

using schema::NodeId;
using schema::NodeTree;

using test_support::Lines;

// The brackets make a name with a space, or one that is an SQL keyword such as Table, read as a
// single identifier.
TEST(SelectAllQueryTest, BracketsTheName) {
  EXPECT_EQ(SelectAllQuery("Order Details"), "SELECT * FROM [Order Details]");
  EXPECT_EQ(SelectAllQuery("Table"), "SELECT * FROM [Table]");
}

// The parent's text decides, compared with its case: a node counts as a table when its parent
// reads exactly "Table" or "System". A root has no parent, so it never counts, whatever its own
// text is.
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
  // This table repeats the root's text, so its fields have a parent that reads "Table" although
  // that parent is no root.
  NodeId table_named_table = tv.AddChild(table_root, "Table");
  NodeId field_of_table = tv.AddChild(table_named_table, "Id");
  // A root that differs from "Table" only in case; its child must be left alone.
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
    // The list starts with a column and a row, so that a cleared list can be told from one that
    // was not touched.
    RowStore lv;
    lv.AddColumn("Earlier");
    lv.AddRow("row");
    std::shared_ptr<jet::Recordset> rs;
    testing_fakes::FakeAlert alert;
    // No database: a table click clears the list and stops there.
    ShowTableContents(nullptr, tv, c.node, lv, rs, alert);
    // Lines gives the headers as its first line, so a list without columns and rows is still one
    // line, an empty one.
    const std::vector<std::string> kCleared = {""};
    const std::vector<std::string> kUntouched = {"Earlier", "row"};
    EXPECT_EQ(Lines(lv), c.is_table ? kCleared : kUntouched);
    EXPECT_EQ(rs, nullptr);
    EXPECT_TRUE(alert.shown.empty());
  }
}

// The sample database opened and its tree built, as after "Pilih DB".
class ShowTableContentsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The optional lets the database be opened here, where a failure can stop the test, and not in
    // the fixture's constructor.
    opened_.emplace(
        test_support::OpenBytes(fixture::Build(testing_fakes::SchemaSample())));
    ASSERT_TRUE(opened_->ok()) << opened_->error().ToString();
    // One star unwraps the optional, the other the result of the open, which the line above has
    // checked.
    db_ = **opened_;
    ASSERT_TRUE(schema::BuildTree(*db_, tv_).ok());
  }
  // Finds the node by its parent's text and its own, shows it as a click would, and returns the
  // list's lines, headers first. The list is kept between calls, so a test can click twice and see
  // whether anything of the first click is left.
  std::vector<std::string> Click(const std::string& parent,
                                 const std::string& text) {
    std::optional<NodeId> node = tv_.Find(parent, text);
    // EXPECT, not ASSERT, because ASSERT returns without a value and this function returns one;
    // the check below then keeps an empty optional from being read.
    EXPECT_TRUE(node.has_value()) << parent << "/" << text;
    if (node) ShowTableContents(db_.get(), tv_, *node, lv_, rs_, alert_);
    // Checked after each click: the recordset is only needed while the list is filled and must be
    // let go when the call returns.
    EXPECT_EQ(rs_, nullptr);
    return Lines(lv_);
  }

  std::optional<test_support::OpenedBytes> opened_;  // holds the bytes
  // Declared after opened_, so it is destroyed first, while the bytes it reads still exist.
  std::shared_ptr<jet::Database> db_;
  NodeTree tv_;
  RowStore lv_;
  std::shared_ptr<jet::Recordset> rs_;
  testing_fakes::FakeAlert alert_;
};

TEST_F(ShowTableContentsFileTest, RowsWithNullsInFirstAndLaterColumns) {
  // A Null shows as an empty cell but keeps its place. The last line starts with a bar because
  // City is Null, and its nine cells hold just False and -1.
  const std::vector<std::string> kCustomer = {
      "City|Active|Count|Total|Notes|Small|Price|Ratio|When",
      "Bandung|True|3|70000|first|7|12.5|0.5|2023-03-15 06:00:00",
      "|False||-1|||||",
  };
  EXPECT_EQ(Click("Table", "Customer"), kCustomer);
  EXPECT_TRUE(alert_.shown.empty());
  // A second click shows the same rows once, not twice.
  EXPECT_EQ(Click("Table", "Customer"), kCustomer);
}

TEST_F(ShowTableContentsFileTest, EmptyTableShowsHeadersOnly) {
  // Filling the list first shows that the empty table's click removes the old headers and rows,
  // not only that it adds none.
  Click("Table", "Customer");
  EXPECT_EQ(Click("Table", "Empty Table"), std::vector<std::string>{"A|B"});
  EXPECT_TRUE(alert_.shown.empty());
}

TEST_F(ShowTableContentsFileTest, TablesUnderSystemAreShownToo) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(Click("System", "MSysData"), (std::vector<std::string>{"Id", "1"}));
}

TEST_F(ShowTableContentsFileTest, FieldOfATableNamedTableNamesATable) {
  // "Customer" here is the field of table "Table", but its parent reads
  // "Table", so the Customer table is shown.
  std::vector<std::string> lines = Click("Table", "Customer");
  // Stops here if the table was not shown, since the next check indexes the lines and the last one
  // compares against them.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "City|Active|Count|Total|Notes|Small|Price|Ratio|When");
  // This finds the user table called Table under the root of the same text, not the root itself.
  std::optional<NodeId> table = tv_.Find("Table", "Table");
  ASSERT_TRUE(table);
  NodeId field = tv_.Children(*table).at(0);
  // Guards the premise: the field's text must equal a real table's name, or the call below would
  // test a missing table instead.
  ASSERT_EQ(tv_.Text(field), "Customer");
  ShowTableContents(db_.get(), tv_, field, lv_, rs_, alert_);
  EXPECT_EQ(Lines(lv_), lines);
}

TEST_F(ShowTableContentsFileTest, MissingTableIsReportedAndTheListCleared) {
  // Gives the list something to lose, so that the empty line expected below proves it was cleared.
  Click("Table", "Customer");
  // A node under a root whose text names no table of the file.
  NodeId stray = tv_.AddChild(tv_.Roots()[0], "No Such Table");
  ShowTableContents(db_.get(), tv_, stray, lv_, rs_, alert_);
  // The old headers go as well as the rows, even though the new table could not be opened.
  EXPECT_EQ(Lines(lv_), std::vector<std::string>{""});
  EXPECT_EQ(rs_, nullptr);
  ASSERT_EQ(alert_.shown.size(), 1u);
  // The user is told the engine's own description, with nothing added to it.
  EXPECT_EQ(alert_.shown[0],
            jet::Error::TableNotFound("No Such Table").description());
}

TEST(ShowTableContentsTextTest, TextOfEverySizeReachesTheListWhole) {
  // Memo values stored inline, in one long-value row and in a chain, around
  // the sizes where the list changes how it keeps a cell, each followed by a
  // cell that must keep its own text.
  const struct {
    const char* what;
    jet::Value body;
  } kCases[] = {
      {"Null", jet::Null{}},
      {"empty", std::string()},
      {"127 bytes", std::string(127, 'a')},
      {"128 bytes", std::string(128, 'b')},
      {"two-byte characters", std::string("\xC3\x9Cr\xC3\xBCmqi")},
      {"16384 bytes", std::string(16384, 'c')},
      {"70000 bytes", std::string(70000, 'd')},
      {"300000 bytes", std::string(300000, 'e')},
  };
  fixture::Database file;
  fixture::Table t;
  t.name = "Texts";
  t.columns = {{"N", fixture::kLong},
               {"Body", fixture::kMemo},
               {"Tail", fixture::kText, 40}};
  std::vector<std::string> expected = {"N|Body|Tail"};
  for (int32_t n = 0; n < static_cast<int32_t>(std::size(kCases)); ++n) {
    const auto& c = kCases[n];
    // Each row's tail is different, so a cell that took its start or length from a neighbour would
    // show the wrong text.
    std::string tail = std::string("after ") + c.what;
    t.rows.push_back({n, c.body, tail});
    // The pointer is null for the Null value, so Null and the empty string are both expected as an
    // empty cell. For n = 1 the line is "1||after empty".
    const auto* body = std::get_if<std::string>(&c.body);
    expected.push_back(std::to_string(n) + "|" + (body ? *body : "") + "|" +
                       tail);
  }
  file.tables = {t};
  test_support::OpenedBytes db = test_support::OpenBytes(fixture::Build(file));
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  NodeTree tv;
  ASSERT_TRUE(schema::BuildTree(**db, tv).ok());
  RowStore lv;
  std::shared_ptr<jet::Recordset> rs;
  testing_fakes::FakeAlert alert;
  ShowTableContents(db->get(), tv, *tv.Find("Table", "Texts"), lv, rs, alert);
  EXPECT_TRUE(alert.shown.empty());
  std::vector<std::string> lines = Lines(lv);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Compared with == inside EXPECT_TRUE so that a failure prints the two sizes and not up to
    // 300000 characters of text.
    EXPECT_TRUE(lines[i] == expected[i])
        << "line " << i << ": " << lines[i].size() << " bytes, not "
        << expected[i].size();
  }
}

// A list that also notes the pictures it is handed.
class PictureList : public RowStore {
 public:
  // Notes the call as "row,column: size bytes", both counted from 0, and does not pass it on to
  // RowStore; the text of the cells still goes through the base class.
  void SetCellImage(RowId row, int column,
                    std::span<const std::byte> image) override {
    pictures.push_back(std::to_string(row) + "," + std::to_string(column) +
                       ": " + std::to_string(image.size()) + " bytes");
  }
  std::vector<std::string> pictures;
};

TEST(ShowTableContentsOleTest, OleFieldsShowWhatTheyHoldAndHandOverPictures) {
  // The OLE column comes first, so a picture is handed over for a row's
  // first cell too; a Binary column holding the same JPEG stays hex.
  const fixture::ByteString bmp = fixture::BmpImage(4, 3);
  fixture::OleWrapperSpec pbrush;
  pbrush.native = bmp;
  const fixture::ByteString jpeg = fixture::JpegHeader(20, 10);
  fixture::ByteString cut = fixture::OleWrapper(pbrush);
  // Cutting the wrapper at 40 bytes leaves too little to unwrap, so its cell must fall back to the
  // plain hex that FormatValue gives.
  cut.resize(40);
  fixture::OleWrapperSpec package;
  package.name = package.class_name = package.ole_class = "Package";
  package.native = fixture::PackageData("notes.txt", "C:\\notes.txt",
                                        fixture::BytesOf("hello"));
  const struct {
    jet::Value ole;
    // The size in the text is that of the content, not of its wrapper: the package holding "hello"
    // is 5 bytes.
    std::string text;
  } kRows[] = {
      {jet::Binary{fixture::OleWrapper(pbrush)},
       "Bitmap image, 4\u00D73, 90 bytes"},
      {jet::Binary{jpeg}, "JPEG image, 20\u00D710, 47 bytes"},
      {jet::Binary{fixture::OleWrapper(package)},
       "Package: notes.txt, 5 bytes"},
      {jet::Binary{{0xAB, 0xCD}}, "abcd"},
      {jet::Binary{cut}, jet::FormatValue(jet::Binary{cut})},
      {jet::Null{}, ""},
  };
  fixture::Database file;
  fixture::Table t;
  t.name = "Pictures";
  t.columns = {{"Photo", fixture::kOle}, {"Raw", fixture::kBinary, 100}};
  std::vector<std::string> expected = {"Photo|Raw"};
  for (const auto& r : kRows) {
    // Raw holds the same JPEG in each row, so the column's type, not the bytes, must decide
    // between a description and hex.
    t.rows.push_back({r.ole, jet::Binary{jpeg}});
    expected.push_back(r.text + "|" + jet::FormatValue(jet::Binary{jpeg}));
  }
  file.tables = {t};
  test_support::OpenedBytes db = test_support::OpenBytes(fixture::Build(file));
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  NodeTree tv;
  ASSERT_TRUE(schema::BuildTree(**db, tv).ok());
  PictureList lv;
  std::shared_ptr<jet::Recordset> rs;
  testing_fakes::FakeAlert alert;
  ShowTableContents(db->get(), tv, *tv.Find("Table", "Pictures"), lv, rs,
                    alert);
  EXPECT_TRUE(alert.shown.empty());
  EXPECT_EQ(Lines(lv), expected);
  // Just the bitmap and the JPEG are handed over, for column 0 of rows 0 and 1. The bitmap's size
  // is that of the bare image, so it was taken out of its wrapper first. The package, the unknown
  // and cut bytes, the Null and all of Raw give no picture.
  EXPECT_EQ(lv.pictures, (std::vector<std::string>{
                             "0,0: " + std::to_string(bmp.size()) + " bytes",
                             "1,0: 47 bytes"}));
}

TEST(ShowTableContentsDamageTest, FailurePartWayKeepsRowsReadAndClosesRs) {
  // One row a page on pages chosen here, and the last page damaged.
  fixture::Database file;
  fixture::Table t;
  t.name = "Rows";
  t.columns = {{"N", fixture::kLong}, {"Word", fixture::kText, 20}};
  t.rows = {{int32_t{1}, testing_fakes::Text("one")},
            {int32_t{2}, testing_fakes::Text("two")},
            {int32_t{3}, testing_fakes::Text("three")}};
  // With one row a page, rows 1, 2 and 3 lie on pages 10, 11 and 12 in that order, so damage to
  // page 12 can only cost the third.
  t.rows_per_page = 1;
  t.data_pages = {10, 11, 12};
  file.tables = {t};
  fixture::Image image = fixture::BuildImage(file);
  std::vector<std::byte>& page = image.pages.at(12);
  // The first 8 bytes, which hold the page's type and the table it belongs to, stay as they were.
  // What follows, the row count included, becomes 0xFF, so the failure comes when the scan reaches
  // this page's rows.
  std::fill(page.begin() + 8, page.end(), std::byte{0xFF});
  test_support::OpenedBytes db = test_support::OpenBytes(image.Flatten());
  // The damage is limited to a data page of Rows, so opening the file and building the tree must
  // still succeed; otherwise the failure would come before the scan.
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  NodeTree tv;
  ASSERT_TRUE(schema::BuildTree(**db, tv).ok());
  RowStore lv;
  std::shared_ptr<jet::Recordset> rs;
  testing_fakes::FakeAlert alert;
  ShowTableContents(db->get(), tv, *tv.Find("Table", "Rows"), lv, rs, alert);
  // Rows read before the failure stay in the list, unlike a table that cannot be opened, which
  // leaves it empty.
  EXPECT_EQ(Lines(lv), (std::vector<std::string>{"N|Word", "1|one", "2|two"}));
  // The recordset must be let go on the failure path as well as after a full read.
  EXPECT_EQ(rs, nullptr);
  ASSERT_EQ(alert.shown.size(), 1u);
  // The wording is left open; what counts is a single alert that says something.
  EXPECT_FALSE(alert.shown[0].empty());
}

}  // namespace
}  // namespace contents
