// Every index of every table in the shared corpus: it walks without error,
// names exactly the table's live rows (those with a key, for an index that
// ignores nulls), and its numeric keys decode to the values of the rows
// they name; and the Northwind copies have the indexes the sample is known
// to have.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "jet/dao.h"
#include "jet/dao_index.h"
#include "jet/value.h"
#include "support/corpus_manifest.h"

namespace jet {
namespace {

using test_support::CorpusFile;

// One row as text, its values apart.
std::string RowText(const Recordset& rs) {
  std::string out;
  for (const Field& f : rs.Fields()) {
    out += FormatValueFull(f.Value());
    out += '\x1f';
  }
  return out;
}

struct Rows {
  std::vector<std::string> text;           // each row as RowText gives it
  std::vector<std::vector<Value>> values;  // and its values
};

Result<Rows> ReadRows(Result<std::shared_ptr<Recordset>> opened) {
  if (!opened.ok()) return opened.take_error();
  Recordset& rs = **opened;
  Rows rows;
  while (!rs.Eof()) {
    rows.text.push_back(RowText(rs));
    std::vector<Value> v;
    for (const Field& f : rs.Fields()) v.push_back(f.Value());
    rows.values.push_back(std::move(v));
    Status moved = rs.MoveNext();
    if (!moved.ok()) return moved.take_error();
  }
  return rows;
}

size_t FieldPosition(const std::vector<Field>& fields,
                     const std::string& name) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].Name() == name) return i;
  }
  return fields.size();
}

struct Totals {
  int tables = 0;
  int indexes = 0;
  int ignore_nulls = 0;
  long entries = 0;
  int decoded_indexes = 0;  // every key column decodable
  long decoded_keys = 0;
};

// Checks every index of every local table of the open database.
void CheckIndexes(Database& db, Totals* totals) {
  std::vector<TableDef> all = db.TableDefs();
  all.insert(all.end(), db.HiddenTableDefs().begin(),
             db.HiddenTableDefs().end());
  for (const TableDef& t : all) {
    if (t.IsLinked()) continue;
    SCOPED_TRACE(t.Name());
    auto indexes = t.Indexes();
    ASSERT_TRUE(indexes.ok()) << indexes.error().ToString();
    auto fields = t.Fields();
    ASSERT_TRUE(fields.ok());
    ++totals->tables;
    if (indexes->empty()) continue;
    auto physical = ReadRows(db.OpenTable(t.Name()));
    if (!physical.ok()) continue;  // a table damaged in the file itself
    for (const Index& ix : *indexes) {
      SCOPED_TRACE(ix.Name());
      ++totals->indexes;
      std::vector<size_t> key;
      for (const IndexField& f : ix.Fields()) {
        key.push_back(FieldPosition(*fields, f.name));
        ASSERT_LT(key.back(), fields->size()) << f.name;
      }
      auto ordered = ReadRows(db.OpenTableInIndexOrder(t.Name(), ix.Name()));
      ASSERT_TRUE(ordered.ok()) << ordered.error().ToString();
      auto entries = t.IndexEntries(ix.Name());
      ASSERT_TRUE(entries.ok()) << entries.error().ToString();
      ASSERT_EQ(entries->size(), ordered->text.size());
      totals->entries += static_cast<long>(entries->size());

      // The rows named, as a multiset, against the live rows.
      std::vector<std::string> want;
      for (size_t r = 0; r < physical->text.size(); ++r) {
        bool has_key = std::any_of(key.begin(), key.end(), [&](size_t k) {
          return !IsNull(physical->values[r][k]);
        });
        if (has_key || !ix.IgnoreNulls()) want.push_back(physical->text[r]);
      }
      if (ix.IgnoreNulls()) ++totals->ignore_nulls;
      std::vector<std::string> got = ordered->text;
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
      EXPECT_TRUE(want == got) << "index names " << got.size()
                               << " rows, the table has " << want.size();

      // Decodable keys against the values of the rows they name.
      bool all_decoded = true;
      for (size_t i = 0; i < entries->size(); ++i) {
        const IndexKeyEntry& e = (*entries)[i];
        if (e.values.size() != key.size()) {
          all_decoded = false;
          break;
        }
        for (size_t k = 0; k < key.size(); ++k) {
          ASSERT_EQ(FormatValueFull(e.values[k]),
                    FormatValueFull(ordered->values[i][key[k]]))
              << "entry " << i << " column " << ix.Fields()[k].name;
        }
        ++totals->decoded_keys;
      }
      if (all_decoded && !entries->empty()) ++totals->decoded_indexes;
    }
  }
}

TEST(IndexCorpusTest, EveryIndexNamesTheLiveRowsInKeyOrder) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " << OPENDB_CORPUS_DIR;
  Totals totals;
  int files = 0;
  for (const CorpusFile& f : test_support::ReadCorpusManifest(dir)) {
    SCOPED_TRACE(f.file);
    auto db =
        DBEngine::OpenDatabase(dir + "/" + f.file, false, true, f.Connect());
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    ++files;
    CheckIndexes(**db, &totals);
  }
  std::cout << "[ corpus ] " << files << " files, " << totals.tables
            << " tables, " << totals.indexes << " indexes ("
            << totals.ignore_nulls << " ignoring nulls), " << totals.entries
            << " entries; " << totals.decoded_indexes
            << " indexes with every key decoded (" << totals.decoded_keys
            << " keys)\n";
  EXPECT_GT(totals.indexes, 1000);
  EXPECT_GT(totals.decoded_indexes, 500);
}

