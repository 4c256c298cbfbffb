// Engine error texts.
#include "jet/error.h"

#include <cstdio>
#include <cstdlib>

namespace jet {

// The number follows the text's own full stop, so FileNotFound("a.mdb") reads "Could not find file
// 'a.mdb'. (3024)".
std::string Error::ToString() const {
  return description_ + " (" + std::to_string(number_) + ")";
}

Error Error::FileNotFound(std::string_view path) {
  return Error(kErrFileNotFound,
               "Could not find file '" + std::string(path) + "'.");
}

Error Error::Unrecognized(std::string_view path) {
  return Error(kErrUnrecognizedFormat,
               "Unrecognized database format '" + std::string(path) + "'.");
}

Error Error::NotValidPassword() {
  return Error(kErrNotValidPassword, "Not a valid password.");
}

Error Error::TableNotFound(std::string_view name) {
  return Error(kErrTableNotFound,
               "The database engine cannot find the input table or query '" +
                   std::string(name) +
                   "'. Make sure it exists and that its name is spelled "
                   "correctly.");
}

// The caller's text becomes the whole description; nothing is wrapped around it, so it must read
// as a full sentence.
Error Error::Syntax(std::string_view what) {
  return Error(kErrSyntax, std::string(what));
}

Error Error::Unsupported(std::string_view what) {
  return Error(kErrUnsupported, std::string(what));
}

// The default for `where` is evaluated at the call, so it names the check that failed; a helper
// wrapping this must pass its own caller's location on.
Error Corrupt(uint32_t page, std::string_view what, SourceLocation where) {
  std::string text =
      "The database is damaged and cannot be read: " + std::string(what) +
      " (page " + std::to_string(page) + ").";
  // Only presence counts: even a value of 0 turns the trace on. The location is printed here
  // alone, as Error has no field for it.
  if (std::getenv("OPENDB_DEBUG_CORRUPT") != nullptr) {
    std::fprintf(stderr, "corrupt: %s at %s:%u\n", text.c_str(),
                 where.file_name(), static_cast<unsigned>(where.line()));
  }
  // Moved only now, since the trace above still reads the text.
  return Error(kErrCorrupt, std::move(text));
}

}  // namespace jet
