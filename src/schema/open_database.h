// The "Pilih DB" operation: choose a file, open it (asking once for a
// password when the engine demands one) and rebuild the schema tree.
#ifndef OPENDB_SCHEMA_OPEN_DATABASE_H_
#define OPENDB_SCHEMA_OPEN_DATABASE_H_

#include <functional>
#include <memory>
#include <string>

#include "jet/dao.h"
#include "jet/error.h"
#include "schema/views.h"

namespace schema {

inline constexpr char kPasswordMessage[] =
    "Mungkin database ini ada passwordnya, silakan masukkan password: ";
inline constexpr char kPasswordTitle[] = "Password?";
inline constexpr char kPasswordConnectPrefix[] = "MS Access;PWD=";

// Opens the database `name` with the connect text `connect`. The window
// uses the engine; tests may stand in for it.
using Opener = std::function<jet::Result<std::shared_ptr<jet::Database>>(
    const std::string& name, const std::string& connect)>;

// DBEngine::OpenDatabase, shared and not read-only, with `settings`.
Opener EngineOpener(jet::OpenSettings settings = {});

// The controls the operation works on.
struct Controls {
  TreeView& tv;
  FileDialog& cd;
  Prompt& prompt;
  Alert& alert;
};

// Shows the file dialog and opens whatever path it then holds: after a
// cancel that is the previous choice, before any choice the empty path,
// which fails to open and so changes nothing.
void ChooseAndOpen(const Controls& controls, const Opener& open,
                   std::shared_ptr<jet::Database>& db);

// Opens `path` and rebuilds the tree. On success `db` is replaced. A refusal
// for want of a password prompts once; an empty answer ends quietly, any
// other answer opens again with it, and if that second open fails its
// description is shown. Any other failure to open ends quietly with `db` and
// the tree as they were. Once open, the whole tree is built; a table that
// cannot be read shows the engine's description as its one leaf, and no
// message is shown for it.
void OpenAndBuild(const std::string& path, const Controls& controls,
                  const Opener& open, std::shared_ptr<jet::Database>& db);

}  // namespace schema

#endif  // OPENDB_SCHEMA_OPEN_DATABASE_H_
