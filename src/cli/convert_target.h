// `opendb-cli convert`: the database the tables go into, as the converter
// drives it. One implementation per kind of target (SQLite file,
// PostgreSQL, MySQL); the converter reads the Access file, makes the plan
// and hands each row over as typed cells, and the target turns them into
// its own statements and bulk paths. A target never splices a cell into
// SQL text: cells are bound as parameters or sent through the bulk
// protocol.
//
// The calls come in this order:
//   CreateTables(plan)
//   for each table: BeginRows(table), AddRow(...)..., CommitRows() or
//                   RollbackRows(), then CreateIndexes(table)
//   AddForeignKeys(plan.foreign_keys)
//   CreateView(...) for each view, StoreQueries(...)
//   Finish(), or Abort() at any point after a failure
#ifndef OPENDB_CLI_CONVERT_TARGET_H_
#define OPENDB_CLI_CONVERT_TARGET_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/sql_dialect.h"
#include "jet/dao.h"
#include "jet/dao_index.h"
#include "jet/error.h"

namespace cli {

// A Currency or Decimal value, exact, in plain decimal: an optional minus,
// the digits, and a point with the digits after it when there are any
// other than trailing zeros ("-12.34", "5", "0.0001"; never an exponent).
struct DecimalText {
  std::string_view digits;
};

// A Date/Time value: "YYYY-MM-DD HH:MM:SS" (a year outside 0001-9999 as
// "+010000" or "-000017"), the same form for every row; `days` is Access's
// own number for targets that would rather compute.
struct Timestamp {
  std::string_view iso;
  double days = 0;
};

struct Blob {
  std::span<const uint8_t> bytes;
};

// One cell. Text is UTF-8; text, decimal, timestamp and blob views stay
// valid until AddRow returns. std::monostate is NULL; "" is an empty text,
// never NULL.
using Cell = std::variant<std::monostate, int64_t, double, bool,
                          std::string_view, Blob, DecimalText, Timestamp>;

// A column of a table to create. `field` carries the name and Access's
// type (size, precision and scale): SqlType(dialect, field) is the
// target's type; SqlDefault(dialect, field, access_default) its DEFAULT
// clause when that has one.
struct ColumnPlan {
  jet::Field field;
  bool not_null = false;
  std::string access_default;  // Access's DefaultValue; "" for none
  bool autonumber = false;
};

// An index other than the primary key.
struct IndexPlan {
  std::string name;  // Access's name; targets prefix it as they need
  std::vector<jet::IndexField> fields;
  bool unique = false;
};

struct TablePlan {
  std::string name;
  std::vector<ColumnPlan> columns;
  std::vector<std::string> primary_key;  // column names; empty for none
  std::vector<IndexPlan> indexes;
  int64_t expected_rows = 0;  // the count Access stores, for progress
};

// A relationship as a foreign key: `columns` of `table` reference
// `referenced_columns` of `referenced_table`.
struct ForeignKeyPlan {
  std::string name;  // the relationship's name
  std::string table;
  std::vector<std::string> columns;
  std::string referenced_table;
  std::vector<std::string> referenced_columns;
  bool cascade_updates = false;
  bool cascade_deletes = false;
};

struct ConvertPlan {
  // Parents before children where the relationships allow it.
  std::vector<TablePlan> tables;
  // Every relationship between two converted tables; the target may put
  // them in CREATE TABLE (SQLite) or add them in AddForeignKeys.
  std::vector<ForeignKeyPlan> foreign_keys;
};

// A saved query already in the target's dialect.
struct ViewPlan {
  std::string name;
  std::string select_sql;  // a SELECT, no trailing ';'
};

// A saved query kept as Access wrote it, a row of access_queries.
struct SavedQuery {
  std::string name;
  std::string kind;  // "select", "crosstab", "append" ... (QueryDef::KindName)
  std::string sql;
};

// Something the target left out, and why: "relationship 'OrdersCustomers':
// 3 rows of Orders name no row of Customers".
struct LeftOut {
  std::string what;
  std::string why;
};

class ConvertTarget {
 public:
  virtual ~ConvertTarget() = default;

  // The dialect views are translated into and types are mapped with.
  virtual SqlDialect Dialect() const = 0;

  // Creates every table of the plan, empty. Fails when one exists already
  // (unless the target was opened to replace them), naming it.
  virtual jet::Status CreateTables(const ConvertPlan& plan) = 0;

  // The rows of `table`, in one transaction: the cells of each row in the
  // plan's column order. Errors name the table and the row (its number
  // from 1), never a password.
  virtual jet::Status BeginRows(const TablePlan& table) = 0;
  virtual jet::Status AddRow(std::span<const Cell> row) = 0;
  virtual jet::Status CommitRows() = 0;
  // Drops the rows added since BeginRows; the table stays, empty.
  virtual void RollbackRows() = 0;

  // The table's indexes, once its rows are in. An index the data does not
  // allow (a unique one over equal keys) is left out and added to
  // `left_out`; a failure of the target itself is the error.
  virtual jet::Status CreateIndexes(const TablePlan& table,
                                    std::vector<LeftOut>* left_out) = 0;

  // The foreign keys, after all rows. One the data does not hold is left
  // out (and, where it was declared with the table, taken out again) and
  // added to `left_out`.
  virtual jet::Status AddForeignKeys(std::span<const ForeignKeyPlan> keys,
                                     std::vector<LeftOut>* left_out) = 0;

  virtual jet::Status CreateView(const ViewPlan& view) = 0;

  // The table access_queries (name, kind, sql) with one row per query;
  // not made when there are none.
  virtual jet::Status StoreQueries(std::span<const SavedQuery> queries) = 0;

  // Makes the result visible (SQLite: renames the temporary file to OUT).
  virtual jet::Status Finish() = 0;
  // Leaves no partial result behind (SQLite: removes the temporary file).
  // Safe to call more than once, and after a failed Finish.
  virtual void Abort() = 0;
};

// How a target is opened: the command line's options for it.
struct TargetOptions {
  bool force = false;    // SQLite: an existing OUT is replaced
  bool replace = false;  // servers: an existing table of the same name is
                         // dropped first
  std::string schema;    // PostgreSQL: where the tables go; "" the default
};

// True for a PostgreSQL or MySQL/MariaDB URL (postgresql://, postgres://,
// mysql://, mariadb://); anything else names an SQLite file.
bool IsServerUrl(std::string_view out);

// Opens the server the URL names (convert_server.cpp). The password comes
// from the URL or the client library's own environment and files; errors
// never show it. Fails with kErrUnsupported when this build has no client
// for the server.
jet::Result<std::unique_ptr<ConvertTarget>> OpenServerTarget(
    std::string_view url, const TargetOptions& options);

// Opens a new SQLite database beside `path` under a temporary name
// (convert_sqlite.cpp). Fails when `path` exists and !options.force.
jet::Result<std::unique_ptr<ConvertTarget>> OpenSqliteTarget(
    const std::string& path, const TargetOptions& options);

}  // namespace cli

#endif  // OPENDB_CLI_CONVERT_TARGET_H_
