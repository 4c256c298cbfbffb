// `opendb-cli schema --format sql`: the tables as data definition for
// another database: CREATE TABLE with keys and defaults, CREATE INDEX.
#include "cli/schema_sql.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "cli/queries_command.h"
#include "jet/text.h"

namespace cli {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A decimal number: [+-]digits[.digits][e[+-]digits].
bool IsNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    ++i;
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      ++i;
      ++exponent;
    }
    if (exponent == 0) return false;
  }
  return i == s.size();
}

// An Access text literal, "..." or '...' with the quote doubled inside:
// its text, or nullopt.
std::optional<std::string> TextLiteral(std::string_view s) {
  if (s.size() < 2 || (s.front() != '"' && s.front() != '\'') ||
      s.back() != s.front()) {
    return std::nullopt;
  }
  const char q = s.front();
  std::string text;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == q) {
      if (i + 2 >= s.size() || s[i + 1] != q) return std::nullopt;
      ++i;
    }
    text.push_back(s[i]);
  }
  return text;
}

bool IsTextType(const jet::Field& f) {
  return f.Type() == jet::kTypeText || f.Type() == jet::kTypeMemo;
}

bool IsNumericType(const jet::Field& f) {
  switch (f.Type()) {
    case jet::kTypeByte:
    case jet::kTypeInteger:
    case jet::kTypeLong:
    case jet::kTypeCurrency:
    case jet::kTypeSingle:
    case jet::kTypeDouble:
    case jet::kTypeDecimal:
    case jet::kTypeBigInt:
      return true;
    default:
      return false;
  }
}

std::string BooleanLiteral(SqlDialect dialect, bool value) {
  if (dialect == SqlDialect::kPostgresql) return value ? "TRUE" : "FALSE";
  return value ? "1" : "0";
}

// Names the target keeps per database rather than per table: index names
// in SQLite and PostgreSQL (beside the tables' names there), foreign-key
// constraint names in MySQL. Each is made unique as the target compares
// names (SQLite and MySQL without regard to case; PostgreSQL by its first
// 63 bytes, where it cuts longer ones) and kept within 63 bytes,
// PostgreSQL's limit and within MySQL's 64 characters.
class UniqueNames {
 public:
  explicit UniqueNames(SqlDialect dialect) : dialect_(dialect) {}

  // Marks `name` (a table's) as taken.
  void Reserve(const std::string& name) { taken_.insert(Key(name)); }

  std::string Name(const std::string& base) {
    std::string name = Cut(base, kLimit);
    for (int n = 2; !taken_.insert(Key(name)).second; ++n) {
      std::string suffix = "_" + std::to_string(n);
      name = Cut(base, kLimit - suffix.size()) + suffix;
    }
    return name;
  }

 private:
  static constexpr size_t kLimit = 63;
  // At most `n` bytes, not ending inside a UTF-8 sequence.
  static std::string Cut(const std::string& s, size_t n) {
    if (s.size() <= n) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
  }
  std::u32string Key(const std::string& name) const {
    if (dialect_ != SqlDialect::kPostgresql) return jet::CaseFolded(name);
    // Byte by byte: PostgreSQL compares quoted names exactly.
    std::u32string key;
    for (char c : std::string_view(name).substr(0, kLimit)) {
      key.push_back(static_cast<unsigned char>(c));
    }
    return key;
  }
  SqlDialect dialect_;
  std::set<std::u32string> taken_;
};

// Index names are the database's in SQLite and PostgreSQL (the table's in
// MySQL): there each gets the table's name in front, made unique among the
// indexes and the tables.
class IndexNames {
 public:
  IndexNames(SqlDialect dialect, const SchemaModel& model)
      : dialect_(dialect), unique_(dialect) {
    for (const SchemaTable& t : model.tables) unique_.Reserve(t.name);
  }

  std::string Name(const std::string& table, const std::string& index) {
    if (dialect_ == SqlDialect::kMysql) return index;
    return unique_.Name(table + "_" + index);
  }

 private:
  SqlDialect dialect_;
  UniqueNames unique_;
};

