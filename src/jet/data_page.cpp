// Data pages: where each row lies, its flags, and rows named by pointer.
#include "jet/data_page.h"

#include <algorithm>
#include <iterator>

namespace jet {

// Data page:
//   0x00 1  kind 0x01
//   0x02 2  free space
//   0x04 4  owning TDEF page ("LVAL" on long-value pages)
//   row count and row offset table at the Format's offsets; each offset
//   has flags 0x8000 deleted, 0x4000 overflow in its top bits.
Result<uint16_t> RowCount(const Page& page, const Format& f) {
  if (page.kind() != kDataPage) return page.Corrupt("expected a data page");
  uint16_t count = DecodeU16Le(page.bytes.data() + f.data_row_count);
  if (!InBounds(page.size(), f.data_row_offsets, size_t{count} * 2)) {
    return page.Corrupt("row count larger than the page");
  }
  return count;
}

namespace {

// The bounds of the slot whose offset entry is `raw` and whose row ends at
// `end` (where the row before it starts). False when a live row's bounds
// fall outside the page; a deleted row's bounds may be stale, and it is
// kept empty then, its bytes never read.
bool FillBounds(const Page& page, size_t table_end, uint16_t raw, size_t end,
                RowBounds* b) {
  size_t start = raw & kRowOffsetMask;
  b->deleted = (raw & kRowDeleted) != 0;
  b->overflow = (raw & kRowOverflow) != 0;
  if (start < table_end || end > page.size() || start > end) {
    b->start = 0;
    b->end = 0;
    return b->deleted;
  }
  b->start = static_cast<uint16_t>(start);
  b->end = static_cast<uint16_t>(end);
  return true;
}

void ToSlot(const Page& page, const RowBounds& b, RowSlot* slot) {
  slot->row.page = page.number;
  slot->row.hold = page.hold;
  slot->row.bytes = page.bytes.subspan(b.start, b.end - b.start);
  slot->row.offset = b.start;
  slot->deleted = b.deleted;
  slot->overflow = b.overflow;
}

// Fails when two live rows share bytes; `live` holds [start, end) of each
// live row that is not empty.
Status CheckApart(const Page& page,
                  std::vector<std::pair<size_t, size_t>>& live) {
  // Rows are laid down from the page's end, so the offsets usually fall;
  // sorting makes any order work.
  std::sort(live.begin(), live.end());
  for (size_t i = 1; i < live.size(); ++i) {
    if (live[i].first < live[i - 1].second) {
      return page.Corrupt("live rows overlap");
    }
  }
  return Status::Ok();
}

}  // namespace

Result<RowSlot> GetRowSlot(const Page& page, const Format& f, uint16_t index) {
  JET_ASSIGN_OR_RETURN(uint16_t count, RowCount(page, f));
  if (index >= count) return page.Corrupt("row number beyond the page's rows");
  const std::byte* table = page.bytes.data() + f.data_row_offsets;
  size_t end =
      index == 0
          ? page.size()
          : (DecodeU16Le(table + 2 * (size_t{index} - 1)) & kRowOffsetMask);
  RowBounds b;
  if (!FillBounds(page, f.data_row_offsets + size_t{count} * 2,
                  DecodeU16Le(table + 2 * size_t{index}), end, &b)) {
    return page.Corrupt("row offset outside the page");
  }
  RowSlot slot;
  ToSlot(page, b, &slot);
  return slot;
}

Status ReadRowBounds(const Page& page, const Format& f,
                     std::vector<RowBounds>* out) {
  out->clear();
  JET_ASSIGN_OR_RETURN(uint16_t count, RowCount(page, f));
  out->resize(count);
  const std::byte* table = page.bytes.data() + f.data_row_offsets;
  const size_t table_end = f.data_row_offsets + size_t{count} * 2;
  // Rows are laid down from the page's end: when every offset is below the
  // one before it, each row ends where the one before starts and none can
  // overlap another, so the sort in CheckApart is not needed.
  bool falling = true;
  size_t end = page.size();
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t raw = DecodeU16Le(table + 2 * size_t{i});
    RowBounds& b = (*out)[i];
    if (!FillBounds(page, table_end, raw, end, &b)) {
      return page.Corrupt("row offset outside the page");
    }
    // A stale or empty row breaks the pattern: check the long way.
    if (b.end == b.start) falling = false;
    end = raw & kRowOffsetMask;
  }
  if (falling) return Status::Ok();
  std::vector<std::pair<size_t, size_t>> live;
  live.reserve(out->size());
  for (const RowBounds& b : *out) {
    if (b.deleted || b.end == b.start) continue;
    live.emplace_back(b.start, b.end);
  }
  return CheckApart(page, live);
}

Status ReadRowSlots(const Page& page, const Format& f,
                    std::vector<RowSlot>* out) {
  out->clear();
  std::vector<RowBounds> bounds;
  JET_RETURN_IF_ERROR(ReadRowBounds(page, f, &bounds));
  out->resize(bounds.size());
  for (size_t i = 0; i < bounds.size(); ++i)
    ToSlot(page, bounds[i], &(*out)[i]);
  return Status::Ok();
}

Status CheckLiveRowsApart(const Page& page, const std::vector<RowSlot>& slots) {
  std::vector<std::pair<size_t, size_t>> live;
  live.reserve(slots.size());
  for (const RowSlot& s : slots) {
    if (s.deleted || s.row.bytes.empty()) continue;
    live.emplace_back(s.row.offset, s.row.offset + s.row.bytes.size());
  }
  return CheckApart(page, live);
}

Status RowClaims::Claim(const Range& range) {
  if (log_ != nullptr) log_->push_back(range);
  const auto [page, start, end] = range;
  if (last_ranges_ == nullptr || last_page_ != page) {
    last_ranges_ = &claimed_[page];  // nodes stay put as the map grows
    last_page_ = page;
  }
  std::pmr::map<size_t, size_t>& ranges = *last_ranges_;
  auto next = ranges.lower_bound(start);
  if (next != ranges.end() && next->first < end) {
    return Corrupt(page, "row reached through two pointers");
  }
  if (next != ranges.begin() && std::prev(next)->second > start) {
    return Corrupt(page, "row reached through two pointers");
  }
  ranges.emplace_hint(next, start, end);
  return Status::Ok();
}

Result<Row> ReadRowAt(const ReadContext& ctx, uint32_t row_ptr,
                      bool overflow_target) {
  auto index = static_cast<uint16_t>(row_ptr & 0xFF);
  JET_ASSIGN_OR_RETURN(Page page, ctx.Read(row_ptr >> 8));
  JET_ASSIGN_OR_RETURN(RowSlot slot, GetRowSlot(page, ctx.format, index));
  // The row an overflow pointer names is marked deleted, so that a scan of
  // its page does not return it a second time.
  if (slot.deleted && (!overflow_target || slot.row.bytes.empty())) {
    return page.Corrupt("row pointer names a deleted row");
  }
  return slot.row;
}

}  // namespace jet
