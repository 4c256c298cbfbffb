// Property blocks: a table's and its fields' properties as DAO gives them,
// the field attributes the column flags make, and damaged blocks.
#include "jet/property_block.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixture/jet_properties.h"
#include "fixture/jet_writer.h"
#include "jet/bytes.h"
#include "jet/dao.h"
#include "jet/dao_property.h"
#include "support/open_bytes.h"

namespace jet {
namespace {

using fixture::PropertyBlockBytes;
using fixture::PropertyBlockSpec;
using fixture::PropertySpec;
using fixture::Version;

// Fills the GUID with consecutive values from 0xA0 up, so no two bytes are equal and a byte
// swapped or dropped on the way through the block shows up when the value is compared.
Guid SomeGuid() {
  Guid g{};
  for (size_t i = 0; i < g.bytes.size(); ++i) {
    g.bytes[i] = static_cast<uint8_t>(0xA0 + i);
  }
  return g;
}

// Gives the property as a typed value and leaves its raw bytes empty. `engine` defaults to true;
// the test later expects it back from IsEngineProperty().
PropertySpec Prop(const char* name, uint8_t type, Value value,
                  bool engine = true) {
  return {name, type, std::move(value), engine, {}};
}
// The counterpart of Prop for stored forms that a typed value would not produce: the value stays
// Null and the bytes are given as they should stand in the block, such as an Integer held in four
// bytes.
PropertySpec Raw(const char* name, uint8_t type, std::vector<uint8_t> raw,
                 bool engine = true) {
  return {name, type, Null{}, engine, std::move(raw)};
}

// Properties as Access writes them for a small table: the table's
// Description, and on its columns text, memo, Yes/No, Byte, Integer (one
// of them in four bytes, as Access stores ColumnWidth) and GUID values.
PropertyBlockSpec CustomerProperties() {
  PropertyBlockSpec spec;
  // The order of these lists matters to the damage cases, which pick entries by position: the
  // table's two properties are entries 0 and 1, Name's seven are 2 to 8, and Id's one is 9.
  spec.object = {
      Prop("Description", fixture::kText, std::string("Customers' names.")),
      Prop("OrderByOn", fixture::kBoolean, false, false),
  };
  // Name comes before Id here, although Customer() declares Id first, so the properties reach the
  // right field by column name and not by position. ColumnWidth's bytes 46 05 are little-endian
  // 0x0546, or 1350, and AllowZeroLength's 0xFF must read as true.
  spec.columns = {
      {"Name",
       {
           Prop("Caption", fixture::kMemo, std::string("Full name")),
           Prop("Required", fixture::kBoolean, true),
           Raw("AllowZeroLength", fixture::kBoolean, {0xFF}),
           Prop("DisplayControl", fixture::kInteger, int16_t{109}),
           Raw("ColumnWidth", fixture::kInteger, {0x46, 0x05, 0, 0}, false),
           Prop("DecimalPlaces", fixture::kByte, uint8_t{255}),
           Prop("GUID", fixture::kGuid, SomeGuid()),
       }},
      {"Id",
       {Prop("Description", fixture::kText,
             std::string("Assigned by Access."))}},
  };
  return spec;
}

// `version` chooses how the property block is encoded, so it must be the version that is then
// passed to Db(); the table itself does not record it.
fixture::Table Customer(Version version) {
  fixture::Table t;
  t.name = "Customer";
  t.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 40}};
  t.columns[0].flags = 0x04;  // AutoNumber
  t.rows = {{int32_t{1}, std::string("Ann")}, {int32_t{2}, std::string("Bo")}};
  t.properties =
      fixture::EncodePropertyBlock(CustomerProperties(), version).bytes;
  return t;
}

fixture::Database Db(Version version, std::vector<fixture::Table> tables) {
  fixture::Database d;
  d.version = version;
  d.tables = std::move(tables);
  return d;
}

// Compares names exactly, case included, and returns null when nothing matches. The pointer is to
// the element itself and not to a copy, so a test that outlives the database has to copy the
// TableDef first.
const TableDef* Named(const Database& db, std::string_view name) {
  for (const TableDef& t : db.TableDefs()) {
    if (t.Name() == name) return &t;
  }
  return nullptr;
}

class PropertiesTest : public ::testing::TestWithParam<Version> {};

