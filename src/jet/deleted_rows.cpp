// Deleted rows: row slots flagged deleted whose bytes still hold a row.
#include "jet/deleted_rows.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "jet/data_page.h"
#include "jet/database_state.h"
#include "jet/row_decoder.h"
#include "jet/table_scan.h"
#include "jet/usage_map.h"

namespace jet {

const char* RecoveredKindName(RecoveredKind kind) {
  switch (kind) {
    case RecoveredKind::kDeleted:
      return "deleted";
    case RecoveredKind::kOlderVersion:
      return "older version";
    case RecoveredKind::kUnknown:
      break;
  }
  return "unknown";
}

const char* RecoveredFromName(RecoveredFrom from) {
  return from == RecoveredFrom::kUnlistedPage ? "unlisted page"
                                              : "deleted slot";
}

namespace {

// Dates a row of ours can plausibly hold: 1800-01-01 to 2100-12-31.
constexpr double kFirstDay = -36522;
constexpr double kLastDay = 73415;

// The positions, in column order, of the primary key's columns; empty
// when the table has none.
std::vector<size_t> PrimaryKeyColumns(const TableDefinition& table) {
  std::vector<size_t> out;
  for (const LogicalIndex& l : table.indexes) {
    if (l.kind != IndexKind::kPrimaryKey ||
        l.real_index >= table.real_indexes.size()) {
      continue;
    }
    for (const IndexColumn& c : table.real_indexes[l.real_index].columns) {
      for (size_t i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].number == c.number) out.push_back(i);
      }
    }
    break;
  }
  return out;
}

// A key's values as bytes, equal exactly when the values are.
void AppendKey(const Value& v, std::string* out) {
  out->push_back(static_cast<char>(v.index()));
  std::visit(
      [out](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string>) {
          out->append(std::to_string(x.size())).push_back(':');
          out->append(x);
        } else if constexpr (std::is_same_v<T, Binary>) {
          out->append(std::to_string(x.bytes.size())).push_back(':');
          out->append(x.bytes.begin(), x.bytes.end());
        } else if constexpr (std::is_arithmetic_v<T>) {
          char b[sizeof(T)];
          std::memcpy(b, &x, sizeof(T));
          out->append(b, sizeof(T));
        } else if constexpr (std::is_same_v<T, Currency>) {
          AppendKey(Value(x.scaled), out);
        } else if constexpr (std::is_same_v<T, Date>) {
          AppendKey(Value(x.days), out);
        } else if constexpr (std::is_same_v<T, Guid>) {
          out->append(x.bytes.begin(), x.bytes.end());
        } else if constexpr (std::is_same_v<T, Decimal>) {
          char b[sizeof(x.magnitude)];
          std::memcpy(b, &x.magnitude, sizeof(b));
          out->append(b, sizeof(b));
          out->push_back(static_cast<char>(x.scale));
          out->push_back(x.negative ? '-' : '+');
        }
      },
      v);
}

std::string KeyOf(const std::vector<Value>& row,
                  const std::vector<size_t>& key) {
  std::string out;
  for (size_t i : key) AppendKey(row[i], &out);
  return out;
}

