// The "Pilih DB" operation and its one password retry.
#include "schema/open_database.h"

#include <utility>

#include "schema/schema_tree.h"

namespace schema {

Opener EngineOpener(jet::OpenSettings settings) {
  return [settings](const std::string& name, const std::string& connect) {
    return jet::DBEngine::OpenDatabase(name, /*options=*/false,
                                       /*read_only=*/false, connect, settings);
  };
}

void ChooseAndOpen(const Controls& controls, const Opener& open,
                   std::shared_ptr<jet::Database>& db) {
  controls.cd.ShowOpen();
  OpenAndBuild(controls.cd.FileName(), controls, open, db);
}

void OpenAndBuild(const std::string& path, const Controls& controls,
                  const Opener& open, std::shared_ptr<jet::Database>& db) {
  std::string connectString;
  jet::Result<std::shared_ptr<jet::Database>> opened =
      open(path, connectString);
  if (!opened.ok()) {
    if (opened.error().number() != jet::kErrNotValidPassword) return;
    std::string answer =
        controls.prompt.Ask(kPasswordMessage, kPasswordTitle, "");
    if (answer.empty()) return;
    connectString = kPasswordConnectPrefix + answer;
    opened = open(path, connectString);
    // Only one retry: a second refusal is the user's wrong answer, which
    // they should hear about rather than be asked again.
    if (!opened.ok()) {
      controls.alert.Show(opened.error().description());
      return;
    }
  }
  db = std::move(opened).value();
  // A table that cannot be read already says so in its leaf; the tree
  // needs no message box on top.
  (void)BuildTree(*db, controls.tv);
}

}  // namespace schema
