// Asking for the database password on the terminal, with echo off.
#ifndef OPENDB_CLI_PASSWORD_PROMPT_H_
#define OPENDB_CLI_PASSWORD_PROMPT_H_

#include <optional>
#include <string>

namespace cli {

// When standard input is a terminal, turns its echo off, writes
// "Password: " to standard error and reads one line from standard input;
// the line is the answer, without its line end. nullopt without a terminal,
// on a read error, and at end of input before anything was typed (what was
// typed before an end of input is the answer).
//
// The terminal's mode is put back on every way out: on return, and when
// SIGINT, SIGTERM, SIGHUP or SIGQUIT arrives while the prompt waits; such a
// signal then ends the program as it would have without the prompt (a
// signal that was ignored stays ignored). Input typed but not read is
// discarded with the mode, so no half-typed password is left for the shell.
std::optional<std::string> AskPassword();

}  // namespace cli

#endif  // OPENDB_CLI_PASSWORD_PROMPT_H_
