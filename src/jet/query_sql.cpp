// Rebuilding a saved query's SQL from its MSysQueries rows.
#include "jet/query_sql.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "jet/database_state.h"

namespace jet {
namespace {

// Attribute 1's Flag, the kind, and the DAO type it stands for.
struct Kind {
  int16_t flag;
  int16_t dao_type;
};
// Type() looks a stored Flag up here, so a kind outside 1 to 9 matches nothing and fails the
// query. A Flag of 6, for example, gives 16, a crosstab.
constexpr std::array<Kind, 9> kKinds = {{
    {1, 0},    // select
    {2, 80},   // make-table
    {3, 64},   // append
    {4, 48},   // update
    {5, 32},   // delete
    {6, 16},   // crosstab
    {7, 96},   // data definition
    {8, 112},  // pass-through
    {9, 128},  // union
}};

// Build compares the type taken from kKinds with these names, so each value must stay equal to the
// dao_type of its row there.
enum DaoQueryType : int16_t {
  kSelect = 0,
  kCrosstab = 16,
  kDelete = 32,
  kUpdate = 48,
  kAppend = 64,
  kMakeTable = 80,
  kDdl = 96,
  kPassThrough = 112,
  kUnion = 128,
};

// A parameter's column type code and the name PARAMETERS gives it.
struct ParameterType {
  int16_t code;
  const char* name;
};
// Codes 13 and 14 have no entry, so Parameters() refuses a parameter that carries one of them.
constexpr std::array<ParameterType, 14> kParameterTypes = {{
    {0, "Value"},
    {1, "Bit"},
    {2, "Byte"},
    {3, "Short"},
    {4, "Long"},
    {5, "Currency"},
    {6, "IEEESingle"},
    {7, "IEEEDouble"},
    {8, "DateTime"},
    {9, "Binary"},
    {10, "Text"},
    {11, "LongBinary"},
    {12, "Memo"},
    {15, "Guid"},
}};

// This check keeps the index into by_attribute_ within its 14 slots: 0 to 12 use their own number,
// and kQueryEnd is mapped to slot 13. A row whose attribute was Null arrives as -1 and is refused
// here.
bool KnownAttribute(int a) { return (a >= 0 && a <= 12) || a == kQueryEnd; }

// A name that may already be qualified ("Orders.ShipVia") or bracketed
// is kept as stored; a bare one gets brackets where it needs them.
std::string ColumnName(const std::string& name) {
  // One '.' or '[' anywhere is enough to keep the name untouched. "Ship Via" becomes "[Ship Via]",
  // while "Orders.ShipVia" stays as it is, since brackets round the whole would make it a single
  // name.
  if (name.find_first_of(".[") != std::string::npos) return name;
  return BracketName(name);
}

// An empty list gives an empty string, which From() passes on and Build takes as a sign to leave
// out FROM.
std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

// One group of the FROM clause: an input, or inputs joined so far. A join
// keeps its conditions apart so that a later join row between two of its
// inputs adds to its ON.
struct FromGroup {
  // After a join this holds the keys of both sides, so a later join row can name any input inside
  // the group.
  std::vector<std::string> keys;  // the aliases or names it holds
  std::string text;               // an input; or a join up to its "ON "
  std::vector<std::string> conditions;
  bool join = false;

  // A single condition follows "ON " bare. Two or more are each put in parentheses, as in "A INNER
  // JOIN B ON (x) AND (y)", so that an OR inside one does not mix with the AND between them.
  std::string Render() const {
    if (!join) return text;
    if (conditions.size() == 1) return text + conditions.front();
    std::vector<std::string> parts;
    for (const std::string& c : conditions) parts.push_back("(" + c + ")");
    return text + Join(parts, " AND ");
  }
  // As an operand of another join.
  std::string Operand() const { return join ? "(" + Render() + ")" : text; }
  bool Holds(std::string_view key) const {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
      return NameEquals(k, key);
    });
  }
};

