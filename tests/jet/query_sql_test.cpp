// Saved queries' SQL rebuilt from stored rows: each kind of query, Access's
// join nesting, and rows that do not make a query.
#include "jet/query_sql.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace jet {
namespace {

// One stored row; `flag` -1 stands for Null.
QueryRow R(int attribute, uint32_t order, std::string name1, std::string name2,
           std::string expression, int flag = -1) {
  // The fields are filled by position in the order QueryRow declares them. The flag starts as Null
  // and is set below for values from 0 up, so a negative flag cannot be stored through this
  // helper.
  QueryRow r{attribute,
             order,
             std::move(name1),
             std::move(name2),
             std::move(expression),
             std::nullopt};
  if (flag >= 0) r.flag = static_cast<int16_t>(flag);
  return r;
}
// The type row says what kind of query it is: its flag is the kind, Name1 the target table, Name2
// the database that holds it and the expression the stored text. Cases that leave this row out are
// expected to come back as plain SELECT queries, type 0.
QueryRow Kind(int flag, std::string target = "", std::string database = "",
              std::string text = "") {
  return R(kQueryType, 1, std::move(target), std::move(database),
           std::move(text), flag);
}
// The flag is a set of bits and Name1 holds the number for TOP. 0x18 is 0x10 for TOP plus 0x08 for
// DISTINCTROW. 0x37 is 0x01 for all fields, 0x02 for DISTINCT and 0x10 for TOP, with 0x04 and 0x20
// adding the owner access and PERCENT parts between them. In a union a set 0x02 gives UNION and a
// clear one UNION ALL.
QueryRow Options(int flag, std::string top = "") {
  return R(kQueryOptions, 1, std::move(top), "", "", flag);
}
// A table or saved query as a source. A sub-query or a part of a union has SQL text in the
// expression instead of a name, so those cases call R directly.
QueryRow Input(uint32_t order, std::string name, std::string alias = "") {
  return R(kQueryInput, order, std::move(name), std::move(alias), "");
}
// Name1 is the alias and Name2 the column written to, used by append and update queries. The flag
// matters in a crosstab: 0 is the value to sum, 2 a row heading and 1 the pivot column.
QueryRow Column(uint32_t order, std::string expression, std::string alias = "",
                std::string target = "", int flag = 0) {
  return R(kQueryColumn, order, std::move(alias), std::move(target),
           std::move(expression), flag);
}
// Kind 1 is an inner join, 2 a left and 3 a right one. Rows that join the same two inputs become
// one join with several conditions: A to B on id and again on k gives ON (A.id = B.id) AND (A.k =
// B.k). An input that no join names follows after a comma, as D does in that case.
QueryRow Join(uint32_t order, std::string left, std::string right,
              std::string on, int kind = 1) {
  return R(kQueryJoin, order, std::move(left), std::move(right), std::move(on),
           kind);
}
// Serves WHERE, GROUP BY, HAVING and ORDER BY alike. For ORDER BY a `name1` of D, in either case,
// means descending. For GROUP BY in a crosstab the flag follows Column's, and 1 marks the pivot
// expression, which must not appear in the clause.
QueryRow Clause(int attribute, uint32_t order, std::string expression,
                std::string name1 = "", int flag = -1) {
  return R(attribute, order, std::move(name1), "", std::move(expression), flag);
}

// `rows` holds neither the start nor the end row, because the test adds them. `type` is the number
// DAO gives the kind of query, which differs from the stored kind: a crosstab is stored as 6 and
// reported as 16, a union as 9 and 128.
struct Case {
  const char* what;
  std::vector<QueryRow> rows;
  int16_t type;
  std::string sql;
};

class QuerySqlTest : public testing::TestWithParam<Case> {};

TEST_P(QuerySqlTest, RebuildsAsAccessShowsIt) {
  const Case& c = GetParam();
  // A copy, since the parameter is const and the two framing rows have to be added to it.
  std::vector<QueryRow> rows = c.rows;
  // Stored in any order: the first and last rows too.
  rows.insert(rows.begin(), R(kQueryEnd, 1, "", "", ""));
  rows.push_back(R(kQueryStart, 1, "", "", "", 0));
  // The last argument is a page number for error messages. It plays no part in a query that
  // builds, so its value does not matter here.
  auto built = BuildQuery("Q", rows, 7);
  // Stops the test on failure, because the lines below read the result; the error's text says
  // which row was refused.
  ASSERT_TRUE(built.ok()) << built.error().ToString();
  EXPECT_EQ(built->type, c.type);
  // Compared to the character, line breaks and closing semicolon included. Data-definition and
  // pass-through text comes back without an added semicolon, while the other kinds end in exactly
  // one, even where a stored union part already had its own.
  EXPECT_EQ(built->sql, c.sql);
}

// The Invoices query of the Northwind sample: six inputs, five joins in
// the order stored, nested as Access nests them.
const std::vector<QueryRow> kInvoices = {
    Input(1, "Shippers"),
    Input(2, "Products"),
    Input(3, "Employees"),
    Input(4, "Customers"),
    Input(5, "Orders"),
    Input(6, "Order Details"),
    Column(1, "Orders.ShipName"),
    Column(2, "[FirstName] & \" \" & [LastName]", "Salesperson"),
    Join(1, "Customers", "Orders", "Customers.CustomerID=Orders.CustomerID"),
    Join(2, "Employees", "Orders", "Employees.EmployeeID=Orders.EmployeeID"),
    Join(3, "Orders", "Order Details",
         "Orders.OrderID=[Order Details].OrderID"),
    Join(4, "Products", "Order Details",
         "Products.ProductID=[Order Details].ProductID"),
    Join(5, "Shippers", "Orders", "Shippers.ShipperID=Orders.ShipVia"),
};

// The joins build from the inside out in stored order. For kInvoices, Customers and Orders are
// joined first, Employees is put before that pair, Order Details after it, then Products and at
// last Shippers go in front, which gives the nested brackets. Rows inside a case are often out of
// order on purpose: ORDER BY item 2 is listed before item 1 and must still come second. The
// data-definition text is 34 characters plus a closing NUL, hence the 35, and the NUL must not
// reach the SQL.
const Case kCases[] = {
    {"joins nested as Access nests them", kInvoices, 0,
     "SELECT Orders.ShipName, [FirstName] & \" \" & [LastName] AS Salesperson\n"
     "FROM Shippers INNER JOIN (Products INNER JOIN ((Employees INNER JOIN "
     "(Customers INNER JOIN Orders ON Customers.CustomerID=Orders.CustomerID) "
     "ON Employees.EmployeeID=Orders.EmployeeID) INNER JOIN [Order Details] "
     "ON Orders.OrderID=[Order Details].OrderID) ON "
     "Products.ProductID=[Order Details].ProductID) ON "
     "Shippers.ShipperID=Orders.ShipVia;"},
    {"top, distinctrow, descending order",
     {Options(0x18, "10"), Input(1, "Products"),
      Column(1, "Products.ProductName", "TenMostExpensiveProducts"),
      Column(2, "Products.UnitPrice"),
      Clause(kQueryOrderBy, 1, "Products.UnitPrice", "D")},
     0,
     "SELECT DISTINCTROW TOP 10 Products.ProductName AS "
     "TenMostExpensiveProducts, Products.UnitPrice\n"
     "FROM Products\n"
     "ORDER BY Products.UnitPrice DESC;"},
    {"distinct, all fields, percent, owner access, aliases in brackets",
     {Options(0x37, "25"), Input(1, "Order Details", "od"),
      Column(1, "od.Quantity", "How many"), Kind(1)},
     0,
     "SELECT DISTINCT TOP 25 PERCENT *, od.Quantity AS [How many]\n"
     "FROM [Order Details] AS od\n"
     "WITH OWNERACCESS OPTION;"},
    {"where, group by, having, order by in their order",
     {Input(1, "Orders"), Column(1, "Orders.CustomerID"),
      Column(2, "Count(*)", "N"), Clause(kQueryOrderBy, 2, "Count(*)", "d"),
      Clause(kQueryOrderBy, 1, "Orders.CustomerID"),
      Clause(kQueryHaving, 1, "((Count(*))>5)"),
      Clause(kQueryGroupBy, 1, "Orders.CustomerID"),
      Clause(kQueryWhere, 1, "((Orders.Freight)>10)")},
     0,
     "SELECT Orders.CustomerID, Count(*) AS N\n"
     "FROM Orders\n"
     "WHERE ((Orders.Freight)>10)\n"
     "GROUP BY Orders.CustomerID\n"
     "HAVING ((Count(*))>5)\n"
     "ORDER BY Orders.CustomerID, Count(*) DESC;"},
    {"parameters with their type names",
     {R(kQueryParameter, 1, "[Beginning Date]", "", "", 8),
      R(kQueryParameter, 2, "Ending Date", "", "", 8),
      R(kQueryParameter, 3, "[n]", "", "", 0),
      R(kQueryParameter, 4, "who", "", "", 10),
      R(kQueryParameter, 5, "[Forms]![Dialog]![From]", "", "", 8),
      R(kQueryParameter, 6, "__Sub Form.Form!ID", "", "", 0),
      Input(1, "Orders"), Column(1, "Orders.OrderID"),
      Clause(kQueryWhere, 1,
             "(((Orders.ShippedDate) Between [Beginning Date] And [Ending "
             "Date]))")},
     0,
     "PARAMETERS [Beginning Date] DateTime, [Ending Date] DateTime, [n] "
     "Value, who Text, [Forms]![Dialog]![From] DateTime, [__Sub "
     "Form.Form!ID] Value;\n"
     "SELECT Orders.OrderID\n"
     "FROM Orders\n"
     "WHERE (((Orders.ShippedDate) Between [Beginning Date] And [Ending "
     "Date]));"},
    {"left and right joins, a second condition, a table left over",
     {Input(1, "A"), Input(2, "B"), Input(3, "C"), Input(4, "D"),
      Column(1, "A.x"), Join(1, "A", "B", "A.id = B.id", 2),
      Join(2, "A", "B", "A.k = B.k", 2), Join(3, "C", "B", "C.id = B.c", 3)},
     0,
     "SELECT A.x\n"
     "FROM C RIGHT JOIN (A LEFT JOIN B ON (A.id = B.id) AND (A.k = B.k)) ON "
     "C.id = B.c, D;"},
    {"a sub-query as an input, joined by its alias",
     {R(kQueryInput, 1, "", "%$##@_Alias", "SELECT Max(x) AS m FROM T"),
      Input(2, "T", "t2"), Column(1, "t2.x"),
      Join(1, "t2", "%$##@_Alias", "t2.x = [%$##@_Alias].m")},
     0,
     "SELECT t2.x\n"
     "FROM T AS t2 INNER JOIN (SELECT Max(x) AS m FROM T) AS [%$##@_Alias] "
     "ON t2.x = [%$##@_Alias].m;"},
    {"crosstab: value, row headings, pivot left out of GROUP BY",
     {Kind(6), Input(1, "Products"), Input(2, "Orders"),
      Column(1, "Sum([Quantity])", "ProductAmount", "", 0),
      Column(2, "Products.ProductName", "", "", 2),
      Column(3, "Year([OrderDate])", "OrderYear", "", 2),
      Column(4,
             "\"Qtr \" & DatePart(\"q\",[OrderDate],1,0) In (\"Qtr 1\",\"Qtr "
             "2\")",
             "", "", 1),
      Join(1, "Products", "Orders", "Products.ID=Orders.ProductID"),
      Clause(kQueryWhere, 1,
             "(((Orders.OrderDate) Between #1/1/1997# And "
             "#12/31/1997#))"),
      Clause(kQueryGroupBy, 1, "Products.ProductName", "", 2),
      Clause(kQueryGroupBy, 2, "Year([OrderDate])", "", 2),
      Clause(kQueryGroupBy, 3, "\"Qtr \" & DatePart(\"q\",[OrderDate],1,0)", "",
             1)},
     16,
     "TRANSFORM Sum([Quantity]) AS ProductAmount\n"
     "SELECT Products.ProductName, Year([OrderDate]) AS OrderYear\n"
     "FROM Products INNER JOIN Orders ON Products.ID=Orders.ProductID\n"
     "WHERE (((Orders.OrderDate) Between #1/1/1997# And #12/31/1997#))\n"
     "GROUP BY Products.ProductName, Year([OrderDate])\n"
     "PIVOT \"Qtr \" & DatePart(\"q\",[OrderDate],1,0) In (\"Qtr 1\",\"Qtr "
     "2\");"},
    {"union: the SELECTs as stored, then ORDER BY",
     {Kind(9), Options(3),
      R(kQueryInput, 1, "", "X7YZ_____1",
        "SELECT City, \"Customers\" AS [Relationship] \r\nFROM Customers\r\n"),
      R(kQueryInput, 2, "", "X7YZ_____2",
        "SELECT City, \"Suppliers\"\r\nFROM Suppliers"),
      Clause(kQueryOrderBy, 1, "City")},
     128,
     "SELECT City, \"Customers\" AS [Relationship] \r\nFROM Customers\r\n"
     "UNION SELECT City, \"Suppliers\"\r\nFROM Suppliers\n"
     "ORDER BY City;"},
    {"union all: the distinct bit clear",
     {Kind(9), Options(1),
      R(kQueryInput, 1, "", "X7YZ_____1", "SELECT a FROM A"),
      R(kQueryInput, 2, "", "X7YZ_____2", "SELECT b FROM B;\r\n\r\n")},
     128,
     "SELECT a FROM A\nUNION ALL SELECT b FROM B;"},
    {"update: SET from Name2, joined inputs",
     {Kind(4), Input(1, "Scores"), Input(2, "Calc"),
      Column(1, "[calcFinal]", "", "Scores.Final"),
      Column(2, "True", "", "Done"),
      Join(1, "Scores", "Calc", "Scores.Id = Calc.Id"),
      Clause(kQueryWhere, 1, "Calc.Id Is Not Null")},
     48,
     "UPDATE Scores INNER JOIN Calc ON Scores.Id = Calc.Id SET Scores.Final = "
     "[calcFinal], Done = True\n"
     "WHERE Calc.Id Is Not Null;"},
    {"append with target columns",
     {Kind(3, "Order Archive"), Input(1, "Orders"),
      Column(1, "Orders.OrderID", "", "OrderID"),
      Column(2, "Orders.ShipName", "", "Ship Name")},
     64,
     "INSERT INTO [Order Archive] ( OrderID, [Ship Name] )\n"
     "SELECT Orders.OrderID, Orders.ShipName\n"
     "FROM Orders;"},
    {"append without target columns keeps the aliases",
     {Kind(3, "artstamm"), Options(2), Input(1, "RECH2"),
      Column(1, "artikelnr", "artikelnr"), Column(2, "E_Preis", "VK"),
      Clause(kQueryWhere, 1, "ArtikelNr LIKE 'ZEIT*'")},
     64,
     "INSERT INTO artstamm\n"
     "SELECT DISTINCT artikelnr AS artikelnr, E_Preis AS VK\n"
     "FROM RECH2\n"
     "WHERE ArtikelNr LIKE 'ZEIT*';"},
    {"make-table into another database",
     {Kind(2, "Old Orders", "C:\\Data\\O'Brien.mdb"), Options(1),
      Input(1, "Orders"), Clause(kQueryWhere, 1, "Orders.Year<1997")},
     80,
     "SELECT * INTO [Old Orders] IN 'C:\\Data\\O''Brien.mdb'\n"
     "FROM Orders\n"
     "WHERE Orders.Year<1997;"},
    {"delete with columns",
     {Kind(5), Options(8), Input(1, "Agenda"), Column(1, "Agenda.Day"),
      Clause(kQueryWhere, 1, "(((Agenda.Day)<Date()))")},
     32,
     "DELETE DISTINCTROW Agenda.Day\n"
     "FROM Agenda\n"
     "WHERE (((Agenda.Day)<Date()));"},
    {"delete with nothing listed",
     {Kind(5), R(kQueryParameter, 1, "[pId]", "", "", 4),
      Input(1, "Categories"), Clause(kQueryWhere, 1, "[CategoryID]=[pId]")},
     32,
     "PARAMETERS [pId] Long;\n"
     "DELETE\n"
     "FROM Categories\n"
     "WHERE [CategoryID]=[pId];"},
    {"data definition: the statement as stored",
     {Kind(7, "", "", std::string("ALTER TABLE R ADD COLUMN p INTEGER\0", 35))},
     96,
     "ALTER TABLE R ADD COLUMN p INTEGER"},
    {"pass-through: the text as stored",
     {Kind(8, "", "", "exec sp_who")},
     112,
     "exec sp_who"},
    {"rows of the attributes whose use is not known are passed over",
     {R(kQueryDatabase, 1, "", "", ""), R(kQueryAttribute12, 1, "", "", "", 2),
      Input(1, "T"), Column(1, "T.a")},
     0,
     "SELECT T.a\nFROM T;"},
};

// No name generator is given, so the tests are numbered by their place in kCases; a case put in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Kinds, QuerySqlTest, testing::ValuesIn(kCases));

// These rows go to BuildQuery as they are, without the start and end rows, and the expected error
// is still the one about the faulty row.
TEST(QuerySqlDamageTest, RowsThatDoNotMakeAQueryNameIt) {
  // `text` is the part of the message that follows the query's name, so it has to read on from
  // "query 'Broken'".
  struct Damage {
    std::vector<QueryRow> rows;
    std::string text;
  };
  // Apart from the bad row, a case holds just enough good ones to reach the check it is meant for:
  // the join cases list their inputs, so that the missing condition or the unknown kind is what
  // fails. Text made up of white space counts as missing, as the union part of a space, a vertical
  // tab and a line feed shows.
  const Damage cases[] = {
      {{R(13, 1, "", "", "")}, "has a row of unknown attribute 13"},
      {{R(-1, 1, "", "", "")}, "has a row of unknown attribute -1"},
      {{Kind(10)}, "is of unknown kind 10"},
      {{R(kQueryType, 1, "", "", "")}, "has a type row without its kind"},
      {{Kind(1), Kind(1)}, "has more than one type row"},
      {{Input(1, "A"), Input(2, "B"), Join(1, "A", "C", "A.x = C.x")},
       "joins 'C', which is not among its inputs"},
      {{Input(1, "A"), Input(2, "B"), Join(1, "A", "B", "")},
       "has a join without its condition"},
      {{Input(1, "A"), Input(2, "B"), Join(1, "A", "B", "A.x = B.x", 4)},
       "has a join of unknown kind 4"},
      {{Input(1, "A"), Join(1, "A", "A", "A.x = A.y")},
       "joins 'A' with itself"},
      {{R(kQueryInput, 1, "", "a", "")},
       "has an input without a table, query or SQL text"},
      {{Input(1, "A"), Column(1, "")},
       "has an output column without its expression"},
      {{Input(1, "A"), Clause(kQueryOrderBy, 1, "")},
       "has an empty ORDER BY expression"},
      {{Input(1, "A"), Clause(kQueryWhere, 1, "a"),
        Clause(kQueryWhere, 2, "b")},
       "has more than one WHERE row"},
      {{Input(1, "A"), Clause(kQueryHaving, 1, "")},
       "has an empty HAVING expression"},
      {{R(kQueryParameter, 1, "p", "", "", 99)},
       "has parameter 'p' of unknown type 99"},
      {{R(kQueryParameter, 1, "", "", "", 4)},
       "has a parameter without a name"},
      {{Options(0x10)}, "has TOP without its number"},
      {{Kind(6), Input(1, "A"), Column(1, "Sum(a)", "", "", 0)},
       "is a crosstab with 1 values and 0 column headings"},
      {{Kind(9)}, "is a union without its SELECTs"},
      {{Kind(9), R(kQueryInput, 1, "", "X7YZ_____1", "SELECT 1"),
        R(kQueryInput, 2, "", "X7YZ_____2", "")},
       "has a union part without its SQL text"},
      {{Kind(9), R(kQueryInput, 1, "", "X7YZ_____1", " \v\n")},
       "has a union part without its SQL text"},
      {{Kind(7)}, "is a data-definition query without its text"},
      {{Kind(3), Input(1, "A")}, "has no target table"},
      {{Kind(4), Input(1, "A"), Column(1, "1")},
       "has an update without its column"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.text);
    // The 9 is the page that must come back at the end of the message, and "Broken" the name that
    // must appear inside it.
    auto built = BuildQuery("Broken", d.rows, 9);
    // Has to stop the test if the query was built after all, since a successful result has no
    // error to read below.
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().number(), kErrCorrupt);
    // The whole description is compared, so this also fixes the common opening, the quotes around
    // the query's name and the final full stop.
    EXPECT_EQ(built.error().description(),
              "The database is damaged and cannot be read: query 'Broken' " +
                  d.text + " (page 9).");
  }
}

TEST(QuerySqlTest, BracketsNamesAsAccessWritesThem) {
  // A name stays bare when it is made of letters, digits and underscores and does not begin with a
  // digit. Ñ counts as a letter, so bytes beyond ASCII need no brackets, while a space, a hyphen
  // or a leading digit does. A name that already has its brackets is not given a second pair, and
  // an empty one becomes [].
  const std::pair<const char*, const char*> cases[] = {
      {"Orders", "Orders"},
      {"Order Details", "[Order Details]"},
      {"Tbl_1", "Tbl_1"},
      {"1997 Sales", "[1997 Sales]"},
      {"Año", "Año"},
      {"a-b", "[a-b]"},
      {"[Already]", "[Already]"},
      {"", "[]"},
  };
  for (const auto& [name, written] : cases) {
    // The name is added to the failure message because the loop sets no trace of its own.
    EXPECT_EQ(BracketName(name), written) << name;
  }
}

}  // namespace
}  // namespace jet
