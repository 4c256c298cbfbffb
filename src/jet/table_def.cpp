// Table definitions (TDEF pages): columns, their layout in rows, usage maps.
#include "jet/table_def.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace jet {
namespace {

// First TDEF page:
//   0x00 1  page kind 0x02
//   0x04 4  next definition page (0: none)
//   0x08 4  definition length
//   then the header fields of Format (row count, column counts, index
//   counts, usage-map pointers), the real-index entries, the column
//   entries, the column names, the index definitions.
// A continuation page repeats the 8-byte page head; its content follows.
constexpr uint8_t kTdefPage = 0x02;
constexpr size_t kPageHead = 8;

// A definition's pages back to back, and which page each byte came from,
// so that damage is reported on the page that holds it.
struct Definition {
  std::vector<std::byte> bytes;
  std::vector<std::pair<size_t, uint32_t>> pieces;  // (first byte, page)

  uint32_t PageAt(size_t pos) const {
    uint32_t page = pieces.front().second;
    for (const auto& [start, number] : pieces) {
      if (start > pos) break;
      page = number;
    }
    return page;
  }
};

// With `salvage`, a continuation page that fails ends the definition
// there, reported under `table`.
Result<Definition> CollectDefinition(const ReadContext& ctx, uint32_t first,
                                     SalvageSink* salvage,
                                     std::string_view table) {
  Definition def;
  std::unordered_set<uint32_t> seen;
  uint32_t number = first;
  bool first_page = true;
  while (number != 0 || first_page) {
    Result<Page> page = Corrupt(number, "table definition pages form a loop");
    if (!seen.insert(number).second) {
      // `page` says so.
    } else if (seen.size() > ctx.pages.page_count()) {
      page = Corrupt(number, "table definition chain longer than the file");
    } else {
      page = ctx.Read(number);
      if (page.ok() && page->kind() != kTdefPage) {
        page = page->Corrupt("expected a table definition page");
      }
    }
    if (!page.ok()) {
      if (first_page || salvage == nullptr) return page.take_error();
      salvage->Report({std::string(table), number, SalvageReport::kWholePage,
                       page.error().description()});
      break;
    }
    Bytes content = first_page ? page->bytes : page->bytes.subspan(kPageHead);
    def.pieces.emplace_back(def.bytes.size(), page->number);
    def.bytes.insert(def.bytes.end(), content.begin(), content.end());
    number = DecodeU32Le(page->bytes.data() + 4);
    first_page = false;
  }
  JET_RETURN_IF_ERROR(ctx.pages.Intact());
  return def;
}

// Column entry, at the Format's offsets (Jet 3 / Jet 4 and ACE):
//   col_type 1, col_number 2, col_var_index 2, col_row_index 2,
//   collation 2 (+0x09 / +0x0B; Numeric: precision 1 and scale 1 at +0x0B;
//   complex: u32 ComplexID at +0x0B), col_flags 1, col_flags2 1 (Jet 4
//   only), col_fixed_offset 2, col_length 2.
// First flag byte: 0x01 fixed, 0x02 may be null, 0x04 autonumber, 0x80
// hyperlink (0x10, 0x20, 0x40 have no known meaning). Second: 0x01
// compressed text, 0x04 / 0x08 id and foreign-key columns of a complex
// column's flat table, 0x10 attachment columns, 0x20 version history,
// 0xC0 calculated.
void DecodeColumnEntry(const Format& f, Bytes entry, ColumnDef* c) {
  const std::byte* e = entry.data();
  c->type = DecodeU8(e + f.col_type);
  c->number = DecodeU16Le(e + f.col_number);
  c->var_index = DecodeU16Le(e + f.col_var_index);
  c->row_index = DecodeU16Le(e + f.col_row_index);
  c->precision = DecodeU8(e + f.col_precision);
  c->scale = DecodeU8(e + f.col_scale);
  c->collation = DecodeU16Le(e + f.col_collation);
  c->flags = DecodeU8(e + f.col_flags);
  c->flags2 = f.col_flags2 != 0 ? DecodeU8(e + f.col_flags2) : 0;
  c->fixed = (c->flags & 0x01) != 0;
  c->may_be_null = (c->flags & 0x02) != 0;
  c->autonumber = (c->flags & 0x04) != 0;
  c->hyperlink = (c->flags & 0x80) != 0;
  c->compressed = (c->flags2 & 0x01) != 0;
  c->calculated = (c->flags2 & 0xC0) != 0;
  if (c->type == kColComplex && !f.jet3) {
    c->complex_id = DecodeU32Le(e + f.col_precision);
  }
  c->fixed_offset = DecodeU16Le(e + f.col_fixed_offset);
  c->length = DecodeU16Le(e + f.col_length);
}

}  // namespace