// Assembles one query. Build sorts and indexes the rows and sets options_; the other methods only
// read that state, so they give meaningful results only when called from Build after those steps.
// A Builder serves a single query, because Build adds to by_attribute_ without clearing it.
class Builder {
 public:
  Builder(std::string_view name, uint32_t page) : name_(name), page_(page) {}

  Result<BuiltQuery> Build(std::vector<QueryRow> rows);

 private:
  Error Fail(const std::string& what) const {
    return Corrupt(page_, "query '" + std::string(name_) + "' " + what);
  }
  // The mapping of kQueryEnd to slot 13 must match the one Build uses when it fills the array.
  const std::vector<const QueryRow*>& Rows(int attribute) const {
    return by_attribute_[static_cast<size_t>(
        attribute == kQueryEnd ? 13 : attribute)];
  }
  Result<int16_t> Type() const;
  Status Parameters(BuiltQuery& out) const;
  Result<std::string> From() const;
  // The output columns, those with `flag` only when it is given.
  Result<std::vector<std::string>> Columns(std::optional<int16_t> flag) const;
  Result<std::string> Expressions(int attribute, const char* clause,
                                  bool crosstab) const;
  Result<std::string> Single(int attribute, const char* clause) const;
  std::string Predicate() const;
  Result<std::string> Union() const;
  Result<std::string> Statement(const char* what) const;
  std::string Target() const;

  // Only a view: the caller's name has to outlive the Builder, which holds for the temporary in
  // BuildQuery.
  std::string_view name_;
  uint32_t page_;
  std::vector<QueryRow> rows_;
  // The pointers lead into rows_, so rows_ must not grow, shrink or be reordered once these are
  // filled.
  std::array<std::vector<const QueryRow*>, 14> by_attribute_;
  // Stays 0 when the query has no options row, which makes every option test false.
  int options_ = 0;
};

Result<int16_t> Builder::Type() const {
  const auto& rows = Rows(kQueryType);
  // A query without a type row counts as a plain select. Any other type therefore proves that a
  // type row exists, and Statement() and Target() rely on that when they take element 0.
  if (rows.empty()) return int16_t{kSelect};
  if (rows.size() > 1) return Fail("has more than one type row");
  if (!rows[0]->flag) return Fail("has a type row without its kind");
  for (const Kind& k : kKinds) {
    if (k.flag == *rows[0]->flag) return k.dao_type;
  }
  return Fail("is of unknown kind " + std::to_string(*rows[0]->flag));
}

Status Builder::Parameters(BuiltQuery& out) const {
  for (const QueryRow* r : Rows(kQueryParameter)) {
    if (r->name1.empty()) return Fail("has a parameter without a name");
    // A missing Flag is read as code 0, the untyped "Value".
    int16_t code = r->flag.value_or(0);
    const ParameterType* type = nullptr;
    for (const ParameterType& t : kParameterTypes) {
      if (t.code == code) type = &t;
    }
    if (type == nullptr) {
      return Fail("has parameter '" + r->name1 + "' of unknown type " +
                  std::to_string(code));
    }
    out.parameters.push_back({r->name1, code, type->name});
  }
  return Status::Ok();
}

