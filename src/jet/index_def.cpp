// The index parts of a table definition: real indexes (the B-trees) and
// logical indexes (the named indexes a user sees).
#include "jet/index_def.h"

#include <algorithm>

namespace jet {
namespace {

// Statistics entry, one per real index, from the end of the fixed header
// (Jet 3 / Jet 4 and ACE):
//   +0 4  rows when the statistics were taken
//   +4 4  distinct keys then
//   +8 4  0 (Jet 4 only)
//
// Real-index definition, after the column names (39 / 52 bytes):
//   Jet 3  Jet 4
//   -      +0x00 4   0x00000783
//   +0x00  +0x04 30  ten (u16 column number, u8 order) slots; order 0x01
//                    ascending, 0x00 descending; column 0xFFFF: unused
//   +0x1E  +0x22 4   row pointer to the index's used-pages map
//   +0x22  +0x26 4   first (root) page
//   -      +0x2A 4   leftover bytes
//   +0x26  +0x2E 1   flags: 0x01 unique, 0x02 ignore nulls, 0x08 required
//   -      +0x2F 5   0
//
// Logical-index entry, after the real-index definitions (20 / 28 bytes):
//   Jet 3  Jet 4
//   -      +0x00 4   0x00000659
//   +0x00  +0x04 4   logical index number
//   +0x04  +0x08 4   real index number
//   +0x08  +0x0C 1   relationship side: 0 none, 1 referenced, 2 referencing
//   +0x09  +0x0D 4   the related logical index over there; 0xFFFFFFFF: none
//   +0x0D  +0x11 4   TDEF page of the other table; 0: none
//   +0x11  +0x15 1   cascade updates (foreign keys; 0x04 elsewhere)
//   +0x12  +0x16 1   cascade deletes (likewise)
//   +0x13  +0x17 1   kind: 0 plain, 1 primary key, 2 foreign key
//   -      +0x18 4   0
//
// Then one name per logical index, in the same order: Jet 3 u8 length and
// code-page bytes, Jet 4 u16 byte length and UTF-16LE.
constexpr size_t kKeySlots = 10;
constexpr size_t kKeySlotSize = 3;
constexpr uint16_t kUnusedSlot = 0xFFFF;

RealIndex DecodeRealIndex(const Format& f, const std::byte* e) {
  RealIndex r;
  for (size_t i = 0; i < kKeySlots; ++i) {
    const std::byte* slot = e + f.real_idx_def_cols + i * kKeySlotSize;
    uint16_t column = DecodeU16Le(slot);
    if (column == kUnusedSlot) continue;
    r.columns.push_back({column, DecodeU8(slot + 2) == 0x00});
  }
  r.used_pages_ptr = DecodeU32Le(e + f.real_idx_def_used);
  r.root_page = DecodeU32Le(e + f.real_idx_def_root);
  r.flags = DecodeU8(e + f.real_idx_def_flags);
  return r;
}

LogicalIndex DecodeLogicalIndex(const Format& f, const std::byte* e) {
  const std::byte* p = e + f.logical_idx_number;
  LogicalIndex l;
  l.number = DecodeU32Le(p);
  l.real_index = DecodeU32Le(p + 0x04);
  l.side = static_cast<RelationSide>(DecodeU8(p + 0x08));
  l.related_index = DecodeU32Le(p + 0x09);
  l.related_table_page = DecodeU32Le(p + 0x0D);
  l.kind = static_cast<IndexKind>(DecodeU8(p + 0x13));
  if (l.kind == IndexKind::kForeignKey) {
    l.cascade_updates = (DecodeU8(p + 0x11) & 0x01) != 0;
    l.cascade_deletes = (DecodeU8(p + 0x12) & 0x01) != 0;
  }
  return l;
}

}  // namespace

Result<IndexDefinitions> ReadIndexDefinitions(
    const ReadContext& ctx, Bytes def, const IndexPartsAt& at,
    const std::vector<uint16_t>& columns,
    const std::function<uint32_t(size_t)>& page_at) {
  const Format& f = ctx.format;
  const size_t stat_size = f.real_idx_entry;
  ByteCursor in(def, at.defs);
  auto bad = [&](std::string_view what) {
    return Corrupt(page_at(std::min(in.pos(), def.size() - 1)), what);
  };
  // Counts come before anything is allocated for them: each entry must fit
  // in what is left of the definition.
  if (at.defs > def.size() || at.real_count > in.remaining() / f.real_idx_def ||
      !InBounds(def.size(), at.stats, size_t{at.real_count} * stat_size)) {
    return bad("real index count larger than the table definition");
  }
  IndexDefinitions out;
  out.real.reserve(at.real_count);
  for (uint32_t i = 0; i < at.real_count; ++i) {
    Bytes entry;
    if (!in.Take(f.real_idx_def, &entry)) {
      return bad("real index definition cut short");
    }
    RealIndex r = DecodeRealIndex(f, entry.data());
    const std::byte* stat = def.data() + at.stats + i * stat_size;
    r.stat_rows = DecodeU32Le(stat);
    r.stat_keys = DecodeU32Le(stat + 4);
    for (const IndexColumn& c : r.columns) {
      if (std::find(columns.begin(), columns.end(), c.number) ==
          columns.end()) {
        return Corrupt(page_at(in.pos() - f.real_idx_def),
                       "index key names a column the table lacks");
      }
    }
    out.real.push_back(std::move(r));
  }
  if (at.logical_count > in.remaining() / f.logical_idx_entry) {
    return bad("logical index count larger than the table definition");
  }
  out.logical.reserve(at.logical_count);
  for (uint32_t i = 0; i < at.logical_count; ++i) {
    Bytes entry;
    if (!in.Take(f.logical_idx_entry, &entry)) {
      return bad("logical index entry cut short");
    }
    LogicalIndex l = DecodeLogicalIndex(f, entry.data());
    if (l.real_index >= out.real.size()) {
      return Corrupt(page_at(in.pos() - f.logical_idx_entry),
                     "logical index names a real index the table lacks");
    }
    out.logical.push_back(std::move(l));
  }
  for (LogicalIndex& l : out.logical) {
    size_t len = 0;
    if (f.index_name_len_size == 1) {
      uint8_t n;
      if (!in.U8(&n)) return bad("index name cut short");
      len = n;
    } else {
      uint16_t n;
      if (!in.U16(&n)) return bad("index name cut short");
      len = n;
    }
    Bytes name;
    if (!in.Take(len, &name)) return bad("index name runs past the definition");
    if (f.jet3) {
      ctx.code_page.Append(name, &l.name);
    } else {
      AppendUtf16Le(name, &l.name);
    }
  }
  return out;
}

}  // namespace jet
