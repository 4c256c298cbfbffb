// `opendb-cli schema --format sql`: the tables as data definition for
// another database: CREATE TABLE with keys and defaults, CREATE INDEX.
#ifndef OPENDB_CLI_SCHEMA_SQL_H_
#define OPENDB_CLI_SCHEMA_SQL_H_

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/schema_model.h"
#include "cli/sql_dialect.h"

namespace cli {

// Writes a CREATE TABLE for each table whose fields were read (types as
// SqlType maps them, NOT NULL for required fields, DEFAULT where Access's
// default has an exact equivalent, the primary key), then a CREATE INDEX
// or CREATE UNIQUE INDEX for every other index. Every name is a quoted
// identifier; what cannot be carried over is said in a comment.
void WriteSchemaSql(const SchemaModel& model, SqlDialect dialect,
                    std::ostream& out);

// The DEFAULT clause's value for Access's default expression `access` on
// `field`: a number, a quoted text, TRUE/FALSE (or 1/0), CURRENT_TIMESTAMP
// for Now() and CURRENT_DATE for Date(); nullopt when the expression has no
// exact equivalent.
std::optional<std::string> SqlDefault(SqlDialect dialect,
                                      const jet::Field& field,
                                      std::string_view access);

}  // namespace cli

#endif  // OPENDB_CLI_SCHEMA_SQL_H_
