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
