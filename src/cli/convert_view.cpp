// `opendb-cli convert`: a saved select query as a view of the target.
//
// Only a small part of Access's SQL is taken, the part whose meaning is the
// same in SQLite, PostgreSQL and MySQL once the tables are converted:
//
//   SELECT item, ... FROM source [WHERE condition] [GROUP BY column, ...]
//     [ORDER BY column [ASC|DESC], ...]
//   item:      *, table.*, column [AS name], Count(*|column) AS name
//   source:    table [AS alias], joined with INNER/LEFT/RIGHT JOIN ... ON,
//              in Access's parentheses
//   condition: comparisons (= <> < > <= >=) of integer columns and integer
//              literals, column IS [NOT] NULL, AND, OR, NOT, parentheses
//
// Text, dates, money and Yes/No stay out of conditions, groups and order:
// Access compares text without regard to case, and the converted columns
// hold money as text and Yes as 1, so the same words would pick other
// rows. Anything else (parameters, functions, DISTINCT, TOP, literals of
// other types, a name that is no converted column) keeps the query out of
// the views.
#include "cli/convert_view.h"

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "jet/text.h"

namespace cli {
namespace {

struct Token {
  enum Kind { kWord, kName, kNumber, kSymbol, kEnd } kind = kEnd;
  std::string text;  // a bracketed name without its brackets
};

// Splits Access's SQL into tokens; false for anything outside the subset
// (string and date literals, decimals, operators it does not take).
bool Tokenize(std::string_view sql, std::vector<Token>* out) {
  // The parser recurses once per parenthesis: a deeper nesting than any
  // query design writes is refused before it can exhaust the stack.
  constexpr int kMaxDepth = 64;
  int depth = 0;
  size_t i = 0;
  while (i < sql.size()) {
    const auto c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (c == '[') {
      size_t end = sql.find(']', i + 1);
      if (end == std::string_view::npos || end == i + 1) return false;
      out->push_back(
          {Token::kName, std::string(sql.substr(i + 1, end - i - 1))});
      i = end + 1;
    } else if (std::isalpha(c) || c == '_' || c >= 0x80) {
      size_t j = i;
      while (j < sql.size() &&
             (std::isalnum(static_cast<unsigned char>(sql[j])) ||
              sql[j] == '_' || static_cast<unsigned char>(sql[j]) >= 0x80)) {
        ++j;
      }
      out->push_back({Token::kWord, std::string(sql.substr(i, j - i))});
      i = j;
    } else if (std::isdigit(c)) {
      size_t j = i;
      while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j])))
        ++j;
      // 1.5, 1e3, 12abc: not an integer literal.
      if (j < sql.size() &&
          (sql[j] == '.' || std::isalpha(static_cast<unsigned char>(sql[j])))) {
        return false;
      }
      if (j - i > 18) return false;
      out->push_back({Token::kNumber, std::string(sql.substr(i, j - i))});
      i = j;
    } else {
      static constexpr std::string_view kTwo[] = {"<>", "<=", ">="};
      bool two = false;
      for (std::string_view s : kTwo) {
        if (sql.substr(i, 2) == s) {
          out->push_back({Token::kSymbol, std::string(s)});
          i += 2;
          two = true;
        }
      }
      if (two) continue;
      if (std::string_view(",.()*=<>;-").find(static_cast<char>(c)) ==
          std::string_view::npos) {
        return false;
      }
      if (c == '(' && ++depth > kMaxDepth) return false;
      if (c == ')') --depth;
      out->push_back({Token::kSymbol, std::string(1, static_cast<char>(c))});
      ++i;
    }
  }
  out->push_back({});
  return true;
}

bool IsIntegerColumn(const ColumnPlan& c) {
  switch (c.field.Type()) {
    case jet::kTypeByte:
    case jet::kTypeInteger:
    case jet::kTypeLong:
    case jet::kTypeBigInt:
      return true;
    default:
      return false;
  }
}

class Translator {
 public:
  Translator(SqlDialect dialect, const ConvertPlan& plan,
             std::vector<Token> tokens)
      : dialect_(dialect), plan_(plan), t_(std::move(tokens)) {}

