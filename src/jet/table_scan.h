// Walking a table's rows in physical order: its pages, then their rows.
#ifndef OPENDB_JET_TABLE_SCAN_H_
#define OPENDB_JET_TABLE_SCAN_H_

#include <cstdint>
#include <span>
#include <vector>

#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/read_context.h"
#include "jet/row_decoder.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

class TableCursor {
 public:
  // Reads the table's usage map. The context and the definition (and what
  // `options` points at) must outlive the cursor.
  static Result<TableCursor> Open(const ReadContext& ctx,
                                  const TableDefinition& table,
                                  RowOptions options = {});

  // Decodes the next live row into `out` (one value per column). Returns
  // false after the last row. Deleted rows are skipped and overflow rows
  // followed.
  Result<bool> Next(std::span<Value> out);

 private:
  TableCursor(const ReadContext& ctx, const TableDefinition& table,
              RowOptions options)
      : ctx_(&ctx), table_(&table), options_(options) {}
  const ReadContext* ctx_;
  const TableDefinition* table_;
  RowOptions options_;
  std::vector<uint32_t> pages_;
  size_t page_pos_ = 0;
  Page page_;
  uint16_t row_ = 0;
  uint16_t rows_on_page_ = 0;
};

}  // namespace jet

#endif  // OPENDB_JET_TABLE_SCAN_H_
