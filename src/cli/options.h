// What the command line asks for: the command, its operands and options.
#ifndef OPENDB_CLI_OPTIONS_H_
#define OPENDB_CLI_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "cli/export.h"
#include "cli/sql_dialect.h"
#include "jet/dao.h"

namespace cli {

// The exit statuses, as the manual page lists them.
enum ExitStatus {
  kExitOk = 0,
  kExitFailed = 1,   // nothing or not all of it was done: an error
  kExitUsage = 2,    // the command line was wrong
  kExitPartial = 3,  // done, but some parts could not be read
};

// What `schema` writes.
enum class SchemaFormat { kText, kJson, kSql };

// Everything the options set. An option's field lives here; the option
// itself is one row of the table in main.cpp that names the field's setter.
struct Options {
  std::string command;
  std::vector<std::string> operands;  // after the command: FILE, TABLE...
  bool help = false;
  bool version = false;
  bool system = false;
  ExportFormat format = ExportFormat::kCsv;
  SchemaFormat schema_format = SchemaFormat::kText;
  SqlDialect dialect = SqlDialect::kSqlite;
  bool dialect_given = false;
  ExportOrder order = ExportOrder::kPhysical;
  CsvOptions csv;
  OleForm ole = OleForm::kStored;
  JsonOptions json;
  int code_page = 0;
  std::optional<std::string> password_file;
  std::string out_dir;  // extract and export --all: --out
  bool all = false;     // export every table, one file each
  jet::LinkPolicy links = jet::LinkPolicy::kStored;
  bool salvage = false;  // leave damaged rows and pages out, and say so
  // Threads that decode a table's pages (jet::OpenSettings::scan_threads);
  // the commands that read every row of a table set it.
  int scan_threads = 1;
  // convert
  bool force = false;    // convert's SQLite OUT, export --all's files replaced
  bool replace = false;  // a server's table of the same name is dropped
  std::string target_schema;  // --schema: PostgreSQL's schema for the tables
  bool quiet = false;         // no progress line

  // The database file, the first operand of every command that has one.
  const std::string& file() const { return operands.at(0); }
};

}  // namespace cli

#endif  // OPENDB_CLI_OPTIONS_H_
