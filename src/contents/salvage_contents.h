// The record list's salvage operations: a table's deleted rows, and a
// table read again with salvage on.
#ifndef OPENDB_CONTENTS_SALVAGE_CONTENTS_H_
#define OPENDB_CONTENTS_SALVAGE_CONTENTS_H_

#include <memory>
#include <string>

#include "contents/list_view.h"
#include "jet/dao.h"
#include "schema/views.h"

namespace contents {

inline constexpr char kShowDeletedRowsText[] = "Show deleted rows";
inline constexpr char kReadWhatSurvivesText[] = "Read what survives";
// The caption of the first column of the deleted rows, and what its cells
// say.
inline constexpr char kDeletedStateColumn[] = "State";
inline constexpr char kDeletedStateText[] = "deleted";

// "Show deleted rows": the list is cleared and filled, as rows apart from
// live data (RowsShown::kRecovered), with the deleted rows of `table` that
// recovery finds (jet/deleted_rows.h): a first column saying "deleted",
// then what the row is (deleted, older version, unknown), its page and
// slot and how it was found, then one column per field. A failure shows the
// engine's description through `alert` and leaves the list empty; a table
// without deleted rows is said so through `alert` too.
void ShowDeletedRows(const jet::Database* db, const std::string& table,
                     ListView& lv, schema::Alert& alert);

// "Read what survives": the list is cleared and filled with the rows of
// `table` read with salvage on, damaged rows and pages left out. When any
// were, `alert` says how many and names the first of them (page, row,
// damage). `rs` holds the record set while the list fills, as
// ShowTableContents does.
void ShowTableSalvaged(jet::Database* db, const std::string& table,
                       ListView& lv, std::shared_ptr<jet::Recordset>& rs,
                       schema::Alert& alert);

// A click on `node` of `tv` while the tree comes from a salvage open
// (schema::OpenMode::kSalvage): the node is taken for a table's as
// ShowTableContents takes it, and the table read as ShowTableSalvaged
// reads it; any other click changes nothing.
void ShowTableContentsSalvaged(jet::Database* db, const schema::TreeView& tv,
                               schema::NodeId node, ListView& lv,
                               std::shared_ptr<jet::Recordset>& rs,
                               schema::Alert& alert);

}  // namespace contents

#endif  // OPENDB_CONTENTS_SALVAGE_CONTENTS_H_
