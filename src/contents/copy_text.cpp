// The record list's rows as tab-separated text.
#include "contents/copy_text.h"

namespace contents {

void AppendTsvField(std::string_view text, std::string* out) {
  // An empty cell also takes this path and adds nothing.
  if (text.find_first_of("\t\r\n\"") == std::string_view::npos) {
    out->append(text);
    return;
  }
  out->push_back('"');
  for (char c : text) {
    // The cell 5" comes out as "5""".
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

std::string RowsAsTsv(const RowStore& store, const std::vector<size_t>& rows,
                      bool header) {
  std::string out;
  const size_t columns = store.ColumnCount();
  if (header) {
    for (size_t c = 0; c < columns; ++c) {
      // The tab goes before every cell but the first, so empty cells still hold their column's
      // place.
      if (c > 0) out.push_back('\t');
      AppendTsvField(store.Column(c), &out);
    }
    out.push_back('\n');
  }
  for (size_t row : rows) {
    // An index past the store's end is skipped whole, leaving no blank line, so the text can have
    // fewer lines than `rows` has entries.
    if (row >= store.RowCount()) continue;
    for (size_t c = 0; c < columns; ++c) {
      if (c > 0) out.push_back('\t');
      AppendTsvField(store.Cell(row, c), &out);
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace contents
