// The property blocks of the shared sample files: every block parses, every
// column chunk of a table names one of its columns, and the Northwind sample
// has the properties Access gives it.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jet/dao.h"
#include "jet/dao_property.h"
#include "jet/format.h"
#include "jet/page_reader.h"
#include "jet/property_block.h"
#include "jet/read_context.h"
#include "jet/text.h"
#include "support/corpus_manifest.h"

namespace jet {
namespace {

// Checks property blocks by two routes: the raw LvProp bytes of MSysObjects rows go straight to
// ParsePropertyBlock, and the same tables are asked again through Properties() on TableDef and
// Field. SetUp runs before each test and supplies the sample directory and the manifest entries;
// the sweep over all files uses both, while the Northwind test needs only the directory and opens
// one file by name. The small lookup helpers answer null for something missing, so a test can
// record the failure and still check the rest.
class CorpusPropertiesTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp at once and keeps the test body from running, so the manifest is
  // read only when there is a directory to read it from.
  void SetUp() override {
    dir_ = test_support::CorpusDir();
    if (dir_.empty()) GTEST_SKIP() << "no sample files at " OPENDB_CORPUS_DIR;
    entries_ = test_support::ReadCorpusManifest(dir_);
  }
  std::string dir_;
  std::vector<test_support::CorpusFile> entries_;
};

// Gives the address of the first field whose name matches exactly, case included, or null when
// there is none. check_row is done with the pointer before the loop moves to the next row.
const Value* ColumnValue(const Recordset& rs, const std::string& name) {
  for (const Field& f : rs.Fields()) {
    if (f.Name() == name) return &f.Value();
  }
  return nullptr;
}

// Every LvProp of every catalog row (tables, queries, forms, the database
// itself) parses to its end. Pointers to freed long values read Null in
// the catalog; each table's own block is read again through its TableDef
// and fields, where such a pointer is damage, so every failure there names
// the long value it could not read.
TEST_F(CorpusPropertiesTest, EveryBlockParses) {
  int files = 0, blocks = 0, entries = 0, column_chunks = 0, tables = 0;
  std::set<std::string> unreadable;
  for (const test_support::CorpusFile& e : entries_) {
    SCOPED_TRACE(e.file);
    auto db =
        DBEngine::OpenDatabase(dir_ + "/" + e.file, false, true, e.Connect());
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    ++files;
    const Database::Info info = (*db)->GetInfo();
    // Version byte 0 selects the Jet 3 format and 2048-byte pages; all other values, 1 and 2
    // alike, take the Jet 4 format and 4096.
    const bool jet3 = info.version_byte == 0;
    // The parser reads no pages: a context over an empty file will do.
    PageReader no_pages(DatabaseFile::FromBytes({}), jet3 ? 2048 : 4096);
    CodePage code_page(info.code_page);
    ReadContext ctx(jet3 ? kJet3Format : kJet4Format, no_pages, code_page);

    // Linked tables get no entry here, which later exempts their chunks from the column check.
    std::map<std::string, std::set<std::string>> columns_of;  // by table
    for (const TableDef& t : (*db)->TableDefs()) {
      if (t.IsLinked()) continue;
      auto fields = t.Fields();
      ASSERT_TRUE(fields.ok());
      for (const Field& f : *fields) columns_of[t.Name()].insert(f.Name());
    }

    auto rs = (*db)->OpenTable("MSysObjects");
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    // An ASSERT inside the lambda returns from the lambda alone, so a block that fails to parse
    // marks the test failed and the loop still goes on to the next row.
    auto check_row = [&](const Recordset& row) {
      // std::get_if accepts a null pointer, so a missing column, a Null and a value of another
      // type all end in the same early return.
      const auto* lv = std::get_if<Binary>(ColumnValue(row, "LvProp"));
      if (lv == nullptr) return;
      const std::string name = FormatValue(*ColumnValue(row, "Name"));
      SCOPED_TRACE(name);
      Bytes bytes(reinterpret_cast<const std::byte*>(lv->bytes.data()),
                  lv->bytes.size());
      auto block = ParsePropertyBlock(ctx, bytes, 0);
      ASSERT_TRUE(block.ok()) << block.error().ToString();
      ++blocks;
      entries += static_cast<int>(block->object.size());
      const Value* type = ColumnValue(row, "Type");
      // Both conditions matter: another kind of object has no column set to compare with, and the
      // name test keeps columns_of[name] below from inserting an empty set for an unknown table.
      const bool table = type != nullptr && *type == Value(int16_t{1}) &&
                         columns_of.count(name) != 0;
      for (const PropertyBlock::Target& c : block->columns) {
        entries += static_cast<int>(c.entries.size());
        // Entries are counted for every object, but only the chunks of local tables are matched
        // against columns.
        if (!table) continue;
        ++column_chunks;
        EXPECT_EQ(columns_of[name].count(c.name), 1u)
            << "a property chunk names no column: " << c.name;
      }
    };
    while (!(*rs)->Eof()) {
      check_row(**rs);
      // A failed move ends the whole test, since the loop relies on MoveNext to reach Eof.
      ASSERT_TRUE((*rs)->MoveNext().ok());
    }

    for (const TableDef& t : (*db)->TableDefs()) {
      SCOPED_TRACE(t.Name());
      ++tables;
      auto props = t.Properties();
      // An unreadable block does not fail the test here as long as the error mentions a long
      // value. The table is noted in `unreadable`, its fields are skipped, and the final
      // comparison decides.
      if (!props.ok()) {
        EXPECT_NE(props.error().description().find("long value"),
                  std::string::npos)
            << props.error().ToString();
        std::cout << "  " << e.file << ": " << t.Name() << ": "
                  << props.error().description() << "\n";
        unreadable.insert(e.file + ": " + t.Name());
        continue;
      }
      // A linked table's own properties are read above, but its fields would have to come from the
      // source file.
      if (t.IsLinked()) continue;
      auto fields = t.Fields();
      ASSERT_TRUE(fields.ok());
      for (const Field& f : *fields) {
        auto field_props = f.Properties();
        ASSERT_TRUE(field_props.ok()) << field_props.error().ToString();
      }
    }
  }
  std::cout << "[ corpus ] " << files << " files: " << blocks
            << " property blocks, " << entries << " entries, " << column_chunks
            << " column chunks of " << tables << " tables; "
            << unreadable.size() << " tables whose block is unreadable\n";
  // Guards against a sweep that passes because it found nothing: if LvProp were never matched,
  // blocks would stay 0 and no parse would have been tried.
  EXPECT_GT(blocks, 1000);
  // The one table whose catalog row names a page that has been reused.
  const std::set<std::string> expected = {
      "sachinsharma-trials__Billing.accdb: PaymentVoucher"};
  // Equality works both ways: a further unreadable table fails the test, and so does the listed
  // one becoming readable.
  EXPECT_EQ(unreadable, expected);
}

// Records a failure for a missing property but still returns null, so callers must test the
// pointer before using it.
const Property* Find(const std::vector<Property>& props, const char* name) {
  const Property* p = FindProperty(props, name);
  EXPECT_NE(p, nullptr) << name;
  return p;
}

// Accepts the null that Find may return. A property of another type, such as a Boolean, gives
// "(not text)", so a comparison fails with a readable message.
std::string Text(const Property* p) {
  if (p == nullptr) return "";
  const auto* s = std::get_if<std::string>(&p->Value());
  return s != nullptr ? *s : "(not text)";
}

TEST_F(CorpusPropertiesTest, NorthwindEmployees) {
  const std::string path = dir_ + "/gabriellogue-northwind__Northwind.mdb";
  // The fixture vouches only for the directory, so this one file is checked separately.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  auto db = DBEngine::OpenDatabase(path, false, true);
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  const TableDef* employees = nullptr;
  for (const TableDef& t : (*db)->TableDefs()) {
    if (t.Name() == "Employees") employees = &t;
  }
  ASSERT_NE(employees, nullptr);
  auto table = employees->Properties();
  ASSERT_TRUE(table.ok()) << table.error().ToString();
  EXPECT_EQ(Text(Find(*table, "Description")),
            "Employees' names, titles, and personal information.");

  auto fields = employees->Fields();
  ASSERT_TRUE(fields.ok());
  std::map<std::string, std::vector<Property>> by_field;
  for (const Field& f : *fields) {
    auto props = f.Properties();
    ASSERT_TRUE(props.ok()) << props.error().ToString();
    by_field[f.Name()] = *props;
  }
  const std::pair<const char*, const char*> descriptions[] = {
      {"EmployeeID", "Number automatically assigned to new employee."},
      {"Title", "Employee's title."},
      {"Address", "Street or post-office box."},
      {"Region", "State or province."},
      {"HomePhone", "Phone number includes country code or area code."},
      {"Extension", "Internal telephone extension number."},
      {"Photo", "Picture of employee."},
      {"Notes", "General information about employee's background."},
      {"TitleOfCourtesy", "Title used in salutations."},
      {"ReportsTo", "Employee's supervisor."},
  };
  for (const auto& [field, text] : descriptions) {
    SCOPED_TRACE(field);
    // Tested before operator[], which would insert an empty list and make a missing field look
    // like a missing property.
    ASSERT_EQ(by_field.count(field), 1u);
    const Property* d = Find(by_field[field], "Description");
    EXPECT_EQ(Text(d), text);
    if (d != nullptr) {
      EXPECT_EQ(d->Type(), kTypeText);
    }
  }

  // References into a std::map survive later insertions, so `courtesy` and `reports` stay valid
  // while by_field[...] is used further down.
  const std::vector<Property>& courtesy = by_field["TitleOfCourtesy"];
  EXPECT_EQ(Text(Find(courtesy, "RowSourceType")), "Value List");
  EXPECT_EQ(Text(Find(courtesy, "RowSource")), "Dr.;Mr.;Miss;Mrs.;Ms.");
  const std::vector<Property>& reports = by_field["ReportsTo"];
  EXPECT_EQ(Text(Find(reports, "RowSourceType")), "Table/Query");
  // rfind with start position 0 can match only at the beginning, making this a prefix test; the
  // text after ORDER BY is left open.
  EXPECT_EQ(Text(Find(reports, "RowSource"))
                .rfind("SELECT Employees.[EmployeeID], [LastName] & \", \" & "
                       "[FirstName] AS Name FROM Employees ORDER BY ",
                       0),
            0u)
      << Text(Find(reports, "RowSource"));
  const Property* bound = Find(reports, "BoundColumn");
  if (bound != nullptr) {
    // The expected value is spelled as int16_t because a variant compares the held type as well as
    // the number.
    EXPECT_EQ(bound->Value(), Value(int16_t{1}));
  }
  const Property* control = Find(reports, "DisplayControl");
  if (control != nullptr) {
    EXPECT_EQ(control->Value(), Value(int16_t{111}));
  }

  const std::vector<Property>& birth = by_field["BirthDate"];
  EXPECT_EQ(Text(Find(birth, "Format")), "dd-mmm-yyyy");
  EXPECT_EQ(Text(Find(birth, "ValidationRule")), "<Date()");
  EXPECT_EQ(Text(Find(birth, "ValidationText")),
            "Birth date can't be in the future.");
  const Property* required = Find(by_field["LastName"], "Required");
  if (required != nullptr) {
    EXPECT_EQ(required->Value(), Value(true));
  }

  // The AutoNumber key and the fixed and variable columns.
  for (const Field& f : *fields) {
    SCOPED_TRACE(f.Name());
    if (f.Name() == "EmployeeID") {
      // The whole mask is compared, so an extra flag fails too: the key must lack kFieldUpdatable,
      // which the other two columns must have.
      EXPECT_EQ(f.Attributes(), kFieldFixed | kFieldAutoIncrement);
    } else if (f.Name() == "LastName") {
      EXPECT_EQ(f.Attributes(), kFieldVariable | kFieldUpdatable);
    } else if (f.Name() == "BirthDate") {
      EXPECT_EQ(f.Attributes(), kFieldFixed | kFieldUpdatable);
    }
  }
}

}  // namespace
}  // namespace jet