bool CleanText(const std::string& s) {
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// Values no row of the table would hold: the bytes were not its row.
bool Plausible(const std::vector<Value>& row) {
  for (const Value& v : row) {
    if (auto* s = std::get_if<std::string>(&v); s && !CleanText(*s)) {
      return false;
    }
    if (auto* d = std::get_if<Date>(&v);
        d && !(d->days >= kFirstDay && d->days <= kLastDay)) {
      return false;
    }
  }
  return true;
}

bool Empty(const Value& v) {
  if (IsNull(v)) return true;
  if (auto* s = std::get_if<std::string>(&v)) return s->empty();
  if (auto* b = std::get_if<Binary>(&v)) return b->bytes.empty();
  if (auto* b = std::get_if<bool>(&v)) return !*b;
  return false;
}

// The stored column count a row of `table` can have: at least one, at
// most one past the highest column number.
bool CountFits(const ReadContext& ctx, const TableDefinition& table,
               Bytes row) {
  const size_t width = ctx.format.jet3 ? 1 : 2;
  if (row.size() < width) return false;
  const uint32_t count =
      ctx.format.jet3 ? static_cast<uint8_t>(row[0]) : DecodeU16Le(row.data());
  uint32_t highest = 0;
  for (const ColumnDef& c : table.columns)
    highest = std::max<uint32_t>(highest, c.number);
  return count >= 1 && count <= highest + 1;
}

// The rows of the live table under their primary key. Damage in the
// table leaves the rows that could be read; `pages`, when given, are read
// in place of those its usage map lists.
std::unordered_set<std::string> LiveKeys(const ReadContext& ctx,
                                         const TableDefinition& table,
                                         const std::vector<size_t>& key,
                                         const std::vector<uint32_t>* pages) {
  class Discard : public SalvageSink {
    void Report(SalvageReport) override {}
  } discard;
  std::vector<bool> wanted(table.columns.size(), false);
  for (size_t i : key) wanted[i] = true;
  RowOptions options;
  options.wanted = &wanted;
  options.salvage = &discard;
  std::unordered_set<std::string> out;
  auto cursor = pages != nullptr
                    ? TableCursor::OpenPages(ctx, table, *pages, options)
                    : TableCursor::Open(ctx, table, options);
  if (!cursor.ok()) return out;
  std::vector<Value> row(table.columns.size());
  for (;;) {
    auto more = cursor->Next(row);
    if (!more.ok() || !*more) break;
    out.insert(KeyOf(row, key));
  }
  return out;
}

}  // namespace

