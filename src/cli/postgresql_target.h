// `opendb-cli convert` into a PostgreSQL database through libpq: tables
// created first, each table's rows in one transaction through COPY, then
// its indexes; the foreign keys once every table holds its rows.
#ifndef OPENDB_CLI_POSTGRESQL_TARGET_H_
#define OPENDB_CLI_POSTGRESQL_TARGET_H_

#include <memory>
#include <string>
#include <string_view>

#include "cli/convert_target.h"

namespace cli {

// Connects to the database `url` names (postgresql:// or postgres://, as
// libpq reads it; the password from the URL, PGPASSWORD or ~/.pgpass).
// With options.schema the tables go into that schema, made when missing.
// Fails when the server cannot be reached or refuses the login; the error
// is libpq's, with the password taken out.
jet::Result<std::unique_ptr<ConvertTarget>> OpenPostgresqlTarget(
    std::string_view url, const TargetOptions& options);

// One cell as a field of COPY's text format: \N for NULL, t/f, numbers
// in their shortest exact form, bytea as \\x and hex, text with
// backslash, tab, line feed and carriage return escaped. False, leaving
// `out` as it was, for what PostgreSQL cannot hold: a NUL in text, a
// year before 4713 BC. `why` says which.
bool AppendCopyField(const Cell& cell, std::string* out, std::string* why);

}  // namespace cli

#endif  // OPENDB_CLI_POSTGRESQL_TARGET_H_
