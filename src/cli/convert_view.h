// `opendb-cli convert`: a saved select query as a view of the target, when
// its SQL means the same there.
#ifndef OPENDB_CLI_CONVERT_VIEW_H_
#define OPENDB_CLI_CONVERT_VIEW_H_

#include <optional>
#include <string>
#include <string_view>

#include "cli/convert_target.h"
#include "cli/sql_dialect.h"
#include "jet/dao_query.h"

namespace cli {

// Whether two names are one to Access, which ignores case (of every
// script's letters, not only ASCII's).
bool SameAccessName(std::string_view a, std::string_view b);

// The SELECT the view is made of, in `dialect`, over the tables of `plan`;
// nullopt when the query does anything whose meaning could differ there.
std::optional<std::string> TranslateView(SqlDialect dialect,
                                         const jet::QueryDef& query,
                                         const ConvertPlan& plan);

}  // namespace cli

#endif  // OPENDB_CLI_CONVERT_VIEW_H_