Result<std::vector<RecoveredRow>> FindDeletedRows(
    const ReadContext& ctx, const TableDefinition& table,
    const std::vector<uint32_t>& unlisted, DeletedSlotCounts* counts) {
  DeletedSlotCounts ignored;
  DeletedSlotCounts& fate = counts != nullptr ? *counts : ignored;
  uint32_t beyond_file = 0;
  Result<std::vector<uint32_t>> map =
      ReadUsageMap(ctx, table.used_pages_ptr, &beyond_file);
  // A map that cannot be read leaves the pages that name the table: they
  // are taken for its own, their live rows for live ones.
  const bool map_lost = !map.ok();
  std::vector<uint32_t> pages = map_lost ? unlisted : std::move(map).value();
  struct Candidate {
    uint32_t page;
    uint16_t slot;
    RecoveredFrom from;
    bool deleted;
    Row row;
  };
  std::vector<Candidate> candidates;
  // Live rows moved elsewhere sit in slots flagged deleted: their
  // pointers are gathered first.
  std::unordered_set<uint32_t> moved;
  const std::unordered_set<uint32_t> listed(pages.begin(), pages.end());
  const size_t listed_count = pages.size();
  for (uint32_t number : unlisted) {
    if (listed.count(number) == 0) pages.push_back(number);
  }
  for (size_t p = 0; p < pages.size(); ++p) {
    const uint32_t number = pages[p];
    const bool from_map = p < listed_count;
    auto page = ctx.Read(number);
    if (!page.ok() || page->kind() != kDataPage ||
        DecodeU32Le(page->bytes.data() + 4) != table.page) {
      continue;
    }
    auto count = RowCount(*page, ctx.format);
    if (!count.ok()) continue;
    for (uint16_t i = 0; i < *count; ++i) {
      auto slot = GetRowSlot(*page, ctx.format, i);
      if (!slot.ok()) continue;
      if (!slot->deleted && slot->overflow) {
        if (slot->row.bytes.size() >= 4) {
          moved.insert(DecodeU32Le(slot->row.bytes.data()));
        }
        continue;
      }
      // On the map's pages, live rows are the table's own; off them,
      // every row is one the table let go.
      if (!slot->deleted && from_map) continue;
      if (slot->row.bytes.empty()) {
        fate.given_back += slot->deleted;
        continue;
      }
      candidates.push_back({number, i,
                            from_map ? RecoveredFrom::kDeletedSlot
                                     : RecoveredFrom::kUnlistedPage,
                            slot->deleted, std::move(slot->row)});
    }
  }

  const std::vector<size_t> key = PrimaryKeyColumns(table);
  std::unordered_set<std::string> live;
  if (!key.empty()) {
    live = LiveKeys(ctx, table, key, map_lost ? &unlisted : nullptr);
  }

  RowDecoder decoder(ctx, table);
  RowOptions options;
  options.freed_long_values = FreedLongValue::kNull;
  // A second try without the long values: those of deleted rows are
  // usually freed with them.
  std::vector<bool> short_values(table.columns.size(), true);
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const uint8_t type = table.columns[i].type;
    if (type == 0x0B || type == 0x0C) short_values[i] = false;  // OLE, Memo
  }
  RowOptions without_long = options;
  without_long.wanted = &short_values;

  std::vector<RecoveredRow> out;
  for (const Candidate& c : candidates) {
    if (moved.count(c.page << 8 | c.slot) != 0) {
      fate.moved_home += c.deleted;
      continue;
    }
    // Counted, when the slot is flagged deleted, as `what` became of it.
    auto tally = [&c](size_t& what) { what += c.deleted; };
    if (!CountFits(ctx, table, c.row.bytes) || !decoder.OffsetsInOrder(c.row)) {
      tally(fate.not_a_row);
      continue;
    }
    std::vector<Value> values(table.columns.size());
    if ((!decoder.Decode(c.row, values, options).ok() &&
         !decoder.Decode(c.row, values, without_long).ok()) ||
        !Plausible(values)) {
      tally(fate.not_a_row);
      continue;
    }
    if (std::all_of(values.begin(), values.end(), Empty)) {
      tally(fate.holds_nothing);
      continue;
    }
    tally(fate.found);
    RecoveredKind kind = RecoveredKind::kUnknown;
    if (!key.empty()) {
      kind = live.count(KeyOf(values, key)) != 0 ? RecoveredKind::kOlderVersion
                                                 : RecoveredKind::kDeleted;
    }
    out.push_back({c.page, c.slot, kind, c.from, std::move(values)});
  }
  return out;
}

// Reaches the state behind a table definition (a friend of TableDef).
class DeletedRowReader {
 public:
  static Result<RecoveredTable> Read(const Database& db, std::string_view name,
                                     DeletedSlotCounts* counts) {
    const TableDef* table = nullptr;
    for (const auto* list : {&db.TableDefs(), &db.HiddenTableDefs()}) {
      for (const TableDef& t : *list) {
        if (table == nullptr && NameEquals(t.Name(), name)) table = &t;
      }
    }
    if (table == nullptr) return Error::TableNotFound(name);
    if (table->IsLinked()) {
      return Error::Unsupported("Table '" + table->Name() +
                                "' is linked; its deleted rows are in its "
                                "source file.");
    }
    std::shared_ptr<const DatabaseState> state = table->state_.lock();
    if (state == nullptr) {
      return Error(kErrObjectClosed, "Object invalid or no longer set.");
    }
    RecoveredTable out;
    JET_ASSIGN_OR_RETURN(out.fields, table->Fields());
    JET_ASSIGN_OR_RETURN(const TableDefinition* def,
                         state->Definition(table->index_));
    JET_ASSIGN_OR_RETURN(
        out.rows, FindDeletedRows(*state->read, *def,
                                  state->DataPagesOwnedBy(def->page), counts));
    return out;
  }
};

Result<RecoveredTable> RecoverDeletedRows(const Database& db,
                                          std::string_view table,
                                          DeletedSlotCounts* counts) {
  return DeletedRowReader::Read(db, table, counts);
}

}  // namespace jet
