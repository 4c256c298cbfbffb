// `opendb-cli tree FILE`: the window's schema tree as text.
#include "cli/tree_command.h"

#include "schema/node_tree.h"
#include "schema/schema_tree.h"

namespace cli {

int PrintTree(const jet::Database& db, std::ostream& out, std::ostream& err) {
  schema::NodeTree tree;
  jet::Status built = schema::BuildTree(db, tree);
  tree.Print(out);
  if (!built.ok()) {
    err << built.error().ToString() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace cli
