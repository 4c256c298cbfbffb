// What every command shares: opening the database the operands name, the
// text of names bound for each stream, and reporting an error.
#include "cli/session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "cli/password_prompt.h"
#include "cli/salvage_report.h"

namespace cli {
namespace {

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

}  // namespace

const StreamText& OutText() {
  static const StreamText text = StreamText::ForDescriptor(STDOUT_FILENO);
  return text;
}

const StreamText& ErrText() {
  static const StreamText text = StreamText::ForDescriptor(STDERR_FILENO);
  return text;
}

void Wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
}

jet::Result<std::optional<std::string>> GivenPassword(const Options& o) {
  if (o.password_file) {
    std::ifstream in(*o.password_file, std::ios::binary);
    if (!in) return jet::Error::FileNotFound(*o.password_file);
    std::string text;
    std::getline(in, text);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return std::optional<std::string>(std::move(text));
  }
  if (const char* env = std::getenv("OPENDB_PASSWORD")) {
    return std::optional<std::string>(env);
  }
  return std::optional<std::string>();
}

jet::Result<std::shared_ptr<jet::Database>> OpenDatabase(const Options& o) {
  jet::OpenSettings settings;
  settings.code_page = o.code_page;
  settings.links = o.links;
  settings.scan_threads = o.scan_threads;
  if (o.salvage) {
    settings.salvage = true;
    settings.salvage_reports = &SalvageReports(o.file());
  }
  JET_ASSIGN_OR_RETURN(std::optional<std::string> password, GivenPassword(o));
  const std::string& path = o.file();
  // "-" is no name for standard input here: the engine maps the file and
  // reads its pages in any order, which a pipe cannot give.
  if (path == "-") {
    return jet::Error(jet::kErrCannotOpen,
                      "Could not open file '-': needs a regular file; a "
                      "pipe cannot be read.");
  }
  std::string connect = ConnectFor(password.value_or(""));
  auto db = jet::DBEngine::OpenDatabase(path, false, true, connect, settings);
  Wipe(connect);
  if (!db.ok() && db.error().number() == jet::kErrNotValidPassword &&
      !password) {
    if (auto typed = AskPassword()) {
      connect = ConnectFor(*typed);
      db = jet::DBEngine::OpenDatabase(path, false, true, connect, settings);
      Wipe(connect);
      Wipe(*typed);
    }
  }
  if (password) Wipe(*password);
  return db;
}

int ReportError(std::string_view file, const jet::Error& error,
                std::string_view part) {
  std::cerr << "opendb-cli: " << ErrText()(file) << ": ";
  if (!part.empty()) std::cerr << ErrText()(part) << ": ";
  std::cerr << ErrText()(error.description()) << " (" << error.number()
            << ")\n";
  return kExitFailed;
}

}  // namespace cli
