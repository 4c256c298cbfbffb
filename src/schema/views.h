// The narrow faces of the window's controls that the handlers work through:
// the tree, the file-open dialog, the password prompt and the message box.
// src/app implements them with Qt widgets; tests implement them with fakes.
#ifndef OPENDB_SCHEMA_VIEWS_H_
#define OPENDB_SCHEMA_VIEWS_H_

#include <functional>
#include <optional>
#include <string>

namespace schema {

// A node of a TreeView; valid until the tree is next cleared.
using NodeId = int;

// What the tooltip of a node says about it beyond its text, one fact a
// line; empty for nothing. Asked only for the node the user points at, so
// that facts that cost a read of the file are read for that node alone.
using ToolTipSource = std::function<std::string(NodeId)>;

// A tree of text nodes. Roots and children are appended after their
// existing siblings; nothing is ever inserted or sorted.
class TreeView {
 public:
  virtual ~TreeView() = default;
  virtual void Clear() = 0;
  virtual NodeId AddRoot(const std::string& text) = 0;
  virtual NodeId AddChild(NodeId parent, const std::string& text) = 0;
  virtual std::string Text(NodeId node) const = 0;
  // None for a top-level node.
  virtual std::optional<NodeId> Parent(NodeId node) const = 0;
  // A tree that shows tooltips asks `source` for what a node's tooltip says
  // beyond its text, when it is about to show it, until the tree is next
  // cleared; one that shows none ignores it.
  virtual void SetToolTipSource(ToolTipSource source) { (void)source; }
};

// The modal file-open dialog. Its file name is empty until the first choice
// and keeps the last chosen path from one use to the next.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // OK stores the chosen path; Cancel leaves the file name as it was.
  virtual void ShowOpen() = 0;
  virtual std::string FileName() const = 0;
  // Presets the file name, as a path given at start does.
  virtual void SetFileName(const std::string& path) = 0;
};

// A modal one-line text prompt whose entry masks what is typed.
class Prompt {
 public:
  virtual ~Prompt() = default;
  // The entry's text on OK, empty text on Cancel.
  virtual std::string Ask(const std::string& message, const std::string& title,
                          const std::string& default_text) = 0;
};

// Tells the user of a failure; the window stays usable afterwards.
class Alert {
 public:
  virtual ~Alert() = default;
  virtual void Show(const std::string& text) = 0;
};

}  // namespace schema

#endif  // OPENDB_SCHEMA_VIEWS_H_
