// Saved queries (MSysObjects type 5 with their MSysQueries rows), as DAO's
// QueryDef.
#ifndef OPENDB_JET_DAO_QUERY_H_
#define OPENDB_JET_DAO_QUERY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/query_sql.h"

namespace jet {

class QueryDef {
 public:
  QueryDef() = default;
  QueryDef(std::string name, BuiltQuery built)
      : name_(std::move(name)),
        type_(built.type),
        sql_(std::move(built.sql)),
        parameters_(std::move(built.parameters)) {}

  const std::string& Name() const { return name_; }
  // DAO's QueryDefTypeEnum: 0 select, 16 crosstab, 32 delete, 48 update,
  // 64 append, 80 make-table, 96 data definition, 112 pass-through,
  // 128 union.
  int16_t Type() const { return type_; }
  // "select", "crosstab", "delete", "update", "append", "make-table",
  // "data-definition", "pass-through" or "union".
  std::string_view KindName() const;
  // The SQL as Access shows it in SQL view, clauses on lines of their own
  // (LF-separated), ending in ';'; data-definition and pass-through text
  // as stored.
  const std::string& SQL() const { return sql_; }
  const std::vector<QueryParameter>& Parameters() const { return parameters_; }
  // One of the queries Access makes for the record source of a form or
  // report, or the row source of a control ("~sq_...").
  bool IsHidden() const { return name_.rfind("~sq_", 0) == 0; }

 private:
  std::string name_;
  int16_t type_ = 0;
  std::string sql_;
  std::vector<QueryParameter> parameters_;
};

}  // namespace jet

#endif  // OPENDB_JET_DAO_QUERY_H_
