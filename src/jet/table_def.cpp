// Table definitions (TDEF pages): columns, their layout in rows, usage maps.
#include "jet/table_def.h"

#include <algorithm>
#include <unordered_set>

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

// Concatenates the definition's pages into one buffer.
Result<std::vector<std::byte>> CollectDefinition(const PageReader& pages,
                                                 uint32_t first) {
  std::vector<std::byte> def;
  std::unordered_set<uint32_t> seen;
  uint32_t page = first;
  bool first_page = true;
  while (page != 0 || first_page) {
    if (!seen.insert(page).second) {
      return Corrupt(page, "table definition pages form a loop");
    }
    if (seen.size() > pages.page_count()) {
      return Corrupt(page, "table definition chain longer than the file");
    }
    JET_ASSIGN_OR_RETURN(Bytes bytes, pages.Page(page));
    if (static_cast<uint8_t>(bytes[0]) != kTdefPage) {
      return Corrupt(page, "expected a table definition page");
    }
    if (first_page) {
      def.insert(def.end(), bytes.begin(), bytes.end());
    } else {
      def.insert(def.end(), bytes.begin() + kPageHead, bytes.end());
    }
    page = DecodeU32Le(bytes.data() + 4);
    first_page = false;
  }
  return def;
}

}  // namespace

Result<TableDefinition> ReadTableDefinition(const PageReader& pages,
                                            const Format& f,
                                            const CodePage* code_page,
                                            uint32_t page) {
  JET_ASSIGN_OR_RETURN(std::vector<std::byte> buf,
                       CollectDefinition(pages, page));
  ByteView def{Bytes(buf)};
  auto bad = [page](std::string_view what) { return Corrupt(page, what); };

  TableDefinition t;
  t.page = page;
  uint16_t num_cols = 0, num_var = 0;
  uint32_t num_real_idx = 0;
  if (!def.U32(f.tdef_row_count, &t.row_count) ||
      !def.U8(f.tdef_table_type, &t.table_type) ||
      !def.U16(f.tdef_num_cols, &num_cols) ||
      !def.U16(f.tdef_var_cols, &num_var) ||
      !def.U32(f.tdef_num_real_idx, &num_real_idx) ||
      !def.U32(f.tdef_used_pages, &t.used_pages_ptr)) {
    return bad("table definition header cut short");
  }
  // Each real index needs its entry here and a definition later: a count
  // the buffer cannot hold is damage, not a reason to allocate.
  if (num_real_idx > buf.size() / f.real_idx_entry) {
    return bad("index count larger than the table definition");
  }
  if (num_cols > buf.size() / f.col_entry) {
    return bad("column count larger than the table definition");
  }
  size_t off = f.tdef_header_end + size_t{num_real_idx} * f.real_idx_entry;
  t.columns.resize(num_cols);
  for (ColumnDef& c : t.columns) {
    Bytes entry;
    if (!def.Sub(off, f.col_entry, &entry))
      return bad("column entry cut short");
    ByteView e(entry);
    uint8_t flags = 0, flags2 = 0;
    (void)e.U8(f.col_type, &c.type);
    (void)e.U16(f.col_number, &c.number);
    (void)e.U16(f.col_var_index, &c.var_index);
    (void)e.U16(f.col_row_index, &c.row_index);
    (void)e.U8(f.col_precision, &c.precision);
    (void)e.U8(f.col_scale, &c.scale);
    (void)e.U8(f.col_flags, &flags);
    if (f.col_flags2 != 0) (void)e.U8(f.col_flags2, &flags2);
    (void)e.U16(f.col_fixed_offset, &c.fixed_offset);
    (void)e.U16(f.col_length, &c.length);
    c.fixed = (flags & 0x01) != 0;
    c.compressed = (flags2 & 0x01) != 0;
    off += f.col_entry;
  }
  for (ColumnDef& c : t.columns) {
    size_t len = 0;
    if (f.col_name_len_size == 1) {
      uint8_t n;
      if (!def.U8(off, &n)) return bad("column name cut short");
      len = n;
    } else {
      uint16_t n;
      if (!def.U16(off, &n)) return bad("column name cut short");
      len = n;
    }
    off += f.col_name_len_size;
    Bytes name;
    if (!def.Sub(off, len, &name))
      return bad("column name runs past the definition");
    if (f.jet3) {
      if (code_page != nullptr) code_page->Append(name, &c.name);
    } else {
      AppendUtf16Le(name, &c.name);
    }
    off += len;
  }
  std::stable_sort(t.columns.begin(), t.columns.end(),
                   [](const ColumnDef& a, const ColumnDef& b) {
                     return a.number < b.number;
                   });
  for (const ColumnDef& c : t.columns) {
    if (c.fixed) {
      t.fixed_data_end = std::max<uint16_t>(
          t.fixed_data_end, static_cast<uint16_t>(c.fixed_offset + c.length));
    }
  }
  t.var_columns = num_var;
  return t;
}

}  // namespace jet
