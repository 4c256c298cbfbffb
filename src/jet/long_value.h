// Long values (Memo, OLE Object): inline, on one page, or a chain of pages.
#ifndef OPENDB_JET_LONG_VALUE_H_
#define OPENDB_JET_LONG_VALUE_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/error.h"
#include "jet/format.h"
#include "jet/page_reader.h"

namespace jet {

// Reads the value that a 12-byte long-value field describes. `page_no` is
// the page of the row holding the field, for error reports. Fails with a
// corruption error when the field is short, a pointer names no row, the
// chain loops or outruns the file, or the parts do not add up to the length.
// Gives nullopt when the pointer names a page that no longer holds long
// values: the value was freed and its page reused (Access leaves such
// pointers behind in its own catalog).
Result<std::optional<std::vector<std::byte>>> ReadLongValue(
    const PageReader& pages, const Format& format, Bytes field,
    uint32_t page_no);

}  // namespace jet

#endif  // OPENDB_JET_LONG_VALUE_H_