// An index as one line: name, [P]rimary, [U]nique, [F]oreign, ignore
// [N]ulls, then its fields ("-" before a descending one).
std::string Describe(const Index& ix) {
  std::string out = ix.Name();
  if (ix.Primary()) out += "[P]";
  if (ix.Unique()) out += "[U]";
  if (ix.Foreign()) out += "[F]";
  if (ix.IgnoreNulls()) out += "[N]";
  out += "(";
  for (size_t i = 0; i < ix.Fields().size(); ++i) {
    if (i) out += ",";
    if (ix.Fields()[i].descending) out += "-";
    out += ix.Fields()[i].name;
  }
  return out + ")";
}

// The indexes the Northwind sample is known to have, in the order the
// definitions store them (by name); the relationships' hidden halves on
// the referenced tables are not among them.
const std::pair<const char*, const char*> kNorthwind[] = {
    {"Categories",
     "CategoryName[U](CategoryName) PrimaryKey[P][U](CategoryID)"},
    {"Customers",
     "City(City) CompanyName(CompanyName) PostalCode(PostalCode) "
     "PrimaryKey[P][U](CustomerID) Region(Region)"},
    {"Employees",
     "LastName(LastName) PostalCode(PostalCode) PrimaryKey[P][U](EmployeeID)"},
    {"Order Details",
     "OrderID(OrderID) OrdersOrder Details[F](OrderID) "
     "PrimaryKey[P][U](OrderID,ProductID) ProductID(ProductID) "
     "ProductsOrder Details[F](ProductID)"},
    {"Orders",
     "CustomerID(CustomerID) CustomersOrders[F](CustomerID) "
     "EmployeeID(EmployeeID) EmployeesOrders[F](EmployeeID) "
     "OrderDate(OrderDate) PrimaryKey[P][U](OrderID) ShippedDate(ShippedDate) "
     "ShippersOrders[F](ShipVia) ShipPostalCode(ShipPostalCode)"},
    {"Products",
     "CategoriesProducts[F](CategoryID) CategoryID(CategoryID) "
     "PrimaryKey[P][U](ProductID) ProductName(ProductName) "
     "SupplierID(SupplierID) SuppliersProducts[F](SupplierID)"},
    {"Shippers", "PrimaryKey[P][U](ShipperID)"},
    {"Suppliers",
     "CompanyName(CompanyName) PostalCode(PostalCode) "
     "PrimaryKey[P][U](SupplierID)"},
};

TEST(IndexCorpusTest, NorthwindCopiesHaveTheKnownIndexes) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " << OPENDB_CORPUS_DIR;
  // Copies with the whole sample; another keeps two of its tables.
  const char* files[] = {"gabriellogue-northwind__Northwind.mdb",
                         "hjgode-kbfakt__Northwind.mdb",
                         "psc-phillips-autocomplete__Nwind.mdb",
                         "statdata-northwind__Northwind.mdb",
                         "psc-lockwood-storedquery__Northwind.mdb"};
  int checked = 0;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    auto db = DBEngine::OpenDatabase(dir + "/" + file, false, true);
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    for (const auto& [table, want] : kNorthwind) {
      const TableDef* t = nullptr;
      for (const TableDef& d : (*db)->TableDefs()) {
        if (d.Name() == table) t = &d;
      }
      if (t == nullptr) continue;
      SCOPED_TRACE(table);
      auto indexes = t->Indexes();
      ASSERT_TRUE(indexes.ok()) << indexes.error().ToString();
      std::string got;
      for (const Index& ix : *indexes) {
        if (!got.empty()) got += " ";
        got += Describe(ix);
      }
      EXPECT_EQ(got, want);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 4 * 8 + 2);

  // Orders by its primary key and by date, in the gabriellogue copy.
  auto db = DBEngine::OpenDatabase(
      dir + "/gabriellogue-northwind__Northwind.mdb", false, true);
  ASSERT_TRUE(db.ok());
  auto by_key = ReadRows((*db)->OpenTableInIndexOrder("Orders", ""));
  ASSERT_TRUE(by_key.ok()) << by_key.error().ToString();
  ASSERT_EQ(by_key->values.size(), 830u);
  EXPECT_EQ(by_key->values.front()[0], Value(int32_t{10248}));
  EXPECT_EQ(by_key->values.back()[0], Value(int32_t{11077}));
  auto by_date = ReadRows((*db)->OpenTableInIndexOrder("Orders", "OrderDate"));
  ASSERT_TRUE(by_date.ok()) << by_date.error().ToString();
  ASSERT_EQ(by_date->values.size(), 830u);
  for (size_t i = 1; i < by_date->values.size(); ++i) {
    ASSERT_LE(std::get<Date>(by_date->values[i - 1][3]).days,
              std::get<Date>(by_date->values[i][3]).days);
  }
}

}  // namespace
}  // namespace jet