  bool Run(std::string* out) {
    // The FROM clause first: the names in the select list resolve to it.
    size_t from = 0;
    int depth = 0;
    for (size_t i = 0; i < t_.size(); ++i) {
      if (Is(t_[i], "(")) ++depth;
      if (Is(t_[i], ")")) --depth;
      if (depth == 0 && IsWord(t_[i], "FROM")) {
        from = i;
        break;
      }
    }
    if (from == 0 || !IsWord(t_[0], "SELECT")) return false;
    pos_ = from + 1;
    std::string source;
    if (!Source(&source)) return false;
    const size_t after_from = pos_;
    pos_ = 1;
    std::string items;
    if (!SelectList(&items) || pos_ != from) return false;
    pos_ = after_from;
    std::string sql = "SELECT " + items + " FROM " + source;
    if (Word("WHERE")) {
      std::string cond;
      if (!Condition(&cond)) return false;
      sql += " WHERE " + cond;
    }
    if (Word("GROUP")) {
      if (!Word("BY")) return false;
      std::string list;
      do {
        std::string col;
        if (!IntegerColumn(&col)) return false;
        list += (list.empty() ? "" : ", ") + col;
      } while (Symbol(","));
      sql += " GROUP BY " + list;
    }
    if (Word("ORDER")) {
      if (!Word("BY")) return false;
      std::string list;
      do {
        std::string col;
        if (!IntegerColumn(&col)) return false;
        bool desc = false;
        if (Word("DESC")) {
          desc = true;
        } else {
          (void)Word("ASC");
        }
        // Access puts Null first going up: PostgreSQL would put it last.
        if (dialect_ == SqlDialect::kPostgresql) {
          col += desc ? " DESC NULLS LAST" : " NULLS FIRST";
        } else if (desc) {
          col += " DESC";
        }
        list += (list.empty() ? "" : ", ") + col;
      } while (Symbol(","));
      sql += " ORDER BY " + list;
    }
    (void)Symbol(";");
    if (t_[pos_].kind != Token::kEnd) return false;
    *out = sql;
    return true;
  }

 private:
  struct Source_ {
    std::string alias;  // as the query names it
    const TablePlan* table;
  };

  static bool Is(const Token& t, std::string_view symbol) {
    return t.kind == Token::kSymbol && t.text == symbol;
  }
  static bool IsWord(const Token& t, std::string_view word) {
    return t.kind == Token::kWord && SameAccessName(t.text, word);
  }
  bool Symbol(std::string_view s) {
    if (!Is(t_[pos_], s)) return false;
    ++pos_;
    return true;
  }
  bool Word(std::string_view w) {
    if (!IsWord(t_[pos_], w)) return false;
    ++pos_;
    return true;
  }
  static bool Reserved(const Token& t) {
    static constexpr std::string_view kWords[] = {
        "SELECT", "FROM",  "WHERE", "GROUP",      "BY",          "ORDER",
        "HAVING", "AS",    "ON",    "JOIN",       "INNER",       "LEFT",
        "RIGHT",  "OUTER", "AND",   "OR",         "NOT",         "IS",
        "NULL",   "ASC",   "DESC",  "DISTINCT",   "DISTINCTROW", "TOP",
        "UNION",  "IN",    "LIKE",  "BETWEEN",    "PARAMETERS",  "TRANSFORM",
        "PIVOT",  "INTO",  "WITH",  "OWNERACCESS"};
    if (t.kind != Token::kWord) return false;
    for (std::string_view w : kWords) {
      if (SameAccessName(t.text, w)) return true;
    }
    return false;
  }
  // A name: a bracketed one, or a bare word that is no keyword.
  bool Name(std::string* name) {
    const Token& t = t_[pos_];
    if (t.kind == Token::kName || (t.kind == Token::kWord && !Reserved(t))) {
      *name = t.text;
      ++pos_;
      return true;
    }
    return false;
  }
  std::string Q(std::string_view name) const {
    return QuoteIdentifier(dialect_, name);
  }

