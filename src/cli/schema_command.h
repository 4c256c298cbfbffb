// `opendb-cli schema FILE [--format text|json|sql] [--dialect ...]`.
#ifndef OPENDB_CLI_SCHEMA_COMMAND_H_
#define OPENDB_CLI_SCHEMA_COMMAND_H_

#include <ostream>

#include "cli/options.h"
#include "jet/dao.h"

namespace cli {

// Writes the database's structure to `out` in the options' format; each
// part that could not be read goes to `err` as one line ("opendb-cli: FILE:
// TABLE: DESCRIPTION (NUMBER)") and makes the status kExitPartial.
int RunSchema(jet::Database& db, const Options& o, std::ostream& out,
              std::ostream& err);

}  // namespace cli

#endif  // OPENDB_CLI_SCHEMA_COMMAND_H_
