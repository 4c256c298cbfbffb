// Row storage for the record list: column captions and rows of text cells,
// packed so that memory grows with the text held plus a byte or so a cell,
// not with the cell count times a per-string or per-reference overhead.
#ifndef OPENDB_CONTENTS_ROW_STORE_H_
#define OPENDB_CONTENTS_ROW_STORE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contents/list_view.h"

namespace contents {

// Also a ListView, so the handler can fill it directly in tests; the window's
// model wraps one and adds the announcements a Qt view needs.
//
// Rows live in chunks, each one block of text holding whole rows back to
// back. A row is its cells in column order, each cell its byte length as a
// varint (one byte below 128) and then its bytes; cells after the last one
// written are empty. A row is found through its start within its chunk (four
// bytes a row). Cells set in column order on the newest row, as the handler
// sets them, are written straight into the chunk; large cells, and cells set
// in any other way, are kept aside whole and read in preference to the
// packed one.
class RowStore : public ListView {
 public:
  void ClearColumns() override;
  void ClearRows() override;
  void AddColumn(std::string_view text) override;
  RowId AddRow(std::string_view text) override {
    // A row goes on in the last chunk until that is filled to kChunkBytes,
    // so that every start fits in 32 bits.
    auto start = static_cast<size_t>(next_ - chunk_begin_);
    if (row_starts_.empty() || start >= kChunkBytes) {
      return AddRowInNewChunk(text);
    }
    row_starts_.push_back(static_cast<uint32_t>(start));
    newest_cells_ = 0;
    AppendCell(text);
    return row_starts_.size() - 1;
  }
  void SetCell(RowId row, int i, std::string_view text) override {
    // The handler's way, kept short enough to inline into the model.
    if (static_cast<size_t>(i) == newest_cells_ && row + 1 == RowCount() &&
        newest_cells_ < width_) {
      AppendCell(text);
    } else {
      SetOtherCell(row, i, text);
    }
  }

  void SetRowsShown(RowsShown shown) override { rows_shown_ = shown; }
  RowsShown rows_shown() const { return rows_shown_; }

  size_t ColumnCount() const { return columns_.size(); }
  size_t RowCount() const { return row_starts_.size(); }
  const std::string& Column(size_t column) const { return columns_.at(column); }
  // Column `column` (0-based) of `row`; empty for a cell never set or for a
  // column added after the first row. Valid until the store next changes.
  std::string_view Cell(RowId row, size_t column) const;
  // Bytes held for cell text and row bookkeeping, for the benchmark.
  size_t MemoryUsed() const;

 private:
  struct Chunk {
    std::unique_ptr<char[]> text;
    size_t capacity = 0;
    // Bytes written; for the last chunk, next_ says it instead.
    size_t used = 0;
    RowId first_row = 0;
  };
  // Chunks start small, so that a short table holds little, and double up
  // to this size; a row larger than that gets a chunk of its own.
  static constexpr size_t kFirstChunkBytes = size_t{4} << 10;
  static constexpr size_t kChunkBytes = size_t{1} << 20;
  // Cells from this size are kept aside, where they cost no more than their
  // text, rather than leaving a chunk's end unused or growing a row's chunk.
  static constexpr size_t kAsideBytes = kChunkBytes / 16;

  // memcpy for the short cells most tables are made of, without the call.
  static void CopyShort(char* to, const char* from, size_t size) {
    if (size >= 8) {
      if (size > 16) {
        std::memcpy(to, from, size);
        return;
      }
      std::memcpy(to, from, 8);
      std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + size - 4, from + size - 4, 4);
    } else {
      for (size_t i = 0; i < size; ++i) to[i] = from[i];
    }
  }
  // Writes `text` as the next cell of the newest row.
  void AppendCell(std::string_view text) {
    size_t size = text.size();
    if (size < 0x80 && static_cast<size_t>(end_ - next_) > size) {
      *next_++ = static_cast<char>(size);  // the length's one varint byte
      CopyShort(next_, text.data(), size);
      next_ += size;
      ++newest_cells_;
    } else {
      AppendLongCell(text);
    }
  }
  // AppendCell for a cell of 128 bytes or more, or one that needs a chunk.
  void AppendLongCell(std::string_view text);
  void SetOtherCell(RowId row, int i, std::string_view text);
  RowId AddRowInNewChunk(std::string_view text);
  // Gives the newest row a chunk with `more` bytes free after it, moving
  // the cells it has so far.
  void MoveNewestRow(size_t more);
  // Makes the last chunk's size its own, before another chunk follows it.
  void SealLastChunk();
  // Adds an empty chunk; next_ and end_ move into it.
  void AddChunk(size_t capacity, RowId first_row);
  size_t NextChunkBytes() const;
  size_t Used(const Chunk& chunk) const;

  std::vector<std::string> columns_;
  RowsShown rows_shown_ = RowsShown::kLive;
  // Cells per row, fixed when the first row is added.
  size_t width_ = 0;
  std::vector<Chunk> chunks_;
  // The last chunk's text, where its next cell goes, and its end.
  char* chunk_begin_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  // Per row, where it starts within its chunk. A chunk's rows start below
  // kChunkBytes, or at 0 for a row that has a chunk of its own.
  std::vector<uint32_t> row_starts_;
  // Cells the newest row has written.
  size_t newest_cells_ = 0;
  // Cells kept whole outside the chunks: large ones, and ones set out of
  // column order or on earlier rows (the handler never does, other callers
  // may). Their packed cells are empty.
  std::map<std::pair<RowId, size_t>, std::string> aside_;
};

}  // namespace contents

#endif  // OPENDB_CONTENTS_ROW_STORE_H_
