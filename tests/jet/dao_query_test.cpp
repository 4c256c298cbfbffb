// Saved queries read through the file: their catalog rows and MSysQueries
// rows, hidden ones, damage, and the sample files' queries.
#include "jet/dao_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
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
using fixture::SavedQuery;
using fixture::Version;

// Builds one MSysQueries row. The expected SQL below shows what the attributes carry: 1 the kind
// and target, 2 a parameter, 5 an input, 6 an output column, 7 a join, 8 the condition, 9 a
// grouping. Which of the two names counts depends on the attribute, so an unused cell has to be
// passed as Null in its place. The flag comes last because many rows have none.
fixture::QueryRow Row(uint8_t attribute, uint32_t order, Cell name1, Cell name2,
                      Cell expression, Cell flag = Null{}) {
  return {attribute,
          order,
          std::move(name1),
          std::move(name2),
          std::move(expression),
          std::move(flag)};
}

// The order here is deliberately not the order in which QueryDefs gives them back, so the
// index-based checks also test the sorting. The optional last value is the catalog flags of the
// query: 0x40 is the 64 that Type() reports for "archive", and 3 goes with the query that must
// read as hidden.
const std::vector<SavedQuery> kQueries = {
    {"Order List",
     {Row(2, 1, std::string("[Since]"), Null{}, Null{}, int16_t{8}),
      Row(5, 1, std::string("Orders"), std::string("o"), Null{}),
      Row(5, 2, std::string("Order Details"), Null{}, Null{}),
      Row(6, 1, Null{}, Null{}, std::string("o.OrderID")),
      Row(6, 2, std::string("Lines"), Null{}, std::string("Count(*)")),
      Row(7, 1, std::string("o"), std::string("Order Details"),
          std::string("o.OrderID=[Order Details].OrderID"), int16_t{2}),
      Row(8, 1, Null{}, Null{}, std::string("o.OrderDate>=[Since]")),
      Row(9, 1, Null{}, Null{}, std::string("o.OrderID"))}},
    {"~sq_fOrders",
     {Row(3, 1, Null{}, Null{}, Null{}, int16_t{1}),
      Row(5, 1, std::string("Orders"), Null{}, Null{})},
     3},
    {"archive",
     {Row(1, 1, std::string("Old"), Null{}, Null{}, int16_t{3}),
      Row(5, 1, std::string("Orders"), Null{}, Null{}),
      Row(6, 1, Null{}, std::string("ID"), std::string("Orders.OrderID"))},
     0x40},
};

// What a test needs after the image itself is gone: the result of opening it, which may be an
// error, and the page that damage messages must name.
struct Built {
  test_support::OpenedBytes opened;
  uint32_t page;  // MSysQueries' definition page
};

// Writes the queries into an otherwise empty database and opens its bytes. The page number has to
// come from the image's layout, since the opened database is not asked for it.
Built Build(const std::vector<SavedQuery>& queries,
            Version version = Version::kJet4) {
  fixture::Database d;
  d.version = version;
  fixture::AddQueries(d, queries);
  fixture::Image image = fixture::BuildImage(d);
  uint32_t page = image.layout.Table("MSysQueries").definition_pages.at(0);
  return {test_support::OpenBytes(image.Flatten()), page};
}

