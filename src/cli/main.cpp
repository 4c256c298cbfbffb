// opendb-cli: list, describe and export the tables of an Access database.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/export.h"
#include "cli/password_prompt.h"
#include "cli/terminal_text.h"
#include "cli/tree_command.h"
#include "jet/dao.h"
#include "jet/value.h"

namespace {

constexpr char kUsage[] =
    "Usage: opendb-cli [options] COMMAND FILE [TABLE]\n"
    "\n"
    "Commands:\n"
    "  tables FILE            list the user tables (--system adds system "
    "tables)\n"
    "  schema FILE            list each table's fields with type and size\n"
    "  export FILE TABLE      write a table to stdout (--format csv|json)\n"
    "  info FILE              show the file's version, page size, code "
    "page...\n"
    "  tree FILE              print the viewer's tree of tables and fields\n"
    "\n"
    "Options:\n"
    "  --system               include system tables (tables, schema)\n"
    "  --format csv|json      export format (default csv)\n"
    "  --codepage N           read Jet 3 text in Windows code page N\n"
    "  --password-file PATH   read the database password from PATH\n"
    "  --links stored|beside|none\n"
    "                         where linked tables are read from: the path\n"
    "                         stored, then beside FILE (default); only beside\n"
    "                         FILE; or nowhere (for files from strangers)\n"
    "  --help                 show this text\n"
    "  --version              show the program's version\n"
    "\n"
    "The password may also come from the OPENDB_PASSWORD environment "
    "variable;\n"
    "otherwise, when the file needs one, it is asked for on the terminal.\n"
    "\n"
    "On a terminal, control characters in names and messages are shown\n"
    "escaped (ESC as \\x1b); to a file or pipe, names are written exactly.\n"
    "Exported data is always written exactly.\n";

struct Options {
  std::string command;
  std::vector<std::string> args;
  bool system = false;
  cli::ExportFormat format = cli::ExportFormat::kCsv;
  int code_page = 0;
  std::optional<std::string> password_file;
  jet::LinkPolicy links = jet::LinkPolicy::kStored;
};

// Names from the file, and arguments, go to a terminal escaped and to a
// file or pipe exactly (cli/terminal_text.h).
const cli::StreamText& OutText() {
  static const cli::StreamText text =
      cli::StreamText::ForDescriptor(STDOUT_FILENO);
  return text;
}

const cli::StreamText& ErrText() {
  static const cli::StreamText text =
      cli::StreamText::ForDescriptor(STDERR_FILENO);
  return text;
}

int UsageError(const std::string& message) {
  std::cerr << "opendb-cli: " << ErrText()(message) << "\n\n" << kUsage;
  return 2;
}

int EngineError(const jet::Error& e) {
  std::cerr << "opendb-cli: " << ErrText()(e.description()) << " ("
            << e.number() << ")\n";
  return 1;
}

// "MS Access;PWD=" and the password as it is: the engine reads the rest of
// the text as the password, ';' and '=' included.
std::string ConnectFor(const std::string& password) {
  if (password.empty()) return std::string();
  constexpr std::string_view kPrefix = "MS Access;PWD=";
  std::string connect;
  connect.reserve(kPrefix.size() + password.size());
  connect.append(kPrefix).append(password);
  return connect;
}

void Wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
}

jet::Result<std::shared_ptr<jet::Database>> Open(const Options& o) {
  jet::OpenSettings settings;
  settings.code_page = o.code_page;
  settings.links = o.links;
  std::optional<std::string> password;
  if (o.password_file) {
    std::ifstream in(*o.password_file, std::ios::binary);
    if (!in) return jet::Error::FileNotFound(*o.password_file);
    std::string text;
    std::getline(in, text);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    password = std::move(text);
  } else if (const char* env = std::getenv("OPENDB_PASSWORD")) {
    password = env;
  }
  const std::string& path = o.args[0];
  std::string connect = ConnectFor(password.value_or(""));
  auto db = jet::DBEngine::OpenDatabase(path, false, true, connect, settings);
  Wipe(connect);
  if (!db.ok() && db.error().number() == jet::kErrNotValidPassword &&
      !password) {
    if (auto typed = cli::AskPassword()) {
      connect = ConnectFor(*typed);
      db = jet::DBEngine::OpenDatabase(path, false, true, connect, settings);
      Wipe(connect);
      Wipe(*typed);
    }
  }
  if (password) Wipe(*password);
  return db;
}

