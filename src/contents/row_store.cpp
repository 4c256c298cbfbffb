// Packed row storage for the record list.
#include "contents/row_store.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace contents {
namespace {

// Cell lengths: seven bits a byte, low bits first, the top bit set on every
// byte but the last.
size_t VarintSize(size_t n) {
  size_t bytes = 1;
  for (; n >= 0x80; n >>= 7) ++bytes;
  return bytes;
}

char* PutVarint(char* out, size_t n) {
  for (; n >= 0x80; n >>= 7) *out++ = static_cast<char>((n & 0x7F) | 0x80);
  *out++ = static_cast<char>(n);
  return out;
}

// The store reads only what PutVarint wrote, so there is no end to check.
const char* GetVarint(const char* in, size_t* n) {
  size_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    auto byte = static_cast<unsigned char>(*in++);
    value |= static_cast<size_t>(byte & 0x7Fu) << shift;
    if (byte < 0x80) break;
  }
  *n = value;
  return in;
}

}  // namespace

void RowStore::ClearColumns() { columns_.clear(); }

void RowStore::ClearRows() {
  rows_shown_ = RowsShown::kLive;
  width_ = 0;
  std::vector<Chunk>().swap(chunks_);
  chunk_begin_ = next_ = end_ = nullptr;
  std::vector<uint32_t>().swap(row_starts_);
  newest_cells_ = 0;
  aside_.clear();
}

void RowStore::AddColumn(std::string_view text) { columns_.emplace_back(text); }

size_t RowStore::NextChunkBytes() const {
  if (chunks_.empty()) return kFirstChunkBytes;
  return std::clamp(chunks_.back().capacity * 2, kFirstChunkBytes, kChunkBytes);
}

size_t RowStore::Used(const Chunk& chunk) const {
  if (&chunk != &chunks_.back()) return chunk.used;
  return static_cast<size_t>(next_ - chunk_begin_);
}

void RowStore::SealLastChunk() { chunks_.back().used = Used(chunks_.back()); }

void RowStore::AddChunk(size_t capacity, RowId first_row) {
  Chunk& chunk = chunks_.emplace_back();
  chunk.capacity = capacity;
  chunk.text = std::make_unique_for_overwrite<char[]>(capacity);
  chunk.first_row = first_row;
  chunk_begin_ = next_ = chunk.text.get();
  end_ = next_ + capacity;
}

RowId RowStore::AddRowInNewChunk(std::string_view text) {
  RowId row = row_starts_.size();
  if (row == 0) {
    width_ = std::max<size_t>(1, columns_.size());
  } else {
    SealLastChunk();
  }
  AddChunk(NextChunkBytes(), row);
  row_starts_.push_back(0);
  newest_cells_ = 0;
  AppendCell(text);
  return row;
}

void RowStore::SetOtherCell(RowId row, int i, std::string_view text) {
  // Cells past the row's width have no column to show in, so they are
  // dropped, as are cells of rows that do not exist.
  if (i < 1 || static_cast<size_t>(i) >= width_ || row >= RowCount()) return;
  auto column = static_cast<size_t>(i);
  if (row + 1 == RowCount() && column >= newest_cells_) {
    while (newest_cells_ < column) AppendCell({});
    AppendCell(text);
  } else {
    aside_.insert_or_assign({row, column}, std::string(text));
  }
}

void RowStore::AppendLongCell(std::string_view text) {
  if (text.size() >= kAsideBytes) {
    aside_.insert_or_assign({RowCount() - 1, newest_cells_}, std::string(text));
    text = {};
  }
  size_t need = VarintSize(text.size()) + text.size();
  if (static_cast<size_t>(end_ - next_) < need) MoveNewestRow(need);
  next_ = PutVarint(next_, text.size());
  if (!text.empty()) std::memcpy(next_, text.data(), text.size());
  next_ += text.size();
  ++newest_cells_;
}

void RowStore::MoveNewestRow(size_t more) {
  RowId row = RowCount() - 1;
  Chunk& last = chunks_.back();
  char* from = last.text.get() + row_starts_.back();
  auto row_bytes = static_cast<size_t>(next_ - from);
  // A row already alone in its chunk grows by doubling, so that a row of
  // many cells is not copied once for each.
  bool alone = last.first_row == row;
  size_t capacity = std::max(NextChunkBytes(), row_bytes + more);
  if (alone) capacity = std::max(capacity, 2 * (row_bytes + more));
  // Held until the row is copied out of it.
  std::unique_ptr<char[]> replaced;
  if (alone) {
    replaced = std::move(last.text);
    chunks_.pop_back();
  } else {
    next_ = from;  // the chunk now ends where the row began
    SealLastChunk();
  }
  AddChunk(capacity, row);
  std::memcpy(next_, from, row_bytes);
  next_ += row_bytes;
  row_starts_.back() = 0;
}

std::string_view RowStore::Cell(RowId row, size_t column) const {
  if (row >= RowCount() || column >= width_) return {};
  if (!aside_.empty()) {
    auto aside = aside_.find({row, column});
    if (aside != aside_.end()) return aside->second;
  }
  // The chunk is the last one starting at or before the row.
  auto chunk =
      std::upper_bound(chunks_.begin(), chunks_.end(), row,
                       [](RowId r, const Chunk& c) { return r < c.first_row; });
  assert(chunk != chunks_.begin());
  --chunk;
  bool last_in_chunk =
      row + 1 == RowCount() ||
      (chunk + 1 != chunks_.end() && (chunk + 1)->first_row == row + 1);
  const char* in = chunk->text.get() + row_starts_[row];
  const char* end =
      chunk->text.get() + (last_in_chunk ? Used(*chunk) : row_starts_[row + 1]);
  for (size_t c = 0; in < end; ++c) {
    size_t size = 0;
    in = GetVarint(in, &size);
    if (c == column) return {in, size};
    in += size;
  }
  return {};
}

size_t RowStore::MemoryUsed() const {
  size_t bytes = chunks_.capacity() * sizeof(Chunk) +
                 row_starts_.capacity() * sizeof(uint32_t);
  for (const Chunk& chunk : chunks_) bytes += chunk.capacity;
  for (const auto& [where, text] : aside_) bytes += text.capacity();
  return bytes;
}

}  // namespace contents
