// The catalog table MSysObjects: which tables the database holds.
#include "jet/catalog.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "jet/data_page.h"
#include "jet/row_decoder.h"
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

namespace {

// The catalog's names and flags of local tables, by definition page, from
// the live rows of every data page that names the catalog as its owner.
// Rows that do not decode are passed over: this only names what is found.
std::unordered_map<uint32_t, CatalogEntry> NamesOnCatalogPages(
    const ReadContext& ctx, const std::vector<uint32_t>& catalog_pages) {
  std::unordered_map<uint32_t, CatalogEntry> names;
  Result<TableDefinition> def = ReadTableDefinition(ctx, kCatalogPage);
  if (!def.ok()) return names;
  auto id = FindColumn(*def, "Id");
  auto name = FindColumn(*def, "Name");
  auto type = FindColumn(*def, "Type");
  auto flags = FindColumn(*def, "Flags");
  if (!id || !name || !type) return names;
  std::vector<bool> wanted(def->columns.size(), false);
  for (auto col : {id, name, type, flags}) {
    if (col) wanted[*col] = true;
  }
  RowOptions options;
  options.wanted = &wanted;
  options.freed_long_values = FreedLongValue::kNull;
  RowDecoder decoder(ctx, *def);
  std::vector<Value> row(def->columns.size());
  std::vector<RowSlot> slots;
  for (uint32_t number : catalog_pages) {
    Result<Page> page = ctx.Read(number);
    if (!page.ok() || !ReadRowSlots(*page, ctx.format, &slots).ok()) continue;
    for (const RowSlot& slot : slots) {
      if (slot.deleted || slot.overflow || slot.row.bytes.empty()) continue;
      RowClaims claims;
      options.claims = &claims;
      if (!decoder.Decode(slot.row, row, options).ok()) continue;
      if (AsInteger(row[*type]) != kObjLocalTable) continue;
      CatalogEntry e;
      e.name = AsText(row[*name]);
      e.type = kObjLocalTable;
      e.id = static_cast<int32_t>(AsInteger(row[*id]));
      if (flags) e.flags = static_cast<uint32_t>(AsInteger(row[*flags]));
      e.row_page = slot.row.page;
      e.row_offset = static_cast<uint16_t>(slot.row.offset);
      e.row_length = static_cast<uint16_t>(slot.row.bytes.size());
      if (!e.name.empty()) names.emplace(e.tdef_page(), std::move(e));
    }
  }
  return names;
}

// Counts the reports it passes on.
class CountingSink : public SalvageSink {
 public:
  explicit CountingSink(SalvageSink& next) : next_(next) {}
  void Report(SalvageReport report) override {
    ++count;
    next_.Report(std::move(report));
  }
  size_t count = 0;

 private:
  SalvageSink& next_;
};

}  // namespace

std::vector<CatalogEntry> FindLostTables(
    const ReadContext& ctx, const std::vector<CatalogEntry>& known) {
  constexpr uint8_t kDefinitionPage = 0x02;
  // Definitions first and continuations, and the catalog's data pages, in
  // one pass over the file, its pages let go in runs as it goes.
  std::vector<uint32_t> definitions;
  std::unordered_set<uint32_t> continuations;
  std::vector<uint32_t> catalog_pages;
  const uint32_t count = ctx.pages.page_count();
  constexpr uint32_t kReleaseRun = 64;
  for (uint32_t n = 1; n < count; ++n) {
    if (n % kReleaseRun == 0) ctx.pages.Release(n - kReleaseRun, kReleaseRun);
    Result<Page> page = ctx.Read(n);
    if (!page.ok() || page->size() < 8) continue;
    if (page->kind() == kDefinitionPage) {
      definitions.push_back(n);
      const uint32_t next = DecodeU32Le(page->bytes.data() + 4);
      if (next != 0) continuations.insert(next);
    } else if (page->kind() == kDataPage &&
               DecodeU32Le(page->bytes.data() + 4) == kCatalogPage) {
      catalog_pages.push_back(n);
    }
  }
  std::unordered_set<uint32_t> listed = {kCatalogPage};
  for (const CatalogEntry& e : known) {
    if (e.type == kObjLocalTable) listed.insert(e.tdef_page());
  }
  std::unordered_map<uint32_t, CatalogEntry> names;
  bool names_read = false;
  std::vector<CatalogEntry> found;
  for (uint32_t n : definitions) {
    if (continuations.count(n) || listed.count(n)) continue;
    if (!ReadTableDefinition(ctx, n).ok()) continue;
    if (!names_read) {
      names = NamesOnCatalogPages(ctx, catalog_pages);
      names_read = true;
    }
    auto it = names.find(n);
    if (it != names.end()) {
      found.push_back(std::move(it->second));
      continue;
    }
    CatalogEntry e;
    e.name = "table_at_page_" + std::to_string(n);
    e.type = kObjLocalTable;
    e.id = static_cast<int32_t>(n);
    found.push_back(std::move(e));
  }
  // A recovered name may be one the catalog still lists for another page.
  std::unordered_set<std::string> taken;
  for (const CatalogEntry& e : known) taken.insert(e.name);
  for (CatalogEntry& e : found) {
    if (!taken.insert(e.name).second) {
      e.name += "_at_page_" + std::to_string(e.tdef_page());
      taken.insert(e.name);
    }
  }
  return found;
}

std::vector<CatalogEntry> SalvageCatalogTables(const ReadContext& ctx,
                                               SalvageSink& salvage) {
  CountingSink counted(salvage);
  Result<std::vector<CatalogEntry>> read = ReadCatalogTables(ctx, &counted);
  std::vector<CatalogEntry> tables;
  if (read.ok()) {
    tables = std::move(read).value();
  } else {
    counted.Report({"MSysObjects", kCatalogPage, SalvageReport::kWholePage,
                    read.error().description()});
  }
  if (counted.count == 0) return tables;
  std::vector<CatalogEntry> lost = FindLostTables(ctx, tables);
  for (CatalogEntry& e : lost) tables.push_back(std::move(e));
  return tables;
}

}  // namespace jet
