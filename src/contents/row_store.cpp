// Packed row storage for the record list.
#include "contents/row_store.h"

#include <algorithm>
#include <cassert>

namespace contents {

void RowStore::ClearColumns() { columns_.clear(); }

void RowStore::ClearRows() {
  row_count_ = 0;
  width_ = 0;
  chunks_.clear();
  chunks_.shrink_to_fit();
  cells_.clear();
  cells_.shrink_to_fit();
  open_row_.clear();
  late_cells_.clear();
}

void RowStore::AddColumn(const std::string& text) { columns_.push_back(text); }

RowStore::CellRef RowStore::Store(std::string_view text) {
  if (text.empty()) return {};
  assert(text.size() <= UINT32_MAX);
  if (chunks_.empty() ||
      chunks_.back().capacity() - chunks_.back().size() < text.size()) {
    chunks_.emplace_back().reserve(std::max(kChunkSize, text.size()));
  }
  std::string& chunk = chunks_.back();
  CellRef ref{static_cast<uint32_t>(chunks_.size() - 1),
              static_cast<uint32_t>(chunk.size()),
              static_cast<uint32_t>(text.size())};
  chunk.append(text);
  return ref;
}

void RowStore::SealOpenRow() {
  for (const std::string& cell : open_row_) cells_.push_back(Store(cell));
  open_row_.clear();
}

RowId RowStore::AddRow(const std::string& text) {
  if (row_count_ == 0) width_ = std::max<size_t>(1, columns_.size());
  SealOpenRow();
  open_row_.resize(width_);
  open_row_[0] = text;
  return row_count_++;
}

void RowStore::SetCell(RowId row, int i, const std::string& text) {
  // Cells past the row's width have no column to show in, so they are
  // dropped, as are cells of rows that do not exist.
  if (i < 1 || static_cast<size_t>(i) >= width_ || row >= row_count_) return;
  size_t column = static_cast<size_t>(i);
  if (row + 1 == row_count_) {
    open_row_[column] = text;
  } else {
    late_cells_[{row, column}] = text;
  }
}

std::string_view RowStore::Cell(RowId row, size_t column) const {
  if (row >= row_count_ || column >= width_) return {};
  if (row + 1 == row_count_) return open_row_[column];
  if (!late_cells_.empty()) {
    auto late = late_cells_.find({row, column});
    if (late != late_cells_.end()) return late->second;
  }
  const CellRef& ref = cells_[row * width_ + column];
  if (ref.size == 0) return {};
  return std::string_view(chunks_[ref.chunk]).substr(ref.offset, ref.size);
}

size_t RowStore::MemoryUsed() const {
  size_t bytes = cells_.capacity() * sizeof(CellRef);
  for (const std::string& chunk : chunks_) bytes += chunk.capacity();
  for (const std::string& cell : open_row_) bytes += cell.capacity();
  return bytes;
}

}  // namespace contents
