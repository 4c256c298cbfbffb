// Rows of a table: a row's bytes to one value per column.
#include "jet/row_decoder.h"

#include <algorithm>
#include <cstring>

namespace jet {

namespace {

// A value that turns Null hands its buffer to its column's spare; the
// column's next text or bytes take it back.
[[gnu::always_inline]] inline void SetNull(Value& v, Value& spare) {
  if (std::holds_alternative<Null>(v)) return;
  if (std::holds_alternative<std::string>(v) ||
      std::holds_alternative<Binary>(v)) {
    spare = std::move(v);
  }
  v = Null{};
}

// The T that `v` holds, once holds_alternative has said so: the compiler
// then knows the address is not null, and drops get_if's test of it, which
// std::get_if(&v) alone would make for every value.
template <typename T>
[[gnu::always_inline]] inline T& Held(Value& v) {
  return *std::get_if<T>(std::addressof(v));
}

// Stores `x` in `v`, in place when `v` already holds a T (a column's
// values are of one type, so it does from the second row on).
template <typename T>
[[gnu::always_inline]] inline void Put(Value& v, T x) {
  if (std::holds_alternative<T>(v)) {
    Held<T>(v) = x;
  } else {
    v = x;
  }
}

template <typename T>
[[gnu::always_inline]] inline T& Slot(Value& v, Value& spare) {
  if (std::holds_alternative<T>(v)) return Held<T>(v);
  if (std::holds_alternative<T>(spare)) {
    return v.emplace<T>(std::move(Held<T>(spare)));
  }
  return v.emplace<T>();
}

[[gnu::always_inline]] inline std::string& TextSlot(Value& v, Value& spare) {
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
      Put(out, static_cast<uint8_t>(p[0]));
      break;
    case Decoding::kInt16:
      Put(out, static_cast<int16_t>(DecodeU16Le(p)));
      break;
    case Decoding::kInt32:
      Put(out, static_cast<int32_t>(DecodeU32Le(p)));
      break;
    case Decoding::kComplex:
      Put(out, ComplexId{static_cast<int32_t>(DecodeU32Le(p))});
      break;
    case Decoding::kCurrency:
      Put(out, Currency{static_cast<int64_t>(DecodeU64Le(p))});
      break;
    case Decoding::kFloat:
      Put(out, DecodeFloatLe(p));
      break;
    case Decoding::kDouble:
      Put(out, DecodeDoubleLe(p));
      break;
    case Decoding::kDate:
      Put(out, Date{DecodeDoubleLe(p)});
      break;
    case Decoding::kInt64:
      Put(out, static_cast<int64_t>(DecodeU64Le(p)));
      break;
    case Decoding::kGuid: {
      Guid g;
      std::memcpy(g.bytes.data(), p, 16);
      Put(out, g);
      break;
    }
    case Decoding::kNumeric:
      Put(out, DecodeNumeric(p, scale));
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

RowDecoder::Op RowDecoder::FixedOp(Decoding decoding) {
  switch (decoding) {
    case Decoding::kByte:
      return Op::kByte;
    case Decoding::kInt16:
      return Op::kInt16;
    case Decoding::kInt32:
      return Op::kInt32;
    case Decoding::kInt64:
      return Op::kInt64;
    case Decoding::kCurrency:
      return Op::kCurrency;
    case Decoding::kFloat:
      return Op::kFloat;
    case Decoding::kDouble:
      return Op::kDouble;
    case Decoding::kDate:
      return Op::kDate;
    default:
      return Op::kFixedOther;
  }
}

RowDecoder::RowDecoder(const ReadContext& ctx, const TableDefinition& table)
    : ctx_(&ctx),
      has_var_(table.var_columns != 0),
      jet3_(ctx.format.jet3),
      spare_(table.columns.size()) {
  columns_.reserve(table.columns.size());
  for (const ColumnDef& c : table.columns) {
    const ColumnType& type = c.Type();
    Column& k = columns_.emplace_back();
    k.decoding = type.decoding;
    k.fixed = c.fixed;
    k.fixed_size = !type.variable_width && type.decoding != Decoding::kBool;
    const bool long_value = type.decoding == Decoding::kMemo ||
                            type.decoding == Decoding::kLongBinary;
    k.op = type.decoding == Decoding::kBool ? Op::kBool
           : k.fixed_size && c.fixed        ? FixedOp(type.decoding)
           : type.decoding == Decoding::kText && !c.fixed ? Op::kVarText
           : long_value && !c.fixed                       ? Op::kVarLong
                                                          : Op::kGeneral;
    row_columns_ = std::max<size_t>(row_columns_, size_t{c.row_index} + 1);
    k.scale = c.scale;
    k.mask_bit = static_cast<uint8_t>(1u << (c.row_index % 8));
    k.mask_byte = static_cast<uint16_t>(c.row_index / 8);
    k.row_index = c.row_index;
    k.var_index = c.var_index;
    k.fixed_offset = c.fixed_offset;
    // Types whose length is the data's read the column's own length when
    // fixed.
    k.width = type.variable_width ? (c.fixed ? c.length : 0u) : type.width;
    if (c.fixed) {
      fixed_end_ =
          std::max<size_t>(fixed_end_, size_t{k.fixed_offset} + k.width);
    }
  }
}

Status RowDecoder::DecodeData(const Column& c, const Row& row, Bytes data,
                              const RowOptions& options, Value& out,
                              Value& spare) {
  const std::byte* p = data.data();
  switch (c.decoding) {
    case Decoding::kText:
      AppendText(data, &TextSlot(out, spare));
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
        AppendText(*lv, &TextSlot(out, spare));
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

struct RowDecoder::Layout {
  const std::byte* r;     // the row's bytes
  const std::byte* mask;  // its null mask
  size_t fixed_base;      // where the fixed area starts
  size_t ncols;           // the columns the row holds
  size_t var_count;       // its variable columns
  size_t var_pos;         // where the variable count lies
  size_t jumps;           // Jet 3: jump-table entries that matter
  size_t first_entry;     // position of offset 0 (its low byte)
  size_t data_end;        // where the column data ends
  bool jet3;

  // Jet 4 row:                          Jet 3 row:
  //   0    2  column count                0  1  column count
  //   2    .. fixed columns               1  .. fixed columns
  //   ..   variable data                  .. variable data
  //   end-nm-4-2k  offset k (backwards)   offsets, 1 byte each, backwards,
  //   end-nm-2  2  variable count            then the jump table
  //   end-nm   nm  null mask              end-nm-1 1 variable count
  //                                       end-nm nm null mask
  // nm = (column count + 7) / 8; a set bit means the column has a value.
  // Reads the layout of a row of `ncols` columns (its count, read by the
  // caller); returns what is wrong with the row, or null.
  [[gnu::always_inline]] const char* Read(const Format& f, bool has_var,
                                          Bytes row, size_t ncols_) {
    const size_t len = row.size();
    r = row.data();
    ncols = ncols_;
    jet3 = f.jet3;
    fixed_base = f.row_count_size;
    size_t nm = (ncols + 7) / 8;
    if (nm + 2 * f.row_count_size > len)
      return "row shorter than its null mask";
    mask = r + len - nm;

    // A table without variable-length columns stores rows without the
    // variable count and offsets.
    var_pos = len - nm - (has_var ? f.row_count_size : 0);
    var_count = 0;
    if (has_var) {
      var_count = f.row_count_size == 1 ? DecodeU8(r + var_pos)
                                        : DecodeU16Le(r + var_pos);
    }

    // Offsets of the variable columns, read on demand.
    jumps = 0;
    first_entry = 0;
    data_end = var_pos;
    if (has_var && jet3) {
      jumps = (len - 1) / 256;
      if (var_pos < jumps + 1) return "row jump table outside the row";
      first_entry = var_pos - jumps - 1;
      if (first_entry < var_count) return "row offsets outside the row";
      data_end = first_entry - var_count;
      // Entry j matters only to offsets of (j + 1) * 256 and up, and no
      // valid offset lies past the data: when the trailer alone carries the
      // row over a mark, the entries for marks beyond the data are unused,
      // and what they hold is not read (more than one of them when there
      // are very many variable columns).
      jumps = std::min(jumps, data_end / 256);
    } else if (has_var) {
      if (var_pos < 2 * (var_count + 1)) return "row offsets outside the row";
      first_entry = var_pos - 2;
      data_end = var_pos - 2 * (var_count + 1);
    }
    return nullptr;
  }

  // Where variable column k starts (and k - 1 ends).
  [[gnu::always_inline]] size_t VarOffset(size_t k) const {
    if (!jet3) return DecodeU16Le(r + first_entry - 2 * k);
    size_t used = 0;
    for (size_t j = 0; j < jumps; ++j) {
      if (k >= DecodeU8(r + var_pos - 1 - j)) used = j + 1;
    }
    return DecodeU8(r + first_entry - k) + 256 * used;
  }

  // The bytes of variable column `c`: false when it holds none (Null), and
  // `*damage` set when its offsets make no sense.
  [[gnu::always_inline]] bool VarData(const Column& c, Bytes* data,
                                      const char** damage) const {
    if (c.var_index >= var_count) return false;
    size_t start = VarOffset(c.var_index);
    size_t end = VarOffset(size_t{c.var_index} + 1);
    if (start > end || end > data_end) [[unlikely]] {
      *damage = "variable column outside the row";
      return false;
    }
    if (end - start < c.width) [[unlikely]] {
      *damage = "variable column shorter than its type";
      return false;
    }
    *data = Bytes(r + start, end - start);
    return true;
  }
};

bool RowDecoder::OffsetsInOrder(const Row& row) const {
  const Format& f = ctx_->format;
  if (row.bytes.size() < f.row_count_size) return false;
  const std::byte* r = row.bytes.data();
  const size_t ncols = f.row_count_size == 1 ? DecodeU8(r) : DecodeU16Le(r);
  Layout l;
  if (l.Read(f, has_var_, row.bytes, ncols) != nullptr) return false;
  if (l.var_count > ncols) return false;
  size_t previous = l.fixed_base;
  for (size_t k = 0; k <= l.var_count && has_var_; ++k) {
    const size_t offset = l.VarOffset(k);
    if (offset < previous || offset > l.data_end) return false;
    previous = offset;
  }
  return true;
}

template <bool kEvery>
Status RowDecoder::DecodeColumns(const Row& row, size_t ncols,
                                 std::span<Value> out,
                                 const RowOptions& options) {
  auto bad = [&row](std::string_view what) { return Corrupt(row.page, what); };
  Layout l;
  if (const char* damage = l.Read(ctx_->format, has_var_, row.bytes, ncols)) {
    return bad(damage);
  }
  const std::byte* r = l.r;
  // The fixed area of every column lies inside the row's data: no fixed
  // column needs a check of its own.
  const bool fixed_inside = InBounds(l.data_end, l.fixed_base, fixed_end_);

  const size_t n = std::min(columns_.size(), out.size());
  const Column* columns = columns_.data();
  Value* spares = spare_.data();
  const std::vector<bool>* wanted = options.wanted;
  for (size_t i = 0; i < n; ++i) {
    const Column& c = columns[i];
    Value& v = out[i];
    if constexpr (!kEvery) {
      if (wanted != nullptr && !(*wanted)[i]) {
        SetNull(v, spares[i]);
        continue;
      }
      if (c.row_index >= l.ncols) {
        // Written before the column was added. A Yes/No value is nothing
        // but its null-mask bit and Access has no Null Yes/No: it reads No.
        if (c.decoding == Decoding::kBool) {
          Put(v, false);
        } else {
          SetNull(v, spares[i]);
        }
        continue;
      }
    }
    const bool present = (DecodeU8(l.mask + c.mask_byte) & c.mask_bit) != 0;
    if (c.op == Op::kBool) {
      Put(v, present);
      continue;
    }
    if (!present) {
      SetNull(v, spares[i]);
      continue;
    }
    // A value in the fixed area: checked against the row once, by
    // fixed_inside, when the row holds the whole area.
    const std::byte* p = nullptr;
    if (c.fixed) {
      const size_t at = l.fixed_base + c.fixed_offset;
      if (!fixed_inside && !InBounds(l.data_end, at, c.width)) [[unlikely]] {
        return bad("fixed column outside the row");
      }
      p = r + at;
    }
    switch (c.op) {
      case Op::kByte:
        Put(v, static_cast<uint8_t>(p[0]));
        break;
      case Op::kInt16:
        Put(v, static_cast<int16_t>(DecodeU16Le(p)));
        break;
      case Op::kInt32:
        Put(v, static_cast<int32_t>(DecodeU32Le(p)));
        break;
      case Op::kInt64:
        Put(v, static_cast<int64_t>(DecodeU64Le(p)));
        break;
      case Op::kCurrency:
        Put(v, Currency{static_cast<int64_t>(DecodeU64Le(p))});
        break;
      case Op::kFloat:
        Put(v, DecodeFloatLe(p));
        break;
      case Op::kDouble:
        Put(v, DecodeDoubleLe(p));
        break;
      case Op::kDate:
        Put(v, Date{DecodeDoubleLe(p)});
        break;
      case Op::kFixedOther:
        DecodeFixedSize(c.decoding, c.scale, p, v);
        break;
      case Op::kVarText: {
        Bytes data;
        const char* damage = nullptr;
        if (!l.VarData(c, &data, &damage)) {
          if (damage != nullptr) [[unlikely]] {
            return bad(damage);
          }
          SetNull(v, spares[i]);
        } else {
          AppendText(data, &TextSlot(v, spares[i]));
        }
        break;
      }
      case Op::kVarLong:
      case Op::kGeneral: {
        Bytes data;
        if (c.fixed) {
          data = Bytes(p, c.width);
        } else {
          const char* damage = nullptr;
          if (!l.VarData(c, &data, &damage)) {
            if (damage != nullptr) [[unlikely]] {
              return bad(damage);
            }
            SetNull(v, spares[i]);
            break;
          }
        }
        if (c.op == Op::kVarLong) {
          // Most Memos are short and lie in their field.
          std::optional<Bytes> lv = InlineLongValue(data);
          if (lv && c.decoding == Decoding::kMemo) {
            AppendText(*lv, &TextSlot(v, spares[i]));
            break;
          }
        }
        if (c.fixed_size) {
          DecodeFixedSize(c.decoding, c.scale, data.data(), v);
        } else {
          JET_RETURN_IF_ERROR(DecodeData(c, row, data, options, v, spares[i]));
        }
        break;
      }
      case Op::kBool:
        break;
    }
  }
  return Status::Ok();
}

template Status RowDecoder::DecodeColumns<true>(const Row&, size_t,
                                                std::span<Value>,
                                                const RowOptions&);
template Status RowDecoder::DecodeColumns<false>(const Row&, size_t,
                                                 std::span<Value>,
                                                 const RowOptions&);

Status DecodeRow(const ReadContext& ctx, const TableDefinition& table,
                 const Row& row, std::span<Value> out,
                 const RowOptions& options) {
  return RowDecoder(ctx, table).Decode(row, out, options);
}

}  // namespace jet
