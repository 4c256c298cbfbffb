// Rows of a table: a row's bytes to one value per column.
#ifndef OPENDB_JET_ROW_DECODER_H_
#define OPENDB_JET_ROW_DECODER_H_

#include <span>
#include <vector>

#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/long_value.h"
#include "jet/read_context.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

// Which columns to decode and how forgiving to be, beyond the file itself.
struct RowOptions {
  // When set, only the columns marked true are decoded; the others are Null.
  const std::vector<bool>* wanted = nullptr;
  FreedLongValue freed_long_values = FreedLongValue::kDamage;
  // The scan's rows reached through pointers; long values claim theirs.
  RowClaims* claims = nullptr;
};

// Decodes `row` into one value per column of `table`, in the table's column
// order. `out` keeps its strings' buffers from row to row. Fails with a
// corruption error when an offset or length in the row, or a long value it
// names, lies outside the data.
Status DecodeRow(const ReadContext& ctx, const TableDefinition& table,
                 const Row& row, std::span<Value> out,
                 const RowOptions& options = {});

}  // namespace jet

#endif  // OPENDB_JET_ROW_DECODER_H_