// The inputs, joined as the join rows say, in Access's own nesting: each
// join replaces the groups of its two sides by one at the earlier place.
Result<std::string> Builder::From() const {
  std::vector<FromGroup> groups;
  for (const QueryRow* r : Rows(kQueryInput)) {
    FromGroup g;
    if (!r->name1.empty()) {
      g.text = BracketName(r->name1);
    } else if (!r->expression.empty()) {
      // An input without a table name is a subquery given as SQL text; the parentheses make it
      // usable as a FROM operand.
      g.text = "(" + r->expression + ")";
    } else {
      return Fail("has an input without a table, query or SQL text");
    }
    if (!r->name2.empty()) g.text += " AS " + BracketName(r->name2);
    // Once an input has an alias, only the alias is its key, so join rows must use it and not the
    // table's own name.
    g.keys.push_back(!r->name2.empty() ? r->name2 : r->name1);
    groups.push_back(std::move(g));
  }
  static constexpr const char* kJoins[] = {" INNER JOIN ", " LEFT JOIN ",
                                           " RIGHT JOIN "};
  for (const QueryRow* r : Rows(kQueryJoin)) {
    auto find = [&](const std::string& key) {
      return std::find_if(groups.begin(), groups.end(),
                          [&](const FromGroup& g) { return g.Holds(key); });
    };
    auto left = find(r->name1);
    auto right = find(r->name2);
    // Both sides are checked before either iterator is dereferenced below.
    for (auto [it, key] : {std::pair{left, &r->name1}, {right, &r->name2}}) {
      if (it == groups.end()) {
        return Fail("joins '" + *key + "', which is not among its inputs");
      }
    }
    if (r->expression.empty()) return Fail("has a join without its condition");
    int16_t kind = r->flag.value_or(0);
    // The kind is used as kind - 1 to index kJoins, so only 1 to 3 may pass. A missing Flag
    // becomes 0 and is refused.
    if (kind < 1 || kind > 3) {
      return Fail("has a join of unknown kind " + std::to_string(kind));
    }
    // Both names lie in the same group. If that group is a join, the row supplies a further
    // condition for its ON; if it is a lone input, there is nothing to join it to.
    if (left == right) {
      if (!left->join) return Fail("joins '" + r->name1 + "' with itself");
      left->conditions.push_back(r->expression);
      continue;
    }
    FromGroup joined;
    joined.join = true;
    // The operands are rendered here with the conditions they have so far. With inputs A, B, C and
    // inner joins A-B on x and then B-C on y, the second pass gives "(A INNER JOIN B ON x) INNER
    // JOIN C ON ", to which Render() adds y.
    joined.text =
        left->Operand() + kJoins[kind - 1] + right->Operand() + " ON ";
    joined.conditions.push_back(r->expression);
    joined.keys = left->keys;
    joined.keys.insert(joined.keys.end(), right->keys.begin(),
                       right->keys.end());
    // The text above keeps left and right as the row has them, which matters for LEFT and RIGHT
    // joins; only the place in the list follows the earlier group. Erasing the later one leaves
    // the iterator to the earlier one valid.
    auto first = std::min(left, right);
    auto second = std::max(left, right);
    *first = std::move(joined);
    groups.erase(second);
  }
  std::vector<std::string> parts;
  // Groups that no join row connected are listed side by side, separated by commas.
  for (const FromGroup& g : groups) parts.push_back(g.Render());
  return Join(parts, ", ");
}

Result<std::vector<std::string>> Builder::Columns(
    std::optional<int16_t> flag) const {
  std::vector<std::string> out;
  for (const QueryRow* r : Rows(kQueryColumn)) {
    // A missing Flag counts as 0, so in a crosstab such a column is taken as the value.
    if (flag && r->flag.value_or(0) != *flag) continue;
    if (r->expression.empty()) {
      return Fail("has an output column without its expression");
    }
    out.push_back(r->name1.empty()
                      ? r->expression
                      : r->expression + " AS " + BracketName(r->name1));
  }
  return out;
}

// "\nGROUP BY a, b" and the like; empty without rows. A crosstab's column
// heading (Flag 1) is left out of its GROUP BY.
Result<std::string> Builder::Expressions(int attribute, const char* clause,
                                         bool crosstab) const {
  std::vector<std::string> parts;
  for (const QueryRow* r : Rows(attribute)) {
    if (crosstab && r->flag.value_or(0) == 1) continue;
    if (r->expression.empty()) {
      return Fail("has an empty " + std::string(clause) + " expression");
    }
    std::string part = r->expression;
    // Other contents of Name1 leave the term without a keyword, which SQL sorts ascending.
    if (attribute == kQueryOrderBy && (r->name1 == "D" || r->name1 == "d")) {
      part += " DESC";
    }
    parts.push_back(std::move(part));
  }
  // Also reached when a crosstab's rows were all skipped above. Build can append the result
  // unconditionally, because a clause that is present brings its own leading newline.
  if (parts.empty()) return std::string();
  return "\n" + std::string(clause) + " " + Join(parts, ", ");
}

