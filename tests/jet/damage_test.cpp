// Damaged files: truncated at every page boundary and at odd offsets, and
// with bytes flipped in each structure the engine walks. Every open and
// every read must end in a value or an engine error; the sanitizer build
// and the row bound below catch the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/read_all.h"
#include "fuzz/seed_files.h"
#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/salvage.h"
#include "support/scan_compare.h"
#include "support/temp_dir.h"

namespace jet {
namespace {

using File = std::vector<std::byte>;

struct Sample {
  std::string name;
  File bytes;
};

// The errors a damaged file may produce: damage, a file that is no
// database, a password that no longer matches, an unsupported form.
bool IsEngineError(int number) {
  return number == kErrCorrupt || number == kErrUnrecognizedFormat ||
         number == kErrNotValidPassword || number == kErrUnsupported;
}

size_t PageSizeOf(const File& f) {
  return f.size() > 0x14 && static_cast<uint8_t>(f[0x14]) == 0 ? 2048 : 4096;
}

// Opens and reads the damaged bytes, without salvage and with it; fails
// the test when a result is anything but values and engine errors. Each
// stored row lies in its own slot of a page's offset table, so more rows
// than slots means a walk that went round in circles. Salvage goes on past
// what stops the plain read, so it reads at least as many rows, and it
// opens every file that opens without it.
// Returns whether the damaged file still opened without salvage.
bool ExpectReadEndsWell(const File& f, const std::string& what,
                        bool threaded_too = true) {
  SCOPED_TRACE(what);
  const size_t page_size = PageSizeOf(f);
  const size_t slots = f.size() / page_size * (page_size / 2);
  fuzz::ReadSummary s = fuzz::ReadAll(f);
  // Read with worker threads, a page to each, the file gives the same rows
  // and values and fails at the same row with the same error. Tables of
  // one page have one run, read as on one thread.
  if (threaded_too) {
    jet::OpenSettings threaded = test_support::ThreadedScan({}, 1, 2);
    threaded.scan_min_pages = 2;
    fuzz::ReadSummary t = fuzz::ReadAll(f, threaded);
    EXPECT_EQ(t.opened, s.opened);
    EXPECT_EQ(t.rows, s.rows);
    EXPECT_EQ(t.errors, s.errors);
    EXPECT_EQ(t.digest, s.digest) << "the threaded read differs";
  }
  jet::SalvageLog log;
  jet::OpenSettings salvage;
  salvage.salvage = true;
  salvage.salvage_reports = &log;
  fuzz::ReadSummary salvaged = fuzz::ReadAll(f, salvage);
  if (salvaged.opened) {
    EXPECT_LE(salvaged.rows, slots);
    for (int e : salvaged.errors) {
      EXPECT_TRUE(IsEngineError(e)) << "salvage read error " << e;
    }
  } else {
    EXPECT_TRUE(IsEngineError(salvaged.open_error))
        << "salvage open error " << salvaged.open_error;
  }
  if (!s.opened) {
    EXPECT_TRUE(IsEngineError(s.open_error)) << "open error " << s.open_error;
    return false;
  }
  EXPECT_LE(s.rows, slots);
  for (int e : s.errors) EXPECT_TRUE(IsEngineError(e)) << "read error " << e;
  EXPECT_TRUE(salvaged.opened);
  EXPECT_GE(salvaged.rows, s.rows);
  return true;
}

// A few small corpus files of each version that open without a password.
std::vector<Sample> CorpusSamples(size_t per_version) {
  std::vector<Sample> out;
  std::filesystem::path dir(OPENDB_CORPUS_DIR);
  std::ifstream manifest(dir / "MANIFEST.tsv");
  if (!manifest) return out;
  struct Row {
    size_t bytes;
    int group;
    std::string file;
  };
  std::vector<Row> rows;
  std::string line;
  std::getline(manifest, line);  // column names
  while (std::getline(manifest, line)) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    // file, sha256, bytes, version_byte, engine, repo, commit, path, password
    if (cells.size() < 4 || (cells.size() > 8 && !cells[8].empty())) continue;
    int version = std::stoi(cells[3], nullptr, 16);
    rows.push_back({std::stoul(cells[2]), std::min(version, 2), cells[0]});
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.bytes < b.bytes; });
  for (int group = 0; group <= 2; ++group) {
    size_t taken = 0;
    for (const Row& r : rows) {
      if (r.group != group || taken == per_version) continue;
      std::ifstream in(dir / r.file, std::ios::binary);
      if (!in) continue;
      std::string s((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
      File bytes(s.size());
      std::memcpy(bytes.data(), s.data(), s.size());
      // Only files that read cleanly whole show what damage does.
      fuzz::ReadSummary whole = fuzz::ReadAll(bytes);
      if (!whole.opened || whole.read_errors != 0) continue;
      out.push_back({r.file, std::move(bytes)});
      ++taken;
    }
  }
  return out;
}

std::vector<Sample> FixtureSamples() {
  std::vector<Sample> out;
  for (fuzz::SeedFile& s : fuzz::SeedFiles())
    out.push_back({s.name, std::move(s.bytes)});
  return out;
}

// Where the structures lie in an undamaged file.
struct Layout {
  size_t page_size = 0;
  std::vector<uint32_t> tdef_pages, data_pages, lval_pages, map_pages;
  std::vector<size_t> usage_map_rows;  // file offsets of used-pages map rows
};

// Start of row `row` of data page `page`, or 0 when it has none.
size_t RowStart(const File& f, const Layout& l, uint32_t page, uint32_t row) {
  const bool jet3 = l.page_size == 2048;
  size_t base = size_t{page} * l.page_size;
  size_t count_at = base + (jet3 ? 0x08 : 0x0C);
  if (!InBounds(f.size(), count_at, 2)) return 0;
  uint16_t count = DecodeU16Le(f.data() + count_at);
  if (row >= count) return 0;
  size_t entry = count_at + 2 + 2 * size_t{row};
  if (!InBounds(f.size(), entry, 2)) return 0;
  return base + (DecodeU16Le(f.data() + entry) & 0x1FFF);
}

Layout FindLayout(const File& f) {
  Layout l;
  l.page_size = PageSizeOf(f);
  const bool jet3 = l.page_size == 2048;
  const size_t pages = f.size() / l.page_size;
  auto kind = [&](size_t p) {
    return static_cast<uint8_t>(f[p * l.page_size]);
  };
  for (uint32_t p = 1; p < pages; ++p) {
    const std::byte* page = f.data() + size_t{p} * l.page_size;
    if (kind(p) == 0x02 && page[1] == std::byte{0x01}) {
      l.tdef_pages.push_back(p);
      uint32_t ptr = DecodeU32Le(page + (jet3 ? 0x23 : 0x37));
      if (size_t at = RowStart(f, l, ptr >> 8, ptr & 0xFF); at != 0) {
        l.usage_map_rows.push_back(at);
      }
    } else if (kind(p) == 0x05) {
      l.map_pages.push_back(p);
    }
  }
  for (uint32_t p = 1; p < pages; ++p) {
    if (kind(p) != 0x01) continue;
    const std::byte* page = f.data() + size_t{p} * l.page_size;
    // Long values sit on data pages marked "LVAL" (Jet 4 and later) or, in
    // Jet 3, owned by no table.
    uint32_t owner = DecodeU32Le(page + 4);
    bool table_page = owner < pages && kind(owner) == 0x02;
    if (std::memcmp(page + 4, "LVAL", 4) == 0 || !table_page) {
      l.lval_pages.push_back(p);
    } else {
      l.data_pages.push_back(p);
    }
  }
  return l;
}

// At most `n` of `v`, spread over it (first and last included).
template <typename T>
std::vector<T> Spread(const std::vector<T>& v, size_t n) {
  if (v.size() <= n) return v;
  std::vector<T> out;
  for (size_t i = 0; i < n; ++i) out.push_back(v[i * (v.size() - 1) / (n - 1)]);
  return out;
}

// Byte offsets inside a page whose damage matters: the page head, the row
// count and the first row offsets, the start of the first rows.
std::vector<size_t> PageSpots(const File& f, const Layout& l, uint32_t page) {
  const bool jet3 = l.page_size == 2048;
  size_t base = size_t{page} * l.page_size;
  std::vector<size_t> spots = {0, 1, 2, 4, 5, 7};
  size_t count = jet3 ? 0x08 : 0x0C;
  for (size_t k = 0; k < 8; ++k) spots.push_back(count + k);
  for (uint32_t row = 0; row < 3; ++row) {
    size_t at = RowStart(f, l, page, row);
    if (at == 0) continue;
    for (size_t k = 0; k < 6; ++k) spots.push_back(at - base + k);
  }
  for (size_t& s : spots) s += base;
  return spots;
}

// Offsets in a table definition: its chain pointer, length, counts, the
// used-pages pointer and the first column entries.
std::vector<size_t> TdefSpots(const Layout& l, uint32_t page) {
  const bool jet3 = l.page_size == 2048;
  std::vector<size_t> spots = {4, 5, 7, 8, 9};
  std::vector<size_t> fields =
      jet3 ? std::vector<size_t>{0x0C, 0x15, 0x17, 0x19, 0x1B,
                                 0x1F, 0x23, 0x24, 0x27}
           : std::vector<size_t>{0x10, 0x29, 0x2B, 0x2D, 0x2E,
                                 0x2F, 0x33, 0x37, 0x38, 0x3B};
  spots.insert(spots.end(), fields.begin(), fields.end());
  size_t columns = jet3 ? 0x2B : 0x3F;
  for (size_t k = 0; k < 40; k += 3) spots.push_back(columns + k);
  for (size_t& s : spots) s += size_t{page} * l.page_size;
  return spots;
}

// Returns how many of the damaged files still opened.
// `threaded_flips`: how many of the three flips at each spot also read the
// file with worker threads (ExpectReadEndsWell).
size_t FlipEach(const Sample& s, const std::vector<size_t>& spots,
                const std::string& what, int threaded_flips = 3) {
  File f = s.bytes;
  size_t opened = 0;
  for (size_t at : spots) {
    if (at >= f.size()) continue;
    const std::byte was = f[at];
    int flips = 0;
    for (std::byte flip : {std::byte{0xFF}, std::byte{0x01}, std::byte{0x80}}) {
      f[at] = was ^ flip;
      const bool threaded_too = flips++ < threaded_flips;
      opened += ExpectReadEndsWell(
          f,
          s.name + ": " + what + " byte " + std::to_string(at) + " ^ " +
              std::to_string(std::to_integer<int>(flip)),
          threaded_too);
    }
    f[at] = was;
  }
  return opened;
}

// `deep`: some cuts leave the catalog whole, so the file still opens. The
// fixture writer puts the catalog's rows on the last page; corpus files
// have them near the start.
void SweepTruncations(const Sample& s, size_t max_boundaries, bool deep) {
  size_t page_size = PageSizeOf(s.bytes);
  std::vector<size_t> cuts;
  for (size_t at = 0; at < s.bytes.size(); at += page_size) cuts.push_back(at);
  cuts = Spread(cuts, max_boundaries);
  std::vector<size_t> odd;
  for (size_t at : cuts) {
    for (size_t delta : {size_t{1}, size_t{7}, page_size / 2 + 3}) {
      if (at + delta < s.bytes.size()) odd.push_back(at + delta);
    }
  }
  cuts.insert(cuts.end(), odd.begin(), odd.end());
  for (size_t at : {size_t{0x13}, size_t{0x3F}, size_t{0x100}})
    cuts.push_back(at);
  size_t opened = 0;
  for (size_t at : cuts) {
    File f(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    opened += ExpectReadEndsWell(f, s.name + ": cut at " + std::to_string(at));
    if (at < 3 * page_size) {
      // Too short to hold the header, the free page and the catalog.
      fuzz::ReadSummary r = fuzz::ReadAll(f);
      EXPECT_EQ(r.open_error, kErrUnrecognizedFormat)
          << s.name << " cut at " << at;
    }
  }
  if (deep) {
    EXPECT_GT(opened, 0u) << s.name;
  }
}

// `threaded_flips`: as FlipEach takes it, for damage to the pages a scan
// divides among its workers (data, long values, usage maps); damage to the
// header and the definitions is read with threads only when it is 3.
void SweepFlips(const Sample& s, size_t pages_per_kind, int threaded_flips) {
  const int elsewhere = threaded_flips == 3 ? 3 : 0;
  Layout l = FindLayout(s.bytes);
  std::vector<size_t> header = {0x00,  0x04,  0x13,  0x14,  0x15, 0x18, 0x3A,
                                0x3C,  0x3E,  0x41,  0x42,  0x50, 0x6E, 0x72,
                                0x299, 0x29A, 0x29B, 0x2A0, 0x300};
  FlipEach(s, header, "header", elsewhere);
  // Damage past the header and the catalog mostly leaves the file open, so
  // that the reads, not just the open, meet it.
  size_t opened = 0;
  for (uint32_t p : Spread(l.tdef_pages, pages_per_kind)) {
    opened += FlipEach(s, TdefSpots(l, p),
                       "definition page " + std::to_string(p), elsewhere);
  }
  for (uint32_t p : Spread(l.data_pages, pages_per_kind)) {
    opened += FlipEach(s, PageSpots(s.bytes, l, p),
                       "data page " + std::to_string(p), threaded_flips);
  }
  for (uint32_t p : Spread(l.lval_pages, pages_per_kind)) {
    // The first four bytes of a chain row name the next link.
    opened += FlipEach(s, PageSpots(s.bytes, l, p),
                       "long-value page " + std::to_string(p), threaded_flips);
  }
  for (uint32_t p : Spread(l.map_pages, pages_per_kind)) {
    opened += FlipEach(s,
                       {size_t{p} * l.page_size, size_t{p} * l.page_size + 4,
                        size_t{p} * l.page_size + l.page_size - 1},
                       "usage map page " + std::to_string(p), threaded_flips);
  }
  for (size_t at : Spread(l.usage_map_rows, pages_per_kind * 2)) {
    opened +=
        FlipEach(s, {at, at + 1, at + 3, at + 4, at + 5, at + 6, at + 8},
                 "usage map row at " + std::to_string(at), threaded_flips);
  }
  if (l.tdef_pages.empty()) {
    // An encrypted or encoded file: its pages read as noise, so damage
    // any of them.
    std::vector<uint32_t> all;
    for (uint32_t p = 1; size_t{p + 1} * l.page_size <= s.bytes.size(); ++p)
      all.push_back(p);
    for (uint32_t p : Spread(all, pages_per_kind * 3)) {
      size_t base = size_t{p} * l.page_size;
      opened += FlipEach(s, {base, base + 8, base + l.page_size - 1},
                         "encrypted page " + std::to_string(p), elsewhere);
    }
  }
  EXPECT_GT(opened, 0u) << s.name;
}

// The sweeps are only meaningful when the structures are there to damage.
TEST(DamageTest, FixturesHoldEachStructure) {
  for (const Sample& s : FixtureSamples()) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(fuzz::ReadAll(s.bytes).opened);
    Layout l = FindLayout(s.bytes);
    if (s.name.find("rc4") != std::string::npos ||
        s.name.find("agile") != std::string::npos ||
        s.name.find("encoded") != std::string::npos) {
      continue;  // encrypted or encoded: the pages read as noise
    }
    EXPECT_FALSE(l.tdef_pages.empty());
    EXPECT_FALSE(l.data_pages.empty());
    EXPECT_FALSE(l.lval_pages.empty());
    EXPECT_FALSE(l.usage_map_rows.empty());
  }
}

TEST(DamageTest, TruncatedFixturesFailCleanly) {
  for (const Sample& s : FixtureSamples()) SweepTruncations(s, 1000, false);
}

TEST(DamageTest, FlippedFixturesFailCleanly) {
  for (const Sample& s : FixtureSamples()) SweepFlips(s, 1000, 3);
}

// A linked table whose source is the file itself, or a file that links
// back: following the links must stop with an error, not recurse until the
// stack runs out.
TEST(DamageTest, LinkedTablesThatLinkBackFailCleanly) {
  test_support::ScopedTempDir temp;
  const std::filesystem::path& dir = temp.path();
  auto write = [&](const std::string& name, const std::string& source) {
    fixture::Table local;
    local.name = "Local";
    local.columns = {{"Id", fixture::kLong}};
    local.rows = {{int32_t{1}}};
    fixture::Database db;
    db.tables.push_back(local);
    db.linked_tables.push_back(
        {"Loop", fixture::LinkedTable::Kind::kAccess, source, "Loop", ""});
    fixture::WriteFile(db, (dir / name).string());
  };
  write("self.mdb", "C:\\data\\self.mdb");
  write("ping.mdb", "C:\\data\\pong.mdb");
  write("pong.mdb", "C:\\data\\ping.mdb");
  for (const char* name : {"self.mdb", "ping.mdb"}) {
    SCOPED_TRACE(name);
    auto db = DBEngine::OpenDatabase((dir / name).string());
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    const TableDef* loop = nullptr;
    for (const TableDef& t : (*db)->TableDefs()) {
      if (t.Name() == "Loop") loop = &t;
    }
    ASSERT_NE(loop, nullptr);
    const std::string text =
        "Could not open the source of table 'Loop': its links lead back to a "
        "file already open.";
    auto fields = loop->Fields();
    ASSERT_FALSE(fields.ok());
    EXPECT_EQ(fields.error().number(), kErrCannotOpen);
    EXPECT_EQ(fields.error().description(), text);
    auto rs = (*db)->OpenTable("Loop");
    ASSERT_FALSE(rs.ok());
    EXPECT_EQ(rs.error().number(), kErrCannotOpen);
    EXPECT_EQ(rs.error().description(), text);
  }
}

TEST(DamageTest, TruncatedCorpusFilesFailCleanly) {
  std::vector<Sample> samples = CorpusSamples(4);
  if (samples.empty()) GTEST_SKIP() << "no corpus at " << OPENDB_CORPUS_DIR;
  for (const Sample& s : samples) SweepTruncations(s, 400, true);
}

TEST(DamageTest, FlippedCorpusFilesFailCleanly) {
  std::vector<Sample> samples = CorpusSamples(4);
  if (samples.empty()) GTEST_SKIP() << "no corpus at " << OPENDB_CORPUS_DIR;
  for (const Sample& s : samples) SweepFlips(s, 12, 1);
}

}  // namespace
}  // namespace jet
