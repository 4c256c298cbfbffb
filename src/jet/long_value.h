// Long values (Memo, OLE Object): inline, on one page, or a chain of pages.
#ifndef OPENDB_JET_LONG_VALUE_H_
#define OPENDB_JET_LONG_VALUE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/read_context.h"

namespace jet {

// What a pointer to a page that holds no long values means.
enum class FreedLongValue {
  kDamage,  // a table's data: the value is lost, say so
  kNull,    // the catalog's: Access leaves such pointers behind in its own
            // catalog after the value was freed and its page reused
};

// True when page `page` is a long-value page: a data page with "LVAL" where
// other data pages name their table.
bool IsLongValuePage(const Page& page);

// Long-value field in the row:
//   0 4  length; bit 31: data follows inline, bit 30: data is the one row
//        the pointer names; neither: a chain of rows
//   4 4  row pointer (page << 8 | row)
//   8 4  unused
//  12 .. inline data
inline constexpr size_t kLongValueFieldSize = 12;
inline constexpr uint32_t kLongValueInline = 0x80000000u;
inline constexpr uint32_t kLongValueSingleRow = 0x40000000u;
inline constexpr uint32_t kLongValueLengthMask = 0x3FFFFFFFu;

// The bytes of a value kept in its own field, where they lie; nullopt when
// the value lies elsewhere or the field is damaged, which FindLongValue
// then reads or reports. Cheap enough to try first on every value.
inline std::optional<Bytes> InlineLongValue(Bytes field) {
  if (field.size() < kLongValueFieldSize) return std::nullopt;
  uint32_t word = DecodeU32Le(field.data());
  size_t length = word & kLongValueLengthMask;
  if ((word & kLongValueInline) == 0 ||
      length > field.size() - kLongValueFieldSize) {
    return std::nullopt;
  }
  return field.subspan(kLongValueFieldSize, length);
}

// What the bytes FindLongValue returns may lie in, kept by the caller from
// value to value: the page of a value that is one row, and a chain's links
// joined.
struct LongValueScratch {
  std::shared_ptr<const void> page;
  std::vector<std::byte> chain;
};

// Finds the value that a 12-byte long-value field of `row` describes,
// copying it only when it is a chain: the bytes returned lie in the field,
// in the page `scratch` now holds, or in `scratch->chain` (what the scratch
// held before is let go, its buffer kept). They stay valid until the
// scratch is used again. Fails as ReadLongValue does.
Result<std::optional<Bytes>> FindLongValue(
    const ReadContext& ctx, const Row& row, Bytes field,
    LongValueScratch* scratch, FreedLongValue freed = FreedLongValue::kDamage,
    RowClaims* claims = nullptr);

// Reads the value that a 12-byte long-value field of `row` describes.
// Fails with a corruption error when the field is short, a pointer names no
// row, the chain loops or outruns the file, the parts do not add up to the
// length, or (kDamage) a pointer names a page beyond the file or one that
// holds no long values; with kNull such a pointer gives nullopt.
// With `claims`, every row the value is read from is claimed there, so a
// row that an earlier value (or row) of the same scan used is damage.
Result<std::optional<std::vector<std::byte>>> ReadLongValue(
    const ReadContext& ctx, const Row& row, Bytes field,
    FreedLongValue freed = FreedLongValue::kDamage,
    RowClaims* claims = nullptr);

}  // namespace jet

#endif  // OPENDB_JET_LONG_VALUE_H_
