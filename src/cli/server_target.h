// What the two server targets of `opendb-cli convert` share: the data
// definition (CREATE TABLE, index columns, foreign keys, the count of rows
// a foreign key does not hold, every name a quoted identifier) and the
// indexes and foreign keys made once the rows are in.
#ifndef OPENDB_CLI_SERVER_TARGET_H_
#define OPENDB_CLI_SERVER_TARGET_H_

#include <cstdint>
#include <functional>
#include <string>

#include "cli/convert_target.h"
#include "cli/sql_dialect.h"

namespace cli {

// CREATE TABLE for `t`: each column as `column` writes its name and type,
// then NOT NULL and the DEFAULT Access's default has an exact equivalent
// for (none on an AutoNumber), then the primary key; `suffix` after the
// closing parenthesis.
std::string ServerTableSql(
    SqlDialect dialect, const TablePlan& t,
    const std::function<std::string(const ColumnPlan&)>& column,
    std::string_view suffix = "");

// The index's columns, quoted, DESC where the index sorts down.
std::string IndexColumns(SqlDialect dialect, const IndexPlan& index);

// ALTER TABLE ... ADD ... FOREIGN KEY with the relationship's cascades;
// its name in a CONSTRAINT clause when it has at most `max_name` bytes,
// the server naming it otherwise.
std::string ForeignKeySql(SqlDialect dialect, const ForeignKeyPlan& k,
                          size_t max_name);

// SELECT COUNT(*) of the rows of k.table whose key columns are all set and
// name no row of k.referenced_table.
std::string OrphanCountSql(SqlDialect dialect, const ForeignKeyPlan& k);

// "3 rows of Orders name no row of Customers".
std::string OrphanText(const ForeignKeyPlan& k, int64_t rows);

// Indexes and foreign keys as both servers make them after the rows: what
// the data does not allow is left out with the server's reason (for a
// foreign key, how many rows name no parent).
class ServerTarget : public ConvertTarget {
 public:
  explicit ServerTarget(bool replace) : replace_(replace) {}

  jet::Status CreateIndexes(const TablePlan& table,
                            std::vector<LeftOut>* left_out) override;
  jet::Status AddForeignKeys(std::span<const ForeignKeyPlan> keys,
                             std::vector<LeftOut>* left_out) override;

 protected:
  // Those of `names` that are tables (or views) already. Fails, naming
  // the first, when there are any and the target was not opened to
  // replace them.
  jet::Result<std::vector<std::string>> Existing(
      const std::vector<std::string>& names);
  jet::Result<std::vector<std::string>> Existing(const ConvertPlan& plan);

  virtual jet::Result<bool> Exists(const std::string& name) = 0;
  // Where the tables go, for messages: "schema 'sales'".
  virtual std::string Where() const = 0;
  // The statement that makes `index` on `table`.
  virtual std::string IndexSql(const TablePlan& table,
                               const IndexPlan& index) const = 0;
  // The longest name of a constraint the server takes, in bytes.
  virtual size_t MaxName() const = 0;
  // Runs a statement the data may refuse (a unique index over equal keys,
  // a foreign key the rows do not hold): such a refusal is put in
  // `message`; any other failure is the error.
  virtual jet::Status ExecOrDataError(const std::string& sql,
                                      std::string* message) = 0;
  // The one number a SELECT COUNT(*) answers.
  virtual jet::Result<int64_t> Count(const std::string& sql) = 0;

  const bool replace_;
};

}  // namespace cli

#endif  // OPENDB_CLI_SERVER_TARGET_H_