  const TablePlan* Table(std::string_view name) const {
    for (const TablePlan& t : plan_.tables) {
      if (SameAccessName(t.name, name)) return &t;
    }
    return nullptr;
  }

  bool Source(std::string* out) {
    std::string left;
    if (!Primary(&left)) return false;
    for (;;) {
      std::string kind;
      if (Word("INNER")) {
        kind = "INNER JOIN";
      } else if (Word("LEFT")) {
        (void)Word("OUTER");
        kind = "LEFT JOIN";
      } else if (Word("RIGHT")) {
        (void)Word("OUTER");
        kind = "RIGHT JOIN";
      } else {
        break;
      }
      if (!Word("JOIN")) return false;
      std::string right, cond;
      if (!Primary(&right) || !Word("ON") || !Condition(&cond)) return false;
      left += " " + kind + " " + right + " ON " + cond;
    }
    *out = left;
    return true;
  }

  bool Primary(std::string* out) {
    if (Symbol("(")) {
      std::string inner;
      if (!Source(&inner) || !Symbol(")")) return false;
      *out = "(" + inner + ")";
      return true;
    }
    std::string name;
    if (!Name(&name)) return false;
    const TablePlan* table = Table(name);
    if (table == nullptr) return false;  // another query, or no table here
    std::string alias = name;
    *out = Q(table->name);
    if (Word("AS")) {
      if (!Name(&alias)) return false;
      *out += " AS " + Q(alias);
    }
    for (const Source_& s : sources_) {
      if (SameAccessName(s.alias, alias)) return false;
    }
    sources_.push_back({alias, table});
    return true;
  }

  // A column of the FROM clause: its quoted reference and its plan.
  bool Column(std::string* out, const ColumnPlan** column) {
    std::string first, second;
    if (!Name(&first)) return false;
    const bool qualified = Symbol(".");
    if (qualified && !Name(&second)) return false;
    const ColumnPlan* found = nullptr;
    const Source_* from = nullptr;
    for (const Source_& s : sources_) {
      if (qualified && !SameAccessName(s.alias, first)) continue;
      for (const ColumnPlan& c : s.table->columns) {
        if (!SameAccessName(c.field.Name(), qualified ? second : first))
          continue;
        if (found != nullptr) return false;  // ambiguous
        found = &c;
        from = &s;
      }
    }
    if (found == nullptr) return false;
    *out = Ref(*from) + "." + Q(found->field.Name());
    *column = found;
    return true;
  }

  // How the SQL names a source: by its alias, or by the table's own name
  // when it has none (the query may write that in another case).
  std::string Ref(const Source_& s) const {
    return Q(SameAccessName(s.alias, s.table->name) ? s.table->name : s.alias);
  }

  bool IntegerColumn(std::string* out) {
    const ColumnPlan* c = nullptr;
    return Column(out, &c) && IsIntegerColumn(*c);
  }

  // The output column names must stay distinct, as Access's are.
  bool Output(const std::string& name) {
    for (const std::string& n : outputs_) {
      if (SameAccessName(n, name)) return false;
    }
    outputs_.push_back(name);
    return true;
  }

  bool SelectList(std::string* out) {
    do {
      std::string item;
      if (Symbol("*")) {
        if (sources_.size() != 1) return false;
        for (const ColumnPlan& c : sources_[0].table->columns) {
          if (!Output(c.field.Name())) return false;
        }
        item = "*";
      } else if (IsWord(t_[pos_], "Count") && Is(t_[pos_ + 1], "(")) {
        pos_ += 2;
        std::string arg = "*";
        if (!Symbol("*")) {
          const ColumnPlan* c = nullptr;
          if (!Column(&arg, &c)) return false;
        }
        std::string alias;
        if (!Symbol(")") || !Word("AS") || !Name(&alias) || !Output(alias)) {
          return false;
        }
        item = "count(" + arg + ") AS " + Q(alias);
      } else if ((t_[pos_].kind == Token::kName ||
                  t_[pos_].kind == Token::kWord) &&
                 Is(t_[pos_ + 1], ".") && Is(t_[pos_ + 2], "*")) {
        const Source_* s = nullptr;
        for (const Source_& x : sources_) {
          if (SameAccessName(x.alias, t_[pos_].text)) s = &x;
        }
        if (s == nullptr) return false;
        pos_ += 3;
        for (const ColumnPlan& c : s->table->columns) {
          if (!Output(c.field.Name())) return false;
        }
        item = Ref(*s) + ".*";
      } else {
        const ColumnPlan* c = nullptr;
        if (!Column(&item, &c)) return false;
        std::string name = c->field.Name();
        if (Word("AS")) {
          if (!Name(&name)) return false;
        }
        if (!Output(name)) return false;
        item += " AS " + Q(name);
      }
      *out += (out->empty() ? "" : ", ") + item;
    } while (Symbol(","));
    return true;
  }