TEST_P(PropertiesTest, TableAndFieldPropertiesByName) {
  auto opened = test_support::OpenBytes(
      fixture::Build(Db(GetParam(), {Customer(GetParam())})));
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  const TableDef* table = Named(**opened, "Customer");
  ASSERT_NE(table, nullptr);

  auto props = table->Properties();
  ASSERT_TRUE(props.ok()) << props.error().ToString();
  ASSERT_EQ(props->size(), 2u);
  // Looked up in lower case on purpose: the search ignores case, while Name() still gives the
  // spelling that was stored.
  const Property* description = FindProperty(*props, "description");
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->Name(), "Description");
  EXPECT_EQ(description->Type(), kTypeText);
  EXPECT_EQ(description->Value(), Value(std::string("Customers' names.")));
  EXPECT_TRUE(description->IsEngineProperty());
  // The second property is OrderByOn, which CustomerProperties() wrote with `engine` false, so
  // this checks the stored flag as well as the stored order.
  EXPECT_FALSE((*props)[1].IsEngineProperty());

  auto fields = table->Fields();
  ASSERT_TRUE(fields.ok());
  ASSERT_EQ(fields->size(), 2u);
  // Field 1 is Name, because the fields follow the table's column order and not the order of the
  // property lists in the block.
  auto name_props = (*fields)[1].Properties();
  ASSERT_TRUE(name_props.ok()) << name_props.error().ToString();
  struct Expected {
    const char* name;
    int16_t type;
    Value value;
  };
  // Same order as the list in CustomerProperties(), since the loop below compares by index. The
  // two raw values appear here as they are read: 0xFF as true and the four-byte ColumnWidth as a
  // 16-bit 1350.
  const Expected expected[] = {
      {"Caption", kTypeMemo, std::string("Full name")},
      {"Required", kTypeBoolean, true},
      {"AllowZeroLength", kTypeBoolean, true},
      {"DisplayControl", kTypeInteger, int16_t{109}},
      {"ColumnWidth", kTypeInteger, int16_t{1350}},
      {"DecimalPlaces", kTypeByte, uint8_t{255}},
      {"GUID", kTypeGuid, SomeGuid()},
  };
  // Must stop the test on a mismatch, because the loop indexes both lists up to this size.
  ASSERT_EQ(name_props->size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    const Property& p = (*name_props)[i];
    EXPECT_EQ(p.Name(), expected[i].name);
    EXPECT_EQ(p.Type(), expected[i].type);
    EXPECT_EQ(p.Value(), expected[i].value);
  }
  // A name that is not there gives a null pointer and not an error.
  EXPECT_EQ(FindProperty(*name_props, "NoSuchProperty"), nullptr);

  auto id_props = (*fields)[0].Properties();
  ASSERT_TRUE(id_props.ok());
  ASSERT_EQ(id_props->size(), 1u);
  EXPECT_EQ((*id_props)[0].Value(), Value(std::string("Assigned by Access.")));

  // A record set's fields are the table's columns too.
  auto rs = (*opened)->OpenTable("Customer");
  ASSERT_TRUE(rs.ok());
  auto rs_props = (*rs)->Fields(1).Properties();
  ASSERT_TRUE(rs_props.ok());
  EXPECT_EQ(rs_props->size(), std::size(expected));
}

TEST_P(PropertiesTest, TableWithoutBlockHasNone) {
  fixture::Table plain = Customer(GetParam());
  // An empty byte vector means the catalog row carries no block. That has to read as success with
  // an empty list, for the table and for its fields alike, and not as damage.
  plain.properties.clear();
  auto opened =
      test_support::OpenBytes(fixture::Build(Db(GetParam(), {plain})));
  ASSERT_TRUE(opened.ok());
  const TableDef* table = Named(**opened, "Customer");
  ASSERT_NE(table, nullptr);
  auto props = table->Properties();
  ASSERT_TRUE(props.ok());
  EXPECT_TRUE(props->empty());
  auto fields = table->Fields();
  ASSERT_TRUE(fields.ok());
  auto field_props = (*fields)[1].Properties();
  ASSERT_TRUE(field_props.ok());
  EXPECT_TRUE(field_props->empty());
  // A field that is no table's column has neither properties nor
  // attributes.
  Field loose("Loose", kTypeLong, 4);
  EXPECT_EQ(loose.Attributes(), 0);
  auto loose_props = loose.Properties();
  ASSERT_TRUE(loose_props.ok());
  EXPECT_TRUE(loose_props->empty());
}

