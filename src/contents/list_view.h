// The narrow face of the record list that the contents handler fills.
#ifndef OPENDB_CONTENTS_LIST_VIEW_H_
#define OPENDB_CONTENTS_LIST_VIEW_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace contents {

// A row of a ListView; valid until its rows are next cleared.
using RowId = size_t;

// What a column's cells hold, for a list that sorts them: numbers and dates
// compare by value, text by its letters.
enum class ColumnKind { kText, kNumber, kDate };

// What the rows of a list are: the table's live data, or rows recovered
// from what the file still holds, which a list shows apart.
enum class RowsShown { kLive, kRecovered };

// A list in report mode: column captions, then rows of text cells. The text
// is copied before the call returns.
class ListView {
 public:
  virtual ~ListView() = default;
  virtual void ClearColumns() = 0;
  virtual void ClearRows() = 0;
  virtual void AddColumn(std::string_view text) = 0;
  // Says what the cells of column `column` (0-based) hold; a list that does
  // not sort ignores it, and a column never told holds text.
  virtual void SetColumnKind(size_t column, ColumnKind kind) {
    (void)column;
    (void)kind;
  }
  // Says what the rows added until the rows are next cleared are; rows are
  // live data until told otherwise.
  virtual void SetRowsShown(RowsShown shown) { (void)shown; }
  // Appends a row whose first cell is `text`.
  virtual RowId AddRow(std::string_view text) = 0;
  // Sets the text of column i+1 of `row`, for i of 1 or more.
  virtual void SetCell(RowId row, int i, std::string_view text) = 0;
  // The picture a cell holds (an image file's bytes), for a list that shows
  // one beside the text; `column` counts from 0 as AddColumn's calls do.
  // The bytes are copied before the call returns, or not kept at all.
  virtual void SetCellImage(RowId row, int column,
                            std::span<const std::byte> image) {
    (void)row, (void)column, (void)image;
  }
};

}  // namespace contents

#endif  // OPENDB_CONTENTS_LIST_VIEW_H_
