// Reading the command line against a table of commands and options, and the
// help texts both tables give.
#ifndef OPENDB_CLI_COMMAND_LINE_H_
#define OPENDB_CLI_COMMAND_LINE_H_

#include <span>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace cli {

// One option: `--name VALUE`, `--name=VALUE`, and `-s VALUE` when it has a
// short name; a flag takes no value.
struct OptionSpec {
  const char* name;   // the long name, without "--"
  char short_name;    // 0 for none
  const char* value;  // the value as the help shows it ("csv|json"); nullptr
                      // for a flag
  const char* help;   // what it does, for the help texts; '\n' breaks lines
  // The commands it belongs to, separated by spaces ("schema export");
  // nullptr for an option of every command.
  const char* commands;
  // Stores the option in `o`; `value` is nullptr for a flag. Returns the
  // usage error to show (without "opendb-cli: "), or "" when accepted. Also
  // called with nullptr for an option whose value is missing, so that the
  // error can say what the value should be.
  std::string (*set)(Options& o, const char* value);
};

// One command: `opendb-cli NAME OPERANDS`.
struct CommandSpec {
  const char* name;
  const char* operands;  // as the help shows them: "FILE TABLE"
  size_t min_operands;
  size_t max_operands;
  const char* summary;  // one line for the general help
  const char* details;  // paragraphs for `help NAME`; may be ""
  // Runs the command; returns its exit status. The database is open when
  // `run_on_database` is set; otherwise `run` is called with the options
  // alone.
  int (*run_on_database)(jet::Database& db, const Options& o);
  int (*run)(const Options& o);
  // The command reads every row of the tables it reads: their pages are
  // decoded on a thread a processor (Options::scan_threads 0).
  bool reads_every_row = false;
};

struct ParsedCommandLine {
  Options options;
  const CommandSpec* command = nullptr;  // nullptr: none given
  // Non-empty for a usage error: one line, without "opendb-cli: ".
  std::string error;
};

// Reads argv (argv[0] aside). Options may come before or after the command
// and its operands; "--" ends the options; "--name=value" and "--name value"
// are the same. An option must belong to the command given (the help
// and version options belong to all).
ParsedCommandLine ParseCommandLine(int argc, char** argv,
                                   std::span<const OptionSpec> options,
                                   std::span<const CommandSpec> commands);

// The general help: usage line, commands, options, then `epilogue`.
std::string GeneralHelp(std::span<const OptionSpec> options,
                        std::span<const CommandSpec> commands,
                        std::string_view epilogue);

// One command's help: its usage line, summary, details and options.
std::string CommandHelp(const CommandSpec& command,
                        std::span<const OptionSpec> options);

// The command called `name`, or nullptr.
const CommandSpec* FindCommand(std::span<const CommandSpec> commands,
                               std::string_view name);

}  // namespace cli

#endif  // OPENDB_CLI_COMMAND_LINE_H_
