// list_fill_bench [ROWS] [FILE]: fills the window's record list from a table
// of ROWS rows (default a million) and prints the time and peak memory beside
// the engine's own time to read the same rows. FILE (default in /tmp) is
// written with the fixture writer when it does not exist yet.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/record_model.h"
#include "contents/table_contents.h"
#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "jet/value.h"
#include "schema/node_tree.h"
#include "schema/schema_tree.h"
#include "schema/views.h"

namespace {

constexpr char kTable[] = "Big";

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is KiB
}

void WriteTable(long rows, const std::string& path) {
  fixture::Database file;
  fixture::Table t;
  t.name = kTable;
  t.columns = {{"Id", fixture::kLong},
               {"Name", fixture::kText, 100},
               {"Amount", fixture::kDouble},
               {"Note", fixture::kText, 200}};
  t.rows.reserve(static_cast<size_t>(rows));
  for (long i = 0; i < rows; ++i) {
    jet::Value note = jet::Null{};
    if (i % 10 != 0) note = "note " + std::to_string(i % 977);
    t.rows.push_back({static_cast<int32_t>(i), "Customer " + std::to_string(i),
                      static_cast<double>(i) * 0.25, note});
  }
  file.tables.push_back(std::move(t));
  fixture::WriteFile(file, path);
}

// Runs `body` in a child process so that each figure has its own peak.
int InChild(const std::function<int()>& body) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    int code = body();
    std::fflush(stdout);
    std::_Exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::shared_ptr<jet::Database> Open(const std::string& path) {
  auto db = jet::DBEngine::OpenDatabase(path);
  if (!db.ok()) {
    std::fprintf(stderr, "open: %s\n", db.error().ToString().c_str());
    std::exit(1);
  }
  return *db;
}

// The engine alone: every value of every row read and made into text.
int EnginePass(const std::string& path) {
  std::shared_ptr<jet::Database> db = Open(path);
  double before = PeakMiB();
  auto start = std::chrono::steady_clock::now();
  auto rs = db->OpenRecordset(contents::SelectAllQuery(kTable));
  if (!rs.ok()) return 1;
  size_t rows = 0, bytes = 0;
  while (!(*rs)->Eof()) {
    for (const jet::Field& f : (*rs)->Fields()) {
      bytes += jet::FormatValue(f.Value()).size();
    }
    ++rows;
    if (!(*rs)->MoveNext().ok()) return 1;
  }
  (*rs)->Close();
  double secs = Seconds(std::chrono::steady_clock::now() - start);
  std::printf(
      "engine read  %8zu rows  %7.3f s  peak %7.1f MiB (%.1f at open)"
      "  text %.1f MiB\n",
      rows, secs, PeakMiB(), before, static_cast<double>(bytes) / 1048576.0);
  return 0;
}

class NoAlert : public schema::Alert {
 public:
  void Show(const std::string& text) override {
    std::fprintf(stderr, "failure: %s\n", text.c_str());
  }
};

// The window's path: the contents handler into the model behind a view.
int ListPass(const std::string& path, int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  std::shared_ptr<jet::Database> db = Open(path);
  schema::NodeTree tv;
  if (!schema::BuildTree(*db, tv).ok()) return 1;
  app::RecordModel model;
  QTreeView view;
  view.setUniformRowHeights(true);
  view.setRootIsDecorated(false);
  view.setModel(&model);
  view.resize(260, 276);
  view.show();
  QApplication::processEvents();
  double before = PeakMiB();

  auto start = std::chrono::steady_clock::now();
  std::shared_ptr<jet::Recordset> rs;
  NoAlert alert;
  contents::ShowTableContents(db.get(), tv, *tv.Find("Table", kTable), model,
                              rs, alert);
  model.Flush();
  auto filled = std::chrono::steady_clock::now();
  QApplication::processEvents();  // the view lays out and paints once
  auto shown = std::chrono::steady_clock::now();
  std::printf(
      "list fill    %8d rows  %7.3f s  peak %7.1f MiB (%.1f before)"
      "  store %.1f MiB  first paint %.3f s\n",
      model.rowCount(), Seconds(filled - start), PeakMiB(), before,
      static_cast<double>(model.store().MemoryUsed()) / 1048576.0,
      Seconds(shown - filled));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::string path =
      argc > 2 ? argv[2]
               : "/tmp/opendb_list_fill_" + std::to_string(rows) + ".mdb";
  if (access(path.c_str(), R_OK) != 0) {
    std::printf("writing %ld rows to %s\n", rows, path.c_str());
    if (InChild([&] {
          WriteTable(rows, path);
          return 0;
        }) != 0) {
      return 1;
    }
  }
  if (InChild([&] { return EnginePass(path); }) != 0) return 1;
  return InChild([&] { return ListPass(path, argc, argv); });
}