TEST_P(PropertiesTest, PropertiesOfAClosedDatabaseFail) {
  // Declared outside the inner block so that the copies live on after `opened` is destroyed at its
  // end, which closes the database.
  std::optional<TableDef> table;
  std::optional<Field> field;
  {
    auto opened = test_support::OpenBytes(
        fixture::Build(Db(GetParam(), {Customer(GetParam())})));
    ASSERT_TRUE(opened.ok());
    table = *Named(**opened, "Customer");
    field = (*table->Fields())[1];
  }
  // Both calls come after the database is gone, so they have to notice this themselves and report
  // it as an error instead of reading through the stale link to it.
  for (const auto& props : {table->Properties(), field->Properties()}) {
    ASSERT_FALSE(props.ok());
    EXPECT_EQ(props.error().number(), kErrObjectClosed);
    EXPECT_EQ(props.error().description(), "Object invalid or no longer set.");
  }
}

// DAO's attributes from the column flags: where the column lies, the
// AutoNumber and hyperlink bits, and calculated columns, which like
// AutoNumbers take no values from the user.
TEST_P(PropertiesTest, FieldAttributesFromColumnFlags) {
  // Changes one expectation below, that of the calculated column Total; the other columns must
  // give the same attributes in all versions.
  const bool jet3 = GetParam() == Version::kJet3;
  fixture::Table t;
  t.name = "Flags";
  t.columns = {
      {"Id", fixture::kLong},    {"Name", fixture::kText, 40},
      {"Site", fixture::kMemo},  {"Count", fixture::kLong},
      {"Notes", fixture::kMemo}, {"Ratio", fixture::kDouble},
      {"Total", fixture::kLong},
  };
  // Bit 0x04 marks Id as an AutoNumber and 0x80 marks Site as a hyperlink. The columns left
  // without flags show the defaults: text and memo columns are variable, the Long and Double ones
  // fixed.
  t.columns[0].flags = 0x04;
  t.columns[2].flags = 0x80;
  // Total is a Long, which would otherwise be fixed, so it is made variable here. The 0xC0 in the
  // second flag byte makes it calculated, and it then loses kFieldUpdatable.
  t.columns[6].variable = true;
  t.columns[6].flags2 = 0xC0;
  t.rows = {{int32_t{1}, std::string("a"), std::string("#http://x#"),
             int32_t{3}, std::string("n"), 0.5, int32_t{9}}};
  auto opened = test_support::OpenBytes(fixture::Build(Db(GetParam(), {t})));
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  auto fields = Named(**opened, "Flags")->Fields();
  ASSERT_TRUE(fields.ok());
  const int32_t expected[] = {
      kFieldFixed | kFieldAutoIncrement,
      kFieldVariable | kFieldUpdatable,
      kFieldVariable | kFieldUpdatable | kFieldHyperlink,
      kFieldFixed | kFieldUpdatable,
      kFieldVariable | kFieldUpdatable,
      kFieldFixed | kFieldUpdatable,
      // Jet 3 has no second flag byte: no calculated columns.
      jet3 ? kFieldVariable | kFieldUpdatable : kFieldVariable,
  };
  ASSERT_EQ(fields->size(), std::size(expected));
  for (size_t i = 0; i < fields->size(); ++i) {
    SCOPED_TRACE((*fields)[i].Name());
    EXPECT_EQ((*fields)[i].Attributes(), expected[i]);
  }
  // Pins the constants to DAO's own numbers, 1 + 16 = 17 and 2 + 32 + 32768 = 32802. The table
  // above uses the same names on both sides and would not notice a wrong value.
  EXPECT_EQ(kFieldFixed | kFieldAutoIncrement, 17);
  EXPECT_EQ(kFieldVariable | kFieldUpdatable | kFieldHyperlink, 32802);
}

INSTANTIATE_TEST_SUITE_P(Versions, PropertiesTest,
                         ::testing::Values(Version::kJet3, Version::kJet4,
                                           Version::kAce12),
                         [](const auto& info) {
                           // Test names must be unique within the suite, so a version added to the
                           // list above needs its own case here; two versions falling to the
                           // default would both be called Ace.
                           switch (info.param) {
                             case Version::kJet3:
                               return std::string("Jet3");
                             case Version::kJet4:
                               return std::string("Jet4");
                             default:
                               return std::string("Ace");
                           }
                         });

// Overwrites two bytes in place, low byte first, without growing the block. There is no bounds
// check: `at` + 2 must lie within it.
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  EncodeU16Le(reinterpret_cast<std::byte*>(b.data() + at), v);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  EncodeU32Le(reinterpret_cast<std::byte*>(b.data() + at), v);
}

