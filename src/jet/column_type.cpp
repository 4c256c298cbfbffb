// Column types: one row per stored type code, read by every layer.
#include "jet/column_type.h"

#include <array>

namespace jet {
namespace {

using D = Decoding;
using J = JsonKind;
using S = DaoSize;

// Yes/No keeps its value in the null mask; Currency and BigInt are written
// as JSON strings because a JSON number is a double, which cannot hold
// every one of them exactly; Date/Time Extended stores its own text.
constexpr std::array kTypes = {
    ColumnType{kColBool, "Boolean", kTypeBoolean, S::kFixed, 1, 0, false,
               D::kBool, J::kBoolean},
    ColumnType{kColByte, "Byte", kTypeByte, S::kFixed, 1, 1, false, D::kByte,
               J::kNumber},
    ColumnType{kColInt, "Integer", kTypeInteger, S::kFixed, 2, 2, false,
               D::kInt16, J::kNumber},
    ColumnType{kColLong, "Long", kTypeLong, S::kFixed, 4, 4, false, D::kInt32,
               J::kNumber},
    ColumnType{kColMoney, "Currency", kTypeCurrency, S::kFixed, 8, 8, false,
               D::kCurrency, J::kString},
    ColumnType{kColFloat, "Single", kTypeSingle, S::kFixed, 4, 4, false,
               D::kFloat, J::kNumber},
    ColumnType{kColDouble, "Double", kTypeDouble, S::kFixed, 8, 8, false,
               D::kDouble, J::kNumber},
    ColumnType{kColDateTime, "Date", kTypeDate, S::kFixed, 8, 8, false,
               D::kDate, J::kString},
    ColumnType{kColBinary, "Binary", kTypeBinary, S::kLength, 0, 0, true,
               D::kBinary, J::kBase64},
    ColumnType{kColText, "Text", kTypeText, S::kTextLength, 0, 0, true,
               D::kText, J::kString},
    ColumnType{kColOle, "LongBinary", kTypeLongBinary, S::kFixed, 0, 0, true,
               D::kLongBinary, J::kBase64},
    ColumnType{kColMemo, "Memo", kTypeMemo, S::kFixed, 0, 0, true, D::kMemo,
               J::kString},
    ColumnType{kColGuid, "GUID", kTypeGuid, S::kFixed, 16, 16, false, D::kGuid,
               J::kString},
    ColumnType{kColNumeric, "Decimal", kTypeDecimal, S::kFixed, 16, 17, false,
               D::kNumeric, J::kString},
    ColumnType{kColComplex, "Complex", kTypeComplex, S::kFixed, 4, 4, false,
               D::kComplex, J::kString},
    ColumnType{kColBigInt, "BigInt", kTypeBigInt, S::kFixed, 8, 8, false,
               D::kInt64, J::kString},
    ColumnType{kColDateTimeExt, "DateTimeExtended", kTypeNone, S::kLength, 0, 0,
               true, D::kAsciiText, J::kString},
    // Any other code: the bytes as stored, the column's length of them.
    ColumnType{0, "Unknown", kTypeNone, S::kLength, 0, 0, true, D::kBinary,
               J::kBase64},
};

constexpr const ColumnType& kUnknown = kTypes.back();

// Stored codes are small: a direct index keeps the row decoder's lookup a
// load rather than a search.
constexpr std::array<uint8_t, 256> MakeIndex() {
  std::array<uint8_t, 256> index{};
  for (auto& i : index) i = static_cast<uint8_t>(kTypes.size() - 1);
  for (size_t i = 0; i + 1 < kTypes.size(); ++i) {
    index[kTypes[i].code] = static_cast<uint8_t>(i);
  }
  return index;
}

constexpr std::array<uint8_t, 256> kIndex = MakeIndex();

}  // namespace

const ColumnType& ColumnTypeOf(uint8_t code) { return kTypes[kIndex[code]]; }

const ColumnType& ColumnTypeOfDao(int16_t dao_type) {
  if (dao_type == kTypeNone) return kUnknown;
  for (const ColumnType& t : kTypes) {
    if (t.dao_type == dao_type) return t;
  }
  return kUnknown;
}

std::span<const ColumnType> ColumnTypes() { return kTypes; }

}  // namespace jet
