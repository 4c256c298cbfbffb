// What the tooltips of the schema tree's table and field nodes say beyond
// the node's text.
#ifndef OPENDB_SCHEMA_NODE_TIPS_H_
#define OPENDB_SCHEMA_NODE_TIPS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/dao.h"
#include "schema/views.h"

namespace schema {

// The table's Description, then a local table's record count as its
// definition stores it, one fact a line; a linked table says that it is
// one, as its rows are elsewhere.
std::string TableToolTip(const jet::TableDef& table);

// The fields of the table's primary key in key order; none when it has no
// primary key or its indexes cannot be read (the tree is shown all the
// same, only without the key).
std::vector<std::string> PrimaryKeyFields(const jet::TableDef& table);

// The field's Description, then its place in `primary_key` (the table's
// PrimaryKeyFields): "Primary key" for a key of one field, "Part of the
// primary key (field 2 of 3)" for a longer one, nothing for a field outside
// it.
std::string FieldToolTip(const jet::Field& field,
                         const std::vector<std::string>& primary_key);

// The tooltips of a schema tree's table and field nodes, worked out from the
// database when asked. It holds the database weakly: once that is gone the
// tooltips say nothing more.
class NodeTips {
 public:
  explicit NodeTips(std::weak_ptr<const jet::Database> db)
      : db_(std::move(db)) {}

  // `node` stands for TableDefs()[table], or for its field `field`.
  void AddTable(NodeId node, size_t table);
  void AddField(NodeId node, size_t table, size_t field);

  // TableToolTip or FieldToolTip of what the node stands for; empty for
  // any other node.
  std::string ToolTip(NodeId node) const;

 private:
  struct Place {
    int64_t table = -1;
    int64_t field = -1;  // -1 for the table's own node
  };
  void Set(NodeId node, Place place);

  std::weak_ptr<const jet::Database> db_;
  std::vector<Place> places_;  // by node
};

}  // namespace schema

#endif  // OPENDB_SCHEMA_NODE_TIPS_H_
