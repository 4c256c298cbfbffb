// `opendb-cli convert` into a MySQL or MariaDB database through MariaDB's
// client library: tables created first, each table's rows in one
// transaction as prepared multi-row INSERTs with bound values, then its
// indexes; the foreign keys once every table holds its rows.
#ifndef OPENDB_CLI_MYSQL_TARGET_H_
#define OPENDB_CLI_MYSQL_TARGET_H_

#include <memory>
#include <string_view>

#include "cli/convert_target.h"

namespace cli {

// Connects to the database `url` names (cli/server_url.h). What the URL
// leaves out comes from the client's option files ([client] in ~/.my.cnf
// and the others the library reads) and, for the password, MYSQL_PWD.
// Fails when the server cannot be reached or refuses the login, with the
// library's message and the password taken out, and for options.schema,
// which on MySQL is the URL's database.
jet::Result<std::unique_ptr<ConvertTarget>> OpenMysqlTarget(
    std::string_view url, const TargetOptions& options);

}  // namespace cli

#endif  // OPENDB_CLI_MYSQL_TARGET_H_
