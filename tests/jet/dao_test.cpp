// The object model: objects copied out of a database or a record set stay
// safe after their owner goes, out-of-range positions have an answer, the
// header's code page and sort order, and the hidden tables of complex
// columns.
#include "jet/dao.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/rc4.h"
#include "jet/value.h"

namespace jet {
namespace {

using fixture::Version;

// A database opened from fixture bytes; the bytes live as long as this.
struct Opened {
  std::vector<std::byte> bytes;
  // Declared after the bytes, so it is destroyed before them and the storage is still there while
  // this reference goes.
  std::shared_ptr<Database> db;
};

// Returns null after recording a failure, so callers assert on the pointer before they use it.
std::unique_ptr<Opened> Open(std::vector<std::byte> bytes) {
  auto o = std::make_unique<Opened>();
  // The bytes move to their final place before the open, because the database is opened on this
  // very vector and must not see it change afterwards.
  o->bytes = std::move(bytes);
  auto db = DBEngine::OpenDatabaseFromBytes(o->bytes, "dao.mdb");
  if (!db.ok()) {
    ADD_FAILURE() << db.error().ToString();
    return nullptr;
  }
  o->db = *db;
  return o;
}

std::unique_ptr<Opened> Open(const fixture::Database& d) {
  return Open(fixture::Build(d));
}

// Two rows in "People", a system table and a link whose source is missing.
fixture::Database People(Version version = Version::kJet4) {
  fixture::Table people;
  people.name = "People";
  people.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 40}};
  people.rows = {{int32_t{1}, std::string("Ann")},
                 {int32_t{2}, std::string("Bo")}};
  fixture::Database d;
  d.version = version;
  d.tables = {people};
  // The link's source path does not exist. The database still opens with it; asking for the link's
  // fields is what fails.
  d.linked_tables = {{"Gone", fixture::LinkedTable::Kind::kAccess,
                      "C:\\nowhere\\missing.mdb", "Source", ""}};
  return d;
}

// Returns a copy, so the result stays valid after the list it was found in is gone. Names are
// compared exactly, case included.
std::optional<TableDef> Named(const std::vector<TableDef>& defs,
                              const std::string& name) {
  for (const TableDef& t : defs) {
    if (t.Name() == name) return t;
  }
  return std::nullopt;
}

void ExpectObjectClosed(const Error& e) {
  EXPECT_EQ(e.number(), kErrObjectClosed);
  EXPECT_EQ(e.description(), "Object invalid or no longer set.");
}

// Takes two definitions, uses them while the database is open, then drops the database and its
// bytes and asks again. The local and the linked table must both fail with the same error.
TEST(TableDefTest, CopyOutlivesItsDatabase) {
  auto o = Open(People());
  ASSERT_TRUE(o);
  std::optional<TableDef> people = Named(o->db->TableDefs(), "People");
  std::optional<TableDef> gone = Named(o->db->TableDefs(), "Gone");
  ASSERT_TRUE(people && gone);
  // While the database is open the copies read through it.
  auto fields = people->Fields();
  ASSERT_TRUE(fields.ok()) << fields.error().ToString();
  EXPECT_EQ(fields->size(), 2u);
  // While the database is open the link fails because its file is missing. After the close the
  // same call has to give the closed-object error instead, so the two states can be told apart.
  EXPECT_EQ(gone->Fields().error().number(), kErrFileNotFound);

  // Releases the reference this test holds. The definitions must not keep the database alive, or
  // the calls below would succeed.
  o->db.reset();
  o->bytes.clear();
  // clear() alone keeps the vector's storage. Asking for its release as well gives a memory
  // checker the chance to catch a late read.
  o->bytes.shrink_to_fit();
  // The braces copy both definitions once more, so copies of copies are covered too.
  for (const TableDef& t : {*people, *gone}) {
    SCOPED_TRACE(t.Name());
    auto f = t.Fields();
    ASSERT_FALSE(f.ok());
    ExpectObjectClosed(f.error());
    auto n = t.RecordCount();
    ASSERT_FALSE(n.ok());
    ExpectObjectClosed(n.error());
  }
  // What was copied by value stays.
  EXPECT_EQ(people->Name(), "People");
  EXPECT_TRUE(gone->IsLinked());
}

// A default-made definition gives the same error as one whose database has gone, so callers have a
// single case to handle.
TEST(TableDefTest, OneThatNeverHadADatabaseFails) {
  TableDef t;
  ExpectObjectClosed(t.Fields().error());
  ExpectObjectClosed(t.RecordCount().error());
}

