// Walking a table's rows in physical order: its pages, then their rows.
#ifndef OPENDB_JET_TABLE_SCAN_H_
#define OPENDB_JET_TABLE_SCAN_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/read_context.h"
#include "jet/row_decoder.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

// One scan of a table. Every byte it returns is stored once: live rows of a
// page that overlap, and rows reached twice through pointers (overflow rows,
// long values), are damage, so that no scan reads back more than a small
// multiple of the file.
class TableCursor {
 public:
  // Reads the table's usage map. The context and the definition (and what
  // `options` points at) must outlive the cursor.
  static Result<TableCursor> Open(const ReadContext& ctx,
                                  const TableDefinition& table,
                                  RowOptions options = {});
  // A cursor over the data pages `pages`, in that order, in place of those
  // the usage map lists: for a salvage read of a table whose map is lost,
  // and for one run of a scan that worker threads share (parallel_scan.h).
  static TableCursor OpenPages(const ReadContext& ctx,
                               const TableDefinition& table,
                               std::vector<uint32_t> pages,
                               RowOptions options = {});
  // A cursor over the rows `rows` names (row pointers, in that order), as
  // an index lists them: each must be a live row, or the overflow stub of
  // one, on a data page of this table, and none may be reached twice.
  static TableCursor OpenRows(const ReadContext& ctx,
                              const TableDefinition& table,
                              std::vector<uint32_t> rows,
                              RowOptions options = {});

  // The pages a cursor from Open or OpenPages reads, in order.
  const std::vector<uint32_t>& pages() const { return pages_; }
  // Appends every claim the scan makes from now on to `log`
  // (RowClaims::LogTo).
  void LogClaimsTo(std::vector<RowClaims::Range>* log) { claims_->LogTo(log); }

  // Decodes the next live row into `out` (one value per column). Returns
  // false after the last row. Deleted rows are skipped and overflow rows
  // followed.
  Result<bool> Next(std::span<Value> out);

  // The next live row as stored, overflow rows followed; nullopt after the
  // last. Decode it with Decode() while the cursor lives.
  Result<std::optional<Row>> NextRow();
  // Decodes a row NextRow gave, with the cursor's options, or with
  // `wanted` (the columns to decode) when it is given.
  Status Decode(const Row& row, std::span<Value> out,
                const std::vector<bool>* wanted = nullptr);
  // The row pointer (page << 8 | slot) of the row Next or NextRow gave
  // last, as OpenRows and ReadListedRow take it: for a moved row, its
  // stub's.
  uint32_t RowPointer() const { return last_pointer_; }

  // Under salvage (RowOptions::salvage), reports `damage` in the row last
  // reached and returns true: the caller leaves the row out and goes on.
  // Returns false otherwise.
  bool SkipRow(const Error& damage);

 private:
  TableCursor(const ReadContext& ctx, const TableDefinition& table,
              RowOptions options)
      : ctx_(&ctx),
        table_(&table),
        options_(options),
        decoder_(ctx, table),
        claims_(std::make_unique<RowClaims>()) {
    options_.claims = claims_.get();
  }
  Status LoadPage(uint32_t number);
  // Maps the table's next pages ahead of the scan (PageReader::WillRead).
  void MapAhead();
  void Done(uint32_t page);
  // The next live row, held by the cursor until it moves on; null after
  // the last.
  Result<const Row*> Advance();
  // The next row of the current page when it is live and no overflow stub
  // (a scan's usual step, without Advance's loop); null otherwise, and
  // Advance takes the step.
  const Row* NextOnPage();
  Result<const Row*> NextListedRow();
  Result<const Row*> FollowOverflow(const Row& stub);
  // Reports `damage` at `page` (a row of it, or SalvageReport::kWholePage)
  // when salvaging; false when not.
  bool Skip(const Error& damage, uint32_t page, int row);

  const ReadContext* ctx_;
  const TableDefinition* table_;
  RowOptions options_;
  RowDecoder decoder_;
  std::unique_ptr<RowClaims> claims_;  // stays put when the cursor moves
  std::vector<uint32_t> pages_;
  size_t page_pos_ = 0;
  size_t mapped_ahead_ = 0;  // pages_[0, mapped_ahead_) have been mapped
  Page page_;
  std::vector<RowBounds> bounds_;  // the current page's rows
  Row row_on_page_;                // the last row returned from page_
  Row held_row_;                   // the last row reached through a pointer
  size_t row_ = 0;
  uint32_t done_first_ = 0;  // a run of pages read, not yet let go
  uint32_t done_count_ = 0;
  bool listed_ = false;  // rows come from `row_list_`, not the pages
  std::vector<uint32_t> row_list_;
  size_t row_list_pos_ = 0;
  uint32_t last_pointer_ = 0;
};

// The row that `ptr` names, as OpenRows reads it: a live row, or the
// overflow stub of one, on a data page of `table`; it and the row a stub
// names are claimed in `claims`. Fails with a corruption error otherwise.
Result<Row> ReadListedRow(const ReadContext& ctx, const TableDefinition& table,
                          uint32_t ptr, RowClaims& claims);

}  // namespace jet

#endif  // OPENDB_JET_TABLE_SCAN_H_
