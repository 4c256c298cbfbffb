// Walking a table's rows in physical order: its pages, then their rows.
#include "jet/table_scan.h"

#include "jet/usage_map.h"

namespace jet {

Result<TableCursor> TableCursor::Open(const RowContext& ctx) {
  TableCursor cursor(ctx);
  JET_ASSIGN_OR_RETURN(cursor.pages_, ReadUsageMap(*ctx.pages, *ctx.format,
                                                   ctx.table->used_pages_ptr));
  return cursor;
}

Result<bool> TableCursor::Next(std::span<Value> out) {
  const Format& f = *ctx_.format;
  for (;;) {
    while (row_ >= rows_on_page_) {
      if (page_pos_ >= pages_.size()) return false;
      page_no_ = pages_[page_pos_++];
      JET_ASSIGN_OR_RETURN(page_, ctx_.pages->Page(page_no_));
      row_ = 0;
      rows_on_page_ = 0;
      // The map may mark pages the table no longer uses as data pages.
      if (static_cast<uint8_t>(page_[0]) != kDataPage ||
          DecodeU32Le(page_.data() + 4) != ctx_.table->page) {
        continue;
      }
      JET_ASSIGN_OR_RETURN(rows_on_page_, RowCount(page_, f, page_no_));
    }
    uint16_t index = row_++;
    JET_ASSIGN_OR_RETURN(RowSlot slot, GetRowSlot(page_, f, page_no_, index));
    if (slot.deleted) continue;
    if (slot.overflow) {
      if (slot.bytes.size() < 4)
        return Corrupt(page_no_, "overflow row cut short");
      uint32_t ptr = DecodeU32Le(slot.bytes.data());
      JET_ASSIGN_OR_RETURN(
          Bytes row, ReadRowAt(*ctx_.pages, f, ptr, /*overflow_target=*/true));
      JET_RETURN_IF_ERROR(DecodeRow(ctx_, row, ptr >> 8, out));
      return true;
    }
    JET_RETURN_IF_ERROR(DecodeRow(ctx_, slot.bytes, page_no_, out));
    return true;
  }
}

}  // namespace jet
