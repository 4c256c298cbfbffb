// The SQL of the databases `schema --format sql` writes for: quoting of
// names and text, comments, and Access's types in each dialect's terms.
#ifndef OPENDB_CLI_SQL_DIALECT_H_
#define OPENDB_CLI_SQL_DIALECT_H_

#include <optional>
#include <string>
#include <string_view>

#include "jet/dao.h"

namespace cli {

enum class SqlDialect { kSqlite, kPostgresql, kMysql };

// The dialect's name as the command line takes it ("sqlite", "postgresql",
// "mysql"), and back; nullopt for any other name.
std::string_view DialectName(SqlDialect dialect);
std::optional<SqlDialect> DialectNamed(std::string_view name);

// `name` as one quoted identifier: "name" (SQLite, PostgreSQL) or `name`
// (MySQL), the quote character doubled inside. A NUL, which no dialect
// takes in a name and which would end the statement early for a C reader,
// becomes U+FFFD; nothing else changes, so quotes, brackets, semicolons,
// spaces and line breaks all stay inside the one identifier.
std::string QuoteIdentifier(SqlDialect dialect, std::string_view name);

// `text` as a string literal: '...' with ' doubled, and in MySQL, where a
// backslash escapes by default, \ doubled too; NUL becomes U+FFFD.
std::string QuoteString(SqlDialect dialect, std::string_view text);

// A comment line "-- text\n": every control character of `text` (line
// breaks included) becomes a space, so the comment cannot end early and
// leave the rest of the text to be read as SQL.
std::string SqlComment(std::string_view text);

// The column type the dialect stores `field` as (the README's table). For
// an AutoNumber the plain integer type: DDL for the counter is the
// caller's, since it depends on the keys.
std::string SqlType(SqlDialect dialect, const jet::Field& field);

}  // namespace cli

#endif  // OPENDB_CLI_SQL_DIALECT_H_
