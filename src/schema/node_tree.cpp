// An in-memory TreeView.
#include "schema/node_tree.h"

#include <sstream>

namespace schema {

// Keeps a tree of text nodes in one vector, where a node's id is its index. Nodes are only
// appended, so ids count up from 0 in the order added, and parents and children refer to each
// other by id, which stays good when the vector grows. Clear also drops the tooltip source, so a
// source has to be set after it.
void NodeTree::Clear() {
  nodes_.clear();
  roots_.clear();
  tips_ = nullptr;
}

NodeId NodeTree::AddRoot(const std::string& text) {
  NodeId id = static_cast<NodeId>(nodes_.size());
  nodes_.push_back({text, std::nullopt, {}});
  roots_.push_back(id);
  return id;
}

NodeId NodeTree::AddChild(NodeId parent, const std::string& text) {
  NodeId id = static_cast<NodeId>(nodes_.size());
  nodes_.push_back({text, parent, {}});
  nodes_.at(static_cast<size_t>(parent)).children.push_back(id);
  return id;
}

std::string NodeTree::Text(NodeId node) const {
  return nodes_.at(static_cast<size_t>(node)).text;
}

std::optional<NodeId> NodeTree::Parent(NodeId node) const {
  return nodes_.at(static_cast<size_t>(node)).parent;
}

void NodeTree::SetToolTipSource(ToolTipSource source) {
  tips_ = std::move(source);
}

std::string NodeTree::ToolTip(NodeId node) const {
  (void)nodes_.at(static_cast<size_t>(node));  // a node of this tree
  return tips_ ? tips_(node) : std::string();
}

// The reference lasts only until a node is added or the tree cleared, since either can move or
// destroy the node.
const std::vector<NodeId>& NodeTree::Children(NodeId node) const {
  return nodes_.at(static_cast<size_t>(node)).children;
}

void NodeTree::PrintNode(std::ostream& out, NodeId node, int depth) const {
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << Text(node) << '\n';
  for (NodeId child : Children(node)) PrintNode(out, child, depth + 1);
}

void NodeTree::Print(std::ostream& out) const {
  for (NodeId root : roots_) PrintNode(out, root, 0);
}

std::string NodeTree::ToString() const {
  std::ostringstream out;
  Print(out);
  return out.str();
}

std::optional<NodeId> NodeTree::Find(const std::string& parent_text,
                                     const std::string& text) const {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    // Testing n.parent skips roots and guards the dereference; a parent with id 0 still passes, as
    // the optional holds a value.
    if (n.text == text && n.parent && Text(*n.parent) == parent_text) {
      return static_cast<NodeId>(i);
    }
  }
  return std::nullopt;
}

}  // namespace schema
