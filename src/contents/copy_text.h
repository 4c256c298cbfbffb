// The record list's rows as text for the clipboard.
#ifndef OPENDB_CONTENTS_COPY_TEXT_H_
#define OPENDB_CONTENTS_COPY_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "contents/row_store.h"

namespace contents {

// Appends one cell as tab-separated text: as it is, or, when it holds a
// tab, a line break or a double quote, between double quotes with each
// double quote doubled, as spreadsheets read it.
void AppendTsvField(std::string_view text, std::string* out);

// `rows` of `store` (indexes into it, in the order given) as tab-separated
// text, a line per row each ending in "\n", after a line of the column
// captions when `header` is set.
std::string RowsAsTsv(const RowStore& store, const std::vector<size_t>& rows,
                      bool header);

}  // namespace contents

#endif  // OPENDB_CONTENTS_COPY_TEXT_H_
