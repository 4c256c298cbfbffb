// The SQL of the databases `schema --format sql` writes for: quoting of
// names and text, comments, and Access's types in each dialect's terms.
#include "cli/sql_dialect.h"

#include <array>

#include "jet/column_type.h"

namespace cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Works byte by byte, which is sound for UTF-8: the quote characters and the backslash are ASCII,
// and no byte of a multi-byte sequence equals them.
std::string Quoted(std::string_view text, char quote, bool double_backslash) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back(quote);
  for (char c : text) {
    if (c == '\0') {
      out += kReplacement;
      continue;
    }
    if (c == quote || (double_backslash && c == '\\')) out.push_back(c);
    out.push_back(c);
  }
  out.push_back(quote);
  return out;
}

// One row per stored type, in the order of jet::StoredType: the README's
// table of the types each dialect gets.
struct TypeRow {
  // The key RowOf searches by; a row's position is not used.
  jet::DataType dao;
  const char* sqlite;
  const char* postgresql;
  const char* mysql;
};

// VARCHAR, VARBINARY and the bare NUMERIC and DECIMAL of kTypeDecimal get their length or
// precision from SqlType. Types that already carry one, such as NUMERIC(19,4), must stay out of
// its sized cases, or they would end up with two.
constexpr std::array kTypeRows = {
    TypeRow{jet::kTypeBoolean, "INTEGER", "BOOLEAN", "TINYINT(1)"},
    TypeRow{jet::kTypeByte, "INTEGER", "SMALLINT", "TINYINT UNSIGNED"},
    TypeRow{jet::kTypeInteger, "INTEGER", "SMALLINT", "SMALLINT"},
    TypeRow{jet::kTypeLong, "INTEGER", "INTEGER", "INT"},
    TypeRow{jet::kTypeCurrency, "NUMERIC", "NUMERIC(19,4)", "DECIMAL(19,4)"},
    TypeRow{jet::kTypeSingle, "REAL", "REAL", "FLOAT"},
    TypeRow{jet::kTypeDouble, "REAL", "DOUBLE PRECISION", "DOUBLE"},
    TypeRow{jet::kTypeDate, "TEXT", "TIMESTAMP", "DATETIME"},
    TypeRow{jet::kTypeBinary, "BLOB", "BYTEA", "VARBINARY"},
    TypeRow{jet::kTypeText, "TEXT", "VARCHAR", "VARCHAR"},
    TypeRow{jet::kTypeLongBinary, "BLOB", "BYTEA", "LONGBLOB"},
    TypeRow{jet::kTypeMemo, "TEXT", "TEXT", "LONGTEXT"},
    TypeRow{jet::kTypeGuid, "TEXT", "UUID", "CHAR(38)"},
    TypeRow{jet::kTypeDecimal, "NUMERIC", "NUMERIC", "DECIMAL"},
    TypeRow{jet::kTypeBigInt, "INTEGER", "BIGINT", "BIGINT"},
    TypeRow{jet::kTypeComplex, "INTEGER", "INTEGER", "INT"},
};

// Date/Time Extended (no DAO code) keeps its stored text; unknown types
// their bytes.
constexpr TypeRow kExtendedDate{jet::kTypeNone, "TEXT", "TEXT", "VARCHAR(42)"};
constexpr TypeRow kUnknown{jet::kTypeNone, "BLOB", "BYTEA", "LONGBLOB"};

const TypeRow& RowOf(const jet::Field& f) {
  // Comes before the search because this type has no DAO code to match; without it the column
  // would fall through to kUnknown and be declared binary.
  if (f.TypeInfo().code == jet::kColDateTimeExt) return kExtendedDate;
  for (const TypeRow& r : kTypeRows) {
    if (f.Type() != jet::kTypeNone && r.dao == f.Type()) return r;
  }
  return kUnknown;
}

}  // namespace

std::string_view DialectName(SqlDialect dialect) {
  switch (dialect) {
    case SqlDialect::kSqlite:
      return "sqlite";
    case SqlDialect::kPostgresql:
      return "postgresql";
    case SqlDialect::kMysql:
      return "mysql";
  }
  return "";
}

// Compares with DialectName's own output, so the two directions cannot disagree. The match is
// exact: "MySQL" gives nullopt. A new dialect must be added to this list as well.
std::optional<SqlDialect> DialectNamed(std::string_view name) {
  for (SqlDialect d :
       {SqlDialect::kSqlite, SqlDialect::kPostgresql, SqlDialect::kMysql}) {
    if (DialectName(d) == name) return d;
  }
  return std::nullopt;
}

std::string QuoteIdentifier(SqlDialect dialect, std::string_view name) {
  // A backslash is an ordinary character inside a quoted identifier, in MySQL too, so doubling it
  // would change the name.
  return Quoted(name, dialect == SqlDialect::kMysql ? '`' : '"', false);
}

std::string QuoteString(SqlDialect dialect, std::string_view text) {
  return Quoted(text, '\'', dialect == SqlDialect::kMysql);
}

std::string SqlComment(std::string_view text) {
  std::string out = "-- ";
  for (char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
    // non-ASCII letter would turn into spaces.
    out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
  }
  out.push_back('\n');
  return out;
}

std::string SqlType(SqlDialect dialect, const jet::Field& field) {
  const TypeRow& row = RowOf(field);
  std::string type = dialect == SqlDialect::kSqlite       ? row.sqlite
                     : dialect == SqlDialect::kPostgresql ? row.postgresql
                                                          : row.mysql;
  // SQLite does not enforce declared lengths, so its type goes out bare.
  if (dialect == SqlDialect::kSqlite) return type;
  // Lengths and precision where the dialect's type takes them: text in
  // characters, binary in bytes (Access allows 255 of either).
  auto sized = [&](int32_t n) {
    // A size outside 1 to 255 becomes 255: 50 gives VARCHAR(50), 0 gives VARCHAR(255).
    return type + "(" + std::to_string(n > 0 && n <= 255 ? n : 255) + ")";
  };
  switch (field.Type()) {
    case jet::kTypeText:
      return sized(field.Size());
    case jet::kTypeBinary:
      // PostgreSQL's BYTEA accepts no length, while MySQL's VARBINARY requires one.
      return dialect == SqlDialect::kMysql ? sized(field.Size()) : type;
    case jet::kTypeDecimal: {
      // A precision below 1 becomes 18, and a scale above the precision becomes 0, since MySQL
      // rejects such a pair: 10 and 2 give (10,2), 0 and 4 give (18,4), 5 and 7 give (5,0).
      int precision = field.Precision() >= 1 ? field.Precision() : 18;
      int scale = field.Scale() <= precision ? field.Scale() : 0;
      return type + "(" + std::to_string(precision) + "," +
             std::to_string(scale) + ")";
    }
    default:
      return type;
  }
}

}  // namespace cli
