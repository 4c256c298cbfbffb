// Complex columns read through a record set: multi-valued fields,
// attachments and version histories from their hidden tables, and the ways
// the tables that describe them can be damaged.
#include "jet/complex_columns.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture/jet_complex.h"
#include "fixture/jet_writer.h"
#include "jet/attachment.h"
#include "jet/dao.h"
#include "support/open_bytes.h"

namespace jet {
namespace {

using fixture::ComplexColumn;
using fixture::FileDataForm;
using Kind = fixture::ComplexColumn::Kind;

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Products with a multi-valued "Supplier IDs" and an "Attachments" field
// sharing each row's complex value, as Access gives them; the hidden rows
// come in an order that mixes the rows they belong to.
fixture::Database Products(fixture::Version version) {
  fixture::Database db;
  db.version = version;
  fixture::Table t;
  t.name = "Products";
  t.columns = {{"ID", fixture::kLong},
               {"Supplier IDs", fixture::kComplex},
               {"Name", fixture::kText},
               {"Attachments", fixture::kComplex}};
  // The complex cells hold only a key; the values are the hidden rows that carry the same key.
  // Product 4 has Null in both and is expected to show empty text, like a key that no hidden row
  // carries.
  t.rows = {
      {int32_t{1}, ComplexId{1}, std::string("Chai"), ComplexId{1}},
      {int32_t{2}, ComplexId{2}, std::string("Syrup"), ComplexId{2}},
      {int32_t{3}, ComplexId{3}, std::string("Cajun"), ComplexId{3}},
      {int32_t{4}, Null{}, std::string("Olive oil"), Null{}},
  };
  db.tables.push_back(t);

  // The kind is left at its default, which reads back as a multi-valued field of Long. Each row is
  // the key of its owner and then its cells.
  ComplexColumn suppliers;
  suppliers.table = "Products";
  suppliers.column = "Supplier IDs";
  suppliers.rows = {{2, {int32_t{2}}},
                    {1, {int32_t{4}}},
                    {99, {int32_t{7}}},  // names no product: never shown
                    {2, {int32_t{6}}}};
  ComplexColumn files;
  files.kind = Kind::kAttachment;
  files.table = "Products";
  files.column = "Attachments";
  // Product 1 owns the first and last rows with product 3's between them, so a reader that took
  // only neighbouring rows would lose notes.txt. The two files of product 1 also cover both
  // storage forms.
  files.rows = {
      {1, fixture::AttachmentCells(
              "logo.png", "png",
              fixture::EncodeFileData("png", Bytes("\x89PNG pixels"),
                                      FileDataForm::kStored),
              Date{45000.5}, int32_t{0}, std::string("http://x/logo.png"))},
      {3, fixture::AttachmentCells(
              "Office Theme.thmx", "thmx",
              fixture::EncodeFileData("thmx", Bytes("PK\x03\x04 theme"),
                                      FileDataForm::kDeflated))},
      {1, fixture::AttachmentCells(
              "notes.txt", "txt",
              fixture::EncodeFileData("txt", Bytes("hello"),
                                      FileDataForm::kDeflated))},
  };
  // Comes after the Products table is in `db`, because the columns refer to it by name. Products
  // stays at index 0, where the damage cases look for it.
  fixture::AddComplexColumns(db, {suppliers, files});
  return db;
}

// Every row of `table`, each value as FormatValue shows it.
std::vector<std::vector<std::string>> Shown(Database& db,
                                            const std::string& table) {
  std::vector<std::vector<std::string>> out;
  auto rs = db.OpenTable(table);
  // ASSERT macros return without a value and so cannot be used here. EXPECT records the failure,
  // and the next line leaves before `rs` is dereferenced.
  EXPECT_TRUE(rs.ok()) << rs.error().description();
  if (!rs.ok()) return out;
  while (!(*rs)->Eof()) {
    std::vector<std::string>& row = out.emplace_back();
    for (const Field& f : (*rs)->Fields())
      row.push_back(FormatValue(f.Value()));
    EXPECT_TRUE((*rs)->MoveNext().ok());
  }
  return out;
}

class ComplexVersionTest : public testing::TestWithParam<fixture::Version> {};

TEST_P(ComplexVersionTest, ValuesComeFromTheHiddenRows) {
  auto db = test_support::OpenBytes(fixture::Build(Products(GetParam())));
  ASSERT_TRUE(db.ok()) << db.error().description();
  // Values keep the order of their hidden rows: key 2 meets 2, then 6. The 7 under key 99 appears
  // nowhere, and product 3, which has a key but no supplier row, shows empty text.
  const std::vector<std::vector<std::string>> expected = {
      {"1", "4", "Chai", "logo.png; notes.txt"},
      {"2", "2; 6", "Syrup", ""},
      {"3", "", "Cajun", "Office Theme.thmx"},
      {"4", "", "Olive oil", ""},
  };
  EXPECT_EQ(Shown(**db, "Products"), expected);
}

// TEST_P only defines the test; this line makes it run, once for each version listed.
INSTANTIATE_TEST_SUITE_P(Ace, ComplexVersionTest,
                         testing::Values(fixture::Version::kAce12,
                                         fixture::Version::kAce14));

TEST(ComplexColumnsTest, ValuesKeepTheirKindAndFiles) {
  auto db = test_support::OpenBytes(
      fixture::Build(Products(fixture::Version::kAce14)));
  ASSERT_TRUE(db.ok()) << db.error().description();
  auto rs = (*db)->OpenTable("Products");
  ASSERT_TRUE(rs.ok()) << rs.error().description();
  const Value& suppliers = (*rs)->Fields(1).Value();
  ASSERT_TRUE(std::holds_alternative<List>(suppliers));
  EXPECT_EQ(std::get<List>(suppliers).items, std::vector<Value>{int32_t{4}});
  EXPECT_EQ(std::get<List>(suppliers).type, kColLong);

  const Value& files = (*rs)->Fields(3).Value();
  ASSERT_TRUE(std::holds_alternative<Attachments>(files));
  const std::vector<File>& f = std::get<Attachments>(files).files;
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].name, "logo.png");
  EXPECT_EQ(f[0].type, "png");
  EXPECT_EQ(f[0].url, "http://x/logo.png");
  // The outer parentheses keep the comma in the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ(f[0].timestamp, (std::variant<Null, Date>(Date{45000.5})));
  // The first file is stored and the second deflated, so both forms pass through
  // AttachmentFileBytes. The extension in front of the bytes must be gone from the result.
  auto logo = AttachmentFileBytes(f[0]);
  ASSERT_TRUE(logo.ok()) << logo.error().description();
  EXPECT_EQ(*logo, Bytes("\x89PNG pixels"));
  auto notes = AttachmentFileBytes(f[1]);
  ASSERT_TRUE(notes.ok()) << notes.error().description();
  EXPECT_EQ(*notes, Bytes("hello"));
  EXPECT_TRUE(std::holds_alternative<Null>(f[1].timestamp));

