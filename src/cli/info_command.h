// `opendb-cli info FILE`: what the file's header tells, and its table count.
#ifndef OPENDB_CLI_INFO_COMMAND_H_
#define OPENDB_CLI_INFO_COMMAND_H_

#include "cli/options.h"

namespace cli {

// Prints the version, page size, page count, code page, sort order and
// whether the file has a password, is encoded or encrypted, all read from
// the header, which needs no password; then the number of user tables,
// which needs the file opened. Without a password for a file that needs
// one, says so in place of the count and still succeeds; any other failure
// to open is an error (status 1) after the header's lines.
int RunInfo(const Options& o);

}  // namespace cli

#endif  // OPENDB_CLI_INFO_COMMAND_H_