TEST(RecordsetTest, CopiedFieldFollowsTheRowThenReadsNull) {
  auto o = Open(People());
  ASSERT_TRUE(o);
  auto rs = o->db->OpenTable("People");
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  // A copy, not a reference. It still follows the record set: after MoveNext it reads "Bo", so it
  // holds no snapshot of the value.
  Field name = (*rs)->Fields(1);
  EXPECT_EQ(name.Name(), "Name");
  EXPECT_EQ(name.Value(), Value(std::string("Ann")));
  ASSERT_TRUE((*rs)->MoveNext().ok());
  EXPECT_EQ(name.Value(), Value(std::string("Bo")));

  (*rs)->Close();
  // Value() has no error to return, so a closed record set reads as null. The name stays
  // available.
  EXPECT_TRUE(IsNull(name.Value()));
  EXPECT_TRUE(IsNull((*rs)->Fields(0).Value()));
  EXPECT_EQ(name.Name(), "Name");
}

TEST(RecordsetTest, CopiedFieldOutlivesRecordsetAndDatabase) {
  // Declared outside the block, so the fields outlive both the record set and the database made
  // within it.
  std::vector<Field> kept;
  {
    auto o = Open(People());
    ASSERT_TRUE(o);
    auto rs = o->db->OpenRecordset("SELECT * FROM People");
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    kept = (*rs)->Fields();
    EXPECT_EQ(kept[1].Value(), Value(std::string("Ann")));
    // Neither closed nor stepped: both simply go.
  }
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Name(), "Id");
  for (const Field& f : kept) EXPECT_TRUE(IsNull(f.Value())) << f.Name();
}

TEST(RecordsetTest, PositionsOutsideTheRowGiveAnEmptyNullField) {
  auto o = Open(People());
  ASSERT_TRUE(o);
  auto rs = o->db->OpenTable("People");
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  EXPECT_EQ((*rs)->Fields(0).Value(), Value(int32_t{1}));
  // The row has fields 0 and 1. These are the nearest positions outside on either side and the two
  // ends of the int16_t range.
  for (int16_t i : {int16_t{-1}, int16_t{2}, int16_t{32767}, int16_t{-32768}}) {
    SCOPED_TRACE(i);
    const Field& f = (*rs)->Fields(i);
    EXPECT_EQ(f.Name(), "");
    EXPECT_TRUE(IsNull(f.Value()));
  }
}

// Rewrites a field of the header's RC4 region of a fixture file.
void SetHeaderField(std::vector<std::byte>& file, size_t offset, uint32_t value,
                    size_t width) {
  // The encrypted region starts at 0x18 and is 126 bytes long when the version byte at 0x14 is 0,
  // otherwise 128. The offset passed in counts from the start of the file, and the field must lie
  // wholly inside the region.
  const size_t start = 0x18;
  const size_t len = file[0x14] == std::byte{0} ? 126 : 128;
  std::span<std::byte> region(file.data() + start, len);
  // RC4 is its own inverse: the first pass decrypts and the second encrypts again. Each pass needs
  // a fresh cipher, because the key stream has to start from its beginning both times.
  Rc4(fixture::kHeaderKey).Apply(region);
  // Lowest byte first: 0x01000409 with width 4 is written as 09 04 00 01. A width of 2 drops the
  // upper half of the value.
  for (size_t i = 0; i < width; ++i)
    file[offset + i] = static_cast<std::byte>(value >> (8 * i));
  Rc4(fixture::kHeaderKey).Apply(region);
}

