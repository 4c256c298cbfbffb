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
  // The Required property, a column defined NOT NULL, or a key column.
  bool required = false;
  bool primary_key = false;  // one of the primary key's columns
  // A complex field: what it holds; nullopt for the others, and when it
  // could not be read (the error is the model's).
  std::optional<jet::ComplexInfo> complex;
};

// The field's type as the schema names it: the type's name ("Long",
// "Text" ...), for a complex field what it holds: "Attachment",
// "Multi-valued Long", "Version history" ("Complex" when unknown).
std::string TypeText(const SchemaField& field);

// "multi-valued", "attachment" or "version history".
std::string_view ComplexKindName(jet::ComplexKind kind);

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
  // The field or table of that name without regard to case, as Access
  // matches names; null when there is none.
  const SchemaField* Field(std::string_view name) const;
};

struct SchemaModel {
  std::vector<SchemaTable> tables;
  // Sorted by name without regard to case, as the database gives them.
  std::vector<jet::Relation> relations;
  std::vector<jet::QueryDef> queries;
  std::vector<SchemaError> errors;  // in the order they were met

  const SchemaTable* Table(std::string_view name) const;
};

// Reads the tables (system ones and the hidden tables of complex columns
// too when `system`), each part on its own: a part that fails is left
// empty and its error kept, and the rest is read all the same. Then the
// relationships (those between two system tables only when `system`) and
// the saved queries (Access's hidden "~sq_" ones only when `system`); a
// damaged relationship or query is left out and its error kept.
SchemaModel ReadSchema(jet::Database& db, bool system);

// The property `name` as text (Description, DefaultValue ...), "" when the
// list has none or it is no text.
std::string PropertyText(const std::vector<jet::Property>& props,
                         std::string_view name);

}  // namespace cli

#endif  // OPENDB_CLI_SCHEMA_MODEL_H_
