// What `opendb-cli schema` describes, read once for every format: each
// table with its fields, properties and indexes, and the database's
// relationships and saved queries.
#ifndef OPENDB_CLI_SCHEMA_MODEL_H_
#define OPENDB_CLI_SCHEMA_MODEL_H_

#include <optional>
#include <string>
#include <vector>

#include "jet/dao.h"
#include "jet/dao_index.h"
#include "jet/dao_property.h"

namespace cli {

// A part of the file that could not be read: a table's fields, its
// properties, its indexes, or the database's relationships or queries.
struct SchemaError {
  std::string part;  // the table's name; "" for the database's own parts
  jet::Error error;
};

struct SchemaField {
  jet::Field field;
  std::vector<jet::Property> properties;
  bool required = false;     // the Required property, or a key column
  bool primary_key = false;  // one of the primary key's columns
};

struct SchemaTable {
  std::string name;
  bool system = false;
  bool linked = false;
  bool fields_read = false;  // false: its fields could not be read
  std::vector<SchemaField> fields;
  std::vector<jet::Property> properties;
  std::vector<jet::Index> indexes;
  // The primary key, when the table has one.
  const jet::Index* PrimaryKey() const;
  const SchemaField* Field(std::string_view name) const;
};

struct SchemaModel {
  std::vector<SchemaTable> tables;
  std::vector<SchemaError> errors;  // in the order they were met
};

// Reads the tables (system ones and the hidden tables of complex columns
// too when `system`), each part on its own: a part that fails is left
// empty and its error kept, and the rest is read all the same.
SchemaModel ReadSchema(jet::Database& db, bool system);

// The property `name` as text (Description, DefaultValue ...), "" when the
// list has none or it is no text.
std::string PropertyText(const std::vector<jet::Property>& props,
                         std::string_view name);

}  // namespace cli

#endif  // OPENDB_CLI_SCHEMA_MODEL_H_
