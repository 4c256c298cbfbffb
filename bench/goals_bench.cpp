// goals_bench: the speed goals the team works towards, measured in one run,
// each beside a peer timed in the same run, and summed up in one table.
//
//   export  opendb-cli export (CSV, JSON) against sqlite3 -csv / -json on the
//           same values, as interleaved pairs of child processes
//   decode  every value of every row through DBEngine/Recordset against
//           reading the file with read() (a warm `cat FILE > /dev/null`)
//   long    exporting 10,000-character Memos and 100,000-byte OLE values
//   tree    open + the schema tree of a file of many tables, in-process and
//           through `opendb-cli tree`
//   convert opendb-cli convert of the wide table into a new SQLite file
//           against the sqlite3 shell's .import of the same rows as CSV
//           into the same table
//   postgresql
//           opendb-cli convert of the wide table into PostgreSQL against
//           psql's \copy of its CSV export into the same table; the server
//           is OPENDB_TEST_POSTGRESQL_URL's (scripts/with-servers.sh
//           goals_bench ... starts one), or the measure says it is skipped
//
// The in-process measures are timed by hand, not with Google Benchmark: each
// is one pass of a second or so, and what matters is its ratio to a peer
// under the same load; Google Benchmark runs one benchmark's repetitions back
// to back, so the peer would be timed at another moment, while here every
// run of a measure sits beside a run of its peer (the order alternating),
// as the child-process measures do. Figures are medians of those runs.
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "goals_data.h"
#include "jet/dao.h"
#include "jet/parallel_scan.h"

extern char** environ;

namespace {

constexpr char kUsage[] =
    "Usage: goals_bench [options]\n"
    "  --rows N        rows of the wide table (default 1000000)\n"
    "  --memo-rows N   10,000-character Memos (default 20000)\n"
    "  --ole-rows N    100,000-byte OLE values (default 2000)\n"
    "  --tables N      tables of the many-tables file (default 10000)\n"
    "  --runs N        runs of each measure and its peer (default 5)\n"
    "  --only LIST     some of export,decode,long,tree,convert,\n"
    "                  postgresql (default all)\n"
    "  --cli PATH      opendb-cli to time (default: this build's)\n"
    "  --sqlite3 PATH  the sqlite3 shell to time (default: from PATH)\n"
    "  --psql PATH     the psql client to time (default: from PATH)\n"
    "  --dir DIR       where the data sets are written (default: TMPDIR)\n"
    "The data sets live in a new directory under DIR for the run and are\n"
    "removed at the end. Goals are stated for the default sizes.\n";

struct Options {
  size_t rows = 1000000;
  size_t memo_rows = 20000;
  size_t ole_rows = 2000;
  size_t tables = 10000;
  int runs = 5;
  std::set<std::string> only = {"export", "decode",  "long",
                                "tree",   "convert", "postgresql"};
  std::string cli = OPENDB_CLI_PATH;
  std::string sqlite3 = "sqlite3";
  std::string psql = "psql";
  std::string dir = std::filesystem::temp_directory_path();
};

std::string Printf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  in >> one >> five >> fifteen;
  return Printf("%.2f %.2f %.2f", one, five, fifteen);
}

// A directory for the run's files, removed with everything in it however
// the run ends (short of a signal).
class TempDir {
 public:
  explicit TempDir(const std::string& parent) {
    std::string pattern = parent + "/opendb-goals-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp " + pattern + ": " +
                               std::strerror(errno));
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// One timed run: wall time, and the child's CPU time where there is a child.
struct Run {
  double wall = 0;
  double cpu = 0;
};

double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs `args` (no shell: the paths go to the program as they are) with
// standard output to `out`; a program that cannot start or exits with
// anything but 0 ends the run.
Run Spawn(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.data()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error("cannot start " + args[0] + ": " +
                             std::strerror(rc));
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  Run run{Seconds(std::chrono::steady_clock::now() - start), CpuSeconds(usage)};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string what = args[0];
    for (size_t i = 1; i < args.size(); ++i) what += " " + args[i];
    throw std::runtime_error(what + ": exit status " + std::to_string(status));
  }
  return run;
}

