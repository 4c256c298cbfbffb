// Database passwords: the connect text, and the check against the header.
#ifndef OPENDB_JET_PASSWORD_H_
#define OPENDB_JET_PASSWORD_H_

#include <optional>
#include <string>
#include <string_view>

#include "jet/error.h"
#include "jet/header.h"
#include "jet/text.h"

namespace jet {

// The PWD value of a connect text such as "MS Access;PWD=secret",
// ";pwd=secret" or "PWD=secret": keys are case-insensitive, the value is
// taken exactly as written. No PWD key gives nullopt.
std::optional<std::string> ConnectPassword(std::string_view connect);

// The value of any key of a connect text (case-insensitive key).
std::optional<std::string> ConnectValue(std::string_view connect, std::string_view key);

// True when the header stores a database password.
bool HasStoredPassword(const Header& header);

// Compares the stored password with `given` (UTF-8); Jet 3 passwords are
// compared in the file's code page. Fails with 3031 on a mismatch.
Status CheckPassword(const Header& header, const CodePage& code_page,
                     const std::optional<std::string>& given);

}  // namespace jet

#endif  // OPENDB_JET_PASSWORD_H_