// `damage` edits the encoded block in place, using the offsets recorded beside its bytes. `what`
// is the middle part of the expected message, without the common opening and the page number.
struct DamageCase {
  const char* name;
  std::function<void(PropertyBlockBytes&)> damage;
  const char* what;
};

// Each case breaks one field of the block written for CustomerProperties.
const DamageCase kDamage[] = {
    {"WrongMagic", [](PropertyBlockBytes& b) { b.bytes[0] = 'X'; },
     "property block has no magic"},
    {"ChunkPastTheEnd",
     [](PropertyBlockBytes& b) {
       // A chunk begins with its own length. The last one starts after the magic, so a length
       // equal to the whole block's size must end beyond it.
       PutU32(b.bytes, b.chunks.back(), static_cast<uint32_t>(b.bytes.size()));
     },
     "property chunk length runs past the block"},
    {"ChunkShorterThanItsHead",
     [](PropertyBlockBytes& b) { PutU32(b.bytes, b.chunks[0], 5); },
     "property chunk length runs past the block"},
    {"ChunkHeaderCutShort",
     [](PropertyBlockBytes& b) {
       // Three stray bytes after the last chunk are too few even for the four-byte length that a
       // chunk begins with.
       b.bytes.insert(b.bytes.end(), {1, 0, 0});
     },
     "property chunk header cut short"},
    {"NamePastThePool",
     [](PropertyBlockBytes& b) { PutU16(b.bytes, b.names_chunk + 6, 0x7FFF); },
     "property name runs past the name pool"},
    {"TargetNamePastItsChunk",
     [](PropertyBlockBytes& b) {
       // The target's head length and its name length are raised together, 6 + 0x4000 against
       // 0x4000, so they still agree with each other and the limit of the chunk is what catches
       // them. The next case makes the two disagree instead.
       PutU32(b.bytes, b.chunks[1] + 6, 6 + 0x4000);
       PutU16(b.bytes, b.chunks[1] + 10, 0x4000);
     },
     "property target name runs past its chunk"},
    {"TargetHeadDisagrees",
     [](PropertyBlockBytes& b) { PutU32(b.bytes, b.chunks[1] + 6, 7); },
     "property target name runs past its chunk"},
    {"NameIndexBeyondThePool",
     [](PropertyBlockBytes& b) { PutU16(b.bytes, b.entries[0] + 4, 99); },
     "property name index beyond the name pool"},
    {"ValueLengthOverrun",
     [](PropertyBlockBytes& b) {
       // The entry's value length one more than the entry holds.
       size_t at = b.entries[0];
       // An entry holds its own length at offset 0, the name index at 4, the value length at 6 and
       // the value from 8. Raising the value length alone makes the value end one byte past its
       // entry.
       uint16_t length = DecodeU16Le(
           reinterpret_cast<const std::byte*>(b.bytes.data() + at + 6));
       PutU16(b.bytes, at + 6, static_cast<uint16_t>(length + 1));
     },
     "property value length runs past its entry"},
    {"EntryCutShort",
     [](PropertyBlockBytes& b) {
       // The last chunk ends three bytes into its last entry.
       b.bytes.resize(b.entries.back() + 3);
       // The chunk's length is brought into line with the shortened block. Otherwise the chunk
       // would run past the end and that error would be reported instead of the cut entry.
       PutU32(b.bytes, b.chunks.back(),
              static_cast<uint32_t>(b.bytes.size() - b.chunks.back()));
     },
     "property entry cut short"},
    {"IntegerOfThreeBytes",
     [](PropertyBlockBytes& b) {
       // DisplayControl (an Integer, the fourth entry of Name) as if its
       // value were three bytes: the entry and the value grow by one.
       size_t at = b.entries[5];
       // The entry's length counts its eight-byte head, so it goes from 8 + 2 to 8 + 3. Index 5 is
       // DisplayControl because the table's two properties come before Name's.
       PutU16(b.bytes, at, 8 + 3);
       PutU16(b.bytes, at + 6, 3);
       b.bytes.insert(b.bytes.begin() + static_cast<ptrdiff_t>(at) + 8, 0);
       // The inserted byte also lengthens the chunk around the entry. Chunks starting after `at`
       // have moved by one byte, so their recorded offsets are stale and are skipped; of the rest,
       // the one whose span reaches past `at` grows. Without this the following chunk would be
       // read one byte too early.
       for (size_t c = 0; c < b.chunks.size(); ++c) {
         size_t chunk = b.chunks[c];
         if (chunk > at) continue;
         uint32_t length = DecodeU32Le(
             reinterpret_cast<const std::byte*>(b.bytes.data() + chunk));
         if (chunk + length > at) PutU32(b.bytes, chunk, length + 1);
       }
     },
     "property value length does not suit its type"},
};