// Medians of `runs` interleaved pairs of `a` and `b`, each side once first
// in turn so that a slow drift of the machine falls on both.
struct Pair {
  Run a, b;
  double ratio() const { return a.wall / b.wall; }
};

Pair Interleave(int runs, const std::function<Run()>& a,
                const std::function<Run()>& b) {
  std::vector<double> aw, ac, bw, bc;
  for (int r = 0; r < runs; ++r) {
    Run ra, rb;
    if (r % 2 == 0) {
      ra = a();
      rb = b();
    } else {
      rb = b();
      ra = a();
    }
    aw.push_back(ra.wall);
    ac.push_back(ra.cpu);
    bw.push_back(rb.wall);
    bc.push_back(rb.cpu);
  }
  return {{Median(aw), Median(ac)}, {Median(bw), Median(bc)}};
}

uint64_t FileSize(const std::string& path) {
  return std::filesystem::file_size(path);
}

// One line of the closing table.
struct Goal {
  std::string measure;
  std::string figure;
  std::string peer;
  std::string ratio;
  std::string goal;
  bool met = false;
  bool beside = false;  // a figure shown beside the goals, with no verdict
};

// A command's output: one run to a file (which also warms the page cache
// for what it reads) tells its size; the timed runs write to /dev/null.
struct Command {
  std::string label;
  std::vector<std::string> args;
  uint64_t out_bytes = 0;
};

void Size(Command& c, const TempDir& dir) {
  std::string out = dir.File("out");
  Spawn(c.args, out);
  c.out_bytes = FileSize(out);
  std::filesystem::remove(out);
}

double MBps(double bytes, double seconds) { return bytes / 1e6 / seconds; }

class Bench {
 public:
  Bench(const Options& o, const TempDir& dir) : o_(o), dir_(dir) {}

  void Export();
  void Decode();
  void LongValues();
  void Tree();
  void Convert();
  void Postgresql();
  void Summary() const;

 private:
  // Times `ours` against `peer` and prints both; `data_bytes` (0: the
  // output) is what MB/s counts.
  Pair Compare(Command& ours, Command& peer, size_t rows, double data_bytes);
  void Write(const char* what, const std::function<void()>& write);

  const Options& o_;
  const TempDir& dir_;
  std::vector<Goal> goals_;
};

void Bench::Write(const char* what, const std::function<void()>& write) {
  std::printf("writing %s ...", what);
  std::fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  write();
  std::printf(" %.1f s\n", Seconds(std::chrono::steady_clock::now() - start));
}

Pair Bench::Compare(Command& ours, Command& peer, size_t rows,
                    double data_bytes) {
  Size(ours, dir_);
  Size(peer, dir_);
  Pair p = Interleave(
      o_.runs, [&] { return Spawn(ours.args, "/dev/null"); },
      [&] { return Spawn(peer.args, "/dev/null"); });
  for (auto [c, r] : {std::pair{&ours, p.a}, std::pair{&peer, p.b}}) {
    double bytes =
        data_bytes > 0 ? data_bytes : static_cast<double>(c->out_bytes);
    std::printf("  %-34s %8.3f %8.3f %11.0f %9.1f %9.1f\n", c->label.c_str(),
                r.wall, r.cpu, static_cast<double>(rows) / r.wall,
                static_cast<double>(c->out_bytes) / 1e6, MBps(bytes, r.wall));
  }
  std::printf("  %-34s %8.2f\n", "ratio (wall, ours/peer)", p.ratio());
  return p;
}

