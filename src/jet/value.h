// A cell's value as the engine decodes it, and its text form.
#ifndef OPENDB_JET_VALUE_H_
#define OPENDB_JET_VALUE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

struct Null {
  bool operator==(const Null&) const = default;
};
// Ten-thousandths of a currency unit.
struct Currency {
  int64_t scaled;
  bool operator==(const Currency&) const = default;
};
// Days since 1899-12-30 00:00; the fraction's absolute value is the time.
struct Date {
  double days;
  bool operator==(const Date&) const = default;
};
// The 16 bytes as stored (first three groups little-endian).
struct Guid {
  std::array<uint8_t, 16> bytes;
  bool operator==(const Guid&) const = default;
};
// magnitude / 10^scale, negated when `negative`.
struct Decimal {
  unsigned __int128 magnitude;
  uint8_t scale;
  bool negative;
  bool operator==(const Decimal&) const = default;
};
// Raw bytes of a Binary or OLE Object column.
struct Binary {
  std::vector<uint8_t> bytes;
  bool operator==(const Binary&) const = default;
};
// The id a complex column (attachment, multi-valued field) stores.
struct ComplexId {
  int32_t id;
  bool operator==(const ComplexId&) const = default;
};

// Text is UTF-8. Integer holds Byte, Integer and Long; BigInt the 64-bit type.
using Value = std::variant<Null, bool, uint8_t, int16_t, int32_t, int64_t,
                           Currency, float, double, Date, std::string, Binary,
                           Guid, Decimal, ComplexId>;

inline bool IsNull(const Value& v) { return std::holds_alternative<Null>(v); }

// The text the window and the command line show for a value: Null is empty,
// Yes/No "True"/"False", numbers in plain decimal (floats in their shortest
// round-trip form), dates as YYYY-MM-DD HH:MM:SS, GUIDs braced upper-case hex,
// binary as lower-case hex cut after 64 bytes with the total size added.
std::string FormatValue(const Value& v);

// The same, but binary data is written whole.
std::string FormatValueFull(const Value& v);

// Parts used by the formatter and the exporters.
std::string FormatDate(double days);
std::string FormatCurrency(int64_t scaled);
std::string FormatDecimal(const Decimal& d);
std::string FormatGuid(const Guid& g);
std::string HexBytes(const uint8_t* data, size_t len);

// The same texts added to the end of `out`, for writers of many values: no
// allocation once `out` has grown to hold them.
void AppendValue(const Value& v, std::string* out);
void AppendValueFull(const Value& v, std::string* out);
void AppendDate(double days, std::string* out);
void AppendCurrency(int64_t scaled, std::string* out);
void AppendDecimal(const Decimal& d, std::string* out);
void AppendGuid(const Guid& g, std::string* out);
void AppendHexBytes(const uint8_t* data, size_t len, std::string* out);

}  // namespace jet

#endif  // OPENDB_JET_VALUE_H_
