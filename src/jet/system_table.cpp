// Reading Access's own catalog tables by column name.
#include "jet/system_table.h"

#include "jet/database_state.h"
#include "jet/table_scan.h"

namespace jet {

// Resolves the asked-for names to column positions once, then scans the table and moves each row's
// matching cells into the order asked for. A row that fails to decode is set aside, while an error
// from the cursor ends the read. TextOf and IntegerOf read single cells of the result.
Result<SystemTableRows> ReadSystemTable(
    const DatabaseState& state, size_t index,
    const std::vector<std::string_view>& columns) {
  JET_ASSIGN_OR_RETURN(const TableDefinition* def, state.Definition(index));
  SystemTableRows out;
  out.page = def->page;
  out.present.assign(columns.size(), false);
  // Where each asked-for column lies in the table's rows.
  std::vector<std::optional<size_t>> at(columns.size());
  // Indexed by table column, unlike `at`: asking for B and X of a table (A, B) gives `at` {1,
  // none} and `wanted` {false, true}.
  std::vector<bool> wanted(def->columns.size(), false);
  for (size_t c = 0; c < columns.size(); ++c) {
    for (size_t i = 0; i < def->columns.size(); ++i) {
      if (NameEquals(def->columns[i].name, columns[c])) {
        at[c] = i;
        wanted[i] = true;
        out.present[c] = true;
        break;
      }
    }
  }
  RowOptions options;
  // The options keep a pointer, so `wanted` must outlive the cursor.
  options.wanted = &wanted;
  JET_ASSIGN_OR_RETURN(TableCursor cursor,
                       TableCursor::Open(*state.read, *def, options));
  std::vector<Value> row(def->columns.size());
  for (;;) {
    JET_ASSIGN_OR_RETURN(std::optional<Row> stored, cursor.NextRow());
    if (!stored) break;
    // NextRow has already stepped past this row, so the loop can go on after a failure.
    Status decoded = cursor.Decode(*stored, row);
    if (!decoded.ok()) {
      out.damaged.push_back(decoded.take_error());
      continue;
    }
    std::vector<Value>& picked = out.rows.emplace_back(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
      if (at[c]) picked[c] = std::move(row[*at[c]]);
    }
  }
  return out;
}

std::optional<std::string> TextOf(const Value& v) {
  if (auto* p = std::get_if<std::string>(&v)) return *p;
  return std::nullopt;
}

std::optional<int64_t> IntegerOf(const Value& v) {
  if (auto* p = std::get_if<int32_t>(&v)) return *p;
  if (auto* p = std::get_if<int16_t>(&v)) return *p;
  if (auto* p = std::get_if<uint8_t>(&v)) return *p;
  return std::nullopt;
}

}  // namespace jet
