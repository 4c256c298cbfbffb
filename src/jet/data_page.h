// Data pages: where each row lies, its flags, and rows named by pointer.
#ifndef OPENDB_JET_DATA_PAGE_H_
#define OPENDB_JET_DATA_PAGE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/page_reader.h"
#include "jet/read_context.h"

namespace jet {

inline constexpr uint8_t kDataPage = 0x01;
inline constexpr uint16_t kRowDeleted = 0x8000;
inline constexpr uint16_t kRowOverflow = 0x4000;
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;

// A row's bytes and the page they lie on, for error reports; `hold` keeps
// the page's bytes alive while the row is in use.
struct Row {
  uint32_t page = 0;
  Bytes bytes;
  std::shared_ptr<const void> hold;
  size_t offset = 0;  // where the bytes start on the page
};

// The rows one scan has reached through pointers (overflow targets, the
// rows of long values), by page and byte range. Rows and long values may be
// made to share bytes, so that a small file reads back without end; a row
// reached a second time, or one overlapping a row already reached, is
// damage. With the scan's check that a page's live rows do not overlap,
// every stored byte is returned at most twice by one scan.
class RowClaims {
 public:
  // Bytes [start, end) of a page, as a claim names them.
  struct Range {
    uint32_t page;
    size_t start;
    size_t end;
  };
  // Fails with a corruption error when `row` overlaps a row claimed before.
  Status Claim(const Row& row) {
    if (row.bytes.empty()) return Status::Ok();
    return Claim({row.page, row.offset, row.offset + row.bytes.size()});
  }
  Status Claim(const Range& range);
  // Appends each claim made from now on, the one that fails included, to
  // `log` (null: none), so that another scan's claims can take them in the
  // same order.
  void LogTo(std::vector<Range>* log) { log_ = log; }

 private:
  std::vector<Range>* log_ = nullptr;
  // The claims live as long as the scan, one or more per long value, so
  // their nodes come from one pool, let go all at once with it.
  std::pmr::monotonic_buffer_resource pool_;
  // page -> (first byte -> end) of the rows claimed on it
  std::pmr::unordered_map<uint32_t, std::pmr::map<size_t, size_t>> claimed_{
      &pool_};
  // The page claimed last, whose rows (a long value's, a page of them) the
  // next claim most often falls among.
  uint32_t last_page_ = 0;
  std::pmr::map<size_t, size_t>* last_ranges_ = nullptr;
};

struct RowSlot {
  Row row;
  bool deleted = false;
  bool overflow = false;  // bytes hold a row pointer to the real row
};

// The rows a data page holds. Fails when the page is not a data page or its
// row offset table does not fit on it.
Result<uint16_t> RowCount(const Page& page, const Format& format);

// Row `index` of a data page: it runs from its offset to where the row
// before it starts (row 0 to the page end). A deleted row whose stale
// bounds make no sense comes back empty; a live one is damage.
Result<RowSlot> GetRowSlot(const Page& page, const Format& format,
                           uint16_t index);

// The row that a row pointer (page << 8 | row) names, on a data page.
// `overflow_target`: the pointer is an overflow row's, whose target is
// marked deleted.
Result<Row> ReadRowAt(const ReadContext& ctx, uint32_t row_ptr,
                      bool overflow_target = false);

// Fails with a corruption error when two live rows of `page` share bytes.
// `slots` are the page's slots in order, as GetRowSlot gives them.
Status CheckLiveRowsApart(const Page& page, const std::vector<RowSlot>& slots);

// Every slot of a data page, in order, as GetRowSlot gives them one by one,
// with the live rows checked apart; `out` keeps its storage.
Status ReadRowSlots(const Page& page, const Format& format,
                    std::vector<RowSlot>* out);

// Where a slot's row lies on its page, bytes [start, end), and its flags:
// a RowSlot without the page, for a scan that walks every row of it. A
// deleted row whose stale bounds make no sense has start == end == 0.
struct RowBounds {
  uint16_t start = 0;
  uint16_t end = 0;
  bool deleted = false;
  bool overflow = false;
};

// The slots ReadRowSlots gives, as bounds on the page, checked the same way.
Status ReadRowBounds(const Page& page, const Format& format,
                     std::vector<RowBounds>* out);

}  // namespace jet

#endif  // OPENDB_JET_DATA_PAGE_H_