TEST(QueryDefTest, ReadsEachQueryWithItsKindAndSql) {
  for (Version v : {Version::kJet3, Version::kJet4, Version::kAce14}) {
    SCOPED_TRACE(static_cast<int>(v));
    Built b = Build(kQueries, v);
    ASSERT_TRUE(b.opened.ok()) << b.opened.error().ToString();
    auto queries = (*b.opened)->QueryDefs();
    ASSERT_TRUE(queries.ok()) << queries.error().ToString();
    // The hidden query counts too: QueryDefs lists it and leaves it to the caller to test
    // IsHidden().
    ASSERT_EQ(queries->size(), 3u);
    // The list is ordered by name without regard to case: in plain byte order the 'O' of "Order
    // List" would come before the 'a' of "archive".
    const QueryDef& archive = (*queries)[0];
    EXPECT_EQ(archive.Name(), "archive");
    EXPECT_EQ(archive.Type(), 64);
    EXPECT_EQ(archive.KindName(), "append");
    // In an append query the second name of an output row is the target column, so "ID" goes into
    // the list after INTO and not into an AS.
    EXPECT_EQ(archive.SQL(),
              "INSERT INTO Old ( ID )\nSELECT Orders.OrderID\nFROM Orders;");
    EXPECT_FALSE(archive.IsHidden());

    const QueryDef& list = (*queries)[1];
    EXPECT_EQ(list.Name(), "Order List");
    EXPECT_EQ(list.Type(), 0);
    EXPECT_EQ(list.KindName(), "select");
    // Traces the rows of "Order List": parameter flag 8 becomes DateTime, join flag 2 becomes LEFT
    // JOIN, and the first name of an output row becomes its AS alias. "Order Details" gets
    // brackets for its blank, while the join expression is copied as stored.
    EXPECT_EQ(list.SQL(),
              "PARAMETERS [Since] DateTime;\n"
              "SELECT o.OrderID, Count(*) AS Lines\n"
              "FROM Orders AS o LEFT JOIN [Order Details] ON "
              "o.OrderID=[Order Details].OrderID\n"
              "WHERE o.OrderDate>=[Since]\n"
              "GROUP BY o.OrderID;");
    EXPECT_EQ(list.Parameters(),
              (std::vector<QueryParameter>{{"[Since]", 8, "DateTime"}}));

    const QueryDef& hidden = (*queries)[2];
    EXPECT_EQ(hidden.Name(), "~sq_fOrders");
    EXPECT_TRUE(hidden.IsHidden());
    // The query has no output rows, so its column list is a lone star.
    EXPECT_EQ(hidden.SQL(), "SELECT *\nFROM Orders;");
  }
}

TEST(QueryDefTest, NoQueriesNoTable) {
  // AddQueries is not called here, so having no saved queries must give an empty list and not an
  // error.
  auto opened = test_support::OpenBytes(fixture::Build(fixture::Database{}));
  ASSERT_TRUE(opened.ok());
  auto queries = (*opened)->QueryDefs();
  ASSERT_TRUE(queries.ok()) << queries.error().ToString();
  EXPECT_TRUE(queries->empty());
}

// A damaged query beside the sound "archive": the call fails naming it, or,
// with a list of damage, leaves it out and still gives "archive".
TEST(QueryDefTest, DamagedQueryIsNamedAndTheOthersRead) {
  // The text is only the middle of the message; the loop adds the common opening and the page,
  // which is known once the image is built.
  struct Case {
    const char* what;
    std::vector<fixture::QueryRow> rows;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"unknown attribute",
       {Row(20, 1, Null{}, Null{}, Null{})},
       "query 'Bad' has a row of unknown attribute 20"},
      {"join naming an unknown table",
       {Row(5, 1, std::string("A"), Null{}, Null{}),
        Row(5, 2, std::string("B"), Null{}, Null{}),
        Row(7, 1, std::string("A"), std::string("Z"), std::string("A.x=Z.x"),
            int16_t{1})},
       "query 'Bad' joins 'Z', which is not among its inputs"},
      {"output column without its expression",
       {Row(5, 1, std::string("A"), Null{}, Null{}),
        Row(6, 1, std::string("x"), Null{}, Null{})},
       "query 'Bad' has an output column without its expression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sound query follows the damaged one in the fixture, and both are read from the same
    // opened file by the two calls below.
    Built b = Build({{"Bad", c.rows}, kQueries[2]});
    ASSERT_TRUE(b.opened.ok());
    const std::string expected =
        "The database is damaged and cannot be read: " + c.text + " (page " +
        std::to_string(b.page) + ").";
    auto strict = (*b.opened)->QueryDefs();
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().number(), kErrCorrupt);
    EXPECT_EQ(strict.error().description(), expected);
    // The second call must record exactly the message the first one failed with, so both ways of
    // reporting share one text.
    std::vector<Error> damaged;
    auto lenient = (*b.opened)->QueryDefs(&damaged);
    ASSERT_TRUE(lenient.ok());
    ASSERT_EQ(lenient->size(), 1u);
    EXPECT_EQ(lenient->front().Name(), "archive");
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].description(), expected);
  }
}

