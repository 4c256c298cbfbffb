// list_fill_bench [ROWS] [FILE] [RUNS]: fills the window's record list from a
// table of ROWS rows (default a million) and prints its time and peak heap
// beside the engine's own time to read the same rows, with the two goals:
// the fill within 1.3 times the read, the heap within twice the text shown.
// FILE (default in /tmp) is written with the fixture writer when it does not
// exist yet; an empty FILE is the default. Each pass runs RUNS times (default
// 3), read and fill taking turns, and the best time of each counts, as the
// machine may be shared.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "app/record_model.h"
#include "contents/table_contents.h"
#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "jet/value.h"
#include "schema/node_tree.h"
#include "schema/schema_tree.h"
#include "schema/views.h"

// Heap accounting: every operator new of the process is counted at the size
// malloc gives it, live and at its highest since the last ResetPeak.
namespace {

std::atomic<size_t> heap_live{0};
std::atomic<size_t> heap_peak{0};

void* Counted(void* p) {
  if (p == nullptr) return p;
  size_t live =
      heap_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
      malloc_usable_size(p);
  size_t peak = heap_peak.load(std::memory_order_relaxed);
  while (live > peak && !heap_peak.compare_exchange_weak(
                            peak, live, std::memory_order_relaxed)) {
  }
  return p;
}

void* Allocate(size_t size) {
  void* p = Counted(std::malloc(size == 0 ? 1 : size));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(size_t size, std::align_val_t align) {
  void* p = nullptr;
  if (posix_memalign(&p, std::max(sizeof(void*), static_cast<size_t>(align)),
                     size == 0 ? 1 : size) != 0) {
    throw std::bad_alloc();
  }
  return Counted(p);
}

void Release(void* p) {
  if (p == nullptr) return;
  heap_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new(size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void* operator new[](size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  Release(p);
}

namespace {

constexpr char kTable[] = "Big";
constexpr double kMiB = 1048576.0;
constexpr double kFillGoal = 1.3;  // fill time over read time
constexpr double kHeapGoal = 2.0;  // fill's heap over the text shown

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is KiB
}

// Bytes malloc has handed out and not had back, Qt's own included.
size_t MallocInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Heap the fill added at its highest: counted new beyond what was live when
// the pass started.
struct HeapMark {
  size_t start = heap_live.load();
  HeapMark() { heap_peak.store(start); }
  size_t PeakAdded() const { return heap_peak.load() - start; }
};

// What a pass hands back to the parent, in memory shared across the fork.
struct Figures {
  double seconds = 0;
  size_t heap_added = 0;
  size_t text_bytes = 0;
  double rss_mib = 0;
};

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
int EnginePass(const std::string& path, Figures* out) {
  std::shared_ptr<jet::Database> db = Open(path);
  HeapMark heap;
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
  out->seconds = Seconds(std::chrono::steady_clock::now() - start);
  out->heap_added = heap.PeakAdded();
  out->text_bytes = bytes;
  out->rss_mib = PeakRssMiB();
  std::printf(
      "engine read  %8zu rows  %7.3f s  heap peak +%6.1f MiB"
      "  rss peak %6.1f MiB  text %.1f MiB\n",
      rows, out->seconds, static_cast<double>(out->heap_added) / kMiB,
      out->rss_mib, static_cast<double>(bytes) / kMiB);
  return 0;
}

class NoAlert : public schema::Alert {
 public:
  void Show(const std::string& text) override {
    std::fprintf(stderr, "failure: %s\n", text.c_str());
  }
};

// The window's path: the contents handler into the model behind a view.
int ListPass(const std::string& path, int argc, char** argv, Figures* out) {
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

  HeapMark heap;
  size_t malloc_before = MallocInUse();
  auto start = std::chrono::steady_clock::now();
  std::shared_ptr<jet::Recordset> rs;
  NoAlert alert;
  contents::ShowTableContents(db.get(), tv, *tv.Find("Table", kTable), model,
                              rs, alert);
  model.Flush();
  auto filled = std::chrono::steady_clock::now();
  out->heap_added = heap.PeakAdded();
  size_t malloc_filled = MallocInUse();
  QApplication::processEvents();  // the view lays out and paints once
  auto shown = std::chrono::steady_clock::now();
  out->seconds = Seconds(filled - start);
  out->rss_mib = PeakRssMiB();
  size_t malloc_shown = MallocInUse();
  auto mib_between = [](size_t from, size_t to) {
    return (static_cast<double>(to) - static_cast<double>(from)) / kMiB;
  };
  std::printf(
      "list fill    %8d rows  %7.3f s  heap peak +%6.1f MiB"
      "  rss peak %6.1f MiB  store %.1f MiB  malloc in use +%.1f MiB\n"
      "first paint  %7.3f s, the view's row layout malloc +%.1f MiB\n",
      model.rowCount(), out->seconds,
      static_cast<double>(out->heap_added) / kMiB, out->rss_mib,
      static_cast<double>(model.store().MemoryUsed()) / kMiB,
      mib_between(malloc_before, malloc_filled), Seconds(shown - filled),
      mib_between(malloc_filled, malloc_shown));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::string path =
      argc > 2 && argv[2][0] != '\0'
          ? argv[2]
          : "/tmp/opendb_list_fill_" + std::to_string(rows) + ".mdb";
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  if (access(path.c_str(), R_OK) != 0) {
    std::printf("writing %ld rows to %s\n", rows, path.c_str());
    if (InChild([&] {
          WriteTable(rows, path);
          return 0;
        }) != 0) {
      return 1;
    }
  }
  void* shared = mmap(nullptr, sizeof(Figures), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return 1;
  auto* figures = new (shared) Figures;
  Figures read, fill;
  for (int run = 0; run < runs; ++run) {
    if (InChild([&] { return EnginePass(path, figures); }) != 0) return 1;
    if (run == 0 || figures->seconds < read.seconds) read = *figures;
    if (InChild([&] { return ListPass(path, argc, argv, figures); }) != 0) {
      return 1;
    }
    if (run == 0 || figures->seconds < fill.seconds) fill = *figures;
  }
  double time_ratio = fill.seconds / read.seconds;
  double heap_ratio = static_cast<double>(fill.heap_added) /
                      static_cast<double>(read.text_bytes);
  std::printf(
      "best of %d: read %.3f s, fill %.3f s: fill / read %.2f (goal <= %.1f)"
      " %s\n",
      runs, read.seconds, fill.seconds, time_ratio, kFillGoal,
      time_ratio <= kFillGoal ? "met" : "MISSED");
  std::printf(
      "fill heap peak +%.1f MiB for %.1f MiB of text shown: %.2f"
      " (goal <= %.1f) %s; rss peak %.1f MiB\n",
      static_cast<double>(fill.heap_added) / kMiB,
      static_cast<double>(read.text_bytes) / kMiB, heap_ratio, kHeapGoal,
      heap_ratio <= kHeapGoal ? "met" : "MISSED", fill.rss_mib);
  return 0;
}
