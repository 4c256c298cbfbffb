// What `opendb-cli schema` describes, read once for every format.
#include "cli/schema_model.h"

#include <algorithm>

namespace cli {
namespace {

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
    return out;
  }
  out.fields_read = true;
  if (!out.linked) {
    auto indexes = t.Indexes();
    if (indexes.ok()) {
      out.indexes = std::move(*indexes);
    } else {
      fail(indexes.error());
    }
  }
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
      if (props.ok()) fail(field_props.error());
    }
    if (key != nullptr) {
      sf.primary_key = std::any_of(
          key->Fields().begin(), key->Fields().end(),
          [&](const jet::IndexField& k) { return k.name == f.Name(); });
    }
    sf.required = sf.primary_key || IsTrue(sf.properties, "Required");
    sf.field = std::move(f);
  }
  return out;
}

}  // namespace

const jet::Index* SchemaTable::PrimaryKey() const {
  for (const jet::Index& i : indexes) {
    if (i.Primary()) return &i;
  }
  return nullptr;
}

const SchemaField* SchemaTable::Field(std::string_view name) const {
  for (const SchemaField& f : fields) {
    if (f.field.Name() == name) return &f;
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
      model.tables.push_back(ReadTable(t, true, &model.errors));
    }
  }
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