void Bench::Export() {
  std::string accdb = dir_.File("wide.accdb"), db = dir_.File("wide.sqlite");
  Write(Printf("%zu rows to .accdb and SQLite", o_.rows).c_str(),
        [&] { goals::WriteWide(o_.rows, accdb, db); });
  std::printf(
      "\n== Export of table t: %zu rows, 10 columns; .accdb %.1f MB, SQLite "
      "%.1f MB\n   median of %d interleaved pairs, output to /dev/null\n",
      o_.rows, static_cast<double>(FileSize(accdb)) / 1e6,
      static_cast<double>(FileSize(db)) / 1e6, o_.runs);
  std::printf("  %-34s %8s %8s %11s %9s %9s\n", "", "wall s", "cpu s", "rows/s",
              "out MB", "MB/s out");
  const std::string query = std::string("SELECT * FROM ") + goals::kWideTable;
  struct Form {
    const char* name;
    std::vector<std::string> ours, peer;
  };
  for (const Form& f :
       {Form{"csv",
             {o_.cli, "export", accdb, goals::kWideTable},
             {o_.sqlite3, "-csv", "-header", db, query}},
        Form{"json",
             {o_.cli, "export", accdb, goals::kWideTable, "--format", "json"},
             {o_.sqlite3, "-json", db, query}}}) {
    Command ours{Printf("%s  opendb-cli export", f.name), f.ours};
    Command peer{Printf("%s  sqlite3 -%s", f.name, f.name), f.peer};
    Pair p = Compare(ours, peer, o_.rows, 0);
    goals_.push_back(
        {Printf("export %s, %zu rows", f.name, o_.rows),
         Printf("%.3f s, %.0f MB/s", p.a.wall,
                MBps(static_cast<double>(ours.out_bytes), p.a.wall)),
         Printf("sqlite3 -%s %.3f s", f.name, p.b.wall),
         Printf("%.2f", p.ratio()), "ratio <= 0.50", p.ratio() <= 0.5});
  }
  std::filesystem::remove(db);
  if (o_.only.count("decode") == 0) std::filesystem::remove(accdb);
}

// Every value of every row of the wide table, undecorated, its pages
// decoded on `threads` threads (OpenSettings::scan_threads).
Run DecodeOnce(const std::string& path, size_t* rows, int threads) {
  auto start = std::chrono::steady_clock::now();
  jet::OpenSettings settings;
  settings.scan_threads = threads;
  auto db = jet::DBEngine::OpenDatabase(path, false, true, "", settings);
  if (!db.ok()) throw std::runtime_error("open: " + db.error().ToString());
  auto rs = (*db)->OpenTable(goals::kWideTable);
  if (!rs.ok()) throw std::runtime_error("table: " + rs.error().ToString());
  size_t n = 0, kinds = 0;
  while (!(*rs)->Eof()) {
    for (const jet::Field& f : (*rs)->Fields()) kinds += f.Value().index();
    ++n;
    jet::Status moved = (*rs)->MoveNext();
    if (!moved.ok()) throw std::runtime_error(moved.error().ToString());
  }
  Run run{Seconds(std::chrono::steady_clock::now() - start), 0};
  *rows = n;
  [[maybe_unused]] static volatile size_t sink;
  sink = kinds;
  return run;
}

// `cat FILE > /dev/null` in-process: read() in 1 MiB blocks.
Run ReadOnce(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("open " + path);
  std::vector<char> block(1 << 20);
  ssize_t got;
  while ((got = read(fd, block.data(), block.size())) != 0) {
    if (got < 0 && errno != EINTR) throw std::runtime_error("read " + path);
  }
  close(fd);
  return {Seconds(std::chrono::steady_clock::now() - start), 0};
}

void Bench::Decode() {
  std::string accdb = dir_.File("wide.accdb");
  if (!std::filesystem::exists(accdb)) {
    std::string db = dir_.File("wide.sqlite");
    Write(Printf("%zu rows to .accdb", o_.rows).c_str(), [&] {
      goals::WriteWide(o_.rows, accdb, db);
      std::filesystem::remove(db);
    });
  }
  double bytes = static_cast<double>(FileSize(accdb));
  size_t rows = 0;
  const int threads = jet::ParallelScan::ThreadsFor(0);
  ReadOnce(accdb);
  DecodeOnce(accdb, &rows, threads);
  Pair one = Interleave(
      o_.runs, [&] { return DecodeOnce(accdb, &rows, 1); },
      [&] { return ReadOnce(accdb); });
  Pair p = Interleave(
      o_.runs, [&] { return DecodeOnce(accdb, &rows, threads); },
      [&] { return ReadOnce(accdb); });
  std::printf(
      "\n== Engine decode: open + every Field::Value() of every row of t, no "
      "formatting\n   %zu rows, file %.1f MB; median of %d interleaved pairs "
      "each\n",
      rows, bytes / 1e6, o_.runs);
  std::printf("  %-34s %8s %9s %11s %7s\n", "", "wall s", "MB/s", "rows/s",
              "/cat");
  auto line = [&](const std::string& name, const Pair& pair) {
    std::printf("  %-34s %8.3f %9.0f %11.0f %7.2f\n", name.c_str(), pair.a.wall,
                MBps(bytes, pair.a.wall),
                static_cast<double>(rows) / pair.a.wall, pair.ratio());
  };
  line("DBEngine/Recordset, 1 thread", one);
  line(Printf("DBEngine/Recordset, %d threads", threads), p);
  std::printf("  %-34s %8.3f %9.0f\n", "read() 1 MiB blocks (warm cat)",
              p.b.wall, MBps(bytes, p.b.wall));
  const double mbps = MBps(bytes, p.a.wall);
  goals_.push_back(
      {Printf("decode, %zu rows, %d threads", rows, threads),
       Printf("%.0f MB/s (1 thread %.0f)", mbps, MBps(bytes, one.a.wall)),
       Printf("cat %.0f MB/s", MBps(bytes, p.b.wall)),
       Printf("%.2f (1 thread %.2f)", p.ratio(), one.ratio()),
       ">= 1000 MB/s, ratio <= 3", mbps >= 1000 && p.ratio() <= 3});
  std::filesystem::remove(accdb);
}