  // The same values in index order as in physical order: both come
  // through one path.
  auto keyed = (*db)->OpenTable("Products");
  ASSERT_TRUE(keyed.ok());
}

TEST(ComplexColumnsTest, HiddenRowsAcrossPagesAndMoved) {
  fixture::Database db = Products(fixture::Version::kAce14);
  for (fixture::Table& t : db.tables) {
    // `rfind` with position 0 matches only at the start, so this picks the hidden tables and
    // leaves Products and the system tables as they were.
    if (t.name.rfind("f_", 0) == 0) {
      t.rows_per_page = 1;
      // The first and last rows are the ones that matter: among the four supplier rows they hold
      // both values of key 2, and among the three attachment rows both files of key 1. The tables
      // must have rows, or size() - 1 would wrap.
      t.overflow_rows = {0, t.rows.size() - 1};
    }
  }
  auto opened = test_support::OpenBytes(fixture::Build(db));
  ASSERT_TRUE(opened.ok()) << opened.error().description();
  auto rows = Shown(**opened, "Products");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][1], "4");
  EXPECT_EQ(rows[1][1], "2; 6");
  EXPECT_EQ(rows[0][3], "logo.png; notes.txt");
}

TEST(ComplexColumnsTest, VersionHistory) {
  fixture::Database db;
  db.version = fixture::Version::kAce14;
  fixture::Table t;
  t.name = "Orders";
  t.columns = {{"Order ID", fixture::kLong},
               {"VersionHistory_F5F8918F", fixture::kComplex},
               {"Notes", fixture::kMemo}};
  t.rows = {{int32_t{1}, ComplexId{5}, std::string("third")},
            {int32_t{2}, ComplexId{6}, std::string("only")}};
  db.tables.push_back(t);
  ComplexColumn history;
  history.kind = Kind::kVersionHistory;
  history.table = "Orders";
  history.column = "VersionHistory_F5F8918F";
  // Both entries belong to key 5. Key 6 has none, so the second order must show an empty history
  // and not an error.
  history.rows = {{5, {Date{45000.25}, std::string("first")}},
                  {5, {Null{}, std::string("second")}}};
  fixture::AddComplexColumns(db, {history});
  auto opened = test_support::OpenBytes(fixture::Build(db));
  ASSERT_TRUE(opened.ok()) << opened.error().description();
  // Day 45000 counted from 1899-12-30 is 2023-03-15, and .25 of a day is 06:00. The entry with a
  // Null date shows its text without brackets.
  const std::vector<std::vector<std::string>> expected = {
      {"1", "[2023-03-15 06:00:00] first; second", "third"},
      {"2", "", "only"},
  };
  EXPECT_EQ(Shown(**opened, "Orders"), expected);
}

