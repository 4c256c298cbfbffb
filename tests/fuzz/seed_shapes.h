// Edits of a fixture image into shapes that would make a small file read
// back far more than it holds: live rows that share their bytes, long-value
// fields that all name one value, a catalog row listed many times. The
// edits keep every offset inside its page, so the result is a well-formed
// input whether the engine reads the shape or refuses it.
#ifndef OPENDB_TESTS_FUZZ_SEED_SHAPES_H_
#define OPENDB_TESTS_FUZZ_SEED_SHAPES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/format.h"

namespace fuzz {

// The offset table of one data page, edited in place.
class DataPageEdit {
 public:
  DataPageEdit(std::vector<std::byte>& page, const jet::Format& f)
      : page_(page), f_(f) {}

  uint16_t count() const {
    return jet::DecodeU16Le(page_.data() + f_.data_row_count);
  }
  uint16_t entry(uint16_t i) const {
    return jet::DecodeU16Le(page_.data() + EntryAt(i));
  }
  void SetEntry(uint16_t i, uint16_t raw) {
    jet::EncodeU16Le(page_.data() + EntryAt(i), raw);
  }
  // Where the lowest row starts: the offset table may grow up to it.
  size_t Lowest() const {
    size_t low = page_.size();
    for (uint16_t i = 0; i < count(); ++i) {
      low = std::min<size_t>(low, entry(i) & jet::kRowOffsetMask);
    }
    return low;
  }
  // Adds a slot with entry `raw`, storing `bytes` below the lowest row
  // first (their offset goes into the entry). False when it does not fit.
  bool Append(uint16_t raw, std::span<const std::byte> bytes = {}) {
    const size_t table_end = EntryAt(count()) + 2;
    const size_t low = Lowest();
    if (count() >= 255 || table_end + bytes.size() > low) return false;
    if (!bytes.empty()) {
      const size_t at = low - bytes.size();
      std::copy(bytes.begin(), bytes.end(), page_.begin() + at);
      raw = static_cast<uint16_t>(raw | at);
    }
    const uint16_t n = count();
    jet::EncodeU16Le(page_.data() + f_.data_row_count,
                     static_cast<uint16_t>(n + 1));
    SetEntry(n, raw);
    const size_t free_space = Lowest() - (EntryAt(count()));
    jet::EncodeU16Le(page_.data() + 2, static_cast<uint16_t>(free_space));
    return true;
  }

 private:
  size_t EntryAt(uint16_t i) const { return f_.data_row_offsets + 2u * i; }
  std::vector<std::byte>& page_;
  const jet::Format& f_;
};

inline const jet::Format& FormatOf(const fixture::Image& image) {
  return image.page_size == 2048 ? jet::kJet3Format : jet::kJet4Format;
}

inline void Require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument("seed shapes: " + what);
}

// Rows 0 and 2 of `table` become one: row 2's slot is pointed at row 0's
// bytes, and row 1 between them is marked deleted with bounds that end at
// row 0's, so both live slots hold the same bytes.
inline void ShareRowBytes(fixture::Image& image, const std::string& table) {
  const fixture::TableLayout& t = image.layout.Table(table);
  Require(t.rows.size() >= 3, table + " has fewer than three rows");
  const fixture::RowPlace& r0 = t.rows[0];
  Require(t.rows[1].page == r0.page && t.rows[2].page == r0.page,
          table + ": rows 0 to 2 are not on one page");
  DataPageEdit page(image.pages.at(r0.page), FormatOf(image));
  page.SetEntry(1, static_cast<uint16_t>(jet::kRowDeleted | r0.end()));
  page.SetEntry(2, r0.offset);
}

// Every long-value field of `table` but the one of `cell` is made to name
// that cell's value: the value is stored once and named by all of them.
inline void ShareOneValue(fixture::Image& image, const std::string& table,
                          fixture::CellRef cell) {
  const fixture::TableLayout& t = image.layout.Table(table);
  const fixture::LongValuePlace& source = t.LongValue(cell.row, cell.column);
  const std::vector<std::byte>& from = image.pages.at(source.page);
  std::vector<std::byte> field(from.begin() + source.field,
                               from.begin() + source.field + 12);
  for (const fixture::LongValuePlace& lv : t.long_values) {
    // An inline value's field is longer than 12 bytes: leave it alone.
    if (lv.form == fixture::LongValueForm::kInline) continue;
    std::vector<std::byte>& to = image.pages.at(lv.page);
    std::copy(field.begin(), field.end(), to.begin() + lv.field);
  }
}

// The catalog row of `table`: its Id (the first fixed column) is the
// table's first definition page.
inline fixture::RowPlace CatalogRowOf(const fixture::Image& image,
                                      const std::string& table) {
  const jet::Format& f = FormatOf(image);
  const uint32_t id = image.layout.Table(table).definition_pages.at(0);
  for (const fixture::RowPlace& r : image.layout.catalog.rows) {
    const std::byte* row = image.pages.at(r.page).data() + r.offset;
    if (jet::DecodeU32Le(row + f.row_count_size) == id) return r;
  }
  throw std::invalid_argument("seed shapes: no catalog row for " + table);
}

// The catalog row of `table` is listed again as often as the page's offset
// table has room for: each added live slot holds its bytes, with a deleted
// slot before it whose stale bounds let the live one end where the row does.
// Returns how many times it was added.
inline size_t RepeatCatalogRow(fixture::Image& image,
                               const std::string& table) {
  const fixture::RowPlace row = CatalogRowOf(image, table);
  DataPageEdit page(image.pages.at(row.page), FormatOf(image));
  size_t added = 0;
  while (page.Append(static_cast<uint16_t>(jet::kRowDeleted | row.end())) &&
         page.Append(row.offset)) {
    ++added;
  }
  return added;
}

// The same through overflow rows: each added slot is a 4-byte pointer to
// the catalog row of `table`. Returns how many were added.
inline size_t RepeatCatalogRowByPointer(fixture::Image& image,
                                        const std::string& table) {
  const fixture::RowPlace row = CatalogRowOf(image, table);
  DataPageEdit page(image.pages.at(row.page), FormatOf(image));
  std::byte pointer[4];
  jet::EncodeU32Le(pointer, row.pointer());
  size_t added = 0;
  while (page.Append(jet::kRowOverflow, pointer)) ++added;
  return added;
}

}  // namespace fuzz

#endif  // OPENDB_TESTS_FUZZ_SEED_SHAPES_H_
