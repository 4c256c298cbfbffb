// Column types: one row per stored type code, read by every layer.
#ifndef OPENDB_JET_COLUMN_TYPE_H_
#define OPENDB_JET_COLUMN_TYPE_H_

#include <cstdint>
#include <span>
#include <string>

namespace jet {

// Column type codes as a table definition stores them.
enum StoredType : uint8_t {
  kColBool = 0x01,
  kColByte = 0x02,
  kColInt = 0x03,
  kColLong = 0x04,
  kColMoney = 0x05,
  kColFloat = 0x06,
  kColDouble = 0x07,
  kColDateTime = 0x08,
  kColBinary = 0x09,
  kColText = 0x0A,
  kColOle = 0x0B,
  kColMemo = 0x0C,
  kColGuid = 0x0F,
  kColNumeric = 0x10,
  kColComplex = 0x12,
  kColBigInt = 0x13,
  kColDateTimeExt = 0x14,
};

// Field type codes, as DAO numbers them.
enum DataType : int16_t {
  kTypeNone = 0,  // a stored type DAO has no code for
  kTypeBoolean = 1,
  kTypeByte = 2,
  kTypeInteger = 3,
  kTypeLong = 4,
  kTypeCurrency = 5,
  kTypeSingle = 6,
  kTypeDouble = 7,
  kTypeDate = 8,
  kTypeBinary = 9,
  kTypeText = 10,
  kTypeLongBinary = 11,
  kTypeMemo = 12,
  kTypeGuid = 15,
  kTypeBigInt = 16,
  kTypeDecimal = 20,
  kTypeComplex = 101,  // attachment or multi-valued field
};

// How a column's stored bytes become a value.
enum class Decoding : uint8_t {
  kBool,  // the null-mask bit alone
  kByte,
  kInt16,
  kInt32,
  kInt64,
  kCurrency,
  kFloat,
  kDouble,
  kDate,
  kGuid,
  kNumeric,
  kText,        // stored text (code page or UTF-16)
  kAsciiText,   // NUL-terminated ASCII (Date/Time Extended)
  kMemo,        // long value holding text
  kLongBinary,  // long value holding bytes
  kBinary,      // the bytes as stored (also every unknown type)
  kComplex,     // 4-byte id of the rows in a hidden table
};

// How a value of the type is written as JSON.
enum class JsonKind : uint8_t {
  kNumber,  // bare when finite, a string otherwise
  kBoolean,
  kString,  // the display text, quoted
  kBase64,  // the bytes, base64 in a string
};

// What DAO's Field.Size is for the type.
enum class DaoSize : uint8_t {
  kFixed,       // `dao_size`
  kLength,      // the column's stored length in bytes
  kTextLength,  // characters: the stored length, halved in UTF-16 files
};

struct ColumnType {
  uint8_t code;      // as stored; unknown codes share the last row
  const char* name;  // the command line's type name
  int16_t dao_type;
  DaoSize dao_size_rule;
  uint8_t dao_size;
  // Bytes of a value; 0 for Yes/No (its null-mask bit) and for types whose
  // length is the data's (text, binary, long values).
  uint8_t width;
  bool variable_width;  // the value's length is the data's own
  Decoding decoding;
  JsonKind json;
};

// The row for a stored type code; codes the table lacks get the "Unknown"
// row, which decodes the bytes as stored.
const ColumnType& ColumnTypeOf(uint8_t code);

// The row whose DAO code is `dao_type`, or the "Unknown" row.
const ColumnType& ColumnTypeOfDao(int16_t dao_type);

// Every known row, in code order, and the "Unknown" row last.
std::span<const ColumnType> ColumnTypes();

// What a complex column (type 0x12) holds, by the template its hidden table
// follows: a list of values of one type, files, or an append-only memo's
// earlier versions.
enum class ComplexKind { kMultiValued, kAttachment, kVersionHistory };

struct ComplexInfo {
  ComplexKind kind = ComplexKind::kMultiValued;
  // Multi-valued: the type of its values; else null.
  const ColumnType* value_type = nullptr;
  // The hidden table that holds the values (f_<hex>_<column>).
  std::string hidden_table;
};

}  // namespace jet

#endif  // OPENDB_JET_COLUMN_TYPE_H_
