// `opendb-cli tree FILE`: the window's schema tree as text.
#ifndef OPENDB_CLI_TREE_COMMAND_H_
#define OPENDB_CLI_TREE_COMMAND_H_

#include <iostream>
#include <ostream>

#include "cli/terminal_text.h"
#include "jet/dao.h"

namespace cli {

// Prints the tree the window shows for `db`, built by the same code, one
// node a line, indented two spaces a level. The whole tree is printed even
// when a local table's definition cannot be read; then the first such error
// goes to `err` as well and the result is 1; otherwise 0.
// Each node's text goes through `out_text`, the error through `err_text`.
int PrintTree(const jet::Database& db, std::ostream& out,
              std::ostream& err = std::cerr,
              const StreamText& out_text = StreamText(),
              const StreamText& err_text = StreamText());

}  // namespace cli

#endif  // OPENDB_CLI_TREE_COMMAND_H_