TEST(QueryDefTest, QueryWithoutRowsOrWithABadOrder) {
  // The explicit bytes replace the four-byte order the writer would store, giving a field of three
  // bytes.
  fixture::QueryRow short_order = Row(5, 1, std::string("A"), Null{}, Null{});
  short_order.order_bytes = {0, 0, 1};
  fixture::Database d;
  fixture::AddQueries(d, {kQueries[2], {"Short", {short_order}}});
  // Adds a catalog entry of a query for which no MSysQueries rows are written.
  d.objects.push_back({0x100, "Lost", 5, 0});
  fixture::Image image = fixture::BuildImage(d);
  const std::string page =
      std::to_string(image.layout.Table("MSysQueries").definition_pages.at(0));
  auto opened = test_support::OpenBytes(image.Flatten());
  ASSERT_TRUE(opened.ok());
  std::vector<Error> damaged;
  auto queries = (*opened)->QueryDefs(&damaged);
  ASSERT_TRUE(queries.ok());
  EXPECT_EQ(queries->size(), 1u);
  // The damage is listed in name order as well: "Lost" comes before "Short" although it was added
  // to the fixture later.
  ASSERT_EQ(damaged.size(), 2u);
  EXPECT_EQ(damaged[0].description(),
            "The database is damaged and cannot be read: query 'Lost' has no "
            "rows in MSysQueries (page " +
                page + ").");
  EXPECT_EQ(damaged[1].description(),
            "The database is damaged and cannot be read: query 'Short' has a "
            "row whose Order is 3 bytes, not 4 (page " +
                page + ").");
}

// Every saved query of every sample file that opens rebuilds.
TEST(QueryDefTest, EverySampleQueryRebuilds) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " << OPENDB_CORPUS_DIR;
  // Files that are absent or do not open are passed over below, so these two totals are what keeps
  // the test from succeeding on nothing.
  size_t queries = 0;
  std::set<int16_t> kinds;
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(dir)) {
    SCOPED_TRACE(f.file);
    const std::string path = dir + "/" + f.file;
    if (!std::filesystem::exists(path)) continue;
    auto db = DBEngine::OpenDatabase(path, false, true, f.Connect());
    if (!db.ok()) continue;
    // With a list the call goes on past a damaged query, so one run reports all of a file's
    // failures and not just the first.
    std::vector<Error> damaged;
    auto read = (*db)->QueryDefs(&damaged);
    ASSERT_TRUE(read.ok()) << read.error().ToString();
    for (const Error& e : damaged) ADD_FAILURE() << e.ToString();
    for (const QueryDef& q : *read) {
      EXPECT_FALSE(q.SQL().empty()) << q.Name();
      kinds.insert(q.Type());
    }
    queries += read->size();
  }
  EXPECT_GE(queries, 350u);
  // Select, crosstab, delete, update, append, data definition, union.
  EXPECT_EQ(kinds, (std::set<int16_t>{0, 16, 32, 48, 64, 96, 128}));
}

// The SQL texts a file keeps whole in its form and report data and its
// property blocks (record sources, row sources): each run of UTF-16 ASCII
// from "SELECT" to its ';', in either byte alignment.
void CollectSqlTexts(const std::vector<uint8_t>& bytes,
                     std::set<std::string>& out) {
  // A text may begin at an odd offset inside a block. The first pass pairs bytes 0-1, 2-3 and so
  // on, the second 1-2, 3-4; the pass with the wrong pairing sees units outside ASCII and collects
  // nothing from that text.
  for (size_t start = 0; start < 2; ++start) {
    std::string run;
    // Ends the current run. The search uses an upper-case copy of the same length, so a position
    // found there also holds in the run, whose own case is kept.
    auto flush = [&] {
      std::string upper = run;
      for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The search resumes one character further, not after the ';', so a nested SELECT yields a
      // text of its own: "SELECT a FROM (SELECT b FROM c);" gives the whole and "SELECT b FROM
      // c)".
      for (size_t at = upper.find("SELECT"); at != std::string::npos;
           at = upper.find("SELECT", at + 1)) {
        size_t end = run.find(';', at);
        // A run without a ';' after the SELECT is dropped as incomplete. The ';' itself is left
        // out of the text.
        if (end != std::string::npos) out.insert(run.substr(at, end - at));
      }
      run.clear();
    };
    // Comparing i + 1 keeps the pair inside the block and also covers an empty block, where size()
    // - 1 would wrap around.
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
      // Low byte first: 0x53 0x00 gives 0x0053, an 'S'.
      unsigned unit = bytes[i] | unsigned{bytes[i + 1]} << 8;
      if ((unit >= 0x20 && unit < 0x7F) || unit == '\r' || unit == '\n' ||
          unit == '\t') {
        run.push_back(static_cast<char>(unit));
      } else {
        flush();
      }
    }
    // A text that reaches the end of the block has no foreign unit after it to end its run.
    flush();
  }
}

