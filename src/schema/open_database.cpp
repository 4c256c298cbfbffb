// The "Pilih DB" operation, its one password retry and its salvage read of
// a damaged file.
#include "schema/open_database.h"

#include <optional>
#include <utility>

#include "schema/schema_tree.h"

namespace schema {

Opener EngineOpener(jet::OpenSettings settings) {
  return [settings](const std::string& name, const std::string& connect,
                    OpenMode mode) {
    jet::OpenSettings used = settings;
    if (mode == OpenMode::kSalvage) {
      used.salvage = true;
      // A sink must outlive the database; the window asks again, with its
      // own, for each table it reads (Database::OpenTableSalvaged).
      used.salvage_reports = nullptr;
    }
    return jet::DBEngine::OpenDatabase(name, /*options=*/false,
                                       /*read_only=*/false, connect, used);
  };
}

std::string SalvageOpenMessage(const std::string& damage, bool found_tables) {
  std::string text = "This file cannot be opened as it stands. " + damage;
  text += found_tables
              ? "\nThe tables shown are those a salvage read found in what "
                "survives of it. Each is read the same way when chosen: its "
                "damaged rows and pages are left out, and said so."
              : "\nA salvage read found no table in what survives of it.";
  return text;
}

std::optional<OpenMode> ChooseAndOpen(const Controls& controls,
                                      const Opener& open,
                                      std::shared_ptr<jet::Database>& db) {
  controls.cd.ShowOpen();
  return OpenAndBuild(controls.cd.FileName(), controls, open, db);
}

std::optional<OpenMode> OpenAndBuild(const std::string& path,
                                     const Controls& controls,
                                     const Opener& open,
                                     std::shared_ptr<jet::Database>& db) {
  std::string connectString;
  jet::Result<std::shared_ptr<jet::Database>> opened =
      open(path, connectString, OpenMode::kNormal);
  bool answered = false;
  if (!opened.ok() && opened.error().number() == jet::kErrNotValidPassword) {
    std::string answer =
        controls.prompt.Ask(kPasswordMessage, kPasswordTitle, "");
    if (answer.empty()) return std::nullopt;
    connectString = kPasswordConnectPrefix + answer;
    opened = open(path, connectString, OpenMode::kNormal);
    answered = true;
  }
  // Damage, not a missing file or a password: what survives may still be
  // worth showing. A file that opens as it stands is never read so.
  OpenMode mode = OpenMode::kNormal;
  std::string damage;
  if (!opened.ok() && opened.error().number() == jet::kErrCorrupt) {
    jet::Result<std::shared_ptr<jet::Database>> salvaged =
        open(path, connectString, OpenMode::kSalvage);
    if (salvaged.ok()) {
      damage = opened.error().description();
      opened = std::move(salvaged);
      mode = OpenMode::kSalvage;
    }
  }
  if (!opened.ok()) {
    // Only one retry: a second refusal is the user's wrong answer, which
    // they should hear about rather than be asked again.
    if (answered) controls.alert.Show(opened.error().description());
    return std::nullopt;
  }
  db = std::move(opened).value();
  // A table that cannot be read already says so in its leaf; the tree
  // needs no message box on top.
  (void)BuildTree(*db, controls.tv);
  if (mode == OpenMode::kSalvage) {
    controls.alert.Show(SalvageOpenMessage(damage, !db->TableDefs().empty()));
  }
  return mode;
}

}  // namespace schema