  bool Condition(std::string* out) {
    std::string left;
    if (!AndCondition(&left)) return false;
    while (Word("OR")) {
      std::string right;
      if (!AndCondition(&right)) return false;
      left += " OR " + right;
    }
    *out = left;
    return true;
  }

  bool AndCondition(std::string* out) {
    std::string left;
    if (!NotCondition(&left)) return false;
    while (Word("AND")) {
      std::string right;
      if (!NotCondition(&right)) return false;
      left += " AND " + right;
    }
    *out = left;
    return true;
  }

  bool NotCondition(std::string* out) {
    if (Word("NOT")) {
      std::string inner;
      if (!NotCondition(&inner)) return false;
      *out = "NOT " + inner;
      return true;
    }
    // "(" opens a condition, or an operand: Access writes
    // (((Orders.Qty)>5)).
    const size_t start = pos_;
    if (Symbol("(")) {
      std::string inner;
      if (Condition(&inner) && Symbol(")")) {
        *out = "(" + inner + ")";
        return true;
      }
      pos_ = start;
    }
    // Null is Null in every type: any column may be tested for it.
    std::string left;
    const ColumnPlan* column = nullptr;
    if (WrappedColumn(&left, &column) && IsWord(t_[pos_], "IS")) {
      ++pos_;
      const bool negated = Word("NOT");
      if (!Word("NULL")) return false;
      *out = left + (negated ? " IS NOT NULL" : " IS NULL");
      return true;
    }
    pos_ = start;
    if (!Operand(&left)) return false;
    for (std::string_view op : {"=", "<>", "<=", ">=", "<", ">"}) {
      if (!Symbol(op)) continue;
      std::string right;
      if (!Operand(&right)) return false;
      *out = left + " " + std::string(op) + " " + right;
      return true;
    }
    return false;
  }

  bool Operand(std::string* out) {
    const bool minus = Symbol("-");
    if (t_[pos_].kind == Token::kNumber) {
      *out = (minus ? "-" : "") + t_[pos_].text;
      ++pos_;
      return true;
    }
    const ColumnPlan* column = nullptr;
    return !minus && WrappedColumn(out, &column) && IsIntegerColumn(*column);
  }

  // A column in any number of parentheses.
  bool WrappedColumn(std::string* out, const ColumnPlan** column) {
    if (!Symbol("(")) return Column(out, column);
    if (!WrappedColumn(out, column) || !Symbol(")")) return false;
    *out = "(" + *out + ")";
    return true;
  }

  SqlDialect dialect_;
  const ConvertPlan& plan_;
  std::vector<Token> t_;
  size_t pos_ = 0;
  std::vector<Source_> sources_;
  std::vector<std::string> outputs_;
};

}  // namespace

bool SameAccessName(std::string_view a, std::string_view b) {
  return a == b || jet::CaseFolded(a) == jet::CaseFolded(b);
}

std::optional<std::string> TranslateView(SqlDialect dialect,
                                         const jet::QueryDef& query,
                                         const ConvertPlan& plan) {
  if (query.Type() != 0 || !query.Parameters().empty()) return std::nullopt;
  std::vector<Token> tokens;
  if (!Tokenize(query.SQL(), &tokens)) return std::nullopt;
  std::string sql;
  if (!Translator(dialect, plan, std::move(tokens)).Run(&sql)) {
    return std::nullopt;
  }
  return sql;
}

}  // namespace cli
