// `opendb-cli relations FILE`: the relationships between the tables.
#ifndef OPENDB_CLI_RELATIONS_COMMAND_H_
#define OPENDB_CLI_RELATIONS_COMMAND_H_

#include <iostream>
#include <ostream>

#include "cli/terminal_text.h"
#include "jet/dao.h"

namespace cli {

// Prints each relationship as a block of lines, a blank line between
// blocks: its name, the two tables, the column pairs in key order (each as
// table.column), whether integrity is enforced, its cascades and the join it
// offers. Those between two system tables only with `system`. A relationship
// whose rows do not add up is left out and its error goes to `err`, as does a
// failure to read the table; the result is then 1, else 0.
int PrintRelations(const jet::Database& db, bool system, std::ostream& out,
                   std::ostream& err = std::cerr,
                   const StreamText& out_text = StreamText(),
                   const StreamText& err_text = StreamText());

}  // namespace cli

#endif  // OPENDB_CLI_RELATIONS_COMMAND_H_
