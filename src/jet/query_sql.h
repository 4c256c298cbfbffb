// A saved query's SQL text, rebuilt from its MSysQueries rows as Access
// shows it in SQL view.
#ifndef OPENDB_JET_QUERY_SQL_H_
#define OPENDB_JET_QUERY_SQL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/error.h"

namespace jet {

// One row of MSysQueries (the query's ObjectId aside):
//   Attribute   Byte    what the row describes (QueryAttribute)
//   Order       Binary  4 bytes big-endian, 1, 2, 3 ...: the row's place
//                       among the query's rows of the same attribute
//   Name1       Text    names, per attribute
//   Name2       Text
//   Expression  Memo    an expression, or SQL text
//   Flag        Integer per attribute
// An empty text stands for Null.
struct QueryRow {
  int attribute = 0;
  uint32_t order = 0;
  std::string name1;
  std::string name2;
  std::string expression;
  std::optional<int16_t> flag;
};

enum QueryAttribute : int {
  kQueryStart = 0,
  kQueryType = 1,       // Flag: the kind; Name1: target table
  kQueryParameter = 2,  // Name1: name; Flag: column type code
  kQueryOptions = 3,    // Flag: QueryOption bits; Name1: TOP's number
  kQueryDatabase = 4,   // seen empty only
  kQueryInput = 5,      // Name1: table or query, Name2: alias
  kQueryColumn = 6,     // Expression, Name1: alias, Name2: target column
  kQueryJoin = 7,       // Name1 left, Name2 right, Expression ON, Flag kind
  kQueryWhere = 8,
  kQueryGroupBy = 9,
  kQueryHaving = 10,
  kQueryOrderBy = 11,      // Name1 "D": descending
  kQueryAttribute12 = 12,  // seen in ACE files, Flag 1 or 2: not known
  kQueryEnd = 255,
};

enum QueryOption : int {
  kQueryAllFields = 0x01,  // SELECT *
  kQueryDistinct = 0x02,
  kQueryOwnerAccess = 0x04,
  kQueryDistinctRow = 0x08,
  kQueryTop = 0x10,
  kQueryPercent = 0x20,
};

struct QueryParameter {
  std::string name;       // as stored, brackets and all
  int16_t type = 0;       // column type code; 0: Value (untyped)
  std::string type_name;  // as PARAMETERS writes it: "Long", "Text" ...
  bool operator==(const QueryParameter&) const = default;
};

struct BuiltQuery {
  int16_t type = 0;  // DAO QueryDefTypeEnum: 0 select, 16 crosstab ...
  std::string sql;
  std::vector<QueryParameter> parameters;
};

// The DAO type (0 select, 16 crosstab, 32 delete, 48 update, 64 append,
// 80 make-table, 96 data definition, 112 pass-through, 128 union) and
// the SQL of the query `name` whose rows are `rows`, in any order. Rows
// that do not make a query (an unknown attribute or kind, a join naming no
// table of the query, an output column without its expression ...) fail
// with a corruption error naming the query and `page`.
Result<BuiltQuery> BuildQuery(std::string_view name, std::vector<QueryRow> rows,
                              uint32_t page);

// `name` as Access writes it in SQL: in brackets when it holds anything but
// letters, digits and '_', or starts with a digit.
std::string BracketName(std::string_view name);

}  // namespace jet

#endif  // OPENDB_JET_QUERY_SQL_H_
