// salvage_bench: salvage reads and recovery are bounded by the file. On a
// large fixture file and on damaged copies of it (cut short, pages
// overwritten with noise, the catalog unreadable), times
//
//   salvage  a salvage open and every row of every table
//   recover  a salvage open and the deleted rows of every user table
//
// beside two peers timed in the same run: one plain read of every table of
// the intact file (open and every row), and reading the file once with
// read() in 1 MiB blocks (a warm `cat FILE > /dev/null`). Figures are
// medians of interleaved runs, and the ratios are what matters.
//
//   salvage_bench [--rows N] [--runs N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "jet/deleted_rows.h"

namespace {

// Every twentieth row of the wide table is deleted, its bytes left.
constexpr size_t kDeletedEvery = 20;

fixture::Image MakeImage(size_t rows) {
  fixture::Table wide;
  wide.name = "wide";
  wide.columns = {{"Id", fixture::kLong},
                  {"Name", fixture::kText, 100},
                  {"Amount", fixture::kDouble},
                  {"When", fixture::kDate},
                  {"Note", fixture::kMemo}};
  wide.rows.reserve(rows);
  for (size_t i = 0; i < rows; ++i) {
    wide.rows.push_back({static_cast<int32_t>(i),
                         "customer " + std::to_string(i),
                         static_cast<double>(i) * 1.25,
                         jet::Date{40000.0 + static_cast<double>(i % 3000)},
                         "a short note for row " + std::to_string(i)});
    if (i % kDeletedEvery == 7) wide.deleted_rows.insert(i);
  }
  fixture::Table narrow;
  narrow.name = "narrow";
  narrow.columns = {{"Id", fixture::kLong}, {"Code", fixture::kText, 20}};
  for (size_t i = 0; i < rows / 4; ++i) {
    narrow.rows.push_back(
        {static_cast<int32_t>(i), "c" + std::to_string(i % 977)});
  }
  fixture::Database db;
  db.version = fixture::Version::kAce14;
  db.tables = {std::move(wide), std::move(narrow)};
  return fixture::BuildImage(db);
}

void Save(const std::vector<std::byte>& bytes, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

struct Copy {
  std::string label;
  std::string path;
};

// The intact file and its damaged copies, written into `dir`.
std::vector<Copy> WriteCopies(const fixture::Image& image,
                              const std::string& dir) {
  const std::vector<std::byte> whole = image.Flatten();
  const size_t page_size = image.page_size;
  const size_t pages = whole.size() / page_size;
  std::vector<Copy> copies;
  auto add = [&](const char* label, const std::string& name,
                 const std::vector<std::byte>& bytes) {
    copies.push_back({label, dir + "/" + name});
    Save(bytes, copies.back().path);
  };
  add("intact", "intact.accdb", whole);

  std::vector<std::byte> cut(
      whole.begin(),
      whole.begin() + static_cast<std::ptrdiff_t>(pages * 6 / 10 * page_size));
  add("cut at 60%", "cut.accdb", cut);

  std::vector<std::byte> noisy = whole;
  fixture::OverwritePagesWithNoise(noisy, page_size, 30, 1);
  add("30 pages of noise", "noise.accdb", noisy);

  // A usage map of a kind no reader knows: the catalog cannot be read, so
  // the tables are found from their definition pages.
  std::vector<std::byte> lost = whole;
  const fixture::RowPlace& map = image.layout.catalog.used_pages_map;
  lost[size_t{map.page} * page_size + map.offset] = std::byte{9};
  add("catalog unreadable", "lost.accdb", lost);
  return copies;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Time(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return Seconds(std::chrono::steady_clock::now() - start);
}

// `cat FILE > /dev/null` in-process: read() in 1 MiB blocks.
void ReadOnce(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::vector<char> block(1 << 20);
  ssize_t got;
  while ((got = read(fd, block.data(), block.size())) != 0) {
    if (got < 0 && errno != EINTR) throw std::runtime_error("read " + path);
  }
  close(fd);
}

class Discard : public jet::SalvageSink {
 public:
  void Report(jet::SalvageReport) override { ++reports; }
  size_t reports = 0;
};

std::shared_ptr<jet::Database> Open(const std::string& path, bool salvage,
                                    Discard* sink) {
  jet::OpenSettings settings;
  settings.salvage = salvage;
  settings.salvage_reports = sink;
  auto db = jet::DBEngine::OpenDatabase(path, false, true, "", settings);
  if (!db.ok()) {
    throw std::runtime_error("open " + path + ": " + db.error().ToString());
  }
  return std::move(db).value();
}

// Every value of every local table; a table that fails counts its rows
// up to there. Returns the rows read.
size_t ReadAll(jet::Database& db) {
  size_t rows = 0, kinds = 0;
  for (const jet::TableDef& t : db.TableDefs()) {
    if (t.IsLinked()) continue;
    auto rs = db.OpenTable(t.Name());
    if (!rs.ok()) continue;
    while (!(*rs)->Eof()) {
      for (const jet::Field& f : (*rs)->Fields()) kinds += f.Value().index();
      ++rows;
      if (!(*rs)->MoveNext().ok()) break;
    }
  }
  [[maybe_unused]] static volatile size_t sink;
  sink = kinds;
  return rows;
}

size_t RecoverAll(const jet::Database& db) {
  size_t rows = 0;
  for (const jet::TableDef& t : db.TableDefs()) {
    if (t.IsSystem() || t.IsLinked()) continue;
    auto found = jet::RecoverDeletedRows(db, t.Name());
    if (found.ok()) rows += found->rows.size();
  }
  return rows;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double cat, salvage, recover;
  size_t rows, deleted, reports;
};

}  // namespace

int main(int argc, char** argv) {
  size_t rows = 300000;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) {
      rows = std::strtoul(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr, "usage: salvage_bench [--rows N] [--runs N]\n");
      return 2;
    }
  }
  const std::string dir = std::filesystem::temp_directory_path() /
                          ("opendb-salvage-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  try {
    const std::vector<Copy> copies = WriteCopies(MakeImage(rows), dir);
    const std::string& intact = copies.front().path;
    const double bytes =
        static_cast<double>(std::filesystem::file_size(intact));

    // The plain read of the intact file, the peer every copy is held to,
    // and the rows it reads.
    size_t plain_rows = 0;
    std::vector<double> plain_times;
    std::vector<Figures> figures(copies.size());
    std::vector<std::vector<double>> cat(copies.size()), salvage(copies.size()),
        recover(copies.size());
    for (int run = 0; run < runs + 1; ++run) {
      // The first run warms the page cache and is not counted.
      const bool counted = run > 0;
      double t = Time([&] {
        auto db = Open(intact, false, nullptr);
        plain_rows = ReadAll(*db);
      });
      if (counted) plain_times.push_back(t);
      for (size_t c = 0; c < copies.size(); ++c) {
        Figures& f = figures[c];
        double tc = Time([&] { ReadOnce(copies[c].path); });
        Discard sink;
        double ts = Time([&] {
          auto db = Open(copies[c].path, true, &sink);
          f.rows = ReadAll(*db);
        });
        f.reports = sink.reports;
        double tr = Time([&] {
          Discard quiet;
          auto db = Open(copies[c].path, true, &quiet);
          f.deleted = RecoverAll(*db);
        });
        if (counted) {
          cat[c].push_back(tc);
          salvage[c].push_back(ts);
          recover[c].push_back(tr);
        }
      }
    }
    const double plain = Median(plain_times);
    std::printf(
        "== Salvage and recovery against a plain read and a warm cat\n"
        "   %zu rows in 2 tables (%zu deleted), file %.1f MB; median of %d "
        "runs\n"
        "   plain read of every table of the intact file: %.3f s, %zu rows\n\n",
        rows + rows / 4, (rows + kDeletedEvery - 8) / kDeletedEvery,
        bytes / 1e6, runs, plain, plain_rows);
    std::printf("  %-20s %8s %8s %8s %8s %8s %9s %8s %9s\n", "copy", "cat s",
                "salv s", "rows", "reports", "recov s", "recovered", "salv/cat",
                "recov/cat");
    double worst_cat = 0, worst_plain = 0;
    for (size_t c = 0; c < copies.size(); ++c) {
      Figures& f = figures[c];
      f.cat = Median(cat[c]);
      f.salvage = Median(salvage[c]);
      f.recover = Median(recover[c]);
      std::printf("  %-20s %8.3f %8.3f %8zu %8zu %8.3f %9zu %8.2f %9.2f\n",
                  copies[c].label.c_str(), f.cat, f.salvage, f.rows, f.reports,
                  f.recover, f.deleted, f.salvage / f.cat, f.recover / f.cat);
      worst_cat = std::max({worst_cat, f.salvage / f.cat, f.recover / f.cat});
      worst_plain =
          std::max({worst_plain, f.salvage / plain, f.recover / plain});
    }
    std::printf(
        "\n  largest ratio to one plain read of every table: %.2f\n"
        "  largest ratio to reading the file once (cat):    %.2f\n",
        worst_plain, worst_cat);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "salvage_bench: %s\n", e.what());
    std::filesystem::remove_all(dir);
    return 1;
  }
  if (std::getenv("KEEP") == nullptr) std::filesystem::remove_all(dir);
  return 0;
}
