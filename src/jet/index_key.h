// Index keys: the byte form of numeric column values in an index entry,
// both ways.
#ifndef OPENDB_JET_INDEX_KEY_H_
#define OPENDB_JET_INDEX_KEY_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/value.h"

namespace jet {

// Whether a key of the column type can be turned back into its value:
// Byte, Integer, Long, Currency, Single, Double, Date/Time. Text keys hold
// sort weights, not characters.
bool DecodableKeyType(uint8_t column_type);

// One key column: its type and its order.
struct KeyColumn {
  uint8_t type = 0;
  bool descending = false;
};

// The values of the leading key columns of `key`, as many as are of a
// decodable type (Null where the key holds none); stops before the first
// column of another type. nullopt when the bytes are not such a key (a
// flag byte that is neither value nor null, too few bytes).
std::optional<std::vector<Value>> DecodeIndexKey(
    std::span<const KeyColumn> columns, std::span<const uint8_t> key);

// Appends the key form of `value` for one column (a decodable type, or
// Null); false when the value does not fit the type.
bool AppendIndexKey(const KeyColumn& column, const Value& value,
                    std::vector<uint8_t>* out);

}  // namespace jet

#endif  // OPENDB_JET_INDEX_KEY_H_
