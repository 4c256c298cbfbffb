// Walking a table's rows in physical order: its pages, then their rows.
#include "jet/table_scan.h"

#include "jet/usage_map.h"

namespace jet {

Result<TableCursor> TableCursor::Open(const ReadContext& ctx,
                                      const TableDefinition& table,
                                      RowOptions options) {
  TableCursor cursor(ctx, table, options);
  JET_ASSIGN_OR_RETURN(cursor.pages_,
                       ReadUsageMap(ctx, table.used_pages_ptr));
  return cursor;
}

Result<bool> TableCursor::Next(std::span<Value> out) {
  const Format& f = ctx_->format;
  for (;;) {
    while (row_ >= rows_on_page_) {
      if (page_pos_ >= pages_.size()) return false;
      JET_ASSIGN_OR_RETURN(page_, ctx_->Read(pages_[page_pos_++]));
      row_ = 0;
      rows_on_page_ = 0;
      // The map may mark pages the table no longer uses as data pages.
      if (page_.kind() != kDataPage ||
          DecodeU32Le(page_.bytes.data() + 4) != table_->page) {
        continue;
      }
      JET_ASSIGN_OR_RETURN(rows_on_page_, RowCount(page_, f));
    }
    uint16_t index = row_++;
    JET_ASSIGN_OR_RETURN(RowSlot slot, GetRowSlot(page_, f, index));
    if (slot.deleted) continue;
    if (slot.overflow) {
      if (slot.row.bytes.size() < 4) {
        return page_.Corrupt("overflow row cut short");
      }
      uint32_t ptr = DecodeU32Le(slot.row.bytes.data());
      JET_ASSIGN_OR_RETURN(Row row,
                           ReadRowAt(*ctx_, ptr, /*overflow_target=*/true));
      JET_RETURN_IF_ERROR(DecodeRow(*ctx_, *table_, row, out, options_));
      JET_RETURN_IF_ERROR(ctx_->pages.Intact());
      return true;
    }
    JET_RETURN_IF_ERROR(DecodeRow(*ctx_, *table_, slot.row, out, options_));
    // A page that vanished under the map while the row was decoded reads
    // as zeros: such a row is not returned.
    JET_RETURN_IF_ERROR(ctx_->pages.Intact());
    return true;
  }
}

}  // namespace jet
