// The one query form the engine answers: SELECT * FROM table.
#include "jet/sql.h"

#include <cctype>

namespace jet {
namespace {

// Matches a query from left to right with a single position, pos_, which each matcher moves past
// what it accepts after skipping white space. ParseSelectAll chains the matchers in grammar order
// and returns an error at the first that fails. A failed match consumes no more than the white
// space before it.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  void SkipSpace() {
    while (pos_ < s_.size() &&
           std::isspace(static_cast<unsigned char>(s_[pos_])))
      ++pos_;
  }
  // Consumes `word` (case-insensitive) when it stands next as a whole word.
  bool Keyword(std::string_view word) {
    SkipSpace();
    // pos_ never passes the end, so this subtraction cannot wrap.
    if (s_.size() - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      // Only the query's side is folded, so `word` must be given in upper case.
      if (std::toupper(static_cast<unsigned char>(s_[pos_ + i])) != word[i])
        return false;
    }
    size_t end = pos_ + word.size();
    // "SELECT*" passes because '*' is no word character; "SELECTED" fails.
    if (end < s_.size() && IsWordChar(s_[end])) return false;
    pos_ = end;
    return true;
  }
  bool Char(char c) {
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // A bracketed name (anything but ']') or a bare word.
  bool Name(std::string* out) {
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == '[') {
      size_t close = s_.find(']', pos_ + 1);
      // An unclosed or empty bracket is no name; "[a b]" closes at 4 and gives the three
      // characters from 1.
      if (close == std::string_view::npos || close == pos_ + 1) return false;
      *out = std::string(s_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
      return true;
    }
    size_t start = pos_;
    while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
    if (pos_ == start) return false;
    *out = std::string(s_.substr(start, pos_ - start));
    return true;
  }
  bool AtEnd() {
    SkipSpace();
    return pos_ == s_.size();
  }

 private:
  static bool IsWordChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as word characters, which keeps UTF-8 names whole.
    return std::isalnum(u) || c == '_' || u >= 0x80;
  }
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

Result<std::string> ParseSelectAll(std::string_view query) {
  Scanner sc(query);
  if (!sc.Keyword("SELECT")) {
    return Error(kErrInvalidSql,
                 "Invalid SQL statement; expected 'SELECT * FROM [table]'.");
  }
  std::string name;
  if (!sc.Char('*') || !sc.Keyword("FROM") || !sc.Name(&name)) {
    return Error::Syntax(
        "Syntax error in query; only 'SELECT * FROM [table]' is supported.");
  }
  // The result is ignored because the semicolon is optional; a second one fails AtEnd.
  sc.Char(';');
  if (!sc.AtEnd()) {
    return Error::Syntax(
        "Syntax error in query; only 'SELECT * FROM [table]' is supported.");
  }
  return name;
}

}  // namespace jet
