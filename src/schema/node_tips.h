// What the tooltips of the schema tree's table and field nodes say beyond
// the node's text.
#ifndef OPENDB_SCHEMA_NODE_TIPS_H_
#define OPENDB_SCHEMA_NODE_TIPS_H_

#include <string>

#include "jet/dao.h"

namespace schema {

// A local table's record count as its definition stores it, one fact a
// line; a linked table says that it is one, as its rows are elsewhere.
std::string TableToolTip(const jet::TableDef& table);

}  // namespace schema

#endif  // OPENDB_SCHEMA_NODE_TIPS_H_