// "\nWHERE condition" and the like; empty without a row.
Result<std::string> Builder::Single(int attribute, const char* clause) const {
  const auto& rows = Rows(attribute);
  if (rows.empty()) return std::string();
  if (rows.size() > 1)
    return Fail("has more than one " + std::string(clause) + " row");
  if (rows[0]->expression.empty()) {
    return Fail("has an empty " + std::string(clause) + " expression");
  }
  return "\n" + std::string(clause) + " " + rows[0]->expression;
}

// "DISTINCT TOP 10 " and the like.
std::string Builder::Predicate() const {
  std::string out;
  // DISTINCT wins when both bits are set. Options 0x32 with "10" in Name1 give "DISTINCT TOP 10
  // PERCENT ".
  if (options_ & kQueryDistinct) {
    out = "DISTINCT ";
  } else if (options_ & kQueryDistinctRow) {
    out = "DISTINCTROW ";
  }
  if (options_ & kQueryTop) {
    // Element 0 exists because options_ is nonzero only when there is an options row, and Build
    // has already refused a TOP without its number.
    const auto& rows = Rows(kQueryOptions);
    out += "TOP " + rows[0]->name1 + " ";
    if (options_ & kQueryPercent) out += "PERCENT ";
  }
  return out;
}

// The SELECTs as stored, each after the blank that ended the one before,
// as Access splits the text it was given.
Result<std::string> Builder::Union() const {
  const auto& parts = Rows(kQueryInput);
  if (parts.empty()) return Fail("is a union without its SELECTs");
  // Without the distinct bit the parts are combined with UNION ALL, which keeps duplicate rows.
  const char* word = (options_ & kQueryDistinct) ? "UNION " : "UNION ALL ";
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& text = parts[i]->expression;
    // Blank text is no SELECT either; the union's text would then be empty.
    if (std::all_of(text.begin(), text.end(), [](char c) {
          return std::isspace(static_cast<unsigned char>(c)) != 0;
        })) {
      return Fail("has a union part without its SQL text");
    }
    // The newline is added only if the previous part does not end in whitespace; otherwise its
    // last word would run into UNION.
    if (i > 0) {
      if (!out.empty() && !std::isspace(static_cast<unsigned char>(out.back())))
        out += '\n';
      out += word;
    }
    out += text;
  }
  // Trailing blanks go first, so that ORDER BY or the closing ';' follows the text directly.
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
    out.pop_back();
  JET_ASSIGN_OR_RETURN(std::string order,
                       Expressions(kQueryOrderBy, "ORDER BY", false));
  return out + order;
}

// The statement a data-definition or pass-through query keeps whole.
Result<std::string> Builder::Statement(const char* what) const {
  std::string text = Rows(kQueryType)[0]->expression;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (text.empty())
    return Fail("is a " + std::string(what) + " query without its text");
  return text;
}

// The target of an append or make-table query, with its database.
std::string Builder::Target() const {
  const QueryRow& r = *Rows(kQueryType)[0];
  std::string out = BracketName(r.name1);
  if (!r.name2.empty()) {
    std::string quoted;
    // A quote inside the path is doubled so that it does not end the literal: it's.mdb is written
    // as 'it''s.mdb'.
    for (char c : r.name2) {
      quoted += c;
      if (c == '\'') quoted += '\'';
    }
    out += " IN '" + quoted + "'";
  }
  return out;
}