const ColumnDef* TableDefinition::Column(uint16_t number) const {
  for (const ColumnDef& c : columns) {
    if (c.number == number) return &c;
  }
  return nullptr;
}

namespace {

// The columns, indexes and usage maps `def` holds, the definition whose
// first page is `page`.
Result<TableDefinition> ParseDefinition(const ReadContext& ctx, uint32_t page,
                                        const Definition& def) {
  const Format& f = ctx.format;
  ByteView head{Bytes(def.bytes)};
  ByteCursor in{Bytes(def.bytes)};
  auto bad = [&](std::string_view what) {
    return Corrupt(def.PageAt(in.pos()), what);
  };

  TableDefinition t;
  t.page = page;
  uint16_t num_cols = 0, num_var = 0;
  uint32_t num_real_idx = 0, num_logical_idx = 0;
  if (!head.U32(f.tdef_row_count, &t.row_count) ||
      !head.U8(f.tdef_table_type, &t.table_type) ||
      !head.U16(f.tdef_num_cols, &num_cols) ||
      !head.U16(f.tdef_var_cols, &num_var) ||
      !head.U32(f.tdef_num_real_idx, &num_real_idx) ||
      !head.U32(f.tdef_num_logical_idx, &num_logical_idx) ||
      !head.U32(f.tdef_used_pages, &t.used_pages_ptr) ||
      !in.Seek(f.tdef_header_end)) {
    return Corrupt(page, "table definition header cut short");
  }
  // Each real index needs its entry here and a definition later: a count
  // the buffer cannot hold is damage, not a reason to allocate.
  if (num_real_idx > def.bytes.size() / f.real_idx_entry) {
    return Corrupt(page, "index count larger than the table definition");
  }
  if (num_cols > def.bytes.size() / f.col_entry) {
    return Corrupt(page, "column count larger than the table definition");
  }
  if (!in.Skip(size_t{num_real_idx} * f.real_idx_entry)) {
    return bad("column entry cut short");
  }
  t.columns.resize(num_cols);
  for (ColumnDef& c : t.columns) {
    Bytes entry;
    if (!in.Take(f.col_entry, &entry)) return bad("column entry cut short");
    DecodeColumnEntry(f, entry, &c);
  }
  for (ColumnDef& c : t.columns) {
    size_t len = 0;
    if (f.col_name_len_size == 1) {
      uint8_t n;
      if (!in.U8(&n)) return bad("column name cut short");
      len = n;
    } else {
      uint16_t n;
      if (!in.U16(&n)) return bad("column name cut short");
      len = n;
    }
    Bytes name;
    if (!in.Take(len, &name)) {
      return bad("column name runs past the definition");
    }
    if (f.jet3) {
      ctx.code_page.Append(name, &c.name);
    } else {
      AppendUtf16Le(name, &c.name);
    }
  }
  IndexPartsAt at;
  at.stats = f.tdef_header_end;
  at.defs = in.pos();
  at.real_count = num_real_idx;
  at.logical_count = num_logical_idx;
  std::vector<uint16_t> numbers;
  numbers.reserve(t.columns.size());
  for (const ColumnDef& c : t.columns) numbers.push_back(c.number);
  auto indexes =
      ReadIndexDefinitions(ctx, Bytes(def.bytes), at, numbers,
                           [&def](size_t pos) { return def.PageAt(pos); });
  if (indexes.ok()) {
    t.real_indexes = std::move(indexes->real);
    t.indexes = std::move(indexes->logical);
  } else {
    t.index_error = indexes.take_error();
  }
  auto by_number = [](const ColumnDef& a, const ColumnDef& b) {
    return a.number < b.number;
  };
  // Most definitions list their columns in order already; sorting them
  // anyway would cost a buffer and a move of every entry.
  if (!std::is_sorted(t.columns.begin(), t.columns.end(), by_number)) {
    std::stable_sort(t.columns.begin(), t.columns.end(), by_number);
  }
  for (const ColumnDef& c : t.columns) {
    if (c.fixed) {
      t.fixed_data_end = std::max<uint16_t>(
          t.fixed_data_end, static_cast<uint16_t>(c.fixed_offset + c.length));
    }
  }
  t.var_columns = num_var;
  return t;
}

}  // namespace

Result<TableDefinition> ReadTableDefinition(const ReadContext& ctx,
                                            uint32_t page) {
  JET_ASSIGN_OR_RETURN(Definition def,
                       CollectDefinition(ctx, page, nullptr, ""));
  return ParseDefinition(ctx, page, def);
}

Result<TableDefinition> ReadTableDefinition(const ReadContext& ctx,
                                            uint32_t page, SalvageSink& salvage,
                                            std::string_view table) {
  JET_ASSIGN_OR_RETURN(Definition def,
                       CollectDefinition(ctx, page, &salvage, table));
  return ParseDefinition(ctx, page, def);
}

}  // namespace jet
