// `opendb-cli queries FILE [NAME]`: the saved queries and their SQL.
#ifndef OPENDB_CLI_QUERIES_COMMAND_H_
#define OPENDB_CLI_QUERIES_COMMAND_H_

#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/terminal_text.h"
#include "jet/dao.h"

namespace cli {

// The lines of a query's SQL, without their line ends (LF or CR LF).
std::vector<std::string_view> SqlLines(std::string_view sql);

// Prints each saved query as a block, a blank line between blocks: its
// name, "  kind: KIND" and its SQL, each line indented two spaces. Access's
// hidden queries ("~sq_...") only with `system`. Errors go to `err`, one a
// line: a query whose rows do not make one is left out and the result is 1;
// a read that fails gives 2; else 0. With `name`, only the query of that
// name (hidden or not), and 0; when there is none (or it is damaged), the
// damaged queries' errors and a 3078 "cannot find" error, and 2.
int PrintQueries(const jet::Database& db,
                 const std::optional<std::string>& name, bool system,
                 std::ostream& out, std::ostream& err = std::cerr,
                 const StreamText& out_text = StreamText(),
                 const StreamText& err_text = StreamText());

}  // namespace cli

#endif  // OPENDB_CLI_QUERIES_COMMAND_H_
