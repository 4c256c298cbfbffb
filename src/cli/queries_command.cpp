// `opendb-cli queries FILE [NAME]`: the saved queries and their SQL.
#include "cli/queries_command.h"

#include <string_view>
#include <vector>

#include "jet/text.h"

namespace cli {
namespace {

// Prints saved queries as text blocks, either the one asked for or the whole list. PrintQueries
// reads them all from the database, chooses which to show and hands each to PrintQuery, which cuts
// the SQL up with SqlLines to indent it. Damaged queries come back as a separate list of errors,
// printed after the good ones.
void PrintQuery(const jet::QueryDef& q, std::ostream& out,
                const StreamText& out_text) {
  out << out_text(q.Name()) << '\n' << "  kind: " << q.KindName() << '\n';
  for (std::string_view line : SqlLines(q.SQL())) {
    out << "  " << out_text(line) << '\n';
  }
}

}  // namespace

std::vector<std::string_view> SqlLines(std::string_view sql) {
  std::vector<std::string_view> lines;
  // A final line end adds no empty last line, but blank lines inside stay: "a\r\n\r\nb\n" gives
  // "a", "" and "b". The views point into the text of `sql`, which must outlive them.
  while (!sql.empty()) {
    size_t end = sql.find('\n');
    std::string_view line = sql.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    sql.remove_prefix(end + 1);
  }
  return lines;
}

int PrintQueries(const jet::Database& db,
                 const std::optional<std::string>& name, bool system,
                 std::ostream& out, std::ostream& err,
                 const StreamText& out_text, const StreamText& err_text) {
  std::vector<jet::Error> damaged;
  auto queries = db.QueryDefs(&damaged);
  if (!queries.ok()) {
    err << err_text(queries.error().ToString()) << '\n';
    return 2;
  }
  if (name) {
    const std::u32string wanted = jet::CaseFolded(*name);
    for (const jet::QueryDef& q : *queries) {
      // Both names are case-folded, so "orders" finds "Orders". The first match ends the search
      // with 0, even if other queries are damaged.
      if (jet::CaseFolded(q.Name()) != wanted) continue;
      PrintQuery(q, out, out_text);
      return 0;
    }
    // When it is among the damaged ones, its error says why.
    for (const jet::Error& e : damaged) err << err_text(e.ToString()) << '\n';
    err << err_text(jet::Error::TableNotFound(*name).ToString()) << '\n';
    return 2;
  }
  bool first = true;
  for (const jet::QueryDef& q : *queries) {
    if (q.IsHidden() && !system) continue;
    if (!first) out << '\n';
    first = false;
    PrintQuery(q, out, out_text);
  }
  for (const jet::Error& e : damaged) err << err_text(e.ToString()) << '\n';
  return damaged.empty() ? 0 : 1;
}

}  // namespace cli
