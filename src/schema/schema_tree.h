// The schema tree: the "Table" and "System" roots, a node per table, a node
// per field and two leaves per field giving its type name and size.
#ifndef OPENDB_SCHEMA_SCHEMA_TREE_H_
#define OPENDB_SCHEMA_SCHEMA_TREE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "jet/dao.h"
#include "jet/error.h"
#include "schema/views.h"

namespace schema {

inline constexpr char kTableRootText[] = "Table";
inline constexpr char kSystemRootText[] = "System";

// The name shown after "Jenis=" for a DAO type code; "Unknown" for every
// code but Boolean, Text, Long, Integer and Memo.
std::string fieldTypeName(int16_t type);

// True when the name starts with exactly "MSys" (case counts); such tables
// go under "System", all others under "Table".
bool IsSystemTableName(std::string_view name);

// Adds the node of `field` under `table_node`, and under it the leaves
// "Jenis=" + its type name and "Ukuran=" + its size in decimal. Returns the
// field's node.
NodeId AddFieldNodes(TreeView& tv, NodeId table_node, const jet::Field& field);

// Clears `tv` and builds the tree of `db` in the engine's order of tables and
// fields, always to its end. A table whose fields cannot be read (its
// definition is damaged, or it is a link whose source is gone or is an ODBC
// source) keeps its node, with one leaf under it giving the engine's
// description, and the tables after it are still listed. Returns the first
// such failure of a local table, which is damage in this file; a link that
// cannot be followed is not, and leaves the result OK.
jet::Status BuildTree(const jet::Database& db, TreeView& tv);

}  // namespace schema

#endif  // OPENDB_SCHEMA_SCHEMA_TREE_H_
