// Long values (Memo, OLE Object): inline, on one page, or a chain of pages.
#include "jet/long_value.h"

#include <algorithm>
#include <unordered_set>

#include "jet/row_decoder.h"

namespace jet {
namespace {

// Long-value field in the row:
//   0 4  length; bit 31: data follows inline, bit 30: data is the one row
//        the pointer names; neither: a chain of rows
//   4 4  row pointer (page << 8 | row)
//   8 4  unused
//  12 .. inline data
// A chain row: 4-byte pointer to the next row (0 at the end), then data.
constexpr uint32_t kInline = 0x80000000u;
constexpr uint32_t kSinglePage = 0x40000000u;
constexpr uint32_t kLengthMask = 0x3FFFFFFFu;
constexpr size_t kFieldSize = 12;

bool HoldsLongValues(const PageReader& pages, uint32_t ptr) {
  auto page = pages.Page(ptr >> 8);
  return page.ok() && static_cast<uint8_t>((*page)[0]) == kDataPage;
}

}  // namespace

Result<std::optional<std::vector<std::byte>>> ReadLongValue(
    const PageReader& pages, const Format& f, Bytes field, uint32_t page_no) {
  if (field.size() < kFieldSize)
    return Corrupt(page_no, "long value field cut short");
  uint32_t word = DecodeU32Le(field.data());
  uint32_t ptr = DecodeU32Le(field.data() + 4);
  size_t length = word & kLengthMask;
  std::vector<std::byte> out;
  if ((word & kInline) != 0) {
    if (length > field.size() - kFieldSize) {
      return Corrupt(page_no, "inline long value longer than its field");
    }
    out.assign(field.begin() + kFieldSize, field.begin() + kFieldSize + length);
    return std::optional(std::move(out));
  }
  // A stored value cannot be longer than the file that holds it.
  if (length > pages.file_bytes().size()) {
    return Corrupt(page_no, "long value longer than the file");
  }
  if (length > 0 && ptr != 0 && !HoldsLongValues(pages, ptr))
    return std::optional<std::vector<std::byte>>();
  if ((word & kSinglePage) != 0) {
    JET_ASSIGN_OR_RETURN(Bytes row, ReadRowAt(pages, f, ptr));
    if (length > row.size())
      return Corrupt(ptr >> 8, "long value longer than its row");
    out.assign(row.begin(), row.begin() + length);
    return std::optional(std::move(out));
  }
  out.reserve(length);
  // A link named twice means the chain loops back: without this check the
  // loop would still end (each link adds a byte), but with the links'
  // bytes repeated up to the stored length.
  std::unordered_set<uint32_t> seen;
  while (out.size() < length) {
    if (ptr == 0) return Corrupt(page_no, "long value chain ends early");
    if (!seen.insert(ptr).second) return Corrupt(ptr >> 8, "long value chain loops back");
    JET_ASSIGN_OR_RETURN(Bytes row, ReadRowAt(pages, f, ptr));
    if (row.size() < 4) return Corrupt(ptr >> 8, "long value link cut short");
    ptr = DecodeU32Le(row.data());
    size_t take = std::min(row.size() - 4, length - out.size());
    if (take == 0) return Corrupt(ptr >> 8, "long value link holds no data");
    out.insert(out.end(), row.begin() + 4, row.begin() + 4 + take);
  }
  return std::optional(std::move(out));
}

}  // namespace jet
