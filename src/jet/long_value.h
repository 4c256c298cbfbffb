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

// A long value's bytes where they lie: inside the row that holds its field,
// in the one row the field names (`hold` keeps that row's page), or, for a
// chain, joined in the buffer the caller gave.
struct LongValueBytes {
  Bytes bytes;
  std::shared_ptr<const void> hold;
};

// Finds the value that a 12-byte long-value field of `row` describes,
// copying it only when it is a chain, whose links are joined in `*chain`
// (what it held is dropped, its buffer kept for the next value). Fails
// as ReadLongValue does.
Result<std::optional<LongValueBytes>> FindLongValue(
    const ReadContext& ctx, const Row& row, Bytes field,
    std::vector<std::byte>* chain,
    FreedLongValue freed = FreedLongValue::kDamage,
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
