// The state behind one open database: its file, header, catalog, the
// definitions read so far and the sources its linked tables opened.
#ifndef OPENDB_JET_DATABASE_STATE_H_
#define OPENDB_JET_DATABASE_STATE_H_

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jet/catalog.h"
#include "jet/error.h"
#include "jet/header.h"
#include "jet/open_settings.h"
#include "jet/page_reader.h"
#include "jet/read_context.h"
#include "jet/table_def.h"
#include "jet/text.h"

namespace jet {

class Database;

// Names as Access compares them: without regard to case.
bool NameEquals(std::string_view a, std::string_view b);

// Everything one open database holds: the mapped file, its header, the
// catalog and the definitions read so far.
class DatabaseState {
 public:
  std::string path;
  Header header;
  std::unique_ptr<PageReader> pages;
  std::unique_ptr<CodePage> code_page;
  // Over *pages and *code_page, which never move.
  std::unique_ptr<ReadContext> read;
  std::vector<CatalogEntry> catalog;
  OpenSettings settings;
  // Where relative link paths and the files beside this one are looked
  // for, fixed at the open so that a later change of the current directory
  // does not move it. Empty for a database in memory without a name.
  std::filesystem::path directory;
  // By catalog index; null until the table's definition is first read.
  mutable std::vector<std::unique_ptr<TableDefinition>> definitions;
  // By owner, filled by DataPagesOwnedBy.
  mutable std::optional<std::unordered_map<uint32_t, std::vector<uint32_t>>>
      owned_pages;
  // Every source file a link has tried, by resolved path and the connect
  // text given to it, with what its open gave: opening can take seconds
  // (a wrong password on an encrypted file), and tables linked to one
  // source would otherwise try it once each.
  mutable std::map<std::pair<std::string, std::string>,
                   Result<std::shared_ptr<Database>>>
      sources;
  // Links followed to reach this file from the one the user opened.
  int link_depth = 0;

  // The data pages that name definition page `tdef` as their owner, in
  // page order, whether a usage map lists them or not. The file is read
  // once, when first asked.
  const std::vector<uint32_t>& DataPagesOwnedBy(uint32_t tdef) const;

  // Where a salvage read reports: the caller's sink, or one that keeps
  // nothing.
  SalvageSink& SalvageReports() const {
    static class : public SalvageSink {
      void Report(SalvageReport) override {}
    } discard;
    return settings.salvage_reports != nullptr ? *settings.salvage_reports
                                               : discard;
  }

  Result<const TableDefinition*> Definition(size_t index) const {
    if (definitions.size() < catalog.size()) definitions.resize(catalog.size());
    std::unique_ptr<TableDefinition>& slot = definitions.at(index);
    if (slot == nullptr) {
      // A salvage open reads what is left of a definition whose later
      // pages are lost.
      JET_ASSIGN_OR_RETURN(
          TableDefinition def,
          settings.salvage
              ? ReadTableDefinition(*read, catalog[index].tdef_page(),
                                    SalvageReports(), catalog[index].name)
              : ReadTableDefinition(*read, catalog[index].tdef_page()));
      slot = std::make_unique<TableDefinition>(std::move(def));
    }
    return slot.get();
  }

  // The open source database and table name of a table linked to another
  // Access file. Fails with 3051 when links are off, 3151 for ODBC, 3170
  // for another kind of source, 3024 when no candidate file exists, else
  // with the first candidate's own failure. No text holds the connect
  // text: it can carry the source's password.
  Result<std::pair<std::shared_ptr<Database>, std::string>> LinkedSource(
      size_t index) const;

  // Opens the source file at `path`; DatabaseFile::Open refuses all but
  // regular files before it reads them. (With the open itself, in dao.cpp.)
  Result<std::shared_ptr<Database>> OpenSource(
      const std::string& path, const std::string& connect) const;
};

}  // namespace jet

#endif  // OPENDB_JET_DATABASE_STATE_H_
