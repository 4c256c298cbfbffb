// opendb-cli recover: the deleted rows whose bytes a file still holds.
#ifndef OPENDB_CLI_RECOVER_COMMAND_H_
#define OPENDB_CLI_RECOVER_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

#include "cli/export.h"
#include "jet/dao.h"

namespace cli {

// Writes the deleted rows of `tables` (every local user table when empty)
// to `out`. CSV: for each table a header "table,page,slot,status" and its
// fields, then one line a row; JSON: one object a row, {"table", "page",
// "slot", "status", "values": {field: value...}}. The status is
// "deleted", "older version" or "unknown" (jet/deleted_rows.h). A table
// that cannot be read is named with its error on `err`. Returns the exit
// status: 0, 3 when some tables failed, 1 when all did.
int RecoverDeletedRows(const jet::Database& db,
                       const std::vector<std::string>& tables,
                       ExportFormat format, std::ostream& out,
                       const std::string& file);

}  // namespace cli

#endif  // OPENDB_CLI_RECOVER_COMMAND_H_
