// An in-memory TreeView: the command line prints it, tests inspect it.
#ifndef OPENDB_SCHEMA_NODE_TREE_H_
#define OPENDB_SCHEMA_NODE_TREE_H_

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "schema/views.h"

namespace schema {

class NodeTree : public TreeView {
 public:
  void Clear() override;
  NodeId AddRoot(const std::string& text) override;
  NodeId AddChild(NodeId parent, const std::string& text) override;
  std::string Text(NodeId node) const override;
  std::optional<NodeId> Parent(NodeId node) const override;
  void SetToolTipSource(ToolTipSource source) override;

  // What the tooltip source gives for the node; empty without one.
  std::string ToolTip(NodeId node) const;
  const std::vector<NodeId>& Roots() const { return roots_; }
  const std::vector<NodeId>& Children(NodeId node) const;
  // Depth-first, one node a line, two spaces of indent per level.
  void Print(std::ostream& out) const;
  std::string ToString() const;
  // The first node, in the order added, whose text and parent's text match;
  // for tests and drivers that need to click a particular node.
  std::optional<NodeId> Find(const std::string& parent_text,
                             const std::string& text) const;

 private:
  struct Node {
    std::string text;
    std::optional<NodeId> parent;
    std::vector<NodeId> children;
  };
  void PrintNode(std::ostream& out, NodeId node, int depth) const;

  std::vector<Node> nodes_;
  std::vector<NodeId> roots_;
  ToolTipSource tips_;
};

}  // namespace schema

#endif  // OPENDB_SCHEMA_NODE_TREE_H_
