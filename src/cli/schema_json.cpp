// `opendb-cli schema --format json`: the whole structure as one document.
#include "cli/schema_json.h"

#include <cmath>
#include <string>

#include "cli/export.h"
#include "cli/number_text.h"
#include "jet/column_type.h"

namespace cli {
namespace {

// Writes one JSON document with two-space indentation; the caller pairs
// every Open with a Close.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  // Separate runs before the depth grows, so the bracket stands at its parent's level or right
  // behind its key. first_ then starts afresh for the new container's own members.
  void Open(char bracket) {
    Separate();
    out_ << bracket;
    first_ = true;
    ++depth_;
  }
  // The depth drops first so that the bracket lines up with the line that opened the container. If
  // nothing was written since Open, first_ is still true and the pair stays together, as in `[]`.
  // Clearing first_ afterwards records the closed container as a member of its parent, which is
  // how one flag serves nested levels without a stack.
  void Close(char bracket) {
    --depth_;
    if (!first_) NewLine();
    out_ << bracket;
    first_ = false;
  }
  // A key must be followed by one value: the flag set here makes the next Separate write nothing,
  // which keeps that value on the key's line.
  void Key(std::string_view key) {
    Separate();
    out_ << JsonString(key) << ": ";
    after_key_ = true;
  }
  // A value already in JSON's form.
  void Raw(std::string_view json) {
    Separate();
    out_ << json;
  }
  void String(std::string_view text) { Raw(JsonString(text)); }
  void Bool(bool b) { Raw(b ? "true" : "false"); }
  void Number(int64_t n) { Raw(std::to_string(n)); }

  template <typename T>
  void Member(std::string_view key, const T& value) {
    Key(key);
    // bool has to be tested before the integers, since std::is_integral_v<bool> is true too and
    // flags would otherwise come out as 1 and 0.
    if constexpr (std::is_same_v<T, bool>) {
      Bool(value);
    } else if constexpr (std::is_integral_v<T>) {
      Number(static_cast<int64_t>(value));
    } else {
      String(value);
    }
  }

 private:
  // Runs before each key, value and opening bracket. A value after its key and the outermost value
  // get nothing in front; anything else starts a new line, after a comma unless it is the
  // container's first. The second member at depth 1, for example, is preceded by a comma, a line
  // break and two spaces.
  void Separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!first_) out_ << ",";
    NewLine();
    first_ = false;
  }
  void NewLine() {
    out_ << "\n" << std::string(static_cast<size_t>(2 * depth_), ' ');
  }

  std::ostream& out_;
  int depth_ = 0;
  bool first_ = true;
  bool after_key_ = false;
};

// A property's value in the JSON form of its type: numbers and Yes/No
// bare, binary data in base64, the rest as the engine's text.
void WriteValue(JsonWriter& w, const jet::Value& v) {
  if (jet::IsNull(v)) return w.Raw("null");
  if (const auto* b = std::get_if<bool>(&v)) return w.Bool(*b);
  if (const auto* bin = std::get_if<jet::Binary>(&v)) {
    return w.String(Base64(bin->bytes.data(), bin->bytes.size()));
  }
  if (const auto* s = std::get_if<std::string>(&v)) return w.String(*s);
  // What remains takes the export's text form, and the value's type decides below whether that
  // text is written bare or quoted.
  std::string text;
  AppendExportValue(v, &text);
  // JSON has no form for NaN or infinity, so a float or double that is not finite is written as a
  // string, like the types not listed here.
  const bool number =
      std::holds_alternative<uint8_t>(v) ||
      std::holds_alternative<int16_t>(v) ||
      std::holds_alternative<int32_t>(v) ||
      (std::holds_alternative<double>(v) &&
       std::isfinite(std::get<double>(v))) ||
      (std::holds_alternative<float>(v) && std::isfinite(std::get<float>(v)));
  if (number) return w.Raw(text);
  w.String(text);
}

// Writes its own key, so the caller must have an object open. Properties are an array of objects
// rather than members named after them, which keeps their order and lets their names never clash
// with the schema's own keys.
void WriteProperties(JsonWriter& w, const std::vector<jet::Property>& props) {
  w.Key("properties");
  w.Open('[');
  for (const jet::Property& p : props) {
    w.Open('{');
    w.Member("name", p.Name());
    w.Member("type", jet::ColumnTypeOfDao(p.Type()).name);
    w.Key("value");
    WriteValue(w, p.Value());
    w.Close('}');
  }
  w.Close(']');
}

