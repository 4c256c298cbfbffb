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

// Connect texts are "KEY=value" parts joined by ';' ("MS Access;UID=admin;
// PWD=secret"); a first part without '=' names the kind of source. Keys are
// case-insensitive. A password may hold ';' and '=' itself, so its end is
// read differently for the two places a connect text comes from.

// The password of a connect text given to open a database: the window, the
// command line and the link code build it as "MS Access;PWD=" followed by
// the password exactly as typed. The first part whose key is PWD holds it,
// and its value runs to the end of the text, ';' and '=' included:
// "MS Access;PWD=a;b" gives "a;b", ";PWD=x;DATABASE=y" gives
// "x;DATABASE=y", "PWD=x;" gives "x;". Parts before it are split at every
// ';'. No PWD key gives nullopt.
std::optional<std::string> ConnectPassword(std::string_view connect);

// The password of a connect text stored with a linked table, where Access
// writes other keys after PWD ("MS Access;PWD=x;DATABASE=C:\y.mdb"). The
// value ends at the first ';' that begins another "KEY=" part (a word of
// letters, digits, '_' and inner spaces, then '='); other ';' are the
// password's: "PWD=x;DATABASE=y" gives "x", "PWD=a;b;DATABASE=y" gives
// "a;b". A stored password holding ";KEY=" is cut there. No PWD key gives
// nullopt.
std::optional<std::string> StoredConnectPassword(std::string_view connect);

// The value of a key of a stored connect text, up to the next ';'; for the
// password use the readers above.
std::optional<std::string> ConnectValue(std::string_view connect,
                                        std::string_view key);

// True when the header stores a database password.
bool HasStoredPassword(const Header& header);

// Compares the stored password with `given` (UTF-8); Jet 3 passwords are
// compared in the file's code page. Fails with 3031 on a mismatch.
Status CheckPassword(const Header& header, const CodePage& code_page,
                     const std::optional<std::string>& given);

}  // namespace jet

#endif  // OPENDB_JET_PASSWORD_H_