void Bench::LongValues() {
  std::string accdb = dir_.File("long.accdb"), db = dir_.File("long.sqlite");
  Write(Printf("%zu Memos and %zu OLE values to .accdb and SQLite",
               o_.memo_rows, o_.ole_rows)
            .c_str(),
        [&] { goals::WriteLongValues(o_.memo_rows, o_.ole_rows, accdb, db); });
  std::printf(
      "\n== Long values: .accdb %.1f MB, SQLite %.1f MB; MB/s of value data"
      " (UTF-8 text, raw bytes)\n   median of %d interleaved pairs, output to"
      " /dev/null; sqlite3 writes blobs as hex(), as opendb's CSV does\n",
      static_cast<double>(FileSize(accdb)) / 1e6,
      static_cast<double>(FileSize(db)) / 1e6, o_.runs);
  std::printf("  %-34s %8s %8s %11s %9s %9s\n", "", "wall s", "cpu s", "rows/s",
              "out MB", "MB/s data");
  struct Set {
    const char* table;
    const char* what;
    size_t rows;
    double data;
    std::string query;
  };
  for (const Set& s :
       {Set{goals::kMemoTable, "Memo 10k chars", o_.memo_rows,
            static_cast<double>(o_.memo_rows * goals::kMemoChars),
            "SELECT * FROM memos"},
        Set{goals::kOleTable, "OLE 100 KB", o_.ole_rows,
            static_cast<double>(o_.ole_rows * goals::kOleBytes),
            "SELECT Id, hex(Data) AS Data FROM oles"}}) {
    for (const char* form : {"csv", "json"}) {
      Command ours{Printf("%s %s  opendb-cli", s.table, form),
                   {o_.cli, "export", accdb, s.table, "--format", form}};
      Command peer{Printf("%s %s  sqlite3 -%s", s.table, form, form),
                   {o_.sqlite3, Printf("-%s", form), db, s.query}};
      Pair p = Compare(ours, peer, s.rows, s.data);
      double mbps = MBps(s.data, p.a.wall);
      goals_.push_back({Printf("export %s %s, %zu rows", s.what, form, s.rows),
                        Printf("%.0f MB/s", mbps),
                        Printf("sqlite3 %.0f MB/s", MBps(s.data, p.b.wall)),
                        Printf("%.2f", p.ratio()), ">= 500 MB/s", mbps >= 500});
    }
  }
  std::filesystem::remove(accdb);
  std::filesystem::remove(db);
}

// What the window's tree reads: the open, then each table's fields.
Run TreeOnce(const std::string& path, size_t* tables, size_t* fields) {
  auto start = std::chrono::steady_clock::now();
  auto db = jet::DBEngine::OpenDatabase(path);
  if (!db.ok()) throw std::runtime_error("open: " + db.error().ToString());
  size_t t = 0, f = 0;
  for (const jet::TableDef& table : (*db)->TableDefs()) {
    auto columns = table.Fields();
    if (!columns.ok()) {
      throw std::runtime_error(table.Name() + ": " +
                               columns.error().ToString());
    }
    ++t;
    f += columns->size();
  }
  Run run{Seconds(std::chrono::steady_clock::now() - start), 0};
  *tables = t;
  *fields = f;
  // The database closes after the clock has stopped: the window keeps it
  // open.
  return run;
}