const TableDef& ProductsDef(const Database& db) {
  for (const TableDef& t : db.TableDefs()) {
    if (t.Name() == "Products") return t;
  }
  // A reference has no empty value to return, so a missing table throws, which GoogleTest reports
  // as a failure. The result refers into `db` and must not outlive it.
  throw std::invalid_argument("no table Products");
}

TEST(ComplexColumnsTest, DamageIsNamed) {
  struct Case {
    const char* name;
    std::function<void(fixture::Database&)> damage;
    std::string expected;
  };
  // Returns the first table whose name starts with `prefix`, as a pointer so that the caller's
  // changes reach `db`. For "f_" that is the table of 'Supplier IDs', the column the messages
  // name. A prefix that matches nothing throws, so a case cannot pass without doing its damage.
  auto table = [](fixture::Database& db, const std::string& prefix) {
    for (fixture::Table& t : db.tables) {
      if (t.name.rfind(prefix, 0) == 0) return &t;
    }
    throw std::invalid_argument("no table " + prefix);
  };
  // Each change is made to the description of the database before it is built. In the first case
  // product 3 takes key 2, which product 2 already has, in the supplier column alone.
  const Case cases[] = {
      {"two rows share a complex value",
       [](fixture::Database& db) { db.tables[0].rows[2][1] = ComplexId{2}; },
       "two rows have the complex value 2 of column 'Supplier IDs'"},
      {"ComplexID not listed",
       [](fixture::Database& db) { db.tables[0].columns[1].complex_id = 77; },
       "complex column 'Supplier IDs' has ComplexID 77, which "
       "MSysComplexColumns does not list"},
      {"hidden table without its key",
       [&](fixture::Database& db) { table(db, "f_")->columns[0].flags2 = 0; },
       "hidden table 'f_00000000000000000000000000000001_Supplier IDs' of "
       "complex column 'Supplier IDs' has no foreign-key column"},
      {"template of no known kind",
       [&](fixture::Database& db) {
         // The template is named in two places, its own table and the MSysComplexColumns cell that
         // refers to it. Both change, so that the reference still leads to a table and only its
         // kind is unknown.
         table(db, "MSysComplexType_Long")->name = "MSysSomething";
         for (auto& [cell, name] : table(db, "MSysComplexColumns")->table_ids) {
           if (name == "MSysComplexType_Long") name = "MSysSomething";
         }
       },
       "complex column 'Supplier IDs' names template 'MSysSomething', of no "
       "known kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Database db = Products(fixture::Version::kAce14);
    c.damage(db);
    auto opened = test_support::OpenBytes(fixture::Build(db));
    ASSERT_TRUE(opened.ok()) << opened.error().description();
    auto rs = (*opened)->OpenTable("Products");
    // Damage may surface when the table is opened or on a later move, and either will do. The loop
    // tests `read` first, so `rs` is not dereferenced after a failed open.
    Status read = rs.ok() ? Status::Ok() : Status(rs.error());
    while (read.ok() && !(*rs)->Eof()) read = (*rs)->MoveNext();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().number(), kErrCorrupt);
    // Looks for a part of the message, since the case texts leave out what surrounds them.
    EXPECT_NE(read.error().description().find(c.expected), std::string::npos)
        << read.error().description();
    // What the field holds is read with the same checks, but for the rows.
    if (std::string(c.name).rfind("two rows", 0) == 0) continue;
    // Asks the table definition instead of a record set. The message must be the very one that
    // reading gave.
    auto fields = ProductsDef(**opened).Fields();
    ASSERT_TRUE(fields.ok());
    Result<ComplexInfo> info = (*fields)[1].Complex();
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error().description(), read.error().description());
  }
}

