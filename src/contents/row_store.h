// Row storage for the record list: column captions and rows of text cells,
// packed so that memory grows with the text held, not with the row count
// times a per-string overhead.
#ifndef OPENDB_CONTENTS_ROW_STORE_H_
#define OPENDB_CONTENTS_ROW_STORE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contents/list_view.h"

namespace contents {

// Also a ListView, so the handler can fill it directly in tests; the window's
// model wraps one and adds the announcements a Qt view needs.
class RowStore : public ListView {
 public:
  void ClearColumns() override;
  void ClearRows() override;
  void AddColumn(const std::string& text) override;
  RowId AddRow(const std::string& text) override;
  void SetCell(RowId row, int i, const std::string& text) override;

  size_t ColumnCount() const { return columns_.size(); }
  size_t RowCount() const { return row_count_; }
  const std::string& Column(size_t column) const { return columns_.at(column); }
  // Column `column` (0-based) of `row`; empty for a cell never set or for a
  // column added after the row.
  std::string_view Cell(RowId row, size_t column) const;
  // Bytes held for cell text and cell references, for the benchmark.
  size_t MemoryUsed() const;

 private:
  // Where a cell's text lives: chunk, offset within it, length.
  struct CellRef {
    uint32_t chunk = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  static constexpr size_t kChunkSize = size_t{1} << 20;

  CellRef Store(std::string_view text);
  // Moves the open row's cells into packed storage.
  void SealOpenRow();

  std::vector<std::string> columns_;
  size_t row_count_ = 0;
  // Cells per row, fixed when the first row is added.
  size_t width_ = 0;
  std::vector<std::string> chunks_;
  // Packed cells of every sealed row, `width_` per row.
  std::vector<CellRef> cells_;
  // The last row added, still open for SetCell.
  std::vector<std::string> open_row_;
  // Cells set on sealed rows; the handler never does, other callers may.
  std::map<std::pair<RowId, size_t>, std::string> late_cells_;
};

}  // namespace contents

#endif  // OPENDB_CONTENTS_ROW_STORE_H_
