// The catalog table MSysObjects: which tables the database holds.
#ifndef OPENDB_JET_CATALOG_H_
#define OPENDB_JET_CATALOG_H_

#include <cstdint>
#include <string>
#include <vector>

#include "jet/error.h"
#include "jet/read_context.h"
#include "jet/salvage.h"

namespace jet {

inline constexpr uint32_t kCatalogPage = 2;

// Object types in the catalog's Type column.
enum ObjectType : int16_t {
  kObjLocalTable = 1,
  kObjContainer = 3,
  kObjOdbcTable = 4,
  kObjQuery = 5,
  kObjLinkedTable = 6,
};

struct CatalogEntry {
  std::string name;
  int16_t type = 0;
  int32_t id = 0;
  int32_t parent_id = 0;
  uint32_t flags = 0;
  std::string database;      // linked tables: the source file's path
  std::string foreign_name;  // linked tables: the table's name there
  std::string connect;       // linked tables: the connect text
  // Where the object's catalog row lies, so that its property block
  // (LvProp) is read only when asked for.
  uint32_t row_page = 0;
  uint16_t row_offset = 0;
  uint16_t row_length = 0;

  uint32_t tdef_page() const { return static_cast<uint32_t>(id) & 0x00FFFFFFu; }
  bool is_system() const { return (flags & 0x80000000u) != 0; }
  // One of the hidden tables holding a complex column's values.
  bool holds_complex_values() const;
};

// The catalog's tables (local, linked to Access, linked through ODBC),
// each once, in catalog order. Fails when the catalog cannot be read; with
// `salvage` given, a damaged row or page of it is reported there and the
// rest is read.
Result<std::vector<CatalogEntry>> ReadCatalogTables(
    const ReadContext& ctx, SalvageSink* salvage = nullptr);

// Tables whose catalog rows are lost, found from their definitions: every
// page of kind 0x02 that starts a definition that reads (no other
// definition page names it as its continuation), other than the catalog's
// own and those `known` lists, as a local table. Its name and flags come
// from a live catalog row still on a data page that names the catalog as
// its owner (listed in the catalog's usage map or not) whose Id names the
// page; without one it is called "table_at_page_N". Reads every page of
// the file once.
std::vector<CatalogEntry> FindLostTables(
    const ReadContext& ctx, const std::vector<CatalogEntry>& known);

// The catalog's tables as a salvage read finds them: ReadCatalogTables with
// its damage reported to `salvage`; when the catalog is damaged (it could
// not be read at all, or rows or pages of it were left out), the tables
// FindLostTables finds follow. Never fails: a catalog that cannot be read
// is one report.
std::vector<CatalogEntry> SalvageCatalogTables(const ReadContext& ctx,
                                               SalvageSink& salvage);

}  // namespace jet

#endif  // OPENDB_JET_CATALOG_H_
