// `opendb-cli schema --format sql`: the tables as data definition for
// another database: CREATE TABLE with keys and defaults, CREATE INDEX.
#include "cli/schema_sql.h"

#include <cctype>
#include <cstdlib>
#include <set>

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

// Index names are the database's in SQLite and PostgreSQL (the table's in
// MySQL): each gets the table's name in front, made unique, and within
// PostgreSQL's 63 bytes.
class IndexNames {
 public:
  explicit IndexNames(SqlDialect dialect) : dialect_(dialect) {}

  std::string Name(const std::string& table, const std::string& index) {
    std::string base =
        dialect_ == SqlDialect::kMysql ? index : table + "_" + index;
    if (dialect_ == SqlDialect::kMysql) return base;
    constexpr size_t kLimit = 63;
    std::string name = Cut(base, kLimit);
    for (int n = 2; !used_.insert(name).second; ++n) {
      std::string suffix = "_" + std::to_string(n);
      name = Cut(base, kLimit - suffix.size()) + suffix;
    }
    return name;
  }

 private:
  // At most `n` bytes, not ending inside a UTF-8 sequence.
  static std::string Cut(const std::string& s, size_t n) {
    if (s.size() <= n) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
  }
  SqlDialect dialect_;
  std::set<std::string> used_;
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
    out << "  "
        << SqlComment(field.Name() +
                      ": an attachment or multi-valued field; the id of its "
                      "values in a hidden table");
  }
  out << line;
}

void WriteTable(SqlDialect dialect, const SchemaTable& t, std::ostream& out) {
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
  for (const SchemaTable& t : model.tables) {
    out << "\n";
    if (!t.fields_read) {
      out << SqlComment(t.name + ": its fields could not be read");
      continue;
    }
    WriteTable(dialect, t, out);
  }
  IndexNames names(dialect);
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
}

}  // namespace cli
