// Walking a table's rows in physical order: its pages, then their rows.
#include "jet/table_scan.h"

#include <algorithm>
#include <string>

#include "jet/usage_map.h"

namespace jet {

Result<TableCursor> TableCursor::Open(const ReadContext& ctx,
                                      const TableDefinition& table,
                                      RowOptions options) {
  TableCursor cursor(ctx, table, options);
  if (options.salvage == nullptr) {
    JET_ASSIGN_OR_RETURN(cursor.pages_,
                         ReadUsageMap(ctx, table.used_pages_ptr));
    return cursor;
  }
  uint32_t beyond_file = 0;
  JET_ASSIGN_OR_RETURN(cursor.pages_,
                       ReadUsageMap(ctx, table.used_pages_ptr, &beyond_file));
  if (beyond_file > 0) {
    const uint32_t map_page = table.used_pages_ptr >> 8;
    cursor.Skip(
        Corrupt(map_page, "usage map marks " + std::to_string(beyond_file) +
                              (beyond_file == 1 ? " page" : " pages") +
                              " beyond the file"),
        map_page, SalvageReport::kWholePage);
  }
  return cursor;
}

TableCursor TableCursor::OpenPages(const ReadContext& ctx,
                                   const TableDefinition& table,
                                   std::vector<uint32_t> pages,
                                   RowOptions options) {
  TableCursor cursor(ctx, table, options);
  cursor.pages_ = std::move(pages);
  return cursor;
}

TableCursor TableCursor::OpenRows(const ReadContext& ctx,
                                  const TableDefinition& table,
                                  std::vector<uint32_t> rows,
                                  RowOptions options) {
  TableCursor cursor(ctx, table, options);
  cursor.listed_ = true;
  cursor.row_list_ = std::move(rows);
  return cursor;
}

Result<Row> ReadListedRow(const ReadContext& ctx, const TableDefinition& table,
                          uint32_t ptr, RowClaims& claims) {
  JET_ASSIGN_OR_RETURN(Page page, ctx.Read(ptr >> 8));
  if (page.kind() != kDataPage ||
      DecodeU32Le(page.bytes.data() + 4) != table.page) {
    return page.Corrupt("row pointer names a page of another table");
  }
  JET_ASSIGN_OR_RETURN(
      RowSlot slot,
      GetRowSlot(page, ctx.format, static_cast<uint16_t>(ptr & 0xFF)));
  if (slot.deleted) return page.Corrupt("row pointer names a deleted row");
  Row row = std::move(slot.row);
  if (slot.overflow) {
    if (row.bytes.size() < 4) return page.Corrupt("overflow row cut short");
    JET_ASSIGN_OR_RETURN(row, ReadRowAt(ctx, DecodeU32Le(row.bytes.data()),
                                        /*overflow_target=*/true));
  }
  // Every row is reached through a pointer here: two that name one row
  // would return its bytes twice.
  JET_RETURN_IF_ERROR(claims.Claim(row));
  return row;
}

Result<const Row*> TableCursor::NextListedRow() {
  if (row_list_pos_ >= row_list_.size()) return nullptr;
  last_pointer_ = row_list_[row_list_pos_++];
  JET_ASSIGN_OR_RETURN(held_row_,
                       ReadListedRow(*ctx_, *table_, last_pointer_, *claims_));
  return &held_row_;
}

void TableCursor::Done(uint32_t page) {
  // Pages finished with are let go in runs, so that reading a big table
  // does not leave all of it counted against the process (the pages stay
  // in the system's cache).
  constexpr uint32_t kReleaseRun = 64;
  if (done_count_ > 0 && page == done_first_ + done_count_) {
    ++done_count_;
  } else {
    if (done_count_ > 0) ctx_->pages.Release(done_first_, done_count_);
    done_first_ = page;
    done_count_ = 1;
  }
  if (done_count_ >= kReleaseRun) {
    ctx_->pages.Release(done_first_, done_count_);
    done_count_ = 0;
  }
}

void TableCursor::MapAhead() {
  // A page of a mapped file that is not yet mapped costs a fault at its
  // first read, and the processor drops a prefetch of it. The pages the
  // scan reads next are mapped a run at a time, each run of consecutive
  // page numbers in one call, before the next page is prefetched.
  constexpr size_t kMapAhead = 64;
  if (page_pos_ < mapped_ahead_ || page_pos_ >= pages_.size()) return;
  const size_t end = std::min(pages_.size(), page_pos_ + kMapAhead);
  for (size_t i = page_pos_; i < end;) {
    size_t j = i + 1;
    while (j < end && pages_[j] == pages_[j - 1] + 1) ++j;
    ctx_->pages.WillRead(pages_[i], static_cast<uint32_t>(j - i));
    i = j;
  }
  mapped_ahead_ = end;
}

Status TableCursor::LoadPage(uint32_t number) {
  if (!page_.bytes.empty()) Done(page_.number);
  bounds_.clear();
  row_ = 0;
  MapAhead();
  // The next page comes into the processor's cache while this one is
  // decoded: a scan would otherwise wait on memory at each page's first
  // row, the hardware's own prefetch not crossing into a new page.
  if (page_pos_ < pages_.size()) ctx_->pages.Prefetch(pages_[page_pos_]);
  JET_ASSIGN_OR_RETURN(page_, ctx_->Read(number));
  // The map may mark pages the table no longer uses as data pages. None
  // of the sample files' maps does, so a salvage read says so: the page
  // may be one of the table's that damage overwrote, its rows lost.
  if (page_.kind() != kDataPage ||
      DecodeU32Le(page_.bytes.data() + 4) != table_->page) {
    (void)Skip(page_.Corrupt("usage map lists a page that is not one of the "
                             "table's data pages"),
               number, SalvageReport::kWholePage);
    return Status::Ok();
  }
  JET_RETURN_IF_ERROR(ReadRowBounds(page_, ctx_->format, &bounds_));
  row_on_page_.page = page_.number;
  row_on_page_.hold = page_.hold;
  return Status::Ok();
}

bool TableCursor::Skip(const Error& damage, uint32_t page, int row) {
  if (options_.salvage == nullptr) return false;
  options_.salvage->Report(
      {std::string(options_.salvage_table), page, row, damage.description()});
  return true;
}

bool TableCursor::SkipRow(const Error& damage) {
  if (listed_) {
    const uint32_t ptr = row_list_[row_list_pos_ - 1];
    return Skip(damage, ptr >> 8, static_cast<int>(ptr & 0xFF));
  }
  return Skip(damage, page_.number, static_cast<int>(row_) - 1);
}

Result<const Row*> TableCursor::FollowOverflow(const Row& stub) {
  if (stub.bytes.size() < 4) {
    return page_.Corrupt("overflow row cut short");
  }
  uint32_t ptr = DecodeU32Le(stub.bytes.data());
  JET_ASSIGN_OR_RETURN(held_row_,
                       ReadRowAt(*ctx_, ptr, /*overflow_target=*/true));
  JET_RETURN_IF_ERROR(claims_->Claim(held_row_));
  return &held_row_;
}

Result<const Row*> TableCursor::Advance() {
  if (listed_) {
    for (;;) {
      Result<const Row*> row = NextListedRow();
      if (row.ok() || !SkipRow(row.error())) return row;
    }
  }
  for (;;) {
    while (row_ >= bounds_.size()) {
      if (page_pos_ >= pages_.size()) return nullptr;
      const uint32_t number = pages_[page_pos_++];
      Status loaded = LoadPage(number);
      if (!loaded.ok()) {
        if (!Skip(loaded.error(), number, SalvageReport::kWholePage)) {
          return loaded.error();
        }
        bounds_.clear();
        page_ = Page();
      }
    }
    const RowBounds& b = bounds_[row_++];
    if (b.deleted) continue;
    last_pointer_ = page_.number << 8 | static_cast<uint32_t>(row_ - 1);
    Row& row = row_on_page_;
    row.bytes = page_.bytes.subspan(b.start, b.end - b.start);
    row.offset = b.start;
    if (!b.overflow) return &row;
    Result<const Row*> target = FollowOverflow(row);
    if (target.ok() || !SkipRow(target.error())) return target;
  }
}

Result<std::optional<Row>> TableCursor::NextRow() {
  JET_ASSIGN_OR_RETURN(const Row* row, Advance());
  if (row == nullptr) return std::optional<Row>();
  return std::optional<Row>(*row);
}

Status TableCursor::Decode(const Row& row, std::span<Value> out,
                           const std::vector<bool>* wanted) {
  if (wanted == nullptr) {
    JET_RETURN_IF_ERROR(decoder_.Decode(row, out, options_));
  } else {
    RowOptions options = options_;
    options.wanted = wanted;
    JET_RETURN_IF_ERROR(decoder_.Decode(row, out, options));
  }
  // A page that vanished under the map while the row was decoded reads
  // as zeros: such a row is not returned.
  return ctx_->pages.Intact();
}

const Row* TableCursor::NextOnPage() {
  if (row_ >= bounds_.size()) return nullptr;
  const RowBounds& b = bounds_[row_];
  if (b.deleted || b.overflow) return nullptr;
  last_pointer_ = page_.number << 8 | static_cast<uint32_t>(row_);
  ++row_;
  Row& row = row_on_page_;
  row.bytes = page_.bytes.subspan(b.start, b.end - b.start);
  row.offset = b.start;
  return &row;
}

Result<bool> TableCursor::Next(std::span<Value> out) {
  for (;;) {
    const Row* row = listed_ ? nullptr : NextOnPage();
    if (row == nullptr) {
      JET_ASSIGN_OR_RETURN(row, Advance());
      if (row == nullptr) return false;
    }
    Status decoded = decoder_.Decode(*row, out, options_);
    if (decoded.ok()) break;
    if (!SkipRow(decoded.error())) return decoded.error();
  }
  JET_RETURN_IF_ERROR(ctx_->pages.Intact());
  return true;
}

}  // namespace jet