void WriteField(JsonWriter& w, const SchemaField& f) {
  w.Open('{');
  w.Member("name", f.field.Name());
  w.Member("type", f.field.TypeInfo().name);
  w.Member("dao_type", f.field.Type());
  w.Member("size", f.field.Size());
  // Other types have no "precision" or "scale" member at all, rather than a zero or null.
  if (f.field.Type() == jet::kTypeDecimal) {
    w.Member("precision", f.field.Precision());
    w.Member("scale", f.field.Scale());
  }
  w.Member("attributes", f.field.Attributes());
  // One bit of the number above, spelled out so that a reader need not know the mask.
  w.Member("auto_increment",
           (f.field.Attributes() & jet::kFieldAutoIncrement) != 0);
  w.Member("allows_null", f.field.AllowsNull());
  w.Member("required", f.required);
  w.Member("primary_key", f.primary_key);
  // Left out for ordinary fields and also for a complex field that could not be read; the latter
  // shows in "dao_type" and has its failure under "errors".
  if (f.complex) {
    w.Key("complex");
    w.Open('{');
    w.Member("kind", ComplexKindName(f.complex->kind));
    if (f.complex->value_type != nullptr) {
      w.Member("value_type", f.complex->value_type->name);
    }
    w.Member("hidden_table", f.complex->hidden_table);
    w.Close('}');
  }
  WriteProperties(w, f.properties);
  w.Close('}');
}

void WriteIndex(JsonWriter& w, const jet::Index& i) {
  w.Open('{');
  w.Member("name", i.Name());
  w.Key("fields");
  w.Open('[');
  // The array keeps the order of the index's fields, which is part of what the index means.
  for (const jet::IndexField& f : i.Fields()) {
    w.Open('{');
    w.Member("name", f.name);
    w.Member("descending", f.descending);
    w.Close('}');
  }
  w.Close(']');
  w.Member("primary", i.Primary());
  w.Member("unique", i.Unique());
  w.Member("ignore_nulls", i.IgnoreNulls());
  w.Member("required", i.Required());
  w.Member("foreign", i.Foreign());
  w.Close('}');
}

// A table whose fields could not be read is still written, with empty "fields" and "indexes".
// fields_read itself is not put out, so only the entry under "errors" with the table's name tells
// it from a table that has none.
void WriteTable(JsonWriter& w, const SchemaTable& t) {
  w.Open('{');
  w.Member("name", t.name);
  w.Member("system", t.system);
  w.Member("linked", t.linked);
  WriteProperties(w, t.properties);
  w.Key("fields");
  w.Open('[');
  for (const SchemaField& f : t.fields) WriteField(w, f);
  w.Close(']');
  w.Key("indexes");
  w.Open('[');
  for (const jet::Index& i : t.indexes) WriteIndex(w, i);
  w.Close(']');
  w.Close('}');
}

void WriteRelation(JsonWriter& w, const jet::Relation& r) {
  w.Open('{');
  w.Member("name", r.Name());
  w.Member("table", r.Table());
  w.Member("foreign_table", r.ForeignTable());
  w.Key("fields");
  w.Open('[');
  for (const jet::RelationField& f : r.Fields()) {
    w.Open('{');
    w.Member("name", f.name);
    w.Member("foreign_name", f.foreign_name);
    w.Close('}');
  }
  w.Close(']');
  w.Member("attributes", r.Attributes());
  w.Member("enforced", r.Enforced());
  w.Member("cascade_updates", r.CascadeUpdates());
  w.Member("cascade_deletes", r.CascadeDeletes());
  w.Member("one_to_one", r.Unique());
  // Left is asked first, so it wins should both be set; "inner" means neither is.
  w.Member("join", r.LeftJoin() ? "left" : r.RightJoin() ? "right" : "inner");
  w.Close('}');
}

void WriteQuery(JsonWriter& w, const jet::QueryDef& q) {
  w.Open('{');
  w.Member("name", q.Name());
  w.Member("kind", q.KindName());
  w.Member("dao_type", q.Type());
  w.Key("parameters");
  w.Open('[');
  for (const jet::QueryParameter& p : q.Parameters()) {
    w.Open('{');
    w.Member("name", p.name);
    w.Member("type", p.type_name);
    w.Close('}');
  }
  w.Close(']');
  w.Member("sql", q.SQL());
  w.Close('}');
}

}  // namespace

void WriteSchemaJson(const SchemaModel& model, std::ostream& out) {
  JsonWriter w(out);
  w.Open('{');
  w.Key("tables");
  w.Open('[');
  for (const SchemaTable& t : model.tables) WriteTable(w, t);
  w.Close(']');
  w.Key("relationships");
  w.Open('[');
  for (const jet::Relation& r : model.relations) WriteRelation(w, r);
  w.Close(']');
  w.Key("queries");
  w.Open('[');
  for (const jet::QueryDef& q : model.queries) WriteQuery(w, q);
  w.Close(']');
  // The same errors that RunSchema prints on standard error, repeated here so that the document
  // alone shows whether it is complete.
  w.Key("errors");
  w.Open('[');
  for (const SchemaError& e : model.errors) {
    w.Open('{');
    w.Member("part", e.part);
    w.Member("number", e.error.number());
    w.Member("description", e.error.description());
    w.Close('}');
  }
  w.Close(']');
  w.Close('}');
  // The writer breaks lines only before an item, so the last line is ended here.
  out << "\n";
}

}  // namespace cli
