// opendb-cli: list, describe and export the tables of an Access database.
//
// The commands and the options are the two tables below. A new command is
// one row of kCommands and a function that runs it (in its own file when it
// is more than a few lines); a new option is a field of cli::Options
// (cli/options.h) and one row of kOptions naming the commands it belongs to.
// The help texts, `help COMMAND` and the checks that an option belongs to
// the command are built from the rows. The manual page (data/opendb-cli.1)
// and the bash completion (data/completion/opendb-cli) list them too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/convert.h"
#include "cli/export.h"
#include "cli/export_all.h"
#include "cli/extract_command.h"
#include "cli/info_command.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/queries_command.h"
#include "cli/recover_command.h"
#include "cli/relations_command.h"
#include "cli/salvage_report.h"
#include "cli/schema_command.h"
#include "cli/server_url.h"
#include "cli/session.h"
#include "cli/tree_command.h"
#include "jet/dao.h"

namespace {

using cli::CommandSpec;
using cli::Options;
using cli::OptionSpec;

// Runs one command per process, driven by two tables. Run parses the arguments against kOptions
// and kCommands, and the setters named in kOptions fill the one cli::Options that the handlers
// read. A command is either a function that takes only the options and opens the database itself,
// or one that is handed a database Run has opened. Handlers return an exit status, and where
// --salvage applies a success turns into kExitPartial once SalvageReportCount, which counts for
// the whole process, is above zero. Standard output is checked for errors last, in main.
int Tables(jet::Database& db, const Options& o) {
  for (const jet::TableDef& t : db.TableDefs()) {
    if (t.IsSystem() && !o.system) continue;
    std::cout << cli::OutText()(t.Name()) << "\n";
  }
  // The tables behind complex columns come last: DAO does not list them.
  if (o.system) {
    for (const jet::TableDef& t : db.HiddenTableDefs())
      std::cout << cli::OutText()(t.Name()) << "\n";
  }
  return cli::kExitOk;
}

// The structure of the database in the format asked for.
int Schema(jet::Database& db, const Options& o) {
  return cli::RunSchema(db, o, std::cout, std::cerr);
}

// The options for a command that reads every row of the tables it reads
// and writes them out: their pages are decoded on a thread a processor.
Options ReadingEveryRow(const Options& o) {
  // The change is made on a copy, so the caller's options keep their own thread setting; 0 is the
  // value that asks for a thread per processor.
  Options threaded = o;
  threaded.scan_threads = 0;
  return threaded;
}

// A usage error found once the command is known: its line and the hint.
int UsageError(const std::string& what) {
  // The text is written as it is, not through ErrText, so callers pass fixed messages and no name
  // taken from the command line or a database.
  std::cerr << "opendb-cli: " << what << "\nTry 'opendb-cli --help'.\n";
  return cli::kExitUsage;
}

// export --all: the database is opened only once the command line is
// known to be whole.
int ExportAll(const Options& o) {
  // The row in kCommands allows one or two operands because it covers both forms of export, so the
  // exact count can be checked only here, once --all is known. A TABLE is refused instead of being
  // ignored.
  if (o.operands.size() != 1) {
    return UsageError("export --all takes FILE alone, no TABLE");
  }
  if (o.out_dir.empty()) return UsageError("export --all needs --out DIR");
  auto opened = cli::OpenDatabase(ReadingEveryRow(o));
  if (!opened.ok()) return cli::ReportError(o.file(), opened.error());
  // Only these fields reach ExportAllTables. A new export option has to be copied here as well as
  // passed to ExportTable in Export, or it would work in one form of the command and do nothing in
  // the other.
  cli::ExportAllOptions all;
  all.format = o.format;
  all.order = o.order;
  all.csv = o.csv;
  all.ole = o.ole;
  all.json = o.json;
  all.force = o.force;
  int status = cli::ExportAllTables(**opened, o.file(), o.out_dir, all,
                                    std::cout, std::cerr);
  // Only a success is lowered to partial; a failure keeps its own status. Run makes the same check
  // for the commands it opens a database for, but export returns from Run before reaching it.
  if (status == cli::kExitOk && cli::SalvageReportCount() > 0) {
    status = cli::kExitPartial;
  }
  return status;
}

// The form with --all branches off first, so everything below deals with a single table written to
// standard output.
int Export(const Options& o) {
  if (o.all) return ExportAll(o);
  if (o.operands.size() != 2) {
    return UsageError("export needs FILE TABLE");
  }
  // Both options belong to export in kOptions, so the parser's table cannot tell the two forms
  // apart. Without this check, --out DIR would be accepted and the table would still go to
  // standard output.
  if (!o.out_dir.empty() || o.force) {
    return UsageError("--out and --force go with export --all");
  }
  auto opened = cli::OpenDatabase(ReadingEveryRow(o));
  if (!opened.ok()) return cli::ReportError(o.file(), opened.error());
  jet::Status s = cli::ExportTable(**opened, o.operands[1], o.format, std::cout,
                                   o.order, o.csv, o.ole, o.json);
  if (!s.ok()) return cli::ReportError(o.file(), s.error());
  if (cli::SalvageReportCount() > 0) return cli::kExitPartial;
  return cli::kExitOk;
}

// The database is opened only once the command line is known to be whole.
int Extract(const Options& o) {
  if (o.out_dir.empty()) {
    std::cerr << "opendb-cli: extract needs --out DIR\n"
              << "Try 'opendb-cli --help'.\n";
    return cli::kExitUsage;
  }
  auto opened = cli::OpenDatabase(o);
  if (!opened.ok()) return cli::ReportError(o.file(), opened.error());
  // operands[0] is FILE and the rest are tables. The minimum of one operand in kCommands is what
  // makes begin() + 1 valid. With no table named the list is empty, which ExtractFiles takes as
  // every local user table.
  std::vector<std::string> tables(o.operands.begin() + 1, o.operands.end());
  // The status is passed on unchanged, so a value that could not be written ends in 1, not in the
  // 3 that other commands use for partial work.
  return cli::ExtractFiles(**opened, tables, o.out_dir, std::cout, std::cerr);
}

// Like extract, this takes FILE from operands[0] and the tables from the rest, and an empty list
// stands for every user table. The kCommands row guarantees at least one operand, so begin() + 1
// stays in range.
int Recover(jet::Database& db, const Options& o) {
  std::vector<std::string> tables(o.operands.begin() + 1, o.operands.end());
  const int status =
      cli::RecoverDeletedRows(db, tables, o.format, std::cout, o.file());
  // With --salvage, the tables themselves may have been found past damage.
  if (status == cli::kExitOk && cli::SalvageReportCount() > 0) {
    return cli::kExitPartial;
  }
  return status;
}

int Tree(jet::Database& db, const Options& o) {
  // Errors are collected in a string so that the program's and the file's name can be put in front
  // of them, and only when there was a failure. They therefore appear after the whole tree, not
  // between its lines.
  std::ostringstream error;
  int status =
      cli::PrintTree(db, std::cout, error, cli::OutText(), cli::ErrText());
  if (status == 0) return cli::kExitOk;
  std::cerr << "opendb-cli: " << cli::ErrText()(o.file()) << ": "
            << error.str();
  return cli::kExitPartial;
}

// A relationship whose rows do not add up is left out and named on
// standard error.
int Relations(jet::Database& db, const Options& o) {
  // The collected text gets a single prefix, however many relationships it names. Any nonzero
  // status becomes kExitPartial, because the sound relationships have been printed by then.
  std::ostringstream error;
  int status = cli::PrintRelations(db, o.system, std::cout, error,
                                   cli::OutText(), cli::ErrText());
  if (status == 0) return cli::kExitOk;
  std::cerr << "opendb-cli: " << cli::ErrText()(o.file()) << ": "
            << error.str();
  return cli::kExitPartial;
}

// The saved queries, or the one named; a damaged query is left out and
// named on standard error.
int Queries(jet::Database& db, const Options& o) {
  // An unset name asks for every query. It is kept apart from an empty string, which would be a
  // name given on the command line.
  std::optional<std::string> name;
  if (o.operands.size() > 1) name = o.operands[1];
  std::ostringstream error;
  int status = cli::PrintQueries(db, name, o.system, std::cout, error,
                                 cli::OutText(), cli::ErrText());
  if (status != 0) {
    std::cerr << "opendb-cli: " << cli::ErrText()(o.file()) << ": "
              << error.str();
  }
  // PrintQueries tells two kinds of trouble apart: 1 means that some queries were left out, and
  // any other nonzero value means that the command failed. The error text is printed for both.
  return status == 0   ? cli::kExitOk
         : status == 1 ? cli::kExitPartial
                       : cli::kExitFailed;
}

// Every user table, with its rows, keys and relationships, into a new
// SQLite file or a server's database.
int Convert(jet::Database& db, const Options& o) {
  return cli::RunConvert(db, o);
}

// Declared ahead because the two depend on each other: kCommands needs the address of Help, and
// Help prints from kCommands.
int Help(const Options& o);

// The commands, in the order the help lists them.
constexpr CommandSpec kCommands[] = {
    {"tables", "FILE", 1, 1,
     "list the user tables (--system adds system tables)", "", Tables, nullptr},
    {"schema", "FILE", 1, 1,
     "describe the tables: fields, keys, indexes, properties",
     "--format text (the default): each table, its fields with type and size\n"
     "(keys and required fields marked) and its indexes, then the\n"
     "relationships and the saved queries. json: one document with every\n"
     "table, field (type, size, attributes, properties), index,\n"
     "relationship and query. sql: CREATE TABLE and CREATE INDEX statements\n"
     "for --dialect (sqlite, postgresql or mysql), every name quoted, and\n"
     "the enforced relationships as foreign keys with their cascades; what\n"
     "has no equivalent there (saved queries too) is left in a comment. A\n"
     "part that cannot be read is left out; its error goes to standard\n"
     "error and the exit status is 3.\n",
     Schema, nullptr},
    {"export", "FILE TABLE", 1, 2, "write a table to standard output",
     "CSV (RFC 4180: a header row, CRLF line ends, binary data in hex) or\n"
     "one JSON object per line (binary data in base64). A multi-valued\n"
     "field is its values joined with \"; \" in CSV and an array in JSON;\n"
     "an attachment field its file names in CSV and an array of objects\n"
     "(name, type, size, sha256) in JSON.\n"
     "\n"
     "With --all (FILE alone), every user table goes to its own file in\n"
     "--out DIR: TABLE.csv, or TABLE.jsonl with --format json. Names are\n"
     "made safe (no '/', no control characters, no leading dot); names\n"
     "that would be one file where case is ignored get \" (2)\" ... Files\n"
     "already there are refused, none written, unless --force. One line\n"
     "per file written (its path and the table); a table that cannot be\n"
     "read is named on standard error, leaves no file, and the exit\n"
     "status is 3.\n",
     nullptr, Export},
    {"info", "FILE", 1, 1, "show the file's version, page size, code page...",
     "Everything but the table count comes from the file's header and needs\n"
     "no password.\n",
     nullptr, cli::RunInfo},
    {"tree", "FILE", 1, 1, "print the viewer's tree of tables and fields", "",
     Tree, nullptr},
    {"extract", "FILE [TABLE]...", 1, SIZE_MAX,
     "write each attachment and OLE object's file under --out DIR",
     "Files go to DIR/TABLE/ROW/FIELD/NAME: ROW is the primary key's values\n"
     "(else the row's number), NAME the attachment's or a package's own\n"
     "file name (else the field's, with the extension Access recorded or\n"
     "the content's). Names are cut to their last\n"
     "part and cleaned; no link inside DIR is followed and no file is\n"
     "overwritten (\"name (2)\" instead). One line per file written; the\n"
     "exit status is 1 when any could not be read or written.\n",
     nullptr, Extract},
    {"recover", "FILE [TABLE]...", 1, SIZE_MAX,
     "list deleted rows whose bytes remain",
     "Each row slot marked deleted, on a page the table owns, whose bytes\n"
     "still decode as one of its rows, and the rows of pages that name the\n"
     "table but that its usage map no longer lists; with its page, its\n"
     "slot, how it was found (\"deleted slot\", \"unlisted page\") and what\n"
     "it is: \"deleted\" (no live row has its primary key), \"older\n"
     "version\" (one has: a copy left by an update) or \"unknown\" (no\n"
     "primary key).\n"
     "Every user table when none is named. Never live data: check each row.\n",
     Recover, nullptr},
    {"queries", "FILE [NAME]", 1, 2,
     "list the saved queries with their kind and SQL",
     "One block per query: its name, its kind (select, crosstab, union,\n"
     "append ...) and its SQL as Access shows it; Access's own hidden\n"
     "queries (~sq_...) only with --system, or when NAME names one. A query\n"
     "whose stored rows do not make one is named on standard error and the\n"
     "exit status is 3.\n",
     Queries, nullptr},
    {"relations", "FILE", 1, 1, "list the relationships between the tables",
     "One block per relationship: its tables, the field pairs, whether it\n"
     "is enforced, its cascades and its join; those between system tables\n"
     "only with --system. A relationship whose rows do not add up is named\n"
     "on standard error and the exit status is 3.\n",
     Relations, nullptr},
    {"convert", "FILE OUT", 2, 2,
     "copy every table into SQLite, PostgreSQL or MySQL",
     "OUT is a new SQLite file, or a postgresql:// or mysql:// URL naming\n"
     "an existing database. Every user table with its fields typed, its\n"
     "rows exactly (NULL stays NULL, \"\" stays \"\"), primary keys, indexes,\n"
     "NOT NULL and defaults; enforced relationships as foreign keys (one\n"
     "the rows do not hold is left out and named); attachments and\n"
     "multi-valued fields as tables TABLE__FIELD. A saved select query whose\n"
     "SQL means the same there becomes a view; every other query is a row\n"
     "of access_queries (name, kind, sql) and is named on standard error.\n"
     "The SQLite file is written beside OUT under another name and renamed\n"
     "when complete; an existing OUT is refused unless --force. A server's\n"
     "password comes from the URL or the client's own environment and\n"
     "files. A table that cannot be read is named on standard error, the\n"
     "rest converted, and the exit status is 3.\n",
     Convert, nullptr, /*reads_every_row=*/true},
    {"help", "[COMMAND]", 0, 1, "show the help, or a command's", "", nullptr,
     Help},
};

// Each option's setter; the value is nullptr for a flag, and for an option
// whose value is missing (the setter's error then says what it takes).
std::string SetHelp(Options& o, const char*) {
  o.help = true;
  return "";
}
std::string SetVersion(Options& o, const char*) {
  o.version = true;
  return "";
}
std::string SetSystem(Options& o, const char*) {
  o.system = true;
  return "";
}
// Serves the --format of export and recover. The schema command has a second kOptions row with the
// same name and letter but its own setter, as its choices differ and go into another field.
std::string SetFormat(Options& o, const char* v) {
  // The null test has to come first, as strcmp may not be given a null pointer; a missing value
  // then falls through to the error.
  if (v != nullptr && std::strcmp(v, "csv") == 0) {
    o.format = cli::ExportFormat::kCsv;
  } else if (v != nullptr && std::strcmp(v, "json") == 0) {
    o.format = cli::ExportFormat::kJson;
  } else {
    return "--format takes csv or json";
  }
  return "";
}
std::string SetWithFiles(Options& o, const char*) {
  o.json.with_files = true;
  return "";
}
// Sets schema_format and leaves o.format alone. Run later compares this field with kSql to decide
// whether --dialect makes sense.
std::string SetSchemaFormat(Options& o, const char* v) {
  // A missing value becomes "", which matches none of the choices, so one error message covers
  // both a missing and an unknown value. The other setters with a fixed list of words do the same.
  std::string_view value = v != nullptr ? v : "";
  if (value == "text") {
    o.schema_format = cli::SchemaFormat::kText;
  } else if (value == "json") {
    o.schema_format = cli::SchemaFormat::kJson;
  } else if (value == "sql") {
    o.schema_format = cli::SchemaFormat::kSql;
  } else {
    return "--format takes text, json or sql";
  }
  return "";
}
std::string SetDialect(Options& o, const char* v) {
  std::optional<cli::SqlDialect> d = cli::DialectNamed(v != nullptr ? v : "");
  if (!d) return "--dialect takes sqlite, postgresql or mysql";
  o.dialect = *d;
  // Recorded separately because the dialect alone does not show whether it was asked for:
  // --dialect sqlite names the default. Run needs to know, to refuse the option without --format
  // sql.
  o.dialect_given = true;
  return "";
}
std::string SetOrder(Options& o, const char* v) {
  std::string_view value = v != nullptr ? v : "";
  if (value == "physical") {
    o.order = cli::ExportOrder::kPhysical;
  } else if (value == "key") {
    o.order = cli::ExportOrder::kKey;
  } else {
    return "--order takes physical or key";
  }
  return "";
}
std::string SetNull(Options& o, const char* v) {
  // Only a missing value is an error. An empty text is accepted, unlike for --out and --schema,
  // since writing nothing for Null is a valid choice.
  if (v == nullptr) return "--null takes the text to write for Null";
  o.csv.null_text = v;
  return "";
}
std::string SetDelimiter(Options& o, const char* v) {
  std::string_view value = v != nullptr ? v : "";
  // The first form is two characters, a backslash and a t, as a shell passes '\t' in quotes. Both
  // forms have to be turned into a real tab before the length check, which would refuse them. A
  // single byte from 0x80 up is refused too, as in UTF-8 it is only a piece of a character.
  if (value == "\\t" || value == "tab") value = "\t";
  // A quote, CR or LF would end or open a field instead of parting two.
  if (value.size() != 1 || value[0] == '"' || value[0] == '\r' ||
      value[0] == '\n' || static_cast<unsigned char>(value[0]) >= 0x80) {
    return "--delimiter takes one character other than a quote or line "
           "end (\\t for a tab)";
  }
  o.csv.delimiter = value[0];
  return "";
}
std::string SetNoHeader(Options& o, const char*) {
  o.csv.header = false;
  return "";
}
std::string SetBinary(Options& o, const char* v) {
  std::string_view value = v != nullptr ? v : "";
  if (value == "hex") {
    o.csv.binary = cli::BinaryForm::kHex;
  } else if (value == "base64") {
    o.csv.binary = cli::BinaryForm::kBase64;
  } else {
    return "--binary takes hex or base64";
  }
  return "";
}
std::string SetCodePage(Options& o, const char* v) {
  char* end = nullptr;
  long n = v != nullptr ? std::strtol(v, &end, 10) : 0;
  // The tests run from left to right, so *end is read only after v is known not to be null. "1252"
  // passes, "1252x" stops at the x, "" is caught by *v, and a number too large for long is clamped
  // by strtol and fails the upper limit. Zero has to be refused because RunInfo reads a code_page
  // of 0 as not given.
  if (v == nullptr || *v == '\0' || *end != '\0' || n <= 0 || n > 65535) {
    return "--codepage takes a code page number";
  }
  o.code_page = static_cast<int>(n);
  return "";
}
std::string SetPasswordFile(Options& o, const char* v) {
  if (v == nullptr) return "--password-file takes a path";
  // Only the path is kept, so a file that is missing or unreadable is not noticed while the
  // command line is parsed.
  o.password_file = v;
  return "";
}
std::string SetLinks(Options& o, const char* v) {
  std::string_view value = v != nullptr ? v : "";
  if (value == "stored") {
    o.links = jet::LinkPolicy::kStored;
  } else if (value == "beside") {
    o.links = jet::LinkPolicy::kBeside;
  } else if (value == "none") {
    o.links = jet::LinkPolicy::kNone;
  } else {
    return "--links takes stored, beside or none";
  }
  return "";
}

std::string SetUnwrapOle(Options& o, const char*) {
  // Held in its own field and not under csv or json, because it applies to both export formats and
  // to convert.
  o.ole = cli::OleForm::kUnwrapped;
  return "";
}
std::string SetSalvage(Options& o, const char*) {
  o.salvage = true;
  return "";
}
std::string SetAll(Options& o, const char*) {
  o.all = true;
  return "";
}
std::string SetForce(Options& o, const char*) {
  // One flag with two uses: the files of export --all and the SQLite file of convert. Export
  // refuses it when --all is absent.
  o.force = true;
  return "";
}
std::string SetReplace(Options& o, const char*) {
  o.replace = true;
  return "";
}
std::string SetSchemaName(Options& o, const char* v) {
  if (v == nullptr || *v == '\0') return "--schema takes a schema's name";
  o.target_schema = v;
  return "";
}
std::string SetQuiet(Options& o, const char*) {
  o.quiet = true;
  return "";
}
std::string SetOut(Options& o, const char* v) {
  // An empty directory is refused here because ExportAll and Extract treat an empty out_dir as the
  // option not having been given, and would answer with a misleading message.
  if (v == nullptr || *v == '\0') return "--out takes a directory";
  o.out_dir = v;
  return "";
}

// The options, in the order the help lists them.
constexpr OptionSpec kOptions[] = {
    {"system", 0, nullptr, "include system tables",
     "tables schema queries relations", SetSystem},
    {"format", 'f', "csv|json", "output format (default csv)", "export recover",
     SetFormat},
    {"format", 'f', "text|json|sql", "schema format (default text)", "schema",
     SetSchemaFormat},
    {"dialect", 0, "sqlite|postgresql|mysql",
     "schema --format sql: the database the SQL is\n"
     "for (default sqlite)",
     "schema", SetDialect},
    {"order", 0, "physical|key",
     "row order: as stored (default), or the primary\nkey's", "export",
     SetOrder},
    {"null", 0, "TEXT", "CSV: write TEXT for Null (default nothing)", "export",
     SetNull},
    {"delimiter", 0, "CHAR",
     "CSV: part fields with CHAR (default ',';\n"
     "\\t for a tab)",
     "export", SetDelimiter},
    {"no-header", 0, nullptr, "CSV: leave out the row of field names", "export",
     SetNoHeader},
    {"binary", 0, "hex|base64", "CSV: binary data in hex (default) or base64",
     "export", SetBinary},
    {"unwrap-ole", 0, nullptr,
     "OLE Object fields: the file each object holds\n"
     "(as stored when none is found), not the value\n"
     "with Access's wrapper",
     "export convert", SetUnwrapOle},
    {"with-files", 0, nullptr,
     "JSON: attachments' bytes too (base64), beside\n"
     "their name, type, size and SHA-256",
     "export", SetWithFiles},
    {"codepage", 0, "N", "read Jet 3 text in Windows code page N", nullptr,
     SetCodePage},
    {"password-file", 0, "PATH", "read the database password from PATH",
     nullptr, SetPasswordFile},
    {"links", 0, "stored|beside|none",
     "where linked tables are read from: the path\n"
     "stored, then beside FILE (default); only beside\n"
     "FILE; or nowhere (for files from strangers)",
     nullptr, SetLinks},
    {"salvage", 0, nullptr,
     "read what survives damage: a damaged row or\n"
     "page is left out and named on standard error,\n"
     "and the exit status is 3",
     "tables schema tree export convert recover", SetSalvage},
    {"all", 0, nullptr, "export every user table, one file each in --out",
     "export", SetAll},
    {"out", 0, "DIR", "the directory extract and export --all write to",
     "extract export", SetOut},
    {"force", 0, nullptr,
     "replace what is there: export --all's files in\n"
     "--out, convert's SQLite OUT",
     "export convert", SetForce},
    {"replace", 0, nullptr,
     "convert to a server: drop an existing table of\nthe same name first",
     "convert", SetReplace},
    {"schema", 0, "NAME",
     "convert to PostgreSQL: create the tables in\nschema NAME", "convert",
     SetSchemaName},
    {"quiet", 0, nullptr, "convert: no progress line on a terminal", "convert",
     SetQuiet},
    {"help", 'h', nullptr, "show this text, or a command's", nullptr, SetHelp},
    {"version", 'V', nullptr, "show the program's version", nullptr,
     SetVersion},
};

// Ends the general help only; the help of a single command does not include it. The statuses it
// lists have to stay in step with the kExit values that the handlers return.
constexpr char kEpilogue[] =
    "The password may also come from the OPENDB_PASSWORD environment "
    "variable;\n"
    "otherwise, when the file needs one, it is asked for on the terminal.\n"
    "\n"
    "On a terminal, control characters in names and messages are shown\n"
    "escaped (ESC as \\x1b); to a file or pipe, names are written exactly.\n"
    "Exported data is always written exactly.\n"
    "\n"
    "Exit status: 0 done, 1 an error, 2 a wrong command line, 3 done but\n"
    "some tables could not be read.\n";

// Handles "help" and "help COMMAND". The --help option does not pass through here: Run answers it
// directly, with the same two texts.
int Help(const Options& o) {
  if (o.operands.empty()) {
    std::cout << cli::GeneralHelp(kOptions, kCommands, kEpilogue);
    return cli::kExitOk;
  }
  const CommandSpec* c = cli::FindCommand(kCommands, o.operands[0]);
  if (c == nullptr) {
    // The unknown name comes from the user, so it goes through ErrText, which escapes control
    // characters on a terminal. That is why UsageError is not used for this message.
    std::cerr << "opendb-cli: unknown command '"
              << cli::ErrText()(o.operands[0])
              << "'\nTry 'opendb-cli --help'.\n";
    return cli::kExitUsage;
  }
  std::cout << cli::CommandHelp(*c, kOptions);
  return cli::kExitOk;
}

// OPENDB_VERSION has to be defined as a string literal, since it is joined to its neighbours by
// literal concatenation; a bare number would not compile.
constexpr char kVersion[] =
    "opendb-cli " OPENDB_VERSION
    "\n"
    "Copyright (c) 2026 The opendb authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The order of the steps matters: parse errors come first, then help, then version, and only then
// is the command looked at. A command line with an error is therefore refused even if it also asks
// for help.
int Run(int argc, char** argv) {
  cli::ParsedCommandLine parsed =
      cli::ParseCommandLine(argc, argv, kOptions, kCommands);
  const Options& o = parsed.options;
  // The options hold their own copies: a password in a server URL need
  // not stay where ps shows it.
  for (int i = 1; i < argc; ++i) cli::BlankUrlPassword(argv[i]);
  if (!parsed.error.empty()) {
    std::cerr << "opendb-cli: " << cli::ErrText()(parsed.error)
              << "\nTry 'opendb-cli --help'.\n";
    return cli::kExitUsage;
  }
  if (o.help) {
    // There is no command for a plain "opendb-cli --help". "help --help" also gets the general
    // text, as a description of the help command itself would be of little use.
    if (parsed.command == nullptr || parsed.command->run == Help) {
      std::cout << cli::GeneralHelp(kOptions, kCommands, kEpilogue);
    } else {
      std::cout << cli::CommandHelp(*parsed.command, kOptions);
    }
    return cli::kExitOk;
  }
  // Has to come before the command is dereferenced, as --version may stand alone. When --help is
  // given too, the help wins.
  if (o.version) {
    std::cout << kVersion;
    return cli::kExitOk;
  }
  // Relies on ParseCommandLine: when it reports no error and neither help nor version was asked
  // for, it must have set a command, or this dereferences null.
  const CommandSpec& c = *parsed.command;
  // Checked here and not in SetDialect because the options may come in either order: in "schema
  // FILE --dialect mysql --format sql" the format is not yet known when the dialect is set.
  if (o.dialect_given && o.schema_format != cli::SchemaFormat::kSql) {
    return UsageError("--dialect goes with --format sql");
  }
  // Each row of kCommands sets exactly one of its two functions. Those with `run` do their own
  // opening, so that they can check their options first or do without a database, and they skip
  // the salvage check below.
  if (c.run != nullptr) return c.run(o);
  // The flag in the row matters only for commands opened here; export asks for the threads itself.
  // The opened database lives until Run returns, so handlers may use the reference freely but must
  // not keep it.
  auto opened = cli::OpenDatabase(c.reads_every_row ? ReadingEveryRow(o) : o);
  if (!opened.ok()) return cli::ReportError(o.file(), opened.error());
  int status = c.run_on_database(**opened, o);
  // Something was left out: the command did only part of its work.
  if (status == cli::kExitOk && cli::SalvageReportCount() > 0) {
    status = cli::kExitPartial;
  }
  return status;
}

}  // namespace

// The output check is installed before Run so that it covers the first byte written. The error is
// asked for only after Run, because the handlers do not test std::cout themselves: a command may
// return 0 although its output was lost, for instance on a full disk.
int main(int argc, char** argv) {
  cli::InstallCheckedOutput();
  int status = Run(argc, argv);
  if (int error = cli::StandardOutputError()) cli::ExitOnOutputError(error);
  return status;
}
