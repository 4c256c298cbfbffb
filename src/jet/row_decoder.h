// Rows on data pages: where each row lies, and its columns' values.
#ifndef OPENDB_JET_ROW_DECODER_H_
#define OPENDB_JET_ROW_DECODER_H_

#include <cstdint>
#include <span>
#include <vector>

#include "jet/error.h"
#include "jet/format.h"
#include "jet/page_reader.h"
#include "jet/table_def.h"
#include "jet/text.h"
#include "jet/value.h"

namespace jet {

inline constexpr uint8_t kDataPage = 0x01;
inline constexpr uint16_t kRowDeleted = 0x8000;
inline constexpr uint16_t kRowOverflow = 0x4000;
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;

// The rows a data page holds.
Result<uint16_t> RowCount(Bytes page, const Format& format, uint32_t page_no);

struct RowSlot {
  Bytes bytes;
  bool deleted = false;
  bool overflow = false;  // bytes hold a row pointer to the real row
};

// Row `index` of a data page: it runs from its offset to where the row
// before it starts (row 0 to the page end).
Result<RowSlot> GetRowSlot(Bytes page, const Format& format, uint32_t page_no,
                           uint16_t index);

// The row that a row pointer (page << 8 | row) names, on a data page.
// `overflow_target`: the pointer is an overflow row's, whose target is
// marked deleted.
Result<Bytes> ReadRowAt(const PageReader& pages, const Format& format,
                        uint32_t row_ptr, bool overflow_target = false);

// What decoding a row needs besides the row itself.
struct RowContext {
  const PageReader* pages;
  const Format* format;
  const TableDefinition* table;
  const CodePage* code_page;  // Jet 3 text; unused otherwise
  // When set, only the columns marked true are decoded; the others are Null.
  const std::vector<bool>* wanted = nullptr;
};

// Decodes `row` (found on page `page_no`) into one value per column of the
// table, in the table's column order. `out` keeps its strings' buffers from
// row to row. Fails with a corruption error when an offset or length in the
// row, or a long value it names, lies outside the data.
Status DecodeRow(const RowContext& ctx, Bytes row, uint32_t page_no,
                 std::span<Value> out);

}  // namespace jet

#endif  // OPENDB_JET_ROW_DECODER_H_