TEST(DatabaseTest, InfoReportsHeaderCodePageAndSortOrder) {
  struct Case {
    const char* name;
    Version version;
    uint16_t code_page;
    uint32_t stored_sort_order;
    int want_code_page;
    uint16_t want_sort_order;
    uint16_t want_flags;
  };
  // The low 16 bits of the stored value are the sort order and the high 16 its flags: 0x01000409
  // gives 0x0409, which is 1033, and flags 0x0100.
  const Case cases[] = {
      {"Jet 4 Chinese", Version::kJet4, 936, 0x0804, 936, 2052, 0},
      {"ACE Japanese", Version::kAce12, 932, 0x0411, 932, 1041, 0},
      {"ACE flagged", Version::kAce14, 1252, 0x01000409, 1252, 1033, 0x0100},
      {"Jet 4 Vietnamese", Version::kJet4, 1258, 0x042A, 1258, 1066, 0},
      // Jet 3 has no code page of its own here: its sort order implies one.
      {"Jet 3 Cyrillic", Version::kJet3, 0, 0x0419, 1251, 1049, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Database d = People(c.version);
    d.code_page = c.code_page;
    std::vector<std::byte> bytes = fixture::Build(d);
    const bool jet3 = c.version == Version::kJet3;
    // Must follow the build, since it patches finished bytes. Jet 3 keeps a two-byte field at
    // 0x3A, the later formats a four-byte one at 0x6E.
    SetHeaderField(bytes, jet3 ? 0x3A : 0x6E, c.stored_sort_order,
                   jet3 ? 2 : 4);
    auto o = Open(std::move(bytes));
    ASSERT_TRUE(o);
    Database::Info info = o->db->GetInfo();
    EXPECT_EQ(info.code_page, c.want_code_page);
    EXPECT_EQ(info.sort_order, c.want_sort_order);
    EXPECT_EQ(info.sort_order_flags, c.want_flags);
  }
}

// The hidden tables of complex columns are known by name and system flag.
TEST(DatabaseTest, HidesTablesOfComplexColumnValues) {
  const std::string hex = "00DC74C2FC844FFBB1EC647363368BB3";
  struct Case {
    std::string name;
    bool system;
    bool hidden;
  };
  // A hidden name is "f_", 32 hex digits in either case, "_" and at least one more character, on a
  // table with the system flag. The last four cases each break one part of the name: 31 digits, a
  // G among them, no second underscore, nothing after it.
  const Case cases[] = {
      {"f_" + hex + "_Supplier IDs", true, true},
      {"f_9e8203d96a754b0890daf9414007c362_Data", true, true},
      // A user's table may carry such a name; it has no system flag.
      {"f_" + hex + "_Notes", false, false},
      {"f_" + hex.substr(1) + "_Short", true, false},
      {"f_" + hex.substr(0, 31) + "G_Data", true, false},
      {"f_" + hex + "Data", true, false},
      {"f_" + hex + "_", true, false},
  };
  fixture::Database d = People(Version::kAce14);
  for (const Case& c : cases) {
    fixture::Table t;
    t.name = c.name;
    t.system = c.system;
    // All the tables get the same columns and rows, so name and flag alone can explain a
    // difference.
    t.columns = {{"_Supplier IDs", fixture::kLong}, {"Value", fixture::kLong}};
    t.rows = {{int32_t{1}, int32_t{4}}, {int32_t{6}, int32_t{2}}};
    d.tables.push_back(t);
  }
  auto o = Open(d);
  ASSERT_TRUE(o);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each table has to be in exactly one of the two lists, so none is lost and none is shown
    // twice.
    EXPECT_EQ(Named(o->db->TableDefs(), c.name).has_value(), !c.hidden);
    EXPECT_EQ(Named(o->db->HiddenTableDefs(), c.name).has_value(), c.hidden);
    // Hidden or not, the table opens by name and reads.
    auto rs = o->db->OpenRecordset("SELECT * FROM [" + c.name + "]");
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    EXPECT_EQ((*rs)->Fields(1).Value(), Value(int32_t{4}));
  }
  // A definition from the hidden list works like any other: it reads its fields through the
  // database.
  std::optional<TableDef> hidden =
      Named(o->db->HiddenTableDefs(), cases[0].name);
  ASSERT_TRUE(hidden);
  auto fields = hidden->Fields();
  ASSERT_TRUE(fields.ok()) << fields.error().ToString();
  EXPECT_EQ(fields->size(), 2u);
  EXPECT_TRUE(hidden->IsSystem());
  EXPECT_TRUE(Named(o->db->TableDefs(), "People").has_value());
}

// Sample files ---------------------------------------------------------------

std::string CorpusDir() { return OPENDB_CORPUS_DIR; }

// The password MANIFEST.tsv gives a sample file; empty when none.
std::string ManifestPassword(const std::string& file) {
  std::ifstream in(CorpusDir() + "/MANIFEST.tsv");
  std::string line;
  while (std::getline(in, line)) {
    // The tab makes the match cover the whole first cell, so a name that merely begins another
    // file's name does not match.
    if (line.rfind(file + "\t", 0) != 0) continue;
    std::vector<std::string> cells;
    size_t start = 0;
    // Splits at each tab and keeps empty cells, without which the later columns would shift. The
    // last cell has no tab after it and is added separately.
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos;
         start = tab + 1) {
      cells.push_back(line.substr(start, tab - start));
    }
    cells.push_back(line.substr(start));
    // The password is the ninth cell. A shorter row counts as having none, and so does a manifest
    // that cannot be read, as the loop then finds no line.
    return cells.size() > 8 ? cells[8] : "";
  }
  return "";
}