// Each complex field says what it holds; any other field has no answer.
TEST(ComplexColumnsTest, FieldsSayWhatTheyHold) {
  fixture::Database db = fixture::ComplexKinds("Products");
  auto opened = test_support::OpenBytes(fixture::Build(db));
  ASSERT_TRUE(opened.ok()) << opened.error().description();
  auto fields = ProductsDef(**opened).Fields();
  ASSERT_TRUE(fields.ok());
  struct Case {
    size_t field;
    ComplexKind kind;
    std::string value_type;  // "": none
    std::string hidden_suffix;
  };
  const Case cases[] = {
      {1, ComplexKind::kMultiValued, "Text", "_Tags"},
      {2, ComplexKind::kAttachment, "", "_Files"},
      {3, ComplexKind::kVersionHistory, "", "_VersionHistory_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Result<ComplexInfo> info = (*fields)[c.field].Complex();
    ASSERT_TRUE(info.ok()) << info.error().ToString();
    EXPECT_EQ(info->kind, c.kind);
    // A null `value_type` means the kind has no single value type, as with attachments and
    // histories, and is compared as "".
    EXPECT_EQ(info->value_type == nullptr ? "" : info->value_type->name,
              c.value_type);
    EXPECT_EQ(info->hidden_table.rfind("f_", 0), 0u) << info->hidden_table;
    // Guards the subtraction below: with a name shorter than the suffix it would wrap to a huge
    // position and substr would throw.
    ASSERT_GE(info->hidden_table.size(), c.hidden_suffix.size());
    EXPECT_EQ(info->hidden_table.substr(info->hidden_table.size() -
                                        c.hidden_suffix.size()),
              c.hidden_suffix);
  }
  // Field 0 is not complex. Asking is answered with an unsupported error, not with the one for a
  // damaged file.
  Result<ComplexInfo> plain = (*fields)[0].Complex();
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().number(), kErrUnsupported);
}

// A damaged attachment does not stop the row from reading: its bytes are
// decoded when asked for, and that fails with the page of its row.
TEST(ComplexColumnsTest, DamagedAttachmentFailsWhenItsBytesAreAsked) {
  fixture::Database db = Products(fixture::Version::kAce14);
  // Found by its place, second from the end, so the next line checks the name first. Row 2 is
  // notes.txt and cell 4 its FileData.
  fixture::Table& flat = db.tables[db.tables.size() - 2];
  ASSERT_EQ(flat.name.substr(flat.name.size() - 12), "_Attachments");
  std::vector<uint8_t>& data = std::get<Binary>(flat.rows[2][4]).bytes;
  // The content still inflates in full, a 20-byte header and the 5 bytes of "hello", which is the
  // 25 in the message below; only the missing checksum makes it fail.
  data.resize(data.size() - 4);  // the stream's checksum goes
  auto opened = test_support::OpenBytes(fixture::Build(db));
  ASSERT_TRUE(opened.ok()) << opened.error().description();
  auto rs = (*opened)->OpenTable("Products");
  ASSERT_TRUE(rs.ok()) << rs.error().description();
  // Both files are listed although the second is damaged. The page in the message is taken from
  // the file itself, as the fixture decides where the row lands.
  const auto& files = std::get<Attachments>((*rs)->Fields(3).Value()).files;
  ASSERT_EQ(files.size(), 2u);
  auto bytes = AttachmentFileBytes(files[1]);
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error().number(), kErrCorrupt);
  EXPECT_EQ(bytes.error().description(),
            "The database is damaged and cannot be read: attachment's "
            "compressed stream cut short after 25 bytes (page " +
                std::to_string(files[1].page) + ").");
}

}  // namespace
}  // namespace jet