void Bench::Tree() {
  std::string accdb = dir_.File("tables.accdb"),
              db = dir_.File("tables.sqlite");
  Write(Printf("%zu tables to .accdb and SQLite", o_.tables).c_str(),
        [&] { goals::WriteManyTables(o_.tables, accdb, db); });
  size_t tables = 0, fields = 0;
  TreeOnce(accdb, &tables, &fields);
  std::vector<double> in_process;
  for (int r = 0; r < o_.runs; ++r)
    in_process.push_back(TreeOnce(accdb, &tables, &fields).wall);
  double ms = Median(in_process) * 1000;
  Command ours{"opendb-cli tree", {o_.cli, "tree", accdb}};
  Command peer{"sqlite3 (each table's columns)",
               {o_.sqlite3, db,
                "SELECT m.name, p.name, p.type FROM sqlite_schema AS m JOIN "
                "pragma_table_info(m.name) AS p WHERE m.type = 'table'"}};
  Size(ours, dir_);
  Size(peer, dir_);
  Pair p = Interleave(
      o_.runs, [&] { return Spawn(ours.args, "/dev/null"); },
      [&] { return Spawn(peer.args, "/dev/null"); });
  std::printf(
      "\n== Open + tree: %zu tables (system tables included), %zu fields; "
      ".accdb %.1f MB\n   median of %d runs (child processes: interleaved "
      "pairs)\n",
      tables, fields, static_cast<double>(FileSize(accdb)) / 1e6, o_.runs);
  std::printf("  %-34s %8s %8s\n", "", "wall ms", "cpu ms");
  std::printf("  %-34s %8.1f\n", "OpenDatabase + TableDefs + Fields()", ms);
  std::printf("  %-34s %8.1f %8.1f\n", ours.label.c_str(), p.a.wall * 1000,
              p.a.cpu * 1000);
  std::printf("  %-34s %8.1f %8.1f\n", peer.label.c_str(), p.b.wall * 1000,
              p.b.cpu * 1000);
  goals_.push_back({Printf("open + tree, %zu tables", o_.tables),
                    Printf("%.1f ms", ms), "", "", "<= 50 ms", ms <= 50});
  // The whole command beside it: the process starting, the tree's 175,000
  // lines printed, the process ending. The goal is the tree the window
  // reads, above.
  goals_.push_back({Printf("opendb-cli tree, %zu tables", o_.tables),
                    Printf("%.1f ms", p.a.wall * 1000),
                    Printf("sqlite3 %.1f ms", p.b.wall * 1000),
                    Printf("%.2f", p.ratio()), "whole process, beside", false,
                    true});
  std::filesystem::remove(accdb);
  std::filesystem::remove(db);
}

