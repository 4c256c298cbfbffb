// Engine errors: a number users of the Access engine recognise, and a text.
#ifndef OPENDB_JET_ERROR_H_
#define OPENDB_JET_ERROR_H_

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace jet {

// Error numbers, as the Access engine numbers them.
enum ErrorNumber : int {
  kErrSyntax = 3131,
  kErrInvalidSql = 3129,
  kErrFileNotFound = 3024,
  kErrNotValidPassword = 3031,
  kErrCorrupt = 3049,
  kErrTableNotFound = 3078,
  kErrNoCurrentRecord = 3021,
  kErrOdbcFailed = 3151,
  kErrNoIsam = 3170,
  kErrUnrecognizedFormat = 3343,
  kErrObjectClosed = 3420,
  kErrCannotOpen = 3051,
  kErrDiskIo = 3043,
  kErrUnsupported = 3251,
};

class Error {
 public:
  Error(int number, std::string description)
      : number_(number), description_(std::move(description)) {}

  int number() const { return number_; }
  const std::string& description() const { return description_; }
  // "<description> (<number>)", the form shown to users.
  std::string ToString() const;

  static Error FileNotFound(std::string_view path);
  static Error Unrecognized(std::string_view path);
  static Error NotValidPassword();
  static Error TableNotFound(std::string_view name);
  static Error Syntax(std::string_view what);
  static Error Unsupported(std::string_view what);

 private:
  int number_;
  std::string description_;
};

// Where Corrupt() was called. clang before 15 lacks the builtin that
// std::source_location needs with libstdc++; its __builtin_FILE and
// __builtin_LINE give the same two facts.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) {
    return SourceLocation{file, line};
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
  const char* file_ = "";
  unsigned line_ = 0;
};
#endif

// The one place that damage in a file is reported: every check of file
// content that fails ends here, so a breakpoint on it catches them all.
Error Corrupt(uint32_t page, std::string_view what,
              SourceLocation where = SourceLocation::current());

// Either a value or an error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }
  Error&& take_error() { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

// Success or an error, for operations that return nothing.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}
  static Status Ok() { return Status(); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }
  Error&& take_error() { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

}  // namespace jet

#define JET_CONCAT_INNER_(a, b) a##b
#define JET_CONCAT_(a, b) JET_CONCAT_INNER_(a, b)

// Evaluates a Status expression and returns its error from the caller.
#define JET_RETURN_IF_ERROR(expr)                           \
  do {                                                      \
    auto jet_status_ = (expr);                              \
    if (!jet_status_.ok()) return jet_status_.take_error(); \
  } while (0)

// Evaluates a Result expression; on success moves its value into lhs,
// otherwise returns its error from the caller.
#define JET_ASSIGN_OR_RETURN(lhs, expr) \
  JET_ASSIGN_OR_RETURN_IMPL_(JET_CONCAT_(jet_result_, __LINE__), lhs, expr)
#define JET_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                               \
  if (!tmp.ok()) return tmp.take_error();          \
  lhs = std::move(tmp).value()

#endif  // OPENDB_JET_ERROR_H_