std::shared_ptr<Database> OpenSample(const std::string& file) {
  std::string password = ManifestPassword(file);
  // The connect string is left empty when there is no password, so no blank password is sent.
  auto db = DBEngine::OpenDatabase(CorpusDir() + "/" + file, false, true,
                                   password.empty() ? "" : ";PWD=" + password);
  if (!db.ok()) {
    ADD_FAILURE() << file << ": " << db.error().ToString();
    return nullptr;
  }
  return *db;
}

TEST(DatabaseTest, SampleFilesCodePageAndSortOrder) {
  if (!std::filesystem::is_directory(CorpusDir()))
    GTEST_SKIP() << "no sample files in " << CorpusDir();
  struct Case {
    const char* file;
    int code_page;
    uint16_t sort_order;
    uint16_t flags;
  };
  // Two of the files share code page 1252 and sort order 1033 but differ in flags, 0x0100 against
  // 0, so the flags have to be read separately.
  const Case cases[] = {
      {"cmivan-ajaxcms__KM_09_12_20.mdb", 936, 2052, 0},
      {"1233213f-access__教学管理.accdb", 936, 2052, 0},
      {"testdummy-forreview__データベース1.accdb", 932, 1041, 0},
      {"mrgracu-albumdb__albumy_muz.mdb", 1250, 1045, 0},
      {"ngngochanh-csdl__CSDL.mdb", 1258, 1066, 0},
      {"dariopereiradp-ibfc__logins.accdb", 1252, 1033, 0x0100},
      {"netkawai-datagridview__Northwind.accdb", 1252, 1033, 0},
      {"psc-coleman-flexgrid__NWIND.mdb", 1252, 1033, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::shared_ptr<Database> db = OpenSample(c.file);
    // OpenSample has already recorded the failure; the remaining files are still checked.
    if (!db) continue;
    Database::Info info = db->GetInfo();
    EXPECT_EQ(info.code_page, c.code_page);
    EXPECT_EQ(info.sort_order, c.sort_order);
    EXPECT_EQ(info.sort_order_flags, c.flags);
  }
}

TEST(DatabaseTest, SampleNorthwindKeepsComplexValueTablesApart) {
  if (!std::filesystem::is_directory(CorpusDir()))
    GTEST_SKIP() << "no sample files in " << CorpusDir();
  std::shared_ptr<Database> db =
      OpenSample("netkawai-datagridview__Northwind.accdb");
  ASSERT_TRUE(db);
  // rfind with position 0 looks only at the start of the name, and gives 0 just when the prefix is
  // there.
  for (const TableDef& t : db->TableDefs())
    EXPECT_NE(t.Name().rfind("f_", 0), 0u) << t.Name();
  std::vector<std::string> hidden;
  for (const TableDef& t : db->HiddenTableDefs()) hidden.push_back(t.Name());
  // The order is part of the comparison. The VersionHistory name ends in a hyphen because it is
  // cut at 64 characters, the longest name Access allows.
  const std::vector<std::string> expected = {
      "f_00DC74C2FC844FFBB1EC647363368BB3_Supplier IDs",
      "f_1FF38F68F3E047A88C95EEF0F4C8E1EA_Attachments",
      "f_5369EB4A9C284CB590F565E72F9615A0_Attachments",
      "f_760C0F90FC21403C864708773818383F_VersionHistory_F5F8918F-0A3F-",
      "f_8E3A75E260D44603B95ADC23E3320419_Attachments",
      "f_912B05E24F9E475281ED068A6714A76D_Data",
      "f_C38854494423404AA6A8349094A78ED5_Attachments",
      "f_E9A4A3C184A1419684EC949640F13719_Attachments",
  };
  EXPECT_EQ(hidden, expected);
  // Products' multi-valued Supplier IDs: 50 values for 45 products.
  auto rs = db->OpenTable(expected[0]);
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  int rows = 0;
  // The assertion leaves the test when a step fails, so a record set that cannot advance does not
  // loop forever.
  for (; !(*rs)->Eof(); ++rows) ASSERT_TRUE((*rs)->MoveNext().ok());
  EXPECT_EQ(rows, 50);
}

}  // namespace
}  // namespace jet
