// The data definition the two server targets of `opendb-cli convert`
// share: CREATE TABLE, index columns, foreign keys and the count of rows
// a foreign key does not hold, every name a quoted identifier.
#ifndef OPENDB_CLI_SERVER_TARGET_SQL_H_
#define OPENDB_CLI_SERVER_TARGET_SQL_H_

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

}  // namespace cli

#endif  // OPENDB_CLI_SERVER_TARGET_SQL_H_
