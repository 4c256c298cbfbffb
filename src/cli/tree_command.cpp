// `opendb-cli tree FILE`: the window's schema tree as text.
#include "cli/tree_command.h"

#include <string>

#include "schema/node_tree.h"
#include "schema/schema_tree.h"

namespace cli {
namespace {

// `node` and the nodes under it, a line each, indented two spaces a level
// and their texts through `shown`, appended to `lines`.
void AppendShown(const schema::NodeTree& tree, schema::NodeId node,
                 size_t depth, const StreamText& shown, std::string& lines) {
  lines.append(2 * depth, ' ');
  lines += shown(tree.Text(node));
  lines += '\n';
  for (schema::NodeId child : tree.Children(node))
    AppendShown(tree, child, depth + 1, shown, lines);
}

}  // namespace

int PrintTree(const jet::Database& db, std::ostream& out, std::ostream& err,
              const StreamText& out_text, const StreamText& err_text) {
  schema::NodeTree tree;
  jet::Status built = schema::BuildTree(db, tree);
  std::string lines;
  for (schema::NodeId root : tree.Roots())
    AppendShown(tree, root, 0, out_text, lines);
  out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  if (!built.ok()) {
    err << err_text(built.error().ToString()) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace cli
