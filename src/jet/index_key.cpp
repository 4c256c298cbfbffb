// Index keys: the byte form of numeric column values in an index entry,
// both ways.
#include "jet/index_key.h"

#include <cstring>

#include "jet/column_type.h"

namespace jet {
namespace {

// Each key column, in order, ascending form:
//   1 byte  0x7F a value follows, 0x00 Null (nothing follows)
//   Byte               the byte
//   Integer/Long/Currency  big-endian, sign bit inverted
//   Single/Double/Date     big-endian IEEE; sign clear: sign bit inverted,
//                          sign set: every bit inverted
// A descending column is its ascending form, flag included, with every
// bit inverted.
constexpr uint8_t kKeyValue = 0x7F;
constexpr uint8_t kKeyNull = 0x00;

// Bytes of the value part; 0 for types that are not decodable.
size_t KeyWidth(uint8_t type) {
  switch (type) {
    case kColByte:
      return 1;
    case kColInt:
      return 2;
    case kColLong:
    case kColFloat:
      return 4;
    case kColMoney:
    case kColDouble:
    case kColDateTime:
      return 8;
    default:
      return 0;
  }
}

bool IsFloat(uint8_t type) {
  return type == kColFloat || type == kColDouble || type == kColDateTime;
}

// The value's bits as the key orders them, before the sign handling.
std::optional<uint64_t> ValueBits(uint8_t type, const Value& v) {
  switch (type) {
    case kColByte:
      if (auto* b = std::get_if<uint8_t>(&v)) return *b;
      return std::nullopt;
    case kColInt:
      if (auto* i = std::get_if<int16_t>(&v)) return static_cast<uint16_t>(*i);
      return std::nullopt;
    case kColLong:
      if (auto* i = std::get_if<int32_t>(&v)) return static_cast<uint32_t>(*i);
      return std::nullopt;
    case kColMoney:
      if (auto* c = std::get_if<Currency>(&v)) {
        return static_cast<uint64_t>(c->scaled);
      }
      return std::nullopt;
    case kColFloat:
      if (auto* f = std::get_if<float>(&v)) {
        uint32_t bits;
        std::memcpy(&bits, f, sizeof bits);
        return bits;
      }
      return std::nullopt;
    case kColDouble:
    case kColDateTime: {
      double d;
      if (auto* p = std::get_if<double>(&v); p && type == kColDouble) {
        d = *p;
      } else if (auto* t = std::get_if<Date>(&v); t && type == kColDateTime) {
        d = t->days;
      } else {
        return std::nullopt;
      }
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      return bits;
    }
    default:
      return std::nullopt;
  }
}

Value ValueOf(uint8_t type, uint64_t bits) {
  switch (type) {
    case kColByte:
      return static_cast<uint8_t>(bits);
    case kColInt:
      return static_cast<int16_t>(static_cast<uint16_t>(bits));
    case kColLong:
      return static_cast<int32_t>(static_cast<uint32_t>(bits));
    case kColMoney:
      return Currency{static_cast<int64_t>(bits)};
    case kColFloat: {
      auto b = static_cast<uint32_t>(bits);
      float f;
      std::memcpy(&f, &b, sizeof f);
      return f;
    }
    default: {
      double d;
      std::memcpy(&d, &bits, sizeof d);
      if (type == kColDateTime) return Date{d};
      return d;
    }
  }
}

}  // namespace

bool DecodableKeyType(uint8_t column_type) {
  return KeyWidth(column_type) != 0;
}

std::optional<std::vector<Value>> DecodeIndexKey(
    std::span<const KeyColumn> columns, std::span<const uint8_t> key) {
  std::vector<Value> out;
  size_t pos = 0;
  for (const KeyColumn& c : columns) {
    const size_t width = KeyWidth(c.type);
    if (width == 0) break;
    const uint8_t invert = c.descending ? 0xFF : 0x00;
    if (pos >= key.size()) return std::nullopt;
    const uint8_t flag = key[pos++] ^ invert;
    if (flag == kKeyNull) {
      out.emplace_back(Null{});
      continue;
    }
    if (flag != kKeyValue || width > key.size() - pos) return std::nullopt;
    uint64_t bits = 0;
    for (size_t i = 0; i < width; ++i) {
      bits = bits << 8 | static_cast<uint8_t>(key[pos + i] ^ invert);
    }
    pos += width;
    const uint64_t sign = uint64_t{1} << (8 * width - 1);
    const uint64_t all =
        width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
    if (c.type == kColByte) {
      // stored as is
    } else if (IsFloat(c.type)) {
      bits = (bits & sign) != 0 ? bits ^ sign : ~bits & all;
    } else {
      bits ^= sign;
    }
    out.push_back(ValueOf(c.type, bits));
  }
  return out;
}

bool AppendIndexKey(const KeyColumn& column, const Value& value,
                    std::vector<uint8_t>* out) {
  const uint8_t invert = column.descending ? 0xFF : 0x00;
  const size_t width = KeyWidth(column.type);
  if (IsNull(value)) {
    out->push_back(kKeyNull ^ invert);
    return true;
  }
  std::optional<uint64_t> raw = ValueBits(column.type, value);
  if (width == 0 || !raw) return false;
  uint64_t bits = *raw;
  const uint64_t sign = uint64_t{1} << (8 * width - 1);
  const uint64_t all =
      width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
  if (column.type == kColByte) {
    // stored as is
  } else if (IsFloat(column.type)) {
    bits = (bits & sign) != 0 ? ~bits & all : bits ^ sign;
  } else {
    bits ^= sign;
  }
  out->push_back(kKeyValue ^ invert);
  for (size_t i = width; i-- > 0;) {
    out->push_back(static_cast<uint8_t>((bits >> (8 * i)) ^ invert));
  }
  return true;
}

}  // namespace jet
