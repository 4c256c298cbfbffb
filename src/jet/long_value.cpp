// Long values (Memo, OLE Object): inline, on one page, or a chain of pages.
#include "jet/long_value.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace jet {
namespace {

// The field in the row is laid out in long_value.h.
// A chain row: 4-byte pointer to the next row (0 at the end), then data.
constexpr char kLvalTag[4] = {'L', 'V', 'A', 'L'};

}  // namespace

bool IsLongValuePage(const Page& page) {
  return page.kind() == kDataPage &&
         std::memcmp(page.bytes.data() + 4, kLvalTag, 4) == 0;
}

Result<std::optional<Bytes>> FindLongValue(const ReadContext& ctx,
                                           const Row& holder, Bytes field,
                                           LongValueScratch* scratch,
                                           FreedLongValue freed,
                                           RowClaims* claims) {
  using Found = std::optional<Bytes>;
  if (scratch->page != nullptr) scratch->page.reset();
  if (field.size() < kLongValueFieldSize) {
    return Corrupt(holder.page, "long value field cut short");
  }
  uint32_t word = DecodeU32Le(field.data());
  uint32_t ptr = DecodeU32Le(field.data() + 4);
  size_t length = word & kLongValueLengthMask;
  if ((word & kLongValueInline) != 0) {
    if (length > field.size() - kLongValueFieldSize) {
      return Corrupt(holder.page, "inline long value longer than its field");
    }
    return Found(field.subspan(kLongValueFieldSize, length));
  }
  // A stored value cannot be longer than the file that holds it.
  if (length > ctx.pages.file_size()) {
    return Corrupt(holder.page, "long value longer than the file");
  }
  if (length == 0) return Found(Bytes());
  // The first page decides whether the value is still there at all.
  uint32_t first = ptr >> 8;
  if (first >= ctx.pages.page_count()) {
    if (freed == FreedLongValue::kNull) return Found();
    return Corrupt(first, "long value pointer beyond the end of the file");
  }
  JET_ASSIGN_OR_RETURN(Page first_page, ctx.Read(first));
  if (!IsLongValuePage(first_page)) {
    if (freed == FreedLongValue::kNull) return Found();
    return first_page.Corrupt(
        "long value pointer names a page that holds no long values");
  }
  if ((word & kLongValueSingleRow) != 0) {
    JET_ASSIGN_OR_RETURN(Row row, ReadRowAt(ctx, ptr));
    if (claims != nullptr) JET_RETURN_IF_ERROR(claims->Claim(row));
    if (length > row.bytes.size()) {
      return Corrupt(row.page, "long value longer than its row");
    }
    JET_RETURN_IF_ERROR(ctx.pages.Intact());
    scratch->page = std::move(row.hold);
    return Found(row.bytes.first(length));
  }
  std::vector<std::byte>& out = scratch->chain;
  out.clear();
  out.reserve(length);
  // A link named twice means the chain loops back: without this check the
  // loop would still end (each link adds a byte), but with the links'
  // bytes repeated up to the stored length.
  std::unordered_set<uint32_t> seen;
  uint32_t last_page = holder.page;
  while (out.size() < length) {
    if (ptr == 0) return Corrupt(last_page, "long value chain ends early");
    if (!seen.insert(ptr).second) {
      // Named on the link that points back, whose pointer is the damage.
      return Corrupt(last_page, "long value chain loops back");
    }
    JET_ASSIGN_OR_RETURN(Row row, ReadRowAt(ctx, ptr));
    if (claims != nullptr) JET_RETURN_IF_ERROR(claims->Claim(row));
    last_page = row.page;
    if (row.bytes.size() < 4) {
      return Corrupt(row.page, "long value link cut short");
    }
    ptr = DecodeU32Le(row.bytes.data());
    size_t take = std::min(row.bytes.size() - 4, length - out.size());
    if (take == 0) return Corrupt(row.page, "long value link holds no data");
    const std::byte* data = row.bytes.data() + 4;
    out.insert(out.end(), data, data + take);
  }
  JET_RETURN_IF_ERROR(ctx.pages.Intact());
  return Found(Bytes(out));
}

Result<std::optional<std::vector<std::byte>>> ReadLongValue(
    const ReadContext& ctx, const Row& row, Bytes field, FreedLongValue freed,
    RowClaims* claims) {
  LongValueScratch scratch;
  JET_ASSIGN_OR_RETURN(std::optional<Bytes> found,
                       FindLongValue(ctx, row, field, &scratch, freed, claims));
  if (!found) return std::optional<std::vector<std::byte>>();
  return std::optional(std::vector<std::byte>(found->begin(), found->end()));
}

}  // namespace jet