std::string FieldList(SqlDialect dialect, const jet::Index& index,
                      bool with_order) {
  std::string out;
  for (const jet::IndexField& f : index.Fields()) {
    if (!out.empty()) out += ", ";
    out += QuoteIdentifier(dialect, f.name);
    if (with_order && f.descending) out += " DESC";
  }
  return out;
}

// A relationship as a foreign key the target takes: both tables written,
// every column found, and the referenced columns exactly those of a
// primary key or unique index (which PostgreSQL and MySQL demand), the
// pairs put in that index's order (which MySQL wants). Names are the
// model's, as the CREATE TABLE statements spell them.
struct ForeignKey {
  const jet::Relation* relation = nullptr;
  const SchemaTable* table = nullptr;  // referencing
  const SchemaTable* referenced = nullptr;
  std::vector<std::string> columns;
  std::vector<std::string> referenced_columns;
};

// The relationship's foreign key, or why there is none (set in `why`).
std::optional<ForeignKey> ForeignKeyOf(const SchemaModel& model,
                                       const jet::Relation& r,
                                       std::string* why) {
  auto fail = [&](std::string reason) -> std::optional<ForeignKey> {
    *why = std::move(reason);
    return std::nullopt;
  };
  if (!r.Enforced()) return fail("Access does not enforce it");
  ForeignKey fk;
  fk.relation = &r;
  fk.table = model.Table(r.ForeignTable());
  fk.referenced = model.Table(r.Table());
  for (const SchemaTable* t : {fk.table, fk.referenced}) {
    if (t == nullptr || !t->fields_read) {
      return fail("table " + (t == fk.table ? r.ForeignTable() : r.Table()) +
                  " is not written here");
    }
  }
  if (r.Fields().empty()) return fail("it has no fields");
  std::vector<const SchemaField*> from, to;
  for (const jet::RelationField& f : r.Fields()) {
    from.push_back(fk.table->Field(f.foreign_name));
    to.push_back(fk.referenced->Field(f.name));
    if (from.back() == nullptr) {
      return fail(r.ForeignTable() + " has no field " + f.foreign_name);
    }
    if (to.back() == nullptr) {
      return fail(r.Table() + " has no field " + f.name);
    }
  }
  for (const jet::Index& i : fk.referenced->indexes) {
    if (!i.Unique() && !i.Primary()) continue;
    if (i.Fields().size() != to.size()) continue;
    std::vector<std::string> columns, referenced_columns;
    for (const jet::IndexField& k : i.Fields()) {
      const SchemaField* key = fk.referenced->Field(k.name);
      auto at = std::find(to.begin(), to.end(), key);
      if (key == nullptr || at == to.end()) break;
      columns.push_back(
          from[static_cast<size_t>(at - to.begin())]->field.Name());
      referenced_columns.push_back(key->field.Name());
    }
    if (columns.size() != to.size()) continue;
    fk.columns = std::move(columns);
    fk.referenced_columns = std::move(referenced_columns);
    return fk;
  }
  return fail("no primary key or unique index of " + r.Table() +
              " has exactly its fields");
}

std::string QuotedList(SqlDialect dialect,
                       const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += QuoteIdentifier(dialect, n);
  }
  return out;
}

// "FOREIGN KEY (...) REFERENCES t (...) ON UPDATE CASCADE ...".
std::string ForeignKeyClause(SqlDialect dialect, const ForeignKey& fk) {
  std::string out = "FOREIGN KEY (" + QuotedList(dialect, fk.columns) +
                    ") REFERENCES " +
                    QuoteIdentifier(dialect, fk.referenced->name) + " (" +
                    QuotedList(dialect, fk.referenced_columns) + ")";
  if (fk.relation->CascadeUpdates()) out += " ON UPDATE CASCADE";
  if (fk.relation->CascadeDeletes()) out += " ON DELETE CASCADE";
  return out;
}

// The model's relationships as foreign keys, and a comment for each that
// cannot be one.
struct ForeignKeys {
  std::vector<ForeignKey> keys;
  std::vector<std::string> comments;
};

