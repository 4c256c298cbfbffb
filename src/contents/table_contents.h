// The table contents operation: a click on a table's node fills the record
// list with every row of that table.
#ifndef OPENDB_CONTENTS_TABLE_CONTENTS_H_
#define OPENDB_CONTENTS_TABLE_CONTENTS_H_

#include <memory>
#include <optional>
#include <string>

#include "contents/list_view.h"
#include "jet/dao.h"
#include "schema/views.h"

namespace contents {

// The query that selects every row of `table`; the name is bracketed so
// that one holding spaces or punctuation still names that one table.
std::string SelectAllQuery(const std::string& table);

// The name of the table whose node `node` is: the node's text when its
// parent's text is exactly "Table" or "System"; none for any other node.
std::optional<std::string> TableNodeName(const schema::TreeView& tv,
                                         schema::NodeId node);

// Fills `lv` from the record set `opened` gives, as ShowTableContents
// does: one column per field, one row per record, `rs` holding the record
// set while the list fills and none afterwards. A failure to open, or to
// read a row, stops it (keeping the rows added), shows the engine's
// description through `alert` and returns false.
bool FillFromOpened(jet::Result<std::shared_ptr<jet::Recordset>> opened,
                    ListView& lv, std::shared_ptr<jet::Recordset>& rs,
                    schema::Alert& alert);

// Handles a click on `node` of `tv`. Only a node whose parent's text is
// exactly "Table" or "System" is taken for a table node: for it the list is
// cleared and refilled with one column per field and one row per record of
// the table named by the node's text, read from `db`; any other click
// changes nothing. `rs` holds the record set while the list fills and is
// none afterwards. A failure stops the filling, keeps what was added so far
// and shows the engine's description through `alert`.
void ShowTableContents(jet::Database* db, const schema::TreeView& tv,
                       schema::NodeId node, ListView& lv,
                       std::shared_ptr<jet::Recordset>& rs,
                       schema::Alert& alert);

}  // namespace contents

#endif  // OPENDB_CONTENTS_TABLE_CONTENTS_H_
