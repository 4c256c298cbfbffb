// Rows of a table: a row's bytes to one value per column.
#ifndef OPENDB_JET_ROW_DECODER_H_
#define OPENDB_JET_ROW_DECODER_H_

#include <span>
#include <string_view>
#include <vector>

#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/long_value.h"
#include "jet/read_context.h"
#include "jet/salvage.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

// Which columns to decode and how forgiving to be, beyond the file itself.
struct RowOptions {
  // When set, only the columns marked true are decoded; the others are Null.
  const std::vector<bool>* wanted = nullptr;
  FreedLongValue freed_long_values = FreedLongValue::kDamage;
  // The scan's rows reached through pointers; long values claim theirs.
  RowClaims* claims = nullptr;
  // Salvage reads (open_settings.h): damage met by a scan is reported here
  // under `salvage_table`, which outlives the scan, and the scan goes on.
  SalvageSink* salvage = nullptr;
  std::string_view salvage_table = "";
};

// Decodes the rows of one table. Where each column lies in a row and how
// it is decoded is worked out once, from the definition; the context must
// outlive the decoder, the definition need not.
class RowDecoder {
 public:
  RowDecoder(const ReadContext& ctx, const TableDefinition& table);

  // Decodes `row` into one value per column of the table, in the table's
  // column order. Text and bytes in `out` keep their buffers from row to
  // row, through Nulls too, when `out` is the same each time. Fails with a
  // corruption error when an offset or length in the row, or a long value
  // it names, lies outside the data.
  Status Decode(const Row& row, std::span<Value> out,
                const RowOptions& options = {}) {
    // Here in the header, so that a scan's call goes straight to the
    // columns.
    const Format& f = ctx_->format;
    if (row.bytes.size() < f.row_count_size) {
      return Corrupt(row.page, "row shorter than its header");
    }
    const std::byte* r = row.bytes.data();
    size_t ncols = f.row_count_size == 1 ? DecodeU8(r) : DecodeU16Le(r);
    // A row is written with the columns its table had then, one at least;
    // a count of none would make any bytes that start with a zero a row of
    // Nulls.
    if (ncols == 0) return Corrupt(row.page, "row holds no columns");
    if (options.wanted == nullptr && ncols >= row_columns_) {
      return DecodeColumns<true>(row, ncols, out, options);
    }
    return DecodeColumns<false>(row, ncols, out, options);
  }

  // Whether the variable offsets of `row` make sense all together, those
  // of columns a decode would not read too: they rise from the fixed area
  // to the end of the data, and the row has no more variable columns than
  // columns. Every whole live row of the sample files passes (one with
  // noise at its end does not); a row whose start was written over, so
  // that its count is read from its values, rarely does.
  bool OffsetsInOrder(const Row& row) const;

 private:
  // How a column is decoded: the common cases each by a path of their own,
  // the rest (kGeneral) by the path that handles every column. A set-width
  // value in the fixed area has one op per type, so that a column costs one
  // dispatch.
  enum class Op : uint8_t {
    kBool,  // the null-mask bit
    kByte,  // set-width types in the fixed area ...
    kInt16,
    kInt32,
    kInt64,
    kCurrency,
    kFloat,
    kDouble,
    kDate,
    kFixedOther,  // ... GUID, Numeric, complex ids
    kVarText,     // text among the variable columns
    kVarLong,     // a Memo or OLE Object field among the variable columns
    kGeneral,
  };
  // One column: where its value lies and what it decodes to.
  struct Column {
    Op op;
    Decoding decoding;
    bool fixed;             // in the fixed area, else among the variable
    bool fixed_size;        // a type whose bytes have a set width
    uint8_t scale;          // Numeric
    uint8_t mask_bit;       // its bit in its null-mask byte
    uint16_t mask_byte;     // which byte of the null mask
    uint16_t row_index;     // rows with fewer columns do not hold it
    uint16_t var_index;     // slot among the variable-length columns
    uint16_t fixed_offset;  // after the row's column count
    uint32_t width;         // fixed: bytes; variable: the type's least
  };
  // The op of a set-width type in the fixed area.
  static Op FixedOp(Decoding decoding);
  // Where the parts of one row lie, worked out before its columns are read.
  struct Layout;
  // The columns of a row. kEvery: every column is wanted and the row holds
  // them all, so neither needs a look per column.
  template <bool kEvery>
  Status DecodeColumns(const Row& row, size_t ncols, std::span<Value> out,
                       const RowOptions& options);
  // Text, bytes and long values; `spare` is the column's buffer kept
  // while its value is Null.
  Status DecodeData(const Column& c, const Row& row, Bytes data,
                    const RowOptions& options, Value& out, Value& spare);
  // Stored text as UTF-8, as ReadContext::AppendText gives it.
  void AppendText(Bytes data, std::string* out) const {
    if (jet3_) {
      ctx_->code_page.Append(data, out);
    } else {
      AppendJet4Text(data, out);
    }
  }

  const ReadContext* ctx_;
  bool has_var_;  // rows carry the variable-column trailer
  bool jet3_;     // text in the code page, else UTF-16
  std::vector<Column> columns_;
  size_t row_columns_ = 0;       // rows holding fewer columns lack some
  size_t fixed_end_ = 0;         // where the last fixed column ends
  std::vector<Value> spare_;     // by column: the buffer of a value now Null
  LongValueScratch long_value_;  // where the last long value was found
};

// Decodes a value of a type whose bytes have a set width (Byte, Integer,
// Long, Currency, Single, Double, Date/Time, GUID, Numeric, BigInt, complex
// ids) from `p`, which holds all of them; other decodings leave `out` as it
// is.
void DecodeFixedWidthValue(Decoding decoding, uint8_t scale, const std::byte* p,
                           Value& out);

// Decodes one row of `table`, as RowDecoder does.
Status DecodeRow(const ReadContext& ctx, const TableDefinition& table,
                 const Row& row, std::span<Value> out,
                 const RowOptions& options = {});

}  // namespace jet

#endif  // OPENDB_JET_ROW_DECODER_H_
