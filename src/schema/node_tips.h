// What the tooltips of the schema tree's table and field nodes say beyond
// the node's text.
#ifndef OPENDB_SCHEMA_NODE_TIPS_H_
#define OPENDB_SCHEMA_NODE_TIPS_H_

#include <string>
#include <vector>

#include "jet/dao.h"

namespace schema {

// A local table's record count as its definition stores it, one fact a
// line; a linked table says that it is one, as its rows are elsewhere.
std::string TableToolTip(const jet::TableDef& table);

// The fields of the table's primary key in key order; none when it has no
// primary key or its indexes cannot be read (the tree is shown all the
// same, only without the key).
std::vector<std::string> PrimaryKeyFields(const jet::TableDef& table);

// A field's place in `primary_key` (the table's PrimaryKeyFields): "Primary
// key" for a key of one field, "Part of the primary key (field 2 of 3)" for
// a longer one, nothing for a field outside it.
std::string FieldToolTip(const jet::Field& field,
                         const std::vector<std::string>& primary_key);

}  // namespace schema

#endif  // OPENDB_SCHEMA_NODE_TIPS_H_
