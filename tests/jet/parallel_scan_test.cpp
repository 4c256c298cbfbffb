// A table read with worker threads gives what the one-thread read gives:
// the same rows and values in the same order, the same error at the same
// row, and nothing past it; closing or letting go of the database mid-scan
// is as safe as it is on one thread.
#include "jet/parallel_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/bytes.h"
#include "jet/dao.h"
#include "jet/format.h"
#include "jet/salvage.h"
#include "jet/table_def.h"
#include "jet/table_scan.h"
#include "support/corpus_manifest.h"
#include "support/open_bytes.h"
#include "support/scan_compare.h"

namespace jet {
namespace {

using fixture::Image;
using fixture::LongValueForm;
using fixture::Version;
using test_support::CompareAllScans;
using test_support::ThreadedScan;

std::byte* At(Image& image, uint32_t page, size_t offset) {
  return image.pages.at(page).data() + offset;
}

// `rows` rows of a number, a text and a Memo, `per_page` to a page, the
// Memos stored as `form`.
fixture::Table Numbered(size_t rows, uint32_t per_page,
                        LongValueForm form = LongValueForm::kAuto) {
  fixture::Table t;
  t.name = "Rows";
  t.columns = {{"Id", fixture::kLong},
               {"Name", fixture::kText, 60},
               {"Score", fixture::kDouble},
               {"Body", fixture::kMemo}};
  for (size_t i = 0; i < rows; ++i) {
    t.rows.push_back(
        {static_cast<int32_t>(i), "name " + std::to_string(i),
         static_cast<double>(i) / 7,
         std::string(40 + i * 37 % 900, static_cast<char>('a' + i % 26))});
  }
  t.rows_per_page = per_page;
  t.long_values = form;
  t.chain_piece = 300;
  return t;
}

Image BuildOne(Version version, const fixture::Table& t) {
  fixture::Database db;
  db.version = version;
  db.tables.push_back(t);
  return fixture::BuildImage(db);
}

// The threaded read of every table of `bytes`, a page a run and three
// pages a run, against the one-thread read.
void ExpectSameScans(const std::vector<std::byte>& bytes) {
  for (uint32_t run_pages : {1u, 3u}) {
    SCOPED_TRACE("pages a run: " + std::to_string(run_pages));
    EXPECT_EQ(CompareAllScans(bytes, "", {}, ThreadedScan({}, run_pages)), "");
  }
}

// The first error of a read of `table`, or OK.
Status ReadToEnd(Database& db, const std::string& table, size_t* rows) {
  *rows = 0;
  auto rs = db.OpenTable(table);
  if (!rs.ok()) return rs.take_error();
  while (!(*rs)->Eof()) {
    ++*rows;
    Status moved = (*rs)->MoveNext();
    if (!moved.ok()) return moved;
  }
  return Status::Ok();
}

class ParallelScanTest : public ::testing::TestWithParam<Version> {};

TEST_P(ParallelScanTest, TablesReadTheSameOnAnyThreads) {
  struct Case {
    const char* name;
    fixture::Table table;
  };
  fixture::Table moved = Numbered(40, 3);
  moved.overflow_rows = {0, 5, 6, 17, 39};
  fixture::Table deleted = Numbered(40, 4);
  deleted.deleted_rows = {1, 2, 3, 4, 20, 39};
  fixture::Table older = Numbered(30, 2);
  for (size_t r : {3, 4, 11}) {
    older.stored_columns[r] = 2;
    older.rows[r][2] = Null{};
    older.rows[r][3] = Null{};
  }
  const Case cases[] = {
      {"one row a page", Numbered(50, 1)},
      {"many rows a page", Numbered(300, 0)},
      {"Memos in one row each", Numbered(40, 2, LongValueForm::kSingle)},
      {"Memos in chains", Numbered(40, 2, LongValueForm::kChain)},
      {"overflow rows", moved},
      {"deleted rows", deleted},
      {"rows with fewer columns", older},
      {"no rows", Numbered(0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameScans(BuildOne(GetParam(), c.table).Flatten());
  }
}

// Gives row `to` of table Rows the Memo pointer (column 3) of row `from`,
// so that both reach one long value.
void PointAtSameLongValue(Image& image, size_t from, size_t to) {
  const auto& t = image.layout.Table("Rows");
  const auto& a = t.LongValue(from, 3);
  const auto& b = t.LongValue(to, 3);
  std::memcpy(At(image, b.page, b.field), At(image, a.page, a.field), 12);
}

// Damage on a later page, and rows that share bytes across pages (so
// across runs, where only the reader's claims can see it): the threaded
// read fails at the row the one-thread read fails at, with its error.
TEST_P(ParallelScanTest, DamageFailsAtTheSameRow) {
  struct Case {
    const char* name;
    LongValueForm form;
    // Damages the image of Numbered(20, 1, form).
    void (*damage)(Image&);
  };
  const Case cases[] = {
      {"long value reached from two pages", LongValueForm::kChain,
       [](Image& image) { PointAtSameLongValue(image, 4, 13); }},
      {"single-row long value reached twice", LongValueForm::kSingle,
       [](Image& image) { PointAtSameLongValue(image, 2, 3); }},
      {"row count of a later page", LongValueForm::kAuto,
       [](Image& image) {
         const auto& t = image.layout.Table("Rows");
         const bool jet3 = image.page_size == 2048;
         EncodeU16Le(At(image, t.data_pages[11], jet3 ? 0x08 : 0x0C), 0x7FFF);
       }},
      {"row of a later page that runs off it", LongValueForm::kAuto,
       [](Image& image) {
         const auto& t = image.layout.Table("Rows");
         const auto& r = t.rows[15];
         EncodeU16Le(At(image, r.page, r.entry), 0x1FFF);
       }},
      {"long value of a later row beyond the file", LongValueForm::kChain,
       [](Image& image) {
         const auto& v = image.layout.Table("Rows").LongValue(17, 3);
         EncodeU32Le(At(image, v.page, v.field + 4), 0xFFFFFF00u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image = BuildOne(GetParam(), Numbered(20, 1, c.form));
    c.damage(image);
    std::vector<std::byte> bytes = image.Flatten();
    ExpectSameScans(bytes);
    // And the damage is met at all.
    auto opened = test_support::OpenBytes(bytes, "", ThreadedScan());
    ASSERT_TRUE(opened.ok()) << opened.error().description();
    size_t rows = 0;
    Status s = ReadToEnd(**opened, "Rows", &rows);
    EXPECT_FALSE(s.ok());
    EXPECT_LT(rows, 20u);
  }
}

// Workers decode ahead of the reader; closing the record set, or letting
// it go, mid-scan stops them, and a database let go mid-scan stays
// readable to the end, as on one thread. Past the end the fields keep the
// last row, as on one thread, not storage a worker has taken back.
TEST_P(ParallelScanTest, StopsAndOutlivesItsDatabaseAsOneThreadDoes) {
  const fixture::Table t = Numbered(400, 1);
  Image image = BuildOne(GetParam(), t);
  std::vector<std::byte> bytes = image.Flatten();
  const OpenSettings threaded = ThreadedScan({}, 2);
  for (const OpenSettings& settings : {OpenSettings{}, threaded}) {
    auto db = DBEngine::OpenDatabaseFromBytes(bytes, "p.mdb", "", settings);
    ASSERT_TRUE(db.ok());
    auto rs = (*db)->OpenTable("Rows");
    ASSERT_TRUE(rs.ok()) << rs.error().description();
    while (!(*rs)->Eof()) ASSERT_TRUE((*rs)->MoveNext().ok());
    EXPECT_EQ(std::get<int32_t>((*rs)->Fields(0).Value()), 399);
    EXPECT_EQ(std::get<std::string>((*rs)->Fields(3).Value()),
              std::get<std::string>(t.rows[399][3]));
  }
  for (int stop : {0, 1, 2}) {
    SCOPED_TRACE(stop);
    auto db = DBEngine::OpenDatabaseFromBytes(bytes, "p.mdb", "", threaded);
    ASSERT_TRUE(db.ok());
    auto rs = (*db)->OpenTable("Rows");
    ASSERT_TRUE(rs.ok()) << rs.error().description();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE((*rs)->MoveNext().ok());
    Field copy = (*rs)->Fields(0);
    EXPECT_EQ(std::get<int32_t>(copy.Value()), 3);
    if (stop == 0) {
      (*rs)->Close();
      EXPECT_TRUE((*rs)->Eof());
      EXPECT_TRUE(IsNull(copy.Value()));
    } else if (stop == 1) {
      rs->reset();
      EXPECT_TRUE(IsNull(copy.Value()));
    } else {
      db->reset();
      size_t n = 3;
      while (!(*rs)->Eof()) {
        ASSERT_EQ(std::get<int32_t>((*rs)->Fields(0).Value()),
                  static_cast<int32_t>(n));
        ASSERT_EQ(std::get<std::string>((*rs)->Fields(3).Value()),
                  std::get<std::string>(t.rows[n][3]));
        ++n;
        ASSERT_TRUE((*rs)->MoveNext().ok());
      }
      EXPECT_EQ(n, t.rows.size());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ParallelScanTest,
                         ::testing::Values(Version::kJet3, Version::kJet4),
                         [](const auto& info) {
                           return info.param == Version::kJet3 ? "Jet3"
                                                               : "Jet4";
                         });

// Threads only where they may read the pages at once and the table is big
// enough: never for salvage, never through a cipher.
TEST(ParallelScanStartTest, ThreadsOnlyWhereTheyMayRead) {
  class SameBytes : public PageCipher {
   public:
    void DecryptPage(uint32_t, Bytes in,
                     std::span<std::byte> out) const override {
      std::memcpy(out.data(), in.data(), in.size());
    }
  };
  Image image = BuildOne(Version::kJet4, Numbered(12, 1));
  std::vector<std::byte> bytes = image.Flatten();
  CodePage code_page(1252);
  SalvageLog log;
  struct Case {
    const char* name;
    int threads;
    uint32_t min_pages;
    bool salvage;
    bool cipher;
    bool threaded;
  };
  const Case cases[] = {
      {"several threads", 3, 1, false, false, true},
      {"the processors' count", 0, 1, false, false,
       ParallelScan::ThreadsFor(0) > 1},
      {"one thread", 1, 1, false, false, false},
      {"too few pages", 3, 13, false, false, false},
      {"pages just enough", 3, 12, false, false, true},
      {"salvage", 3, 1, true, false, false},
      {"a cipher", 3, 1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageReader pages(DatabaseFile::FromBytes(bytes), image.page_size);
    if (c.cipher) pages.SetCipher(std::make_unique<SameBytes>());
    ReadContext ctx(kJet4Format, pages, code_page);
    auto def = ReadTableDefinition(
        ctx, image.layout.Table("Rows").definition_pages[0]);
    ASSERT_TRUE(def.ok()) << def.error().description();
    RowOptions options;
    if (c.salvage) options.salvage = &log;
    auto cursor = TableCursor::Open(ctx, *def, options);
    ASSERT_TRUE(cursor.ok());
    ASSERT_EQ(cursor->pages().size(), 12u);
    OpenSettings settings;
    settings.scan_threads = c.threads;
    settings.scan_min_pages = c.min_pages;
    auto scan =
        ParallelScan::Start(ctx, *def, options, cursor->pages(), settings);
    EXPECT_EQ(scan != nullptr, c.threaded);
    if (scan == nullptr) continue;
    for (int32_t i = 0; i < 12; ++i) {
      auto row = scan->Next();
      ASSERT_TRUE(row.ok() && *row != nullptr) << i;
      EXPECT_EQ(std::get<int32_t>((*row)[0]), i);
    }
    auto end = scan->Next();
    ASSERT_TRUE(end.ok());
    EXPECT_EQ(*end, nullptr);
  }
}

TEST(ParallelScanStartTest, ThreadCounts) {
  EXPECT_EQ(ParallelScan::ThreadsFor(1), 1);
  EXPECT_EQ(ParallelScan::ThreadsFor(-2), 1);
  EXPECT_EQ(ParallelScan::ThreadsFor(12), 12);
  EXPECT_GE(ParallelScan::ThreadsFor(0), 1);
  EXPECT_LE(ParallelScan::ThreadsFor(0), ParallelScan::kMaxThreads);
}

// Every table of every sample file, small ones too, a page a run.
TEST(ParallelScanCorpusTest, SampleTablesReadTheSameOnAnyThreads) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files in " << OPENDB_CORPUS_DIR;
  size_t compared = 0;
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(dir)) {
    SCOPED_TRACE(f.file);
    const std::string path = dir + "/" + f.file;
    auto serial = DBEngine::OpenDatabase(path, false, true, f.Connect());
    auto threaded =
        DBEngine::OpenDatabase(path, false, true, f.Connect(), ThreadedScan());
    ASSERT_EQ(serial.ok(), threaded.ok());
    if (!serial.ok()) continue;
    EXPECT_EQ(test_support::CompareDatabases(**serial, **threaded), "");
    ++compared;
  }
  EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace jet