ForeignKeys ForeignKeysOf(const SchemaModel& model) {
  ForeignKeys out;
  for (const jet::Relation& r : model.relations) {
    std::string why;
    if (std::optional<ForeignKey> fk = ForeignKeyOf(model, r, &why)) {
      out.keys.push_back(std::move(*fk));
      // A rule Access may keep in bits not known here (none in the sample
      // files) is not carried over: say so rather than drop it silently.
      constexpr int32_t kKnown =
          jet::kRelationUnique | jet::kRelationDontEnforce |
          jet::kRelationInherited | jet::kRelationUpdateCascade |
          jet::kRelationDeleteCascade | jet::kRelationLeft |
          jet::kRelationRight;
      if ((r.Attributes() & ~kKnown) != 0) {
        char bits[16];
        std::snprintf(bits, sizeof bits, "0x%08X",
                      static_cast<uint32_t>(r.Attributes() & ~kKnown));
        out.comments.push_back(
            SqlComment("relationship " + r.Name() + ": attribute bits " + bits +
                       " of unknown meaning are not carried over"));
      }
    } else {
      out.comments.push_back(SqlComment("relationship " + r.Name() +
                                        " is no foreign key here: " + why));
    }
  }
  return out;
}

void WriteColumn(SqlDialect dialect, const SchemaTable& t, const SchemaField& f,
                 std::ostream& out) {
  const jet::Field& field = f.field;
  const bool autonumber = (field.Attributes() & jet::kFieldAutoIncrement) != 0;
  std::string line = "  " + QuoteIdentifier(dialect, field.Name()) + " " +
                     SqlType(dialect, field);
  if (f.required) line += " NOT NULL";
  std::string access_default = PropertyText(f.properties, "DefaultValue");
  if (!Trim(access_default).empty()) {
    std::optional<std::string> d = SqlDefault(dialect, field, access_default);
    if (d) {
      line += " DEFAULT " + *d;
    } else {
      out << "  "
          << SqlComment(field.Name() + ": Access default " + access_default +
                        " has no equivalent here");
    }
  }
  if (autonumber && dialect == SqlDialect::kPostgresql) {
    line += " GENERATED BY DEFAULT AS IDENTITY";
  }
  // MySQL takes a counter only on a key's first column.
  const jet::Index* key = t.PrimaryKey();
  if (autonumber && dialect == SqlDialect::kMysql && key != nullptr &&
      !key->Fields().empty() && key->Fields()[0].name == field.Name()) {
    line += " AUTO_INCREMENT";
  }
  if (field.Type() == jet::kTypeComplex) {
    std::string what = f.complex ? TypeText(f) +
                                       " field; the id of its "
                                       "values in hidden table " +
                                       f.complex->hidden_table
                                 : "an attachment or multi-valued field; "
                                   "the id of its values in a hidden table";
    out << "  " << SqlComment(field.Name() + ": " + what);
  }
  out << line;
}

// `inline_keys`: the foreign keys written inside CREATE TABLE (SQLite,
// which cannot add them later); only those of `t` are written.
void WriteTable(SqlDialect dialect, const SchemaTable& t,
                const std::vector<ForeignKey>& inline_keys, std::ostream& out) {
  const std::string& description = PropertyText(t.properties, "Description");
  if (!description.empty()) out << SqlComment(t.name + ": " + description);
  if (t.linked) out << SqlComment(t.name + ": a linked table");
  out << "CREATE TABLE " << QuoteIdentifier(dialect, t.name) << " (\n";
  bool first = true;
  for (const SchemaField& f : t.fields) {
    if (!first) out << ",\n";
    first = false;
    WriteColumn(dialect, t, f, out);
  }
  const jet::Index* key = t.PrimaryKey();
  if (key != nullptr && !key->Fields().empty()) {
    if (!first) out << ",\n";
    first = false;
    out << "  PRIMARY KEY (" << FieldList(dialect, *key, false) << ")";
  }
  for (const ForeignKey& fk : inline_keys) {
    if (fk.table != &t) continue;
    if (!first) out << ",\n";
    first = false;
    out << "  CONSTRAINT " << QuoteIdentifier(dialect, fk.relation->Name())
        << " " << ForeignKeyClause(dialect, fk);
  }
  out << "\n);\n";
}

}  // namespace

