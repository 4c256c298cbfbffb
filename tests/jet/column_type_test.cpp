// What the engine says of each stored column type: the DAO type and size a
// table's field reports, the command line's type name, and what an unknown
// code becomes.
#include "jet/column_type.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "support/open_bytes.h"

namespace jet {
namespace {

struct Case {
  uint8_t stored;
  uint16_t length;  // the column's stored length, where it has one
  int16_t dao_type;
  int32_t jet3_size;
  int32_t jet4_size;
  const char* name;
};

// Text sizes are characters: Jet 3 stores one byte a character, later
// versions two.
const Case kCases[] = {
    {kColBool, 0, kTypeBoolean, 1, 1, "Boolean"},
    {kColByte, 0, kTypeByte, 1, 1, "Byte"},
    {kColInt, 0, kTypeInteger, 2, 2, "Integer"},
    {kColLong, 0, kTypeLong, 4, 4, "Long"},
    {kColMoney, 0, kTypeCurrency, 8, 8, "Currency"},
    {kColFloat, 0, kTypeSingle, 4, 4, "Single"},
    {kColDouble, 0, kTypeDouble, 8, 8, "Double"},
    {kColDateTime, 0, kTypeDate, 8, 8, "Date"},
    {kColBinary, 100, kTypeBinary, 100, 100, "Binary"},
    {kColText, 100, kTypeText, 100, 50, "Text"},
    {kColOle, 0, kTypeLongBinary, 0, 0, "LongBinary"},
    {kColMemo, 0, kTypeMemo, 0, 0, "Memo"},
    {kColGuid, 0, kTypeGuid, 16, 16, "GUID"},
    {kColNumeric, 0, kTypeDecimal, 16, 16, "Decimal"},
};

TEST(ColumnTypeTest, FieldsReportTheirTypeSizeAndName) {
  for (auto version : {fixture::Version::kJet3, fixture::Version::kJet4}) {
    fixture::Table t;
    t.name = "Types";
    for (const Case& c : kCases) {
      t.columns.push_back({std::string("c") + c.name, c.stored, c.length});
    }
    fixture::Database db;
    db.version = version;
    db.tables.push_back(t);
    auto opened = test_support::OpenBytes(fixture::Build(db));
    ASSERT_TRUE(opened.ok()) << opened.error().description();
    auto rs = (**opened).OpenTable("Types");
    ASSERT_TRUE(rs.ok());
    const auto& fields = (*rs)->Fields();
    ASSERT_EQ(fields.size(), std::size(kCases));
    for (size_t i = 0; i < fields.size(); ++i) {
      const Case& c = kCases[i];
      SCOPED_TRACE(std::string(c.name) +
                   (version == fixture::Version::kJet3 ? " Jet 3" : " Jet 4"));
      EXPECT_EQ(fields[i].Type(), c.dao_type);
      EXPECT_EQ(fields[i].Size(),
                version == fixture::Version::kJet3 ? c.jet3_size : c.jet4_size);
      EXPECT_STREQ(fields[i].TypeInfo().name, c.name);
      EXPECT_EQ(&ColumnTypeOfDao(c.dao_type), &fields[i].TypeInfo());
    }
  }
}

// A code no version of Access writes, or one DAO has no number for, is
// kept as bytes and reports no DAO type rather than a made-up one.
TEST(ColumnTypeTest, UnknownCodesAreBytesWithoutADaoType) {
  for (uint8_t code : {uint8_t{0x00}, uint8_t{0x0D}, uint8_t{0x11},
                       uint8_t{0x15}, uint8_t{0xFF}}) {
    SCOPED_TRACE(static_cast<int>(code));
    const ColumnType& t = ColumnTypeOf(code);
    EXPECT_STREQ(t.name, "Unknown");
    EXPECT_EQ(t.dao_type, kTypeNone);
    EXPECT_EQ(t.decoding, Decoding::kBinary);
    EXPECT_EQ(t.json, JsonKind::kBase64);
  }
  EXPECT_STREQ(ColumnTypeOf(kColDateTimeExt).name, "DateTimeExtended");
  EXPECT_EQ(ColumnTypeOf(kColDateTimeExt).dao_type, kTypeNone);
  EXPECT_STREQ(ColumnTypeOfDao(999).name, "Unknown");
}

}  // namespace
}  // namespace jet
