// The catalog table MSysObjects: which tables the database holds.
#include "jet/catalog.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_set>

#include "jet/table_def.h"
#include "jet/table_scan.h"

namespace jet {
namespace {

std::optional<size_t> FindColumn(const TableDefinition& t,
                                 std::string_view name) {
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (t.columns[i].name == name) return i;
  }
  return std::nullopt;
}

int64_t AsInteger(const Value& v) {
  if (auto* p = std::get_if<int32_t>(&v)) return *p;
  if (auto* p = std::get_if<int16_t>(&v)) return *p;
  if (auto* p = std::get_if<uint8_t>(&v)) return *p;
  return 0;
}

std::string AsText(const Value& v) {
  if (auto* p = std::get_if<std::string>(&v)) return *p;
  return {};
}

}  // namespace

// Access names these tables f_<32 hex digits>_<column> (the name cut at 64
// characters) and flags them 0x800A0000: all 28 in the sample files, and no
// other object there carries 0x00080000. What the low flag bits mean is not
// known, so the name decides, with the system bit, which a user's table of
// such a name cannot have.
bool CatalogEntry::holds_complex_values() const {
  constexpr size_t kHexDigits = 32;
  constexpr size_t kPrefix = 2 + kHexDigits + 1;  // "f_", digits, "_"
  if (!is_system() || type != kObjLocalTable || name.size() <= kPrefix)
    return false;
  if (name.compare(0, 2, "f_") != 0 || name[kPrefix - 1] != '_') return false;
  return std::all_of(
      name.begin() + 2, name.begin() + 2 + kHexDigits,
      [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

Result<std::vector<CatalogEntry>> ReadCatalogTables(const ReadContext& ctx,
                                                    SalvageSink* salvage) {
  JET_ASSIGN_OR_RETURN(TableDefinition def,
                       ReadTableDefinition(ctx, kCatalogPage));
  auto id = FindColumn(def, "Id");
  auto parent = FindColumn(def, "ParentId");
  auto name = FindColumn(def, "Name");
  auto type = FindColumn(def, "Type");
  auto flags = FindColumn(def, "Flags");
  auto database = FindColumn(def, "Database");
  auto foreign = FindColumn(def, "ForeignName");
  auto connect = FindColumn(def, "Connect");
  if (!id || !parent || !name || !type) {
    return Corrupt(kCatalogPage,
                   "catalog lacks its Id, ParentId, Name or Type column");
  }
  // Only the columns read here are decoded: the catalog's other long
  // values (properties, modules) may name pages reused since. A link's
  // source (long values) is decoded last, and only for the linked tables
  // kept: a catalog whose rows repeat keeps nothing of the repeats.
  std::vector<bool> cheap(def.columns.size(), false);
  for (auto col : {id, parent, name, type, flags}) {
    if (col) cheap[*col] = true;
  }
  std::vector<bool> link_columns(def.columns.size(), false);
  for (auto col : {database, foreign, connect}) {
    if (col) link_columns[*col] = true;
  }
  // Pointers to freed long values are left behind in the catalog itself;
  // a table's name and link do not depend on them.
  RowOptions options;
  options.wanted = &cheap;
  options.freed_long_values = FreedLongValue::kNull;
  options.salvage = salvage;
  options.salvage_table = "MSysObjects";
  JET_ASSIGN_OR_RETURN(TableCursor cursor,
                       TableCursor::Open(ctx, def, options));
  std::vector<Value> row(def.columns.size());
  struct Candidate {
    CatalogEntry entry;
    std::optional<Row> link;  // the stored row, for a linked table
  };
  std::vector<Candidate> all;
  std::optional<int32_t> tables_container;
  for (;;) {
    JET_ASSIGN_OR_RETURN(std::optional<Row> stored, cursor.NextRow());
    if (!stored) break;
    Status decoded = cursor.Decode(*stored, row);
    if (!decoded.ok()) {
      if (cursor.SkipRow(decoded.error())) continue;
      return decoded.take_error();
    }
    CatalogEntry e;
    e.name = AsText(row[*name]);
    e.type = static_cast<int16_t>(AsInteger(row[*type]));
    e.id = static_cast<int32_t>(AsInteger(row[*id]));
    e.parent_id = static_cast<int32_t>(AsInteger(row[*parent]));
    if (flags) e.flags = static_cast<uint32_t>(AsInteger(row[*flags]));
    e.row_page = stored->page;
    e.row_offset = static_cast<uint16_t>(stored->offset);
    e.row_length = static_cast<uint16_t>(stored->bytes.size());
    if (e.type == kObjContainer && e.name == "Tables") tables_container = e.id;
    if (e.type == kObjLocalTable) {
      all.push_back({std::move(e), std::nullopt});
    } else if (e.type == kObjOdbcTable || e.type == kObjLinkedTable) {
      all.push_back({std::move(e), std::move(stored)});
    }
  }
  std::vector<CatalogEntry> tables;
  std::unordered_set<std::string> seen;
  for (Candidate& c : all) {
    CatalogEntry& e = c.entry;
    if (tables_container && e.parent_id != *tables_container) continue;
    if (e.name.empty() || !seen.insert(e.name).second) continue;
    if (c.link) {
      JET_RETURN_IF_ERROR(cursor.Decode(*c.link, row, &link_columns));
      if (database) e.database = AsText(row[*database]);
      if (foreign) e.foreign_name = AsText(row[*foreign]);
      if (connect) e.connect = AsText(row[*connect]);
    }
    tables.push_back(std::move(e));
  }
  return tables;
}

}  // namespace jet
