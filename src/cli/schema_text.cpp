// `opendb-cli schema --format text`: each table, its fields with type and
// size, which are keys or required, and its indexes; then the relationships
// and the saved queries.
#include "cli/schema_text.h"

#include "cli/queries_command.h"

namespace cli {
namespace {

// "primary key, unique": what an index is, beyond its fields.
std::string IndexKinds(const jet::Index& index) {
  std::string out;
  auto add = [&](bool on, const char* what) {
    if (!on) return;
    if (!out.empty()) out += ", ";
    out += what;
  };
  add(index.Primary(), "primary key");
  add(index.Unique() && !index.Primary(), "unique");
  add(index.Foreign(), "foreign key");
  add(index.Required() && !index.Primary(), "required");
  add(index.IgnoreNulls(), "ignore nulls");
  return out;
}

// "enforced, cascade updates, left join": what a relationship does.
std::string RelationKinds(const jet::Relation& r) {
  std::string out = r.Enforced() ? "enforced" : "not enforced";
  if (r.CascadeUpdates()) out += ", cascade updates";
  if (r.CascadeDeletes()) out += ", cascade deletes";
  if (r.Unique()) out += ", one-to-one";
  if (r.LeftJoin()) out += ", left join";
  if (r.RightJoin()) out += ", right join";
  return out;
}

}  // namespace

// Table
//   Field<TAB>Type<TAB>Size[<TAB>primary key | required]
//   index Name<TAB>Field, Field DESC[<TAB>primary key, unique ...]
// relationship Name<TAB>Table.Field = ForeignTable.Field, ...<TAB>enforced ...
// query Name<TAB>kind
//   SQL, line by line
void WriteSchemaText(const SchemaModel& model, const StreamText& names,
                     std::ostream& out) {
  for (const SchemaTable& t : model.tables) {
    out << names(t.name) << "\n";
    for (const SchemaField& f : t.fields) {
      out << "  " << names(f.field.Name()) << "\t" << TypeText(f) << "\t"
          << f.field.Size();
      if (f.primary_key) {
        out << "\tprimary key";
      } else if (f.required) {
        out << "\trequired";
      }
      out << "\n";
    }
    for (const jet::Index& i : t.indexes) {
      out << "  index " << names(i.Name()) << "\t";
      for (size_t k = 0; k < i.Fields().size(); ++k) {
        if (k > 0) out << ", ";
        out << names(i.Fields()[k].name);
        if (i.Fields()[k].descending) out << " DESC";
      }
      std::string kinds = IndexKinds(i);
      if (!kinds.empty()) out << "\t" << kinds;
      out << "\n";
    }
  }
  for (const jet::Relation& r : model.relations) {
    out << "relationship " << names(r.Name()) << "\t";
    for (size_t k = 0; k < r.Fields().size(); ++k) {
      if (k > 0) out << ", ";
      out << names(r.Table() + "." + r.Fields()[k].name) << " = "
          << names(r.ForeignTable() + "." + r.Fields()[k].foreign_name);
    }
    out << "\t" << RelationKinds(r) << "\n";
  }
  for (const jet::QueryDef& q : model.queries) {
    out << "query " << names(q.Name()) << "\t" << q.KindName() << "\n";
    for (std::string_view line : SqlLines(q.SQL())) {
      out << "  " << names(line) << "\n";
    }
  }
}

}  // namespace cli
