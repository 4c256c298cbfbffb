// The one query form the engine answers: SELECT * FROM table.
#ifndef OPENDB_JET_SQL_H_
#define OPENDB_JET_SQL_H_

#include <string>
#include <string_view>

#include "jet/error.h"

namespace jet {

// The table name of "SELECT * FROM [name]" or "SELECT * FROM name", with
// keywords in any case, any white space between the words and an optional
// trailing semicolon. Any other text fails with a syntax error.
Result<std::string> ParseSelectAll(std::string_view query);

}  // namespace jet

#endif  // OPENDB_JET_SQL_H_
