// What `opendb-cli schema` describes, read once for every format.
#include "cli/schema_model.h"

#include <algorithm>

#include "jet/text.h"

namespace cli {
namespace {

// Builds the schema model in one pass: ReadSchema goes through the tables, then the relationships,
// then the queries, and ReadTable gathers a table's properties, fields and indexes. A failed read
// adds to the model's error list instead of ending the pass, so callers must look at that list to
// know whether the model is whole. The lookups by name fold case and scan in order, returning the
// first match. Their pointers lead into the model's own vectors and hold only while those stay
// unchanged.
bool IsSystemName(std::string_view name) { return name.rfind("MSys", 0) == 0; }

// A property that is missing, or whose value is no bool, counts as false.
bool IsTrue(const std::vector<jet::Property>& props, std::string_view name) {
  const jet::Property* p = jet::FindProperty(props, name);
  if (p == nullptr) return false;
  const auto* b = std::get_if<bool>(&p->Value());
  return b != nullptr && *b;
}

SchemaTable ReadTable(const jet::TableDef& t, bool system,
                      std::vector<SchemaError>* errors) {
  SchemaTable out;
  out.name = t.Name();
  out.system = system;
  out.linked = t.IsLinked();
  auto fail = [&](const jet::Error& e) { errors->push_back({t.Name(), e}); };

  auto props = t.Properties();
  if (props.ok()) {
    out.properties = std::move(*props);
  } else {
    fail(props.error());
  }
  auto fields = t.Fields();
  if (!fields.ok()) {
    fail(fields.error());
    // fields_read is still false here, which sets this table apart from one that has no fields;
    // its indexes are not tried.
    return out;
  }
  out.fields_read = true;
  // A linked table's indexes are not asked for, so it has no primary key here and none of its
  // fields is marked as one.
  if (!out.linked) {
    auto indexes = t.Indexes();
    if (indexes.ok()) {
      out.indexes = std::move(*indexes);
    } else {
      fail(indexes.error());
    }
  }
  // Points into out.indexes, so it is taken after the indexes are stored, and that vector must not
  // change during the loop.
  const jet::Index* key = out.PrimaryKey();
  bool field_errors = false;
  for (jet::Field& f : *fields) {
    SchemaField& sf = out.fields.emplace_back();
    auto field_props = f.Properties();
    if (field_props.ok()) {
      sf.properties = std::move(*field_props);
    } else if (!field_errors) {
      // The table's block again: once is enough.
      field_errors = true;
      // If the table's own properties failed, that error is already in the list.
      if (props.ok()) fail(field_props.error());
    }
    if (key != nullptr) {
      // Names are compared exactly here, unlike in the lookups by name.
      sf.primary_key = std::any_of(
          key->Fields().begin(), key->Fields().end(),
          [&](const jet::IndexField& k) { return k.name == f.Name(); });
    }
    if (f.Type() == jet::kTypeComplex) {
      auto complex = f.Complex();
      if (complex.ok()) {
        sf.complex = std::move(*complex);
      } else {
        fail(complex.error());
      }
    }
    // Needs primary_key and the properties, both set above.
    sf.required =
        sf.primary_key || !f.AllowsNull() || IsTrue(sf.properties, "Required");
    // Moved last, because the steps above still read f.
    sf.field = std::move(f);
  }
  return out;
}

}  // namespace

std::string_view ComplexKindName(jet::ComplexKind kind) {
  switch (kind) {
    case jet::ComplexKind::kMultiValued:
      return "multi-valued";
    case jet::ComplexKind::kAttachment:
      return "attachment";
    case jet::ComplexKind::kVersionHistory:
      break;
  }
  return "version history";
}

std::string TypeText(const SchemaField& field) {
  if (!field.complex) return field.field.TypeInfo().name;
  switch (field.complex->kind) {
    case jet::ComplexKind::kMultiValued:
      // Without a known value type the field falls back to its plain type name, after the switch.
      if (field.complex->value_type == nullptr) break;
      return "Multi-valued " + std::string(field.complex->value_type->name);
    case jet::ComplexKind::kAttachment:
      return "Attachment";
    case jet::ComplexKind::kVersionHistory:
      return "Version history";
  }
  return field.field.TypeInfo().name;
}

const jet::Index* SchemaTable::PrimaryKey() const {
  for (const jet::Index& i : indexes) {
    if (i.Primary()) return &i;
  }
  return nullptr;
}

const SchemaField* SchemaTable::Field(std::string_view name) const {
  const std::u32string wanted = jet::CaseFolded(name);
  for (const SchemaField& f : fields) {
    if (jet::CaseFolded(f.field.Name()) == wanted) return &f;
  }
  return nullptr;
}

const SchemaTable* SchemaModel::Table(std::string_view name) const {
  const std::u32string wanted = jet::CaseFolded(name);
  for (const SchemaTable& t : tables) {
    if (jet::CaseFolded(t.name) == wanted) return &t;
  }
  return nullptr;
}

SchemaModel ReadSchema(jet::Database& db, bool system) {
  SchemaModel model;
  for (const jet::TableDef& t : db.TableDefs()) {
    if (t.IsSystem() && !system) continue;
    model.tables.push_back(ReadTable(t, t.IsSystem(), &model.errors));
  }
  if (system) {
    for (const jet::TableDef& t : db.HiddenTableDefs()) {
      // Hidden tables are marked as system without asking IsSystem.
      model.tables.push_back(ReadTable(t, true, &model.errors));
    }
  }
  auto keep = [&](const std::vector<jet::Error>& damaged) {
    for (const jet::Error& e : damaged) model.errors.push_back({"", e});
  };
  std::vector<jet::Error> damaged;
  // Single damaged relationships are put in `damaged` while the call still succeeds; a failure of
  // the whole read is added behind them, so both reach the model the same way.
  auto relations = db.Relations(&damaged);
  if (relations.ok()) {
    for (jet::Relation& r : *relations) {
      // Both ends must be system tables: a relationship between a system table and a user's table
      // is kept.
      if (!system && IsSystemName(r.Table()) && IsSystemName(r.ForeignTable()))
        continue;
      model.relations.push_back(std::move(r));
    }
  } else {
    damaged.push_back(relations.error());
  }
  keep(damaged);
  // The list is used again for the queries; left full, it would record the relationships' errors
  // twice.
  damaged.clear();
  auto queries = db.QueryDefs(&damaged);
  if (queries.ok()) {
    for (jet::QueryDef& q : *queries) {
      if (q.IsHidden() && !system) continue;
      model.queries.push_back(std::move(q));
    }
  } else {
    damaged.push_back(queries.error());
  }
  keep(damaged);
  return model;
}

std::string PropertyText(const std::vector<jet::Property>& props,
                         std::string_view name) {
  const jet::Property* p = jet::FindProperty(props, name);
  if (p == nullptr) return "";
  const auto* s = std::get_if<std::string>(&p->Value());
  return s != nullptr ? *s : "";
}

}  // namespace cli