int Tables(const jet::Database& db, const Options& o) {
  for (const jet::TableDef& t : db.TableDefs()) {
    if (t.IsSystem() && !o.system) continue;
    std::cout << OutText()(t.Name()) << "\n";
  }
  // The tables behind complex columns come last: DAO does not list them.
  if (o.system) {
    for (const jet::TableDef& t : db.HiddenTableDefs())
      std::cout << OutText()(t.Name()) << "\n";
  }
  return 0;
}

int Schema(const jet::Database& db, const Options& o) {
  int status = 0;
  for (const jet::TableDef& t : db.TableDefs()) {
    if (t.IsSystem() && !o.system) continue;
    std::cout << OutText()(t.Name()) << "\n";
    auto fields = t.Fields();
    if (!fields.ok()) {
      std::cout << "  (" << OutText()(fields.error().description()) << ")\n";
      continue;
    }
    for (const jet::Field& f : *fields) {
      std::cout << "  " << OutText()(f.Name()) << "\t" << f.TypeInfo().name
                << "\t" << f.Size() << "\n";
    }
  }
  return status;
}

int Info(const jet::Database& db) {
  jet::Database::Info i = db.GetInfo();
  size_t tables = 0;
  for (const jet::TableDef& t : db.TableDefs()) tables += t.IsSystem() ? 0 : 1;
  std::cout << "version: " << i.version_name << " (version byte "
            << i.version_byte << ")\n"
            << "page size: " << i.page_size << "\n"
            << "pages: " << i.page_count << "\n"
            << "code page: " << i.code_page << "\n"
            << "sort order: " << i.sort_order;
  if (i.sort_order_flags != 0) {
    char flags[8];
    std::snprintf(flags, sizeof flags, "%04X", i.sort_order_flags);
    std::cout << " (flags 0x" << flags << ")";
  }
  std::cout << "\n"
            << "password: " << (i.has_password ? "yes" : "no") << "\n"
            << "encoded: " << (i.encoded ? "yes" : "no") << "\n"
            << "encrypted: " << (i.encrypted ? "yes" : "no") << "\n"
            << "tables: " << tables << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      (void)what;
      return std::string(argv[++i]);
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--version") {
      std::cout << "opendb-cli " << OPENDB_VERSION << "\n";
      return 0;
    } else if (a == "--system") {
      o.system = true;
    } else if (a == "--format") {
      auto v = next("--format");
      if (v == "csv") {
        o.format = cli::ExportFormat::kCsv;
      } else if (v == "json") {
        o.format = cli::ExportFormat::kJson;
      } else {
        return UsageError("--format takes csv or json");
      }
    } else if (a == "--codepage") {
      auto v = next("--codepage");
      char* end = nullptr;
      long n = v ? std::strtol(v->c_str(), &end, 10) : 0;
      if (!v || *end != '\0' || n <= 0 || n > 65535) {
        return UsageError("--codepage takes a code page number");
      }
      o.code_page = static_cast<int>(n);
    } else if (a == "--password-file") {
      o.password_file = next("--password-file");
      if (!o.password_file) return UsageError("--password-file takes a path");
    } else if (a == "--links") {
      auto v = next("--links");
      if (v == "stored") {
        o.links = jet::LinkPolicy::kStored;
      } else if (v == "beside") {
        o.links = jet::LinkPolicy::kBeside;
      } else if (v == "none") {
        o.links = jet::LinkPolicy::kNone;
      } else {
        return UsageError("--links takes stored, beside or none");
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError("unknown option '" + a + "'");
    } else if (o.command.empty()) {
      o.command = a;
    } else {
      o.args.push_back(a);
    }
  }
  if (o.command.empty()) return UsageError("no command given");
  size_t want = o.command == "export" ? 2 : 1;
  if (o.command != "tables" && o.command != "schema" && o.command != "export" &&
      o.command != "info" && o.command != "tree") {
    return UsageError("unknown command '" + o.command + "'");
  }
  if (o.args.size() != want) return UsageError("wrong number of arguments");

  auto opened = Open(o);
  if (!opened.ok()) return EngineError(opened.error());
  jet::Database& db = **opened;
  if (o.command == "tables") return Tables(db, o);
  if (o.command == "schema") return Schema(db, o);
  if (o.command == "info") return Info(db);
  if (o.command == "tree")
    return cli::PrintTree(db, std::cout, std::cerr, OutText(), ErrText());
  jet::Status s = cli::ExportTable(db, o.args[1], o.format, std::cout);
  std::cout.flush();
  if (!s.ok()) return EngineError(s.error());
  return 0;
}
