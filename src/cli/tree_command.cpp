// `opendb-cli tree FILE`: the window's schema tree as text.
#include "cli/tree_command.h"

#include <optional>
#include <string>

#include "schema/node_tree.h"
#include "schema/schema_tree.h"

namespace cli {
namespace {

// `node` and the nodes under it, their texts through `shown`, added to `to`.
void CopyShown(const schema::NodeTree& from, schema::NodeId node,
               std::optional<schema::NodeId> parent, const StreamText& shown,
               schema::NodeTree& to) {
  std::string text = shown(from.Text(node));
  schema::NodeId copy = parent ? to.AddChild(*parent, text) : to.AddRoot(text);
  for (schema::NodeId child : from.Children(node))
    CopyShown(from, child, copy, shown, to);
}

}  // namespace

int PrintTree(const jet::Database& db, std::ostream& out, std::ostream& err,
              const StreamText& out_text, const StreamText& err_text) {
  schema::NodeTree tree;
  jet::Status built = schema::BuildTree(db, tree);
  schema::NodeTree shown;
  for (schema::NodeId root : tree.Roots())
    CopyShown(tree, root, std::nullopt, out_text, shown);
  shown.Print(out);
  if (!built.ok()) {
    err << err_text(built.error().ToString()) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace cli
