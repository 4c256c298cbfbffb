// `opendb-cli convert FILE OUT`: every user table of an Access database,
// with its rows, keys, indexes, relationships and saved queries, into a
// new SQLite file or a PostgreSQL/MySQL database (cli/convert_target.h).
#ifndef OPENDB_CLI_CONVERT_H_
#define OPENDB_CLI_CONVERT_H_

#include <ostream>
#include <string>

#include "cli/convert_target.h"
#include "cli/options.h"
#include "jet/dao.h"

namespace cli {

struct ConvertSettings {
  bool unwrap_ole = false;  // OLE Object fields: the file each one holds
  bool progress = false;    // a progress line on `err`, redrawn in place
  std::string file;         // the Access file, for messages
};

// Converts `db` into `target` and finishes it. What is left out (a
// damaged table's rows, a relationship the data does not hold, a query
// that is no view) is named on `err`, one line each. Returns kExitOk,
// kExitPartial when a table could not be read (the rest converted), or
// kExitFailed when the target failed (it is aborted: nothing is left).
int Convert(jet::Database& db, ConvertTarget& target,
            const ConvertSettings& settings, std::ostream& err);

// The command: opens the target OUT names (o.operands[1]) and converts.
int RunConvert(jet::Database& db, const Options& o);

}  // namespace cli

#endif  // OPENDB_CLI_CONVERT_H_
