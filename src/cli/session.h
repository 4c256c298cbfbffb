// What every command shares: opening the database the operands name, the
// text of names bound for each stream, and reporting an error.
#ifndef OPENDB_CLI_SESSION_H_
#define OPENDB_CLI_SESSION_H_

#include <memory>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "cli/terminal_text.h"
#include "jet/dao.h"

namespace cli {

// Names from the file, and arguments, go to a terminal escaped and to a
// file or pipe exactly (cli/terminal_text.h).
const StreamText& OutText();
const StreamText& ErrText();

// The password the options give: the first line of --password-file, or
// OPENDB_PASSWORD; nullopt when neither is set. Fails with 3024 or 3051 when
// the password file cannot be read.
jet::Result<std::optional<std::string>> GivenPassword(const Options& o);

// Opens o.file() with the options' settings and password; when the file
// needs a password and none was given, asks on the terminal if there is one.
jet::Result<std::shared_ptr<jet::Database>> OpenDatabase(const Options& o);

// Writes "opendb-cli: FILE: DESCRIPTION (NUMBER)" to standard error, the
// names escaped for a terminal; `part` (a table's name) comes after FILE
// when given. Returns kExitFailed.
int ReportError(std::string_view file, const jet::Error& error,
                std::string_view part = {});

// Clears a secret's bytes before its memory is let go.
void Wipe(std::string& secret);

}  // namespace cli

#endif  // OPENDB_CLI_SESSION_H_