// Attributes are checked before they serve as indexes, the type is settled before anything depends
// on it, and options_ is set before a clause reads it. Statement-type and union queries return
// early; the rest share the clauses built in the middle and differ only in how the switch and the
// code after it arrange them.
Result<BuiltQuery> Builder::Build(std::vector<QueryRow> rows) {
  for (const QueryRow& r : rows) {
    if (!KnownAttribute(r.attribute)) {
      return Fail("has a row of unknown attribute " +
                  std::to_string(r.attribute));
    }
  }
  rows_ = std::move(rows);
  // Sorting has to precede the loop below, which stores pointers to the rows. Being stable, it
  // leaves rows with equal Order in the sequence they were given.
  std::stable_sort(
      rows_.begin(), rows_.end(),
      [](const QueryRow& a, const QueryRow& b) { return a.order < b.order; });
  for (const QueryRow& r : rows_) {
    by_attribute_[static_cast<size_t>(r.attribute == kQueryEnd ? 13
                                                               : r.attribute)]
        .push_back(&r);
  }
  BuiltQuery out;
  JET_ASSIGN_OR_RETURN(out.type, Type());
  JET_RETURN_IF_ERROR(Parameters(out));
  if (!Rows(kQueryOptions).empty()) {
    options_ = Rows(kQueryOptions)[0]->flag.value_or(0);
    if ((options_ & kQueryTop) && Rows(kQueryOptions)[0]->name1.empty()) {
      return Fail("has TOP without its number");
    }
  }
  std::string sql;
  if (!out.parameters.empty()) {
    std::vector<std::string> parts;
    for (const QueryParameter& p : out.parameters) {
      parts.push_back(BracketName(p.name) + " " + p.type_name);
    }
    // A parameter named Start Date of code 8 gives "PARAMETERS [Start Date] DateTime;".
    sql = "PARAMETERS " + Join(parts, ", ") + ";\n";
  }
  // These two keep their whole text in the type row, so input, column and condition rows are not
  // consulted and no ';' is added.
  if (out.type == kDdl || out.type == kPassThrough) {
    JET_ASSIGN_OR_RETURN(
        std::string text,
        Statement(out.type == kDdl ? "data-definition" : "pass-through"));
    out.sql = sql + text;
    return out;
  }
  if (out.type == kUnion) {
    JET_ASSIGN_OR_RETURN(std::string text, Union());
    // A last SELECT typed with its ';' keeps it.
    if (text.empty() || text.back() != ';') text += ';';
    out.sql = sql + text;
    return out;
  }
  // Target() does not check the name itself, and BracketName would turn an empty one into "[]".
  if ((out.type == kAppend || out.type == kMakeTable) &&
      Rows(kQueryType)[0]->name1.empty()) {
    return Fail("has no target table");
  }

  JET_ASSIGN_OR_RETURN(const std::string inputs, From());
  // The bare inputs are kept as well, because UPDATE names them without the word FROM.
  const std::string from = inputs.empty() ? "" : "\nFROM " + inputs;
  JET_ASSIGN_OR_RETURN(std::string where, Single(kQueryWhere, "WHERE"));
  const bool crosstab = out.type == kCrosstab;
  JET_ASSIGN_OR_RETURN(std::string group,
                       Expressions(kQueryGroupBy, "GROUP BY", crosstab));
  JET_ASSIGN_OR_RETURN(std::string having, Single(kQueryHaving, "HAVING"));
  JET_ASSIGN_OR_RETURN(std::string order,
                       Expressions(kQueryOrderBy, "ORDER BY", false));
  const std::string tail = where + group + having + order;
  const std::string owner =
      (options_ & kQueryOwnerAccess) ? "\nWITH OWNERACCESS OPTION" : "";

  // What SELECT (or DELETE) lists: "*" and the output columns.
  auto listed = [&](std::vector<std::string> columns) {
    // With no columns and DISTINCT set, the text would be "DISTINCT " with a trailing blank; the
    // trimming below removes it.
    if (options_ & kQueryAllFields) columns.insert(columns.begin(), "*");
    std::string text = Predicate() + Join(columns, ", ");
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  auto with_space = [](const std::string& s) {
    return s.empty() ? s : " " + s;
  };

  switch (out.type) {
    // Here a column row is an assignment: Name2 is the column and Expression its new value, as in
    // "SET Freight = 0". Only the WHERE clause is used from the tail.
    case kUpdate: {
      std::vector<std::string> sets;
      for (const QueryRow* r : Rows(kQueryColumn)) {
        if (r->name2.empty()) return Fail("has an update without its column");
        if (r->expression.empty()) {
          return Fail("has an update of '" + r->name2 + "' without its value");
        }
        sets.push_back(ColumnName(r->name2) + " = " + r->expression);
      }
      std::string set = sets.empty() ? "" : " SET " + Join(sets, ", ");
      out.sql = sql + "UPDATE " + inputs + set + where + owner + ";";
      return out;
    }
    case kCrosstab: {
      // Flag sorts a crosstab's columns into three roles: 0 is the value for TRANSFORM, 1 the
      // heading for PIVOT, 2 a row heading for the SELECT list.
      JET_ASSIGN_OR_RETURN(auto values, Columns(int16_t{0}));
      JET_ASSIGN_OR_RETURN(auto headings, Columns(int16_t{2}));
      std::vector<std::string> pivots;
      for (const QueryRow* r : Rows(kQueryColumn)) {
        if (r->flag.value_or(0) == 1) pivots.push_back(r->expression);
      }
      // TRANSFORM and PIVOT each take one expression, and values[0] and pivots[0] below need these
      // counts.
      if (values.size() != 1 || pivots.size() != 1) {
        return Fail("is a crosstab with " + std::to_string(values.size()) +
                    " values and " + std::to_string(pivots.size()) +
                    " column headings");
      }
      out.sql = sql + "TRANSFORM " + values[0] + "\nSELECT" +
                with_space(listed(headings)) + from + tail + "\nPIVOT " +
                pivots[0] + owner + ";";
      return out;
    }
    case kDelete: {
      JET_ASSIGN_OR_RETURN(auto columns, Columns(std::nullopt));
      out.sql = sql + "DELETE" + with_space(listed(columns)) + from + tail +
                owner + ";";
      return out;
    }
    default:
      break;
  }
  JET_ASSIGN_OR_RETURN(auto columns, Columns(std::nullopt));
  std::string select = "SELECT" + with_space(listed(columns));
  if (out.type == kMakeTable) {
    out.sql = sql + select + " INTO " + Target() + from + tail + owner + ";";
  } else if (out.type == kAppend) {
    std::vector<std::string> targets;
    // Columns without a target name are left out of the list; if none has one, the parenthesised
    // list is dropped altogether.
    for (const QueryRow* r : Rows(kQueryColumn)) {
      if (!r->name2.empty()) targets.push_back(ColumnName(r->name2));
    }
    std::string list =
        targets.empty() ? "" : " ( " + Join(targets, ", ") + " )";
    out.sql = sql + "INSERT INTO " + Target() + list + "\n" + select + from +
              tail + owner + ";";
  } else {
    out.sql = sql + select + from + tail + owner + ";";
  }
  return out;
}

}  // namespace

std::string BracketName(std::string_view name) {
  // The empty test comes first because front() needs at least one character. An empty name
  // therefore ends up as "[]".
  bool needs = name.empty() ||
               std::isdigit(static_cast<unsigned char>(name.front())) != 0;
  // The cast matters where char is signed: without it, bytes from 0x80 up would be negative, pass
  // the ASCII test and reach isalnum with an invalid argument.
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    // Letters beyond ASCII are letters to Access too.
    if (c < 0x80 && std::isalnum(c) == 0 && c != '_') needs = true;
  }
  if (!needs || (name.size() >= 2 && name.front() == '[' && name.back() == ']'))
    return std::string(name);
  return "[" + std::string(name) + "]";
}

Result<BuiltQuery> BuildQuery(std::string_view name, std::vector<QueryRow> rows,
                              uint32_t page) {
  return Builder(name, page).Build(std::move(rows));
}

}  // namespace jet