// SQL compared as the format notes compare it: case, blanks, brackets and
// the final ';' aside.
std::string Normalized(std::string_view sql) {
  // For example, "SELECT *\nFROM [Orders];" becomes "select*fromorders". The result serves only
  // for comparison, since names that differ in blanks alone become equal.
  std::string out;
  for (char c : sql) {
    // The cast is needed because isspace and tolower are undefined for negative char values, which
    // bytes above 0x7F can be.
    if (std::isspace(static_cast<unsigned char>(c)) || c == '[' || c == ']')
      continue;
    out.push_back(
        static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  while (!out.empty() && out.back() == ';') out.pop_back();
  return out;
}

std::set<std::string> StoredSqlTexts(Database& db) {
  std::set<std::string> texts;
  for (const char* table :
       {"MSysAccessObjects", "MSysAccessStorage", "MSysObjects"}) {
    auto rs = db.OpenTable(table);
    // A file need not have all three tables, so one that does not open is skipped.
    if (!rs.ok()) continue;
    while (!(*rs)->Eof()) {
      for (const Field& f : (*rs)->Fields()) {
        // Fields holding another type, or Null, give a null pointer here and are ignored.
        if (auto* b = std::get_if<Binary>(&f.Value())) {
          CollectSqlTexts(b->bytes, texts);
        }
      }
      // A read error ends this table only; the texts gathered so far still count.
      if (!(*rs)->MoveNext().ok()) break;
    }
  }
  // Normalizing comes after collecting, so texts that differ only in case or spacing merge into
  // one entry.
  std::set<std::string> normalized;
  for (const std::string& t : texts) normalized.insert(Normalized(t));
  return normalized;
}

// The names of the queries whose rebuilt SQL equals a text the file keeps.
std::set<std::string> MatchedQueries(Database& db) {
  std::set<std::string> stored = StoredSqlTexts(db);
  std::set<std::string> matched;
  auto queries = db.QueryDefs();
  EXPECT_TRUE(queries.ok()) << queries.error().ToString();
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
  // above and the function leaves here before the result is read.
  if (!queries.ok()) return matched;
  for (const QueryDef& q : *queries) {
    // The whole text must be equal. A query whose SQL the file does not keep is simply not
    // matched, which is no failure here.
    if (stored.count(Normalized(q.SQL())) != 0) matched.insert(q.Name());
  }
  return matched;
}

// The rebuilt SQL of the Northwind sample's record and row sources equals
// the text Access keeps of them in its forms and property blocks.
TEST(QueryDefTest, NorthwindQueriesReadAsAccessKeepsThem) {
  const std::filesystem::path file = std::filesystem::path(OPENDB_CORPUS_DIR) /
                                     "gabriellogue-northwind__Northwind.mdb";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
  auto db = DBEngine::OpenDatabase(file.string());
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  // An exact set, so a rebuilt text that stops matching is named in the failure, and a new match
  // has to be added here.
  EXPECT_EQ(MatchedQueries(**db),
            (std::set<std::string>{
                "~sq_cCustomer Labels Dialog~sq_cSelectCountry",
                "~sq_cCustomers~sq_cCountry",
                "~sq_cEmployees~sq_cReportsTo",
                "~sq_cOrders Subform~sq_cProductID",
                "~sq_cOrders~sq_cCustomerID",
                "~sq_cOrders~sq_cEmployeeID",
                "~sq_cProducts~sq_cCategoryID",
                "~sq_cProducts~sq_cSupplierID",
                "~sq_cSales Analysis~sq_cSales Analysis Subform1",
                "~sq_cSales Reports Dialog~sq_cSelectCategory",
                "~sq_fSales Analysis Subform1",
                "~sq_fSales Analysis Subform2",
            }));
}

TEST(QueryDefTest, SampleQueriesReadAsAccessKeepsThem) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " << OPENDB_CORPUS_DIR;
  // Counts names per file, so the same query in two copies of a database counts twice.
  size_t matched = 0;
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(dir)) {
    const std::string path = dir + "/" + f.file;
    if (!std::filesystem::exists(path)) continue;
    auto db = DBEngine::OpenDatabase(path, false, true, f.Connect());
    if (!db.ok()) continue;
    matched += MatchedQueries(**db).size();
  }
  // 12 and 10 in the two classic Northwind copies, 10 in the ACE one, 7
  // in three other files.
  EXPECT_GE(matched, 39u);
}

}  // namespace
}  // namespace jet
