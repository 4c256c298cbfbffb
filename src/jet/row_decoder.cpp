// Rows of a table: a row's bytes to one value per column.
#include "jet/row_decoder.h"

#include <algorithm>
#include <cstring>

namespace jet {

namespace {

// A value that turns Null hands its buffer to its column's spare; the
// column's next text or bytes take it back.
void SetNull(Value& v, Value& spare) {
  if (std::holds_alternative<std::string>(v) ||
      std::holds_alternative<Binary>(v)) {
    spare = std::move(v);
  }
  v = Null{};
}

template <typename T>
[[gnu::always_inline]] inline T& Slot(Value& v, Value& spare) {
  if (auto* t = std::get_if<T>(&v)) return *t;
  if (auto* t = std::get_if<T>(&spare)) return v.emplace<T>(std::move(*t));
  return v.emplace<T>();
}

std::string& TextSlot(Value& v, Value& spare) {
  std::string& s = Slot<std::string>(v, spare);
  s.clear();
  return s;
}

void CopyBytes(Bytes data, Value& v, Value& spare) {
  std::vector<uint8_t>& b = Slot<Binary>(v, spare).bytes;
  b.resize(data.size());
  if (!data.empty()) std::memcpy(b.data(), data.data(), data.size());
}

// Numeric: a sign byte (0x80 negative), then the 128-bit magnitude as four
// little-endian 32-bit words, most significant first (a 1 at scale 4 in
// TreeView2.accdb is 10 27 00 00 in the last word).
Decimal DecodeNumeric(const std::byte* p, uint8_t scale) {
  Decimal d{};
  d.negative = (static_cast<uint8_t>(p[0]) & 0x80) != 0;
  d.scale = scale;
  unsigned __int128 m = 0;
  for (int w = 0; w < 4; ++w) {
    m = (m << 32) | DecodeU32Le(p + 1 + 4 * w);
  }
  d.magnitude = m;
  return d;
}

// Values of the types whose bytes have a set width; `p` has them all.
[[gnu::always_inline]] inline void DecodeFixedSize(Decoding decoding,
                                                   uint8_t scale,
                                                   const std::byte* p,
                                                   Value& out) {
  switch (decoding) {
    case Decoding::kByte:
      out = static_cast<uint8_t>(p[0]);
      break;
    case Decoding::kInt16:
      out = static_cast<int16_t>(DecodeU16Le(p));
      break;
    case Decoding::kInt32:
      out = static_cast<int32_t>(DecodeU32Le(p));
      break;
    case Decoding::kComplex:
      out = ComplexId{static_cast<int32_t>(DecodeU32Le(p))};
      break;
    case Decoding::kCurrency:
      out = Currency{static_cast<int64_t>(DecodeU64Le(p))};
      break;
    case Decoding::kFloat:
      out = DecodeFloatLe(p);
      break;
    case Decoding::kDouble:
      out = DecodeDoubleLe(p);
      break;
    case Decoding::kDate:
      out = Date{DecodeDoubleLe(p)};
      break;
    case Decoding::kInt64:
      out = static_cast<int64_t>(DecodeU64Le(p));
      break;
    case Decoding::kGuid: {
      Guid g;
      std::memcpy(g.bytes.data(), p, 16);
      out = g;
      break;
    }
    case Decoding::kNumeric:
      out = DecodeNumeric(p, scale);
      break;
    default:  // the types whose length is the data's, and Yes/No
      break;
  }
}

}  // namespace

void DecodeFixedWidthValue(Decoding decoding, uint8_t scale, const std::byte* p,
                           Value& out) {
  DecodeFixedSize(decoding, scale, p, out);
}

RowDecoder::RowDecoder(const ReadContext& ctx, const TableDefinition& table)
    : ctx_(&ctx),
      has_var_(table.var_columns != 0),
      spare_(table.columns.size()) {
  columns_.reserve(table.columns.size());
  for (const ColumnDef& c : table.columns) {
    const ColumnType& type = c.Type();
    Column& k = columns_.emplace_back();
    k.decoding = type.decoding;
    k.fixed = c.fixed;
    k.fixed_size = !type.variable_width && type.decoding != Decoding::kBool;
    k.scale = c.scale;
    k.mask_bit = static_cast<uint8_t>(1u << (c.row_index % 8));
    k.mask_byte = static_cast<uint16_t>(c.row_index / 8);
    k.row_index = c.row_index;
    k.var_index = c.var_index;
    k.fixed_offset = c.fixed_offset;
    // Types whose length is the data's read the column's own length when
    // fixed.
    k.width = type.variable_width ? (c.fixed ? c.length : 0u) : type.width;
  }
}

Status RowDecoder::DecodeData(const Column& c, const Row& row, Bytes data,
                              const RowOptions& options, Value& out,
                              Value& spare) {
  const std::byte* p = data.data();
  switch (c.decoding) {
    case Decoding::kText:
      ctx_->AppendText(data, &TextSlot(out, spare));
      break;
    case Decoding::kAsciiText: {
      const void* nul = std::memchr(p, 0, data.size());
      size_t n =
          nul == nullptr
              ? data.size()
              : static_cast<size_t>(static_cast<const std::byte*>(nul) - p);
      TextSlot(out, spare).assign(reinterpret_cast<const char*>(p), n);
      break;
    }
    case Decoding::kMemo:
    case Decoding::kLongBinary: {
      // The bytes are decoded where they lie; only a chain is joined first.
      // Short values sit in their field and need no lookup.
      std::optional<Bytes> lv = InlineLongValue(data);
      if (!lv) {
        JET_ASSIGN_OR_RETURN(
            lv, FindLongValue(*ctx_, row, data, &long_value_,
                              options.freed_long_values, options.claims));
      }
      if (!lv) {
        SetNull(out, spare);
      } else if (c.decoding == Decoding::kMemo) {
        ctx_->AppendText(*lv, &TextSlot(out, spare));
      } else {
        CopyBytes(*lv, out, spare);
      }
      break;
    }
    case Decoding::kBinary:
      CopyBytes(data, out, spare);
      break;
    default:  // fixed-size types, decoded by the caller
      break;
  }
  return Status::Ok();
}

// Jet 4 row:                          Jet 3 row:
//   0    2  column count                0  1  column count
//   2    .. fixed columns               1  .. fixed columns
//   ..   variable data                  .. variable data
//   end-nm-4-2k  offset k (backwards)   offsets, 1 byte each, backwards,
//   end-nm-2  2  variable count            then the jump table
//   end-nm   nm  null mask              end-nm-1 1 variable count
//                                       end-nm nm null mask
// nm = (column count + 7) / 8; a set bit means the column has a value.
Status RowDecoder::Decode(const Row& row, std::span<Value> out,
                          const RowOptions& options) {
  const Format& f = ctx_->format;
  const size_t len = row.bytes.size();
  const std::byte* r = row.bytes.data();
  auto bad = [&row](std::string_view what) { return Corrupt(row.page, what); };
  if (len < f.row_count_size) return bad("row shorter than its header");
  size_t ncols = f.row_count_size == 1 ? DecodeU8(r) : DecodeU16Le(r);
  size_t nm = (ncols + 7) / 8;
  if (nm + 2 * f.row_count_size > len)
    return bad("row shorter than its null mask");
  const std::byte* mask = r + len - nm;

  // A table without variable-length columns stores rows without the
  // variable count and offsets.
  size_t var_pos = len - nm - (has_var_ ? f.row_count_size : 0);
  size_t var_count = 0;
  if (has_var_) {
    var_count = f.row_count_size == 1 ? DecodeU8(r + var_pos)
                                      : DecodeU16Le(r + var_pos);
  }

  // Offsets of the variable columns, read on demand below.
  size_t jumps = 0;
  size_t first_entry = 0;  // position of offset 0's low byte
  size_t data_end = var_pos;
  if (has_var_ && f.jet3) {
    jumps = (len - 1) / 256;
    if (var_pos < jumps + 1) return bad("row jump table outside the row");
    first_entry = var_pos - jumps - 1;
    if (first_entry < var_count) return bad("row offsets outside the row");
    data_end = first_entry - var_count;
    // Entry j matters only to offsets of (j + 1) * 256 and up, and no valid
    // offset lies past the data: when the trailer alone carries the row
    // over a mark, the entries for marks beyond the data are unused, and
    // what they hold is not read (more than one of them when there are
    // very many variable columns).
    jumps = std::min(jumps, data_end / 256);
  } else if (has_var_) {
    if (var_pos < 2 * (var_count + 1))
      return bad("row offsets outside the row");
    first_entry = var_pos - 2;
    data_end = var_pos - 2 * (var_count + 1);
  }
  const bool jet3 = f.jet3;
  auto var_offset = [&](size_t k) -> size_t {
    if (!jet3) return DecodeU16Le(r + first_entry - 2 * k);
    size_t used = 0;
    for (size_t j = 0; j < jumps; ++j) {
      if (k >= DecodeU8(r + var_pos - 1 - j)) used = j + 1;
    }
    return DecodeU8(r + first_entry - k) + 256 * used;
  };

  const size_t fixed_base = f.row_count_size;
  const size_t n = std::min(columns_.size(), out.size());
  for (size_t i = 0; i < n; ++i) {
    const Column& c = columns_[i];
    Value& v = out[i];
    Value& spare = spare_[i];
    if (options.wanted != nullptr && !(*options.wanted)[i]) {
      SetNull(v, spare);
      continue;
    }
    if (c.row_index >= ncols) {
      // Written before the column was added. A Yes/No value is nothing but
      // its null-mask bit and Access has no Null Yes/No: it reads No.
      if (c.decoding == Decoding::kBool) {
        v = false;
      } else {
        SetNull(v, spare);
      }
      continue;
    }
    bool present = (DecodeU8(mask + c.mask_byte) & c.mask_bit) != 0;
    if (c.decoding == Decoding::kBool) {
      v = present;
      continue;
    }
    if (!present) {
      SetNull(v, spare);
      continue;
    }
    Bytes data;
    if (c.fixed) {
      size_t at = fixed_base + c.fixed_offset;
      if (!InBounds(data_end, at, c.width))
        return bad("fixed column outside the row");
      data = row.bytes.subspan(at, c.width);
    } else {
      if (c.var_index >= var_count) {
        SetNull(v, spare);
        continue;
      }
      size_t start = var_offset(c.var_index);
      size_t end = var_offset(size_t{c.var_index} + 1);
      if (start > end || end > data_end)
        return bad("variable column outside the row");
      data = row.bytes.subspan(start, end - start);
      if (data.size() < c.width) {
        return bad("variable column shorter than its type");
      }
    }
    if (c.fixed_size) {
      DecodeFixedSize(c.decoding, c.scale, data.data(), v);
    } else {
      JET_RETURN_IF_ERROR(DecodeData(c, row, data, options, v, spare));
    }
  }
  return Status::Ok();
}

Status DecodeRow(const ReadContext& ctx, const TableDefinition& table,
                 const Row& row, std::span<Value> out,
                 const RowOptions& options) {
  return RowDecoder(ctx, table).Decode(row, out, options);
}

}  // namespace jet
