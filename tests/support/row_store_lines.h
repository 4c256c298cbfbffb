// A record list's content as lines, for tests that compare what it holds.
#ifndef OPENDB_TESTS_SUPPORT_ROW_STORE_LINES_H_
#define OPENDB_TESTS_SUPPORT_ROW_STORE_LINES_H_

#include <string>
#include <vector>

#include "contents/row_store.h"

namespace test_support {

// The list's whole content, header first, cells joined by '|'.
inline std::vector<std::string> Lines(const contents::RowStore& lv) {
  std::vector<std::string> lines;
  std::string header;
  for (size_t c = 0; c < lv.ColumnCount(); ++c) {
    header += (c ? "|" : "") + lv.Column(c);
  }
  lines.push_back(header);
  for (contents::RowId r = 0; r < lv.RowCount(); ++r) {
    std::string line;
    for (size_t c = 0; c < lv.ColumnCount(); ++c) {
      line += (c ? "|" : "") + std::string(lv.Cell(r, c));
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace test_support

#endif  // OPENDB_TESTS_SUPPORT_ROW_STORE_LINES_H_
