// The data definition the two server targets of `opendb-cli convert`
// share.
#include "cli/server_target_sql.h"

#include "cli/schema_sql.h"

namespace cli {
namespace {

// Turns table, index and foreign key plans into SQL text for a given dialect, without running
// anything. Each function builds its string from its arguments alone, so they share no state and
// can be called in any order. The caller supplies the column types through a callback and whatever
// follows the closing parenthesis as a suffix.
std::string QuotedList(SqlDialect dialect,
                       const std::vector<std::string>& names,
                       std::string_view prefix = "") {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += std::string(prefix) + QuoteIdentifier(dialect, n);
  }
  return out;
}

}  // namespace

std::string ServerTableSql(
    SqlDialect dialect, const TablePlan& t,
    const std::function<std::string(const ColumnPlan&)>& column,
    std::string_view suffix) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(dialect, t.name) + " (";
  bool first = true;
  auto part = [&](const std::string& text) {
    sql += first ? "\n  " : ",\n  ";
    first = false;
    sql += text;
  };
  // The callback's text comes first, then NOT NULL, then DEFAULT. A default that SqlDefault cannot
  // translate is dropped silently here, and the column is still written.
  for (const ColumnPlan& c : t.columns) {
    std::string line = column(c);
    if (c.not_null) line += " NOT NULL";
    if (!c.autonumber && !c.access_default.empty()) {
      if (auto d = SqlDefault(dialect, c.field, c.access_default)) {
        line += " DEFAULT " + *d;
      }
    }
    part(line);
  }
  if (!t.primary_key.empty()) {
    part("PRIMARY KEY (" + QuotedList(dialect, t.primary_key) + ")");
  }
  sql += "\n)";
  sql += suffix;
  return sql;
}

std::string IndexColumns(SqlDialect dialect, const IndexPlan& index) {
  std::string out;
  for (const jet::IndexField& f : index.fields) {
    if (!out.empty()) out += ", ";
    out += QuoteIdentifier(dialect, f.name);
    if (f.descending) out += " DESC";
  }
  return out;
}

std::string ForeignKeySql(SqlDialect dialect, const ForeignKeyPlan& k,
                          size_t max_name) {
  std::string sql =
      "ALTER TABLE " + QuoteIdentifier(dialect, k.table) + " ADD ";
  // An unnamed relationship or one whose name is too long still gets its foreign key, only without
  // the CONSTRAINT clause.
  if (!k.name.empty() && k.name.size() <= max_name) {
    sql += "CONSTRAINT " + QuoteIdentifier(dialect, k.name) + " ";
  }
  sql += "FOREIGN KEY (" + QuotedList(dialect, k.columns) + ") REFERENCES " +
         QuoteIdentifier(dialect, k.referenced_table) + " (" +
         QuotedList(dialect, k.referenced_columns) + ")";
  if (k.cascade_updates) sql += " ON UPDATE CASCADE";
  if (k.cascade_deletes) sql += " ON DELETE CASCADE";
  return sql;
}

std::string OrphanCountSql(SqlDialect dialect, const ForeignKeyPlan& k) {
  std::string set;
  std::string match;
  // For columns a, b referring to x, y, `set` becomes "c.a IS NOT NULL AND c.b IS NOT NULL" and
  // `match` becomes "p.x = c.a AND p.y = c.b", with the identifiers quoted. Rows with a null in
  // any key column are not counted.
  for (size_t i = 0; i < k.columns.size(); ++i) {
    std::string c = "c." + QuoteIdentifier(dialect, k.columns[i]);
    set += (i ? " AND " : "") + c + " IS NOT NULL";
    if (i < k.referenced_columns.size()) {
      match += (i ? " AND p." : "p.") +
               QuoteIdentifier(dialect, k.referenced_columns[i]) + " = " + c;
    }
  }
  // TRUE stands in for an empty condition so that the WHERE and the AND after it still have an
  // operand.
  return "SELECT COUNT(*) FROM " + QuoteIdentifier(dialect, k.table) +
         " c WHERE " + (set.empty() ? "TRUE" : set) +
         " AND NOT EXISTS (SELECT 1 FROM " +
         QuoteIdentifier(dialect, k.referenced_table) + " p WHERE " +
         (match.empty() ? "TRUE" : match) + ")";
}

std::string OrphanText(const ForeignKeyPlan& k, int64_t rows) {
  return std::to_string(rows) + (rows == 1 ? " row" : " rows") + " of " +
         k.table + " name no row of " + k.referenced_table;
}

}  // namespace cli