std::optional<std::string> SqlDefault(SqlDialect dialect,
                                      const jet::Field& field,
                                      std::string_view access) {
  std::string_view e = Trim(access);
  if (!e.empty() && e.front() == '=') e = Trim(e.substr(1));
  const bool boolean = field.Type() == jet::kTypeBoolean;
  if (IsNumber(e)) {
    if (boolean) {
      // Access's True is -1; any number but zero is True.
      return BooleanLiteral(dialect,
                            std::strtod(std::string(e).c_str(), nullptr) != 0);
    }
    if (IsNumericType(field)) return std::string(e);
    if (IsTextType(field)) return QuoteString(dialect, e);
    return std::nullopt;
  }
  for (const auto& [word, value] : {std::pair<const char*, bool>{"True", true},
                                    {"Yes", true},
                                    {"On", true},
                                    {"False", false},
                                    {"No", false},
                                    {"Off", false}}) {
    if (!EqualsNoCase(e, word)) continue;
    if (boolean) return BooleanLiteral(dialect, value);
    if (IsNumericType(field)) return std::string(value ? "-1" : "0");
    return std::nullopt;
  }
  if (std::optional<std::string> text = TextLiteral(e)) {
    if (IsTextType(field)) return QuoteString(dialect, *text);
    return std::nullopt;
  }
  const bool date = field.Type() == jet::kTypeDate;
  if (date && (EqualsNoCase(e, "Now()") || EqualsNoCase(e, "Now"))) {
    return std::string("CURRENT_TIMESTAMP");
  }
  if (date && (EqualsNoCase(e, "Date()") || EqualsNoCase(e, "Date"))) {
    return std::string(dialect == SqlDialect::kMysql ? "(CURRENT_DATE)"
                                                     : "CURRENT_DATE");
  }
  return std::nullopt;
}

void WriteSchemaSql(const SchemaModel& model, SqlDialect dialect,
                    std::ostream& out) {
  out << SqlComment("Written by opendb-cli for " +
                    std::string(DialectName(dialect)));
  const ForeignKeys keys = ForeignKeysOf(model);
  // SQLite takes a foreign key only in CREATE TABLE, and does not mind
  // that the table it references comes later; the others take them once
  // every table is there.
  const bool inline_keys = dialect == SqlDialect::kSqlite;
  for (const SchemaTable& t : model.tables) {
    out << "\n";
    if (!t.fields_read) {
      out << SqlComment(t.name + ": its fields could not be read");
      continue;
    }
    WriteTable(dialect, t, inline_keys ? keys.keys : std::vector<ForeignKey>(),
               out);
  }
  IndexNames names(dialect, model);
  for (const SchemaTable& t : model.tables) {
    if (!t.fields_read) continue;
    for (const jet::Index& i : t.indexes) {
      if (i.Primary() || i.Fields().empty()) continue;
      out << (i.Unique() ? "CREATE UNIQUE INDEX " : "CREATE INDEX ")
          << QuoteIdentifier(dialect, names.Name(t.name, i.Name())) << " ON "
          << QuoteIdentifier(dialect, t.name) << " ("
          << FieldList(dialect, i, true) << ");\n";
    }
  }
  if (!keys.keys.empty() || !keys.comments.empty()) out << "\n";
  if (!inline_keys) {
    UniqueNames constraints(dialect);
    for (const ForeignKey& fk : keys.keys) {
      out << "ALTER TABLE " << QuoteIdentifier(dialect, fk.table->name)
          << " ADD CONSTRAINT "
          << QuoteIdentifier(dialect, constraints.Name(fk.relation->Name()))
          << " " << ForeignKeyClause(dialect, fk) << ";\n";
    }
  }
  for (const std::string& c : keys.comments) out << c;
  for (const jet::QueryDef& q : model.queries) {
    out << "\n"
        << SqlComment("query " + q.Name() + " (" + std::string(q.KindName()) +
                      "), in Access's SQL:");
    for (std::string_view line : SqlLines(q.SQL())) {
      out << SqlComment("  " + std::string(line));
    }
  }
}

}  // namespace cli
