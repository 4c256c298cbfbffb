// Spot checks of decoded values in real files, one per kind of value.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "jet/dao.h"
#include "jet/value.h"

namespace jet {
namespace {

// Looks up single cells in sample files and compares their text with literals. For each entry the
// file is opened afresh, the whole table is selected, the recordset is stepped to the wanted row
// and the named column goes through FormatValue. Rows count from zero in the order the engine
// returns them, as the query sorts nothing.
struct Cell {
  const char* file;
  const char* table;
  int row;
  const char* column;
  const char* expected;
  // Entries that leave this out pass 0 in the open settings; the Greek one passes 1253.
  int code_page = 0;
};

const Cell kCells[] = {
    {"gabriellogue-northwind__Northwind.mdb", "Orders", 0, "OrderDate",
     "1996-07-04"},
    {"gabriellogue-northwind__Northwind.mdb", "Orders", 0, "Freight", "32.38"},
    {"gabriellogue-northwind__Northwind.mdb", "Order Details", 0, "Discount",
     "0"},
    {"gabriellogue-northwind__Northwind.mdb", "Customers", 1, "Address",
     "Avda. de la Constitución 2222"},
    {"psc-coleman-flexgrid__NWIND.mdb", "Products", 0, "ProductName", "Chai"},
    {"psc-coleman-flexgrid__NWIND.mdb", "Products", 0, "UnitPrice", "18"},
    {"psc-coleman-flexgrid__NWIND.mdb", "Products", 0, "Discontinued", "False"},
    {"lagakis-praftsiotis__taxypliromes.mdb", "pel", 0, "epo",
     "ΧΑΡΑΛΑΜΠΙΔΗΣ ΓΙΩΡΓΗΣ", 1253},
    {"ailtonz-msaccess__TreeView2.accdb", "Composicao", 1, "Qtd", "2"},
    {"netkawai-datagridview__Northwind.accdb", "Order Details", 0, "Quantity",
     "100"},
    {"netkawai-datagridview__Northwind.accdb", "Order Details", 1, "Unit Price",
     "3.5"},
};

TEST(CorpusValuesTest, SpotChecks) {
  const std::string dir = OPENDB_CORPUS_DIR;
  if (!std::filesystem::exists(dir + "/MANIFEST.tsv")) {
    GTEST_SKIP() << "no sample files at " << dir;
  }
  for (const Cell& c : kCells) {
    SCOPED_TRACE(std::string(c.file) + " " + c.table + "." + c.column);
    OpenSettings settings;
    settings.code_page = c.code_page;
    auto db =
        DBEngine::OpenDatabase(dir + "/" + c.file, false, true, "", settings);
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    auto rs =
        (*db)->OpenRecordset(std::string("SELECT * FROM [") + c.table + "]");
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    // Row 0 needs no move and row 1 needs one. The Eof check that follows catches a table that
    // ends just before the wanted row.
    for (int i = 0; i < c.row; ++i) ASSERT_TRUE((*rs)->MoveNext().ok());
    ASSERT_FALSE((*rs)->Eof());
    bool found = false;
    for (const Field& f : (*rs)->Fields()) {
      if (f.Name() != c.column) continue;
      found = true;
      // Comparing text pins the formatting as well: a price of 18 must read "18", not "18.0000".
      EXPECT_EQ(FormatValue(f.Value()), c.expected);
    }
    // Without this, a column name that matches nothing would pass with no value compared.
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace jet
