// Reading Access's own catalog tables (MSysRelationships, MSysQueries) by
// column name.
#ifndef OPENDB_JET_SYSTEM_TABLE_H_
#define OPENDB_JET_SYSTEM_TABLE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/error.h"
#include "jet/value.h"

namespace jet {

class DatabaseState;

// The rows of one system table, only the columns asked for decoded.
struct SystemTableRows {
  uint32_t page = 0;  // the table's definition page, for error messages
  // Per row, one value per column asked for, in the order asked; a column
  // the table lacks reads Null in every row.
  std::vector<std::vector<Value>> rows;
  // Per column asked for: whether the table has it.
  std::vector<bool> present;
  // Rows whose bytes do not decode: left out, each with its error.
  std::vector<Error> damaged;
};

// Reads every live row of the local table at catalog position `index`. A
// row that does not decode is left out and its error kept in `damaged`, so
// that one damaged row does not hide the others; damage to the table's
// pages fails the read, as a scan of the table does.
Result<SystemTableRows> ReadSystemTable(
    const DatabaseState& state, size_t index,
    const std::vector<std::string_view>& columns);

// Typed views of one cell; a Null or a value of another type reads as
// nullopt, so that a damaged catalog gives a clear error upstream.
std::optional<std::string> TextOf(const Value& v);
std::optional<int64_t> IntegerOf(const Value& v);

}  // namespace jet

#endif  // OPENDB_JET_SYSTEM_TABLE_H_
