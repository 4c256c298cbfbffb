// What the two server targets of `opendb-cli convert` share.
#include "cli/server_target.h"

#include "cli/schema_sql.h"

namespace cli {
namespace {

// Builds the SQL that sets up converted tables on a server, and runs the part of it that the
// copied rows may refuse. The text builders work from the plan structs alone and touch no
// connection; the class feeds their output to its virtual methods, which do the executing and
// counting. Indexes and foreign keys belong after the rows: a refusal caused by the data goes into
// the caller's list and the loop carries on, while another failure ends the call at once. The
// check for existing tables only reports names and drops nothing itself.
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
  // The separator goes in front of each part except the first, so the key clause can follow the
  // columns without a trailing comma: two columns and a key give two commas.
  auto part = [&](const std::string& text) {
    sql += first ? "\n  " : ",\n  ";
    first = false;
    sql += text;
  };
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
  // The length is taken in bytes and before quoting. With a limit of 64, a name of 65 bytes loses
  // the whole CONSTRAINT clause rather than being cut short, since a cut name could collide with
  // another.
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
  for (size_t i = 0; i < k.columns.size(); ++i) {
    std::string c = "c." + QuoteIdentifier(dialect, k.columns[i]);
    set += (i ? " AND " : "") + c + " IS NOT NULL";
    // A key column without a counterpart adds only its IS NOT NULL test, which keeps the index
    // inside both lists.
    if (i < k.referenced_columns.size()) {
      match += (i ? " AND p." : "p.") +
               QuoteIdentifier(dialect, k.referenced_columns[i]) + " = " + c;
    }
  }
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

jet::Result<std::vector<std::string>> ServerTarget::Existing(
    const std::vector<std::string>& names) {
  std::vector<std::string> existing;
  for (const std::string& name : names) {
    JET_ASSIGN_OR_RETURN(bool exists, Exists(name));
    if (exists) existing.push_back(name);
  }
  // The full list is gathered first because a replacing target needs every name back; otherwise
  // the first one found is enough for the error.
  if (!existing.empty() && !replace_) {
    return jet::Error(jet::kErrOdbcFailed,
                      "table '" + existing.front() + "' exists already in " +
                          Where() + " (--replace drops it first)");
  }
  return existing;
}

jet::Result<std::vector<std::string>> ServerTarget::Existing(
    const ConvertPlan& plan) {
  std::vector<std::string> names;
  for (const TablePlan& t : plan.tables) names.push_back(t.name);
  return Existing(names);
}

jet::Status ServerTarget::CreateIndexes(const TablePlan& table,
                                        std::vector<LeftOut>* left_out) {
  for (const IndexPlan& i : table.indexes) {
    std::string message;
    JET_RETURN_IF_ERROR(ExecOrDataError(IndexSql(table, i), &message));
    // An empty message means the index was made.
    if (!message.empty()) {
      left_out->push_back(
          {"index '" + i.name + "' of table '" + table.name + "'", message});
    }
  }
  return jet::Status::Ok();
}

jet::Status ServerTarget::AddForeignKeys(std::span<const ForeignKeyPlan> keys,
                                         std::vector<LeftOut>* left_out) {
  for (const ForeignKeyPlan& k : keys) {
    std::string message;
    JET_RETURN_IF_ERROR(
        ExecOrDataError(ForeignKeySql(Dialect(), k, MaxName()), &message));
    if (message.empty()) continue;
    // Counting happens only after a refusal. If the count itself fails, the call ends with that
    // error and this key is not listed. Zero orphans means the rows were not the cause, so the
    // server's own message is kept.
    JET_ASSIGN_OR_RETURN(int64_t orphans, Count(OrphanCountSql(Dialect(), k)));
    left_out->push_back({"relationship '" + k.name + "'",
                         orphans > 0 ? OrphanText(k, orphans) : message});
  }
  return jet::Status::Ok();
}

}  // namespace cli
