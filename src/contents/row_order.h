// Sorting the record list by one column: the order of the rows it holds,
// worked out from the text it shows.
#ifndef OPENDB_CONTENTS_ROW_ORDER_H_
#define OPENDB_CONTENTS_ROW_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "contents/list_view.h"
#include "contents/row_store.h"
#include "jet/dao.h"

namespace contents {

// How a column of `field`'s type sorts: numbers and dates by their value,
// everything else (Yes/No, GUIDs and binary data too) by its text.
ColumnKind ColumnKindOf(const jet::Field& field);

// The days since 1899-12-30 that a date's shown text stands for, in time
// order ("2023-03-15 06:00:00", "-0001-01-01", "06:00:00" for a time alone,
// or the plain number the engine writes for a day outside its range);
// none for text it does not read as a date.
std::optional<double> DateTextKey(std::string_view text);

// The rows of `store`, as indexes into it, in the order of column `column`
// read as `kind`: empty cells (Null) first, then the rest by value, text
// without regard to ASCII case (then with it), numbers exactly even past a
// double's precision, and text a number or date column cannot read last.
// `descending` reverses that order; rows that compare equal keep the
// store's order either way.
std::vector<uint32_t> SortedRows(const RowStore& store, size_t column,
                                 ColumnKind kind, bool descending);

}  // namespace contents

#endif  // OPENDB_CONTENTS_ROW_ORDER_H_