class PropertyDamageTest : public ::testing::TestWithParam<DamageCase> {};

// The exact error, on the page of the table's catalog row, from the table's
// and its fields' properties alike; the table's rows still read.
TEST_P(PropertyDamageTest, NamesTheFaultAndThePage) {
  for (Version version : {Version::kJet3, Version::kJet4}) {
    SCOPED_TRACE(version == Version::kJet3 ? "Jet 3" : "Jet 4");
    PropertyBlockBytes block =
        fixture::EncodePropertyBlock(CustomerProperties(), version);
    // Guards the indexes that the damage cases use. If a property is added to CustomerProperties()
    // or taken away, the test stops here before a case breaks the wrong entry.
    ASSERT_EQ(block.entries.size(), 10u);
    GetParam().damage(block);
    fixture::Table t = Customer(version);
    // Replaces the sound block that Customer() has just encoded, so the damaged bytes are the ones
    // written to the catalog row.
    t.properties = block.bytes;
    fixture::Image image = fixture::BuildImage(Db(version, {t}));
    // With a single catalog data page, the row of Customer must be on data_pages[0], which makes
    // the page number in the message below certain.
    ASSERT_EQ(image.layout.catalog.data_pages.size(), 1u);
    const std::string expected =
        "The database is damaged and cannot be read: " +
        std::string(GetParam().what) + " (page " +
        std::to_string(image.layout.catalog.data_pages[0]) + ").";

    auto opened = test_support::OpenBytes(image.Flatten());
    // Opening succeeds, and so does Fields() further down: the damage comes to light when
    // properties are asked for, and does not keep the table from being used.
    ASSERT_TRUE(opened.ok()) << opened.error().ToString();
    const TableDef* table = Named(**opened, "Customer");
    ASSERT_NE(table, nullptr);
    auto fields = table->Fields();
    ASSERT_TRUE(fields.ok());
    for (const auto& props : {table->Properties(), (*fields)[1].Properties()}) {
      ASSERT_FALSE(props.ok());
      EXPECT_EQ(props.error().number(), kErrCorrupt);
      EXPECT_EQ(props.error().description(), expected);
    }
    auto rs = (*opened)->OpenTable("Customer");
    ASSERT_TRUE(rs.ok());
    int rows = 0;
    for (; !(*rs)->Eof(); ++rows) ASSERT_TRUE((*rs)->MoveNext().ok());
    EXPECT_EQ(rows, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, PropertyDamageTest,
                         ::testing::ValuesIn(kDamage), [](const auto& info) {
                           return std::string(info.param.name);
                         });

// The block's long value itself lost: the catalog's pointer names a page
// that no longer holds long values.
TEST(PropertyDamageTest, LostLongValueNamesItsPage) {
  fixture::Table t = Customer(Version::kJet4);
  fixture::Image image = fixture::BuildImage(Db(Version::kJet4, {t}));
  const fixture::TableLayout& catalog = image.layout.catalog;
  const fixture::LongValuePlace* place = nullptr;
  for (const fixture::LongValuePlace& lv : catalog.long_values) {
    // Inline values have no page of their own to damage and are passed over. If several entries
    // match, the last is used.
    if (lv.cell.column == 14 && lv.form != fixture::LongValueForm::kInline) {
      place = &lv;
    }
  }
  ASSERT_NE(place, nullptr);
  ASSERT_FALSE(place->rows.empty());
  // The error must name this page, the one the pointer leads to, and not the catalog page that
  // holds the row, as the cases above expect.
  uint32_t lval = place->rows[0].page;
  image.pages[lval][4] = std::byte{'X'};  // "LVAL" gone

  auto opened = test_support::OpenBytes(image.Flatten());
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  auto props = Named(**opened, "Customer")->Properties();
  ASSERT_FALSE(props.ok());
  EXPECT_EQ(props.error().number(), kErrCorrupt);
  EXPECT_EQ(props.error().description(),
            "The database is damaged and cannot be read: long value pointer "
            "names a page that holds no long values (page " +
                std::to_string(lval) + ").");
}

}  // namespace
}  // namespace jet
