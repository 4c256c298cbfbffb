// `opendb-cli relations FILE`: the relationships between the tables.
#include "cli/relations_command.h"

#include <string>
#include <vector>

namespace cli {
namespace {

// Prints the relationships between tables as text blocks with a blank line between them.
// PrintRelations reads them all from the database, picks those to show and writes each one's
// tables, field pairs and rules, passing the names through out_text. Damaged relationships come
// back as a separate list of errors, printed last, and turn the result from 0 to 1.
bool IsSystemName(const std::string& name) {
  return name.rfind("MSys", 0) == 0;
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

int PrintRelations(const jet::Database& db, bool system, std::ostream& out,
                   std::ostream& err, const StreamText& out_text,
                   const StreamText& err_text) {
  std::vector<jet::Error> damaged;
  auto relations = db.Relations(&damaged);
  if (!relations.ok()) {
    err << err_text(relations.error().ToString()) << '\n';
    return 1;
  }
  bool first = true;
  for (const jet::Relation& r : *relations) {
    // Both ends must be system tables for a relationship to be skipped; one between a user table
    // and an MSys table is still shown.
    if (!system && IsSystemName(r.Table()) && IsSystemName(r.ForeignTable()))
      continue;
    if (!first) out << '\n';
    first = false;
    out << out_text(r.Name()) << '\n'
        << "  table: " << out_text(r.Table()) << '\n'
        << "  foreign table: " << out_text(r.ForeignTable()) << '\n';
    // A relationship over several fields gets one line for each pair, such as "field: Customers.ID
    // = Orders.CustomerID".
    for (const jet::RelationField& f : r.Fields()) {
      out << "  field: " << out_text(r.Table() + "." + f.name) << " = "
          << out_text(r.ForeignTable() + "." + f.foreign_name) << '\n';
    }
    out << "  enforced: " << YesNo(r.Enforced()) << '\n'
        << "  cascade updates: " << YesNo(r.CascadeUpdates()) << '\n'
        << "  cascade deletes: " << YesNo(r.CascadeDeletes()) << '\n'
        << "  one-to-one: " << YesNo(r.Unique()) << '\n'
        << "  join: "
        << (r.LeftJoin()    ? "left"
            : r.RightJoin() ? "right"
                            : "inner")
        << '\n';
  }
  for (const jet::Error& e : damaged) err << err_text(e.ToString()) << '\n';
  return damaged.empty() ? 0 : 1;
}

}  // namespace cli
