// Reading the command line against a table of commands and options, and the
// help texts both tables give.
#include "cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace cli {
namespace {

// getopt_long's code for an option without a short name.
constexpr int kLongOnly = 256;

// The code getopt_long returns for a row: its short letter, or 256 plus its index, so a long-only
// row at index 3 gets 259. Letters stay below 256 through the unsigned cast, so the two ranges
// cannot meet.
int CodeOf(const OptionSpec& row, size_t index) {
  return row.short_name != 0 ? static_cast<unsigned char>(row.short_name)
                             : kLongOnly + static_cast<int>(index);
}

// Undoes CodeOf by trying each row. When rows share a short letter the first one wins, which is
// why ParseCommandLine looks again by name once it knows the command.
const OptionSpec* RowOfCode(std::span<const OptionSpec> options, int code) {
  for (size_t i = 0; i < options.size(); ++i) {
    if (CodeOf(options[i], i) == code) return &options[i];
  }
  return nullptr;
}

// `commands` is a list of names separated by single spaces, and null means every command. Whole
// names are compared, so a command never matches part of a longer name.
bool BelongsTo(const OptionSpec& row, std::string_view command) {
  if (row.commands == nullptr) return true;
  std::string_view list = row.commands;
  while (!list.empty()) {
    // The last name has no space after it, so both this and the step below are clipped to the
    // list's size. In "export schema" the first name ends at 6 and 7 characters are dropped; then
    // "schema" ends at 6, the size, and the list becomes empty.
    size_t end = std::min(list.find(' '), list.size());
    if (list.substr(0, end) == command) return true;
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

// Another row of the table has the same name: which one applies depends on
// the command (export's --format and schema's take different values).
bool SharesItsName(std::span<const OptionSpec> options, const OptionSpec& row) {
  // The count includes `row` itself, hence more than 1. Comparing through string_view compares the
  // characters, not the pointers.
  return std::count_if(options.begin(), options.end(),
                       [&](const OptionSpec& o) {
                         return std::string_view(o.name) == row.name;
                       }) > 1;
}

// The row with `row`'s name that belongs to `command`; nullptr for none.
const OptionSpec* RowFor(std::span<const OptionSpec> options,
                         const OptionSpec& row, std::string_view command) {
  for (const OptionSpec& o : options) {
    if (std::string_view(o.name) == row.name && BelongsTo(o, command))
      return &o;
  }
  return nullptr;
}

std::string Dashed(const OptionSpec& row) {
  return std::string("--") + row.name;
}

// "  -f, --format=csv|json" or "      --system".
std::string Label(const OptionSpec& row) {
  std::string label = "  ";
  if (row.short_name != 0) {
    label += '-';
    label += row.short_name;
    label += ", ";
  } else {
    // As wide as "-f, ", so that long names line up whether or not there is a short one.
    label += "    ";
  }
  label += Dashed(row);
  if (row.value != nullptr) label.append("=").append(row.value);
  return label;
}

// `label` with `text` beside it from column `column`, each of the text's
// lines indented to that column, and on the next line when the label is
// too wide.
void AppendEntry(const std::string& label, std::string_view text, size_t column,
                 std::string* out) {
  out->append(label);
  bool first = true;
  // At least two spaces must separate label and text. For column 26, a label of 24 characters
  // still shares its line, while one of 25 gets a line of its own. This also keeps `column - at`
  // below from wrapping under zero.
  if (label.size() + 2 > column) {
    out->push_back('\n');
    first = false;
  }
  while (true) {
    size_t end = std::min(text.find('\n'), text.size());
    size_t at = first ? label.size() : 0;
    out->append(column - at, ' ');
    out->append(text.substr(0, end));
    out->push_back('\n');
    first = false;
    if (end == text.size()) break;
    text.remove_prefix(end + 1);
  }
}

constexpr size_t kColumn = 26;

}  // namespace

const CommandSpec* FindCommand(std::span<const CommandSpec> commands,
                               std::string_view name) {
  for (const CommandSpec& c : commands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// Works in stages, because options may precede the command that gives them meaning. The
// getopt_long loop sets options with a unique name at once and holds back those with a shared
// name; then the command is looked up, the held options are set, the others are checked against
// the command, and the operands are counted. The first failure ends the parse with `error` filled
// in.
ParsedCommandLine ParseCommandLine(int argc, char** argv,
                                   std::span<const OptionSpec> options,
                                   std::span<const CommandSpec> commands) {
  ParsedCommandLine parsed;
  Options& o = parsed.options;
  // '-': operands come back in order as code 1, wherever they stand, so the
  // options may follow the command whatever POSIXLY_CORRECT says. ':': a
  // missing value comes back as ':' rather than '?'.
  std::string short_options = "-:";
  std::vector<option> long_options;
  for (size_t i = 0; i < options.size(); ++i) {
    const OptionSpec& row = options[i];
    int has_value = row.value != nullptr ? required_argument : no_argument;
    // With a null flag pointer, getopt_long returns the row's code itself, which RowOfCode turns
    // back into the row.
    long_options.push_back({row.name, has_value, nullptr, CodeOf(row, i)});
    if (row.short_name != 0) {
      short_options += row.short_name;
      if (row.value != nullptr) short_options += ':';
    }
  }
  // getopt_long finds the end of the table by this all-zero entry.
  long_options.push_back({nullptr, 0, nullptr, 0});

  std::vector<const OptionSpec*> given;
  struct Deferred {
    const OptionSpec* named;           // the first row of the name given
    std::optional<std::string> value;  // nullopt: the value is missing
  };
  std::vector<Deferred> deferred;
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  // Keeps getopt_long from printing its own messages; failures are reported through `parsed.error`
  // instead.
  opterr = 0;
  optind = 0;  // glibc: start over, as for a first call
  while (true) {
    int code = getopt_long(argc, argv, short_options.c_str(),
                           long_options.data(), nullptr);
    if (code == -1) break;
    // The first operand is the command, and later ones are its operands.
    if (code == 1) {
      (o.command.empty() ? o.command : o.operands.emplace_back()) = optarg;
      continue;
    }
    if (code == '?') {
      // A flag given a value comes back with the flag's code.
      if (const OptionSpec* row = RowOfCode(options, optopt)) {
        return fail(Dashed(*row) + " takes no value");
      }
      // For an unknown short option optopt holds its letter; for an unknown long one it is 0, and
      // the word is taken from argv. The value is cut off, so "--colour=red" is reported as
      // '--colour'.
      if (optopt != 0)
        return fail(std::string("unknown option '-") +
                    static_cast<char>(optopt) + "'");
      std::string_view arg = argv[optind - 1];
      return fail("unknown option '" +
                  std::string(arg.substr(0, arg.find('='))) + "'");
    }
    const OptionSpec* row = RowOfCode(options, code == ':' ? optopt : code);
    if (row == nullptr) return fail("unknown option");
    if (SharesItsName(options, *row)) {
      // Set once the command says which row it is.
      deferred.push_back({row, code == ':'
                                   ? std::optional<std::string>()
                                   : std::optional<std::string>(optarg)});
      continue;
    }
    // A null value lets the row's setter word the complaint itself; the general message is used
    // when it returns none.
    if (code == ':') {
      std::string error = row->set(o, nullptr);
      return fail(error.empty() ? Dashed(*row) + " needs a value" : error);
    }
    std::string error = row->set(o, optarg);
    if (!error.empty()) return fail(error);
    // Whether the option suits the command is checked after the loop, since the command may still
    // be to come.
    given.push_back(row);
  }
  // After "--" getopt_long stops, and whatever is left counts as operands, even words that begin
  // with a dash.
  for (int i = optind; i < argc; ++i) {
    (o.command.empty() ? o.command : o.operands.emplace_back()) = argv[i];
  }

  // Help and version can stand without a command; anything else needs one.
  if (o.command.empty()) {
    if (o.help || o.version) return parsed;
    return fail("no command given");
  }
  parsed.command = FindCommand(commands, o.command);
  if (parsed.command == nullptr) {
    return fail("unknown command '" + o.command + "'");
  }
  // These are set after the loop, so they take effect later than the options with unique names,
  // whatever their order on the command line.
  for (const Deferred& d : deferred) {
    const OptionSpec* row = RowFor(options, *d.named, o.command);
    if (row == nullptr) {
      return fail(Dashed(*d.named) + " is not an option of " + o.command);
    }
    std::string error = row->set(o, d.value ? d.value->c_str() : nullptr);
    if (!d.value) {
      return fail(error.empty() ? Dashed(*row) + " needs a value" : error);
    }
    if (!error.empty()) return fail(error);
  }
  for (const OptionSpec* row : given) {
    if (!BelongsTo(*row, o.command)) {
      return fail(Dashed(*row) + " is not an option of " + o.command);
    }
  }
  // Placed after the option checks but before the operand counts, so asking for a command's help
  // does not require its operands.
  if (o.help || o.version) return parsed;
  const CommandSpec& c = *parsed.command;
  if (o.operands.size() < c.min_operands) {
    return fail(o.command + " needs " + c.operands);
  }
  if (o.operands.size() > c.max_operands) {
    // Names the first operand too many: with a maximum of 1 and operands a, b and c, that is 'b'.
    // The index is valid because the size exceeds the maximum.
    return fail(o.command + " takes " +
                (c.max_operands == 0 ? std::string("no operands")
                                     : std::string(c.operands)) +
                ", not '" + o.operands[c.max_operands] + "'");
  }
  return parsed;
}

std::string GeneralHelp(std::span<const OptionSpec> options,
                        std::span<const CommandSpec> commands,
                        std::string_view epilogue) {
  std::string text =
      "Usage: opendb-cli [OPTION]... COMMAND [OPERAND]...\n"
      "List, describe and export the tables of a Microsoft Access "
      "database.\n"
      "\nCommands:\n";
  for (const CommandSpec& c : commands) {
    std::string label = std::string("  ") + c.name;
    if (*c.operands != '\0') label.append(" ").append(c.operands);
    AppendEntry(label, c.summary, kColumn, &text);
  }
  text += "\nOptions (see 'opendb-cli help COMMAND' for each command's):\n";
  for (const OptionSpec& row : options) {
    std::string help = row.help;
    // Options limited to some commands list them after the help text, "export schema" becoming "
    // [export,schema]".
    if (row.commands != nullptr) {
      std::string list = row.commands;
      std::replace(list.begin(), list.end(), ' ', ',');
      help.append(" [").append(list).append("]");
    }
    AppendEntry(Label(row), help, kColumn, &text);
  }
  if (!epilogue.empty()) text.append("\n").append(epilogue);
  return text;
}

std::string CommandHelp(const CommandSpec& command,
                        std::span<const OptionSpec> options) {
  std::string text =
      std::string("Usage: opendb-cli ") + command.name + " [OPTION]...";
  if (*command.operands != '\0') text.append(" ").append(command.operands);
  std::string summary = command.summary;
  // The summary is capitalised here and given a full stop below, while GeneralHelp shows the same
  // text as it stands. An empty one has no first letter to change.
  if (!summary.empty())
    summary[0] = static_cast<char>(std::toupper(summary[0]));
  text.append("\n").append(summary).append(".\n");
  if (*command.details != '\0') text.append("\n").append(command.details);
  text += "\nOptions:\n";
  for (const OptionSpec& row : options) {
    // Of several rows sharing a name, only those that apply to this command are shown, with their
    // own values and help.
    if (BelongsTo(row, command.name)) {
      AppendEntry(Label(row), row.help, kColumn, &text);
    }
  }
  return text;
}

}  // namespace cli
