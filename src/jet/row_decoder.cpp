// Rows on data pages: where each row lies, and its columns' values.
#include "jet/row_decoder.h"

#include <algorithm>
#include <cstring>

#include "jet/long_value.h"

namespace jet {

Result<uint16_t> RowCount(Bytes page, const Format& f, uint32_t page_no) {
  if (static_cast<uint8_t>(page[0]) != kDataPage) {
    return Corrupt(page_no, "expected a data page");
  }
  uint16_t count = DecodeU16Le(page.data() + f.data_row_count);
  if (!InBounds(page.size(), f.data_row_offsets, size_t{count} * 2)) {
    return Corrupt(page_no, "row count larger than the page");
  }
  return count;
}

// Data page:
//   0x00 1  kind 0x01
//   0x02 2  free space
//   0x04 4  owning TDEF page ("LVAL" on long-value pages, Jet 4)
//   row count and row offset table at the Format's offsets; each offset
//   has flags 0x8000 deleted, 0x4000 overflow in its top bits.
Result<RowSlot> GetRowSlot(Bytes page, const Format& f, uint32_t page_no,
                           uint16_t index) {
  JET_ASSIGN_OR_RETURN(uint16_t count, RowCount(page, f, page_no));
  if (index >= count)
    return Corrupt(page_no, "row number beyond the page's rows");
  const std::byte* table = page.data() + f.data_row_offsets;
  uint16_t raw = DecodeU16Le(table + 2 * size_t{index});
  size_t start = raw & kRowOffsetMask;
  size_t end =
      index == 0
          ? page.size()
          : (DecodeU16Le(table + 2 * (size_t{index} - 1)) & kRowOffsetMask);
  RowSlot slot;
  slot.deleted = (raw & kRowDeleted) != 0;
  slot.overflow = (raw & kRowOverflow) != 0;
  size_t table_end = f.data_row_offsets + size_t{count} * 2;
  if (start < table_end || end > page.size() || start > end) {
    // A deleted row's bounds may be stale; its bytes are never read then.
    if (slot.deleted) return slot;
    return Corrupt(page_no, "row offset outside the page");
  }
  slot.bytes = page.subspan(start, end - start);
  return slot;
}

Result<Bytes> ReadRowAt(const PageReader& pages, const Format& f,
                        uint32_t row_ptr, bool overflow_target) {
  uint32_t page_no = row_ptr >> 8;
  auto index = static_cast<uint16_t>(row_ptr & 0xFF);
  JET_ASSIGN_OR_RETURN(Bytes page, pages.Page(page_no));
  JET_ASSIGN_OR_RETURN(RowSlot slot, GetRowSlot(page, f, page_no, index));
  // The row an overflow pointer names is marked deleted, so that a scan of
  // its page does not return it a second time.
  if (slot.deleted && (!overflow_target || slot.bytes.empty())) {
    return Corrupt(page_no, "row pointer names a deleted row");
  }
  return slot.bytes;
}

namespace {

// Byte width of a fixed-length column's data; 0 for Yes/No, whose value is
// its null-mask bit.
size_t FixedWidth(const ColumnDef& c) {
  switch (c.type) {
    case kColBool:
      return 0;
    case kColByte:
      return 1;
    case kColInt:
      return 2;
    case kColLong:
    case kColFloat:
    case kColComplex:
      return 4;
    case kColMoney:
    case kColDouble:
    case kColDateTime:
    case kColBigInt:
      return 8;
    case kColGuid:
      return 16;
    case kColNumeric:
      return 17;
    default:
      return c.length;
  }
}

std::string& TextSlot(Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) {
    s->clear();
    return *s;
  }
  return v.emplace<std::string>();
}

void AppendText(const RowContext& ctx, Bytes data, std::string* out) {
  if (ctx.format->jet3) {
    ctx.code_page->Append(data, out);
  } else {
    AppendJet4Text(data, out);
  }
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

Status DecodeValue(const RowContext& ctx, const ColumnDef& c, Bytes data,
                   uint32_t page_no, Value& out) {
  const std::byte* p = data.data();
  switch (c.type) {
    case kColByte:
      out = static_cast<uint8_t>(p[0]);
      break;
    case kColInt:
      out = static_cast<int16_t>(DecodeU16Le(p));
      break;
    case kColLong:
      out = static_cast<int32_t>(DecodeU32Le(p));
      break;
    case kColComplex:
      out = ComplexId{static_cast<int32_t>(DecodeU32Le(p))};
      break;
    case kColMoney:
      out = Currency{static_cast<int64_t>(DecodeU64Le(p))};
      break;
    case kColFloat:
      out = DecodeFloatLe(p);
      break;
    case kColDouble:
      out = DecodeDoubleLe(p);
      break;
    case kColDateTime:
      out = Date{DecodeDoubleLe(p)};
      break;
    case kColBigInt:
      out = static_cast<int64_t>(DecodeU64Le(p));
      break;
    case kColGuid: {
      Guid g;
      std::memcpy(g.bytes.data(), p, 16);
      out = g;
      break;
    }
    case kColNumeric:
      out = DecodeNumeric(p, c.scale);
      break;
    case kColText:
      AppendText(ctx, data, &TextSlot(out));
      break;
    case kColDateTimeExt: {
      std::string& s = TextSlot(out);
      for (std::byte b : data) {
        if (b == std::byte{0}) break;
        s.push_back(static_cast<char>(b));
      }
      break;
    }
    case kColMemo:
    case kColOle: {
      JET_ASSIGN_OR_RETURN(
          std::optional<std::vector<std::byte>> lv,
          ReadLongValue(*ctx.pages, *ctx.format, data, page_no));
      if (!lv) {
        out = Null{};
      } else if (c.type == kColMemo) {
        AppendText(ctx, Bytes(*lv), &TextSlot(out));
      } else {
        Binary b;
        b.bytes.resize(lv->size());
        if (!lv->empty()) std::memcpy(b.bytes.data(), lv->data(), lv->size());
        out = std::move(b);
      }
      break;
    }
    default: {  // Binary and any type we do not know: the bytes as stored
      Binary b;
      b.bytes.resize(data.size());
      if (!data.empty()) std::memcpy(b.bytes.data(), data.data(), data.size());
      out = std::move(b);
      break;
    }
  }
  return Status::Ok();
}

}  // namespace

// Jet 4 row:                          Jet 3 row:
//   0    2  column count                0  1  column count
//   2    .. fixed columns               1  .. fixed columns
//   ..   variable data                  .. variable data
//   end-nm-4-2k  offset k (backwards)   offsets, 1 byte each, backwards,
//   end-nm-2  2  variable count            then the jump table
//   end-nm   nm  null mask              end-nm-1 1 variable count
//                                       end-nm nm null mask
// nm = (column count + 7) / 8; a set bit means the column has a value.
Status DecodeRow(const RowContext& ctx, Bytes row, uint32_t page_no,
                 std::span<Value> out) {
  const Format& f = *ctx.format;
  const size_t len = row.size();
  const std::byte* r = row.data();
  auto bad = [page_no](std::string_view what) {
    return Corrupt(page_no, what);
  };
  if (len < f.row_count_size) return bad("row shorter than its header");
  size_t ncols = f.row_count_size == 1 ? DecodeU8(r) : DecodeU16Le(r);
  size_t nm = (ncols + 7) / 8;
  if (nm + 2 * f.row_count_size > len)
    return bad("row shorter than its null mask");
  const std::byte* mask = r + len - nm;

  // A table without variable-length columns stores rows without the
  // variable count and offsets.
  const bool has_var = ctx.table->var_columns != 0;
  size_t var_pos = len - nm - (has_var ? f.row_count_size : 0);
  size_t var_count = 0;
  if (has_var) {
    var_count = f.row_count_size == 1 ? DecodeU8(r + var_pos)
                                      : DecodeU16Le(r + var_pos);
  }

  // Offsets of the variable columns, read on demand below.
  size_t jumps = 0;
  size_t first_entry = 0;  // position of offset 0's low byte
  size_t data_end = var_pos;
  if (has_var && f.jet3) {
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
  } else if (has_var) {
    if (var_pos < 2 * (var_count + 1))
      return bad("row offsets outside the row");
    first_entry = var_pos - 2;
    data_end = var_pos - 2 * (var_count + 1);
  }
  auto var_offset = [&](size_t k) -> size_t {
    if (!f.jet3) return DecodeU16Le(r + first_entry - 2 * k);
    size_t used = 0;
    for (size_t j = 0; j < jumps; ++j) {
      if (k >= DecodeU8(r + var_pos - 1 - j)) used = j + 1;
    }
    return DecodeU8(r + first_entry - k) + 256 * used;
  };

  const size_t fixed_base = f.row_count_size;
  const auto& columns = ctx.table->columns;
  for (size_t i = 0; i < columns.size() && i < out.size(); ++i) {
    const ColumnDef& c = columns[i];
    Value& v = out[i];
    if (ctx.wanted != nullptr && !(*ctx.wanted)[i]) {
      v = Null{};
      continue;
    }
    if (c.row_index >= ncols) {  // written before the column was added
      v = Null{};
      continue;
    }
    bool present = (DecodeU8(mask + c.row_index / 8) >> (c.row_index % 8)) & 1;
    if (c.type == kColBool) {
      v = present;
      continue;
    }
    if (!present) {
      v = Null{};
      continue;
    }
    Bytes data;
    if (c.fixed) {
      size_t width = FixedWidth(c);
      size_t at = fixed_base + c.fixed_offset;
      if (!InBounds(data_end, at, width))
        return bad("fixed column outside the row");
      data = row.subspan(at, width);
    } else {
      if (c.var_index >= var_count) {
        v = Null{};
        continue;
      }
      size_t start = var_offset(c.var_index);
      size_t end = var_offset(size_t{c.var_index} + 1);
      if (start > end || end > data_end)
        return bad("variable column outside the row");
      data = row.subspan(start, end - start);
      bool sized = c.type != kColText && c.type != kColBinary &&
                   c.type != kColMemo && c.type != kColOle &&
                   c.type != kColDateTimeExt;
      if (sized && data.size() < FixedWidth(c)) {
        return bad("variable column shorter than its type");
      }
    }
    JET_RETURN_IF_ERROR(DecodeValue(ctx, c, data, page_no, v));
  }
  return Status::Ok();
}

}  // namespace jet
