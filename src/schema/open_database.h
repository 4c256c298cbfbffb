// The "Pilih DB" operation: choose a file, open it (asking once for a
// password when the engine demands one) and rebuild the schema tree.
#ifndef OPENDB_SCHEMA_OPEN_DATABASE_H_
#define OPENDB_SCHEMA_OPEN_DATABASE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "jet/dao.h"
#include "jet/error.h"
#include "schema/views.h"

namespace schema {

inline constexpr char kPasswordMessage[] =
    "Mungkin database ini ada passwordnya, silakan masukkan password: ";
inline constexpr char kPasswordTitle[] = "Password?";
inline constexpr char kPasswordConnectPrefix[] = "MS Access;PWD=";

// How a database was opened: as the file stands, or as a salvage read,
// which leaves out damaged rows and pages and, when the catalog cannot be
// read, finds the tables from their definition pages.
enum class OpenMode { kNormal, kSalvage };

// Opens the database `name` with the connect text `connect`, in `mode`.
// The window uses the engine; tests may stand in for it.
using Opener = std::function<jet::Result<std::shared_ptr<jet::Database>>(
    const std::string& name, const std::string& connect, OpenMode mode)>;

// DBEngine::OpenDatabase, shared and not read-only, with `settings`; in
// OpenMode::kSalvage with their salvage on, its reports kept nowhere.
Opener EngineOpener(jet::OpenSettings settings = {});

// What the message box says, after `damage` (the description of the
// failed open), when the tree comes from a salvage read.
std::string SalvageOpenMessage(const std::string& damage, bool found_tables);

// The controls the operation works on.
struct Controls {
  TreeView& tv;
  FileDialog& cd;
  Prompt& prompt;
  Alert& alert;
};

// Shows the file dialog and opens whatever path it then holds: after a
// cancel that is the previous choice, before any choice the empty path,
// which fails to open and so changes nothing. Returns as OpenAndBuild.
std::optional<OpenMode> ChooseAndOpen(const Controls& controls,
                                      const Opener& open,
                                      std::shared_ptr<jet::Database>& db);

// Opens `path` and rebuilds the tree. On success `db` is replaced and the
// mode it was opened in returned; otherwise none, with `db` and the tree as
// they were. A refusal for want of a password prompts once; an empty answer
// ends quietly, any other answer opens again with it, and if that second
// open fails its description is shown. An open refused as damaged (3049)
// is tried once more as a salvage read (with the same connect text): when
// that opens, the tree shows the tables it finds and the message box says
// the file is damaged and how the tree was read; when it too fails, the
// refusal ends as any other. Any other failure to open ends quietly. Once
// open, the whole tree is built; a table that cannot be read shows the
// engine's description as its one leaf, and no message is shown for it.
std::optional<OpenMode> OpenAndBuild(const std::string& path,
                                     const Controls& controls,
                                     const Opener& open,
                                     std::shared_ptr<jet::Database>& db);

}  // namespace schema

#endif  // OPENDB_SCHEMA_OPEN_DATABASE_H_