// The wide table into a new SQLite file, against sqlite3 importing the same
// rows as CSV into the table convert made (its CREATE TABLE, run first).
// Both write with the journal and syncing off: convert does so on its
// temporary file, and the shell is given the same pragmas.
void Bench::Convert() {
  std::string accdb = dir_.File("convert.accdb"), db = dir_.File("peer.sqlite");
  std::string ours = dir_.File("ours.sqlite"),
              theirs = dir_.File("import.sqlite");
  std::string csv = dir_.File("rows.csv");
  Write(Printf("%zu rows to .accdb and CSV", o_.rows).c_str(), [&] {
    goals::WriteWide(o_.rows, accdb, db);
    Spawn({o_.sqlite3, "-csv", db,
           std::string("SELECT * FROM ") + goals::kWideTable},
          csv);
  });
  const std::vector<std::string> convert = {o_.cli, "convert", "--quiet", accdb,
                                            ours};
  Spawn(convert, "/dev/null");
  std::string schema = dir_.File("schema.sql");
  Spawn({o_.sqlite3, ours, Printf(".schema %s", goals::kWideTable)}, schema);
  std::ifstream in(schema);
  std::string create((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
  const std::vector<std::string> import = {
      o_.sqlite3,
      "-cmd",
      "PRAGMA journal_mode=OFF",
      "-cmd",
      "PRAGMA synchronous=OFF",
      "-cmd",
      create,
      theirs,
      Printf(".import --csv %s %s", csv.c_str(), goals::kWideTable)};
  std::printf(
      "\n== Convert of table t: %zu rows, 10 columns; .accdb %.1f MB, CSV "
      "%.1f MB\n   median of %d interleaved pairs\n",
      o_.rows, static_cast<double>(FileSize(accdb)) / 1e6,
      static_cast<double>(FileSize(csv)) / 1e6, o_.runs);
  Pair p = Interleave(
      o_.runs,
      [&] {
        std::filesystem::remove(ours);
        return Spawn(convert, "/dev/null");
      },
      [&] {
        std::filesystem::remove(theirs);
        return Spawn(import, "/dev/null");
      });
  std::printf("  %-34s %8s %8s %11s %9s\n", "", "wall s", "cpu s", "rows/s",
              "out MB");
  for (auto [label, r, file] :
       {std::tuple{"opendb-cli convert", p.a, ours},
        std::tuple{"sqlite3 .import --csv", p.b, theirs}}) {
    std::printf("  %-34s %8.3f %8.3f %11.0f %9.1f\n", label, r.wall, r.cpu,
                static_cast<double>(o_.rows) / r.wall,
                static_cast<double>(FileSize(file)) / 1e6);
  }
  std::printf("  %-34s %8.2f\n", "ratio (wall, ours/peer)", p.ratio());
  goals_.push_back(
      {Printf("convert to SQLite, %zu rows", o_.rows),
       Printf("%.3f s", p.a.wall), Printf("sqlite3 .import %.3f s", p.b.wall),
       Printf("%.2f", p.ratio()), "ratio <= 1.0", p.ratio() <= 1.0});
  for (const std::string& f : {accdb, db, ours, theirs, csv, schema}) {
    std::filesystem::remove(f);
  }
}

// The URL of the server to convert into, its password moved to PGPASSWORD
// for both programs (and out of their command lines); "" when there is
// none.
std::string PostgresqlUrl() {
  const char* env = std::getenv("OPENDB_TEST_POSTGRESQL_URL");
  std::string url = env != nullptr ? env : "";
  size_t at = url.find('@');
  size_t scheme = url.find("://");
  if (at == std::string::npos || scheme == std::string::npos) return url;
  size_t colon = url.find(':', scheme + 3);
  if (colon < at) {
    setenv("PGPASSWORD", url.substr(colon + 1, at - colon - 1).c_str(), 1);
    url.erase(colon, at - colon);
  }
  return url;
}

void Bench::Postgresql() {
  std::string url = PostgresqlUrl();
  if (url.empty()) {
    std::printf(
        "\n== Convert into PostgreSQL: skipped, no server (run under "
        "scripts/with-servers.sh, which sets OPENDB_TEST_POSTGRESQL_URL)\n");
    return;
  }
  std::string accdb = dir_.File("pg.accdb"), db = dir_.File("pg.sqlite");
  std::string csv = dir_.File("pg.csv");
  Write(Printf("%zu rows to .accdb", o_.rows).c_str(),
        [&] { goals::WriteWide(o_.rows, accdb, db); });
  std::filesystem::remove(db);
  Spawn({o_.cli, "export", accdb, goals::kWideTable}, csv);
  const std::string schema = Printf("opendb_bench_%d", getpid());
  const std::string table =
      "\"" + schema + "\".\"" + std::string(goals::kWideTable) + "\"";
  std::vector<std::string> ours = {o_.cli,      "convert",  "--quiet",
                                   "--replace", "--schema", schema,
                                   accdb,       url};
  // The same table as convert makes it, emptied, then filled from the CSV.
  std::vector<std::string> peer = {
      o_.psql,
      "-X",
      "-q",
      "-v",
      "ON_ERROR_STOP=1",
      "-d",
      url,
      "-c",
      "TRUNCATE " + table,
      "-c",
      "\\copy " + table + " FROM '" + csv + "' WITH (FORMAT csv, HEADER)"};
  Spawn(ours, "/dev/null");
  std::printf(
      "\n== Convert table t into PostgreSQL: %zu rows, 10 columns; CSV %.1f "
      "MB\n   median of %d interleaved pairs\n",
      o_.rows, static_cast<double>(FileSize(csv)) / 1e6, o_.runs);
  std::printf("  %-34s %8s %8s %11s\n", "", "wall s", "cpu s", "rows/s");
  Pair p = Interleave(
      o_.runs, [&] { return Spawn(ours, "/dev/null"); },
      [&] { return Spawn(peer, "/dev/null"); });
  for (auto [label, r] : {std::pair{"opendb-cli convert", p.a},
                          std::pair{"psql \\copy of the CSV", p.b}}) {
    std::printf("  %-34s %8.3f %8.3f %11.0f\n", label, r.wall, r.cpu,
                static_cast<double>(o_.rows) / r.wall);
  }
  std::printf("  %-34s %8.2f\n", "ratio (wall, ours/peer)", p.ratio());
  goals_.push_back(
      {Printf("convert to PostgreSQL, %zu rows", o_.rows),
       Printf("%.3f s", p.a.wall), Printf("psql \\copy %.3f s", p.b.wall),
       Printf("%.2f", p.ratio()), "ratio <= 1.20", p.ratio() <= 1.2});
  Spawn({o_.psql, "-X", "-q", "-d", url, "-c",
         "SET client_min_messages = warning", "-c",
         "DROP SCHEMA \"" + schema + "\" CASCADE"},
        "/dev/null");
  std::filesystem::remove(accdb);
  std::filesystem::remove(csv);
}

void Bench::Summary() const {
  std::printf("\n== Summary (ratio: our time / the peer's)\n");
  const char* row = "  %-38s %-18s %-22s %6s  %-25s %s\n";
  std::printf(row, "measure", "figure", "peer", "ratio", "goal", "met");
  for (const Goal& g : goals_) {
    std::printf(row, g.measure.c_str(), g.figure.c_str(), g.peer.c_str(),
                g.ratio.c_str(), g.goal.c_str(),
                g.beside ? "-"
                : g.met  ? "yes"
                         : "no");
  }
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    auto count = [&](size_t& n) {
      char* end = nullptr;
      n = std::strtoul(value.c_str(), &end, 10);
      return *end == '\0' && n > 0;
    };
    size_t runs = 0;
    if (arg == "--rows") {
      if (!count(o.rows)) return false;
    } else if (arg == "--memo-rows") {
      if (!count(o.memo_rows)) return false;
    } else if (arg == "--ole-rows") {
      if (!count(o.ole_rows)) return false;
    } else if (arg == "--tables") {
      if (!count(o.tables)) return false;
    } else if (arg == "--runs") {
      if (!count(runs) || runs > 1000) return false;
      o.runs = static_cast<int>(runs);
    } else if (arg == "--only") {
      std::set<std::string> all = o.only;
      o.only.clear();
      for (size_t at = 0; at <= value.size();) {
        size_t comma = std::min(value.find(',', at), value.size());
        std::string part = value.substr(at, comma - at);
        if (all.count(part) == 0) return false;
        o.only.insert(part);
        at = comma + 1;
      }
    } else if (arg == "--cli") {
      o.cli = value;
    } else if (arg == "--sqlite3") {
      o.sqlite3 = value;
    } else if (arg == "--psql") {
      o.psql = value;
    } else if (arg == "--dir") {
      o.dir = value;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::printf("goals_bench: %u cores, load average %s\n  opendb-cli: %s\n",
              std::thread::hardware_concurrency(), LoadAverage().c_str(),
              o.cli.c_str());
  try {
    TempDir dir(o.dir);
    Bench bench(o, dir);
    if (o.only.count("export")) bench.Export();
    if (o.only.count("decode")) bench.Decode();
    if (o.only.count("long")) bench.LongValues();
    if (o.only.count("tree")) bench.Tree();
    if (o.only.count("convert")) bench.Convert();
    if (o.only.count("postgresql")) bench.Postgresql();
    bench.Summary();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "goals_bench: %s\n", e.what());
    return 1;
  }
  std::printf("load average at the end: %s\n", LoadAverage().c_str());
  return 0;
}
