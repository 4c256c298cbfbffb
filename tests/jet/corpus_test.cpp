// Every real Access file in the shared corpus opens and reads to the end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jet/dao.h"
#include "jet/value.h"

namespace jet {
namespace {

struct Entry {
  std::string file;
  std::string version;
  std::string password;  // empty: none
};

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return cells;
}

std::vector<Entry> ReadManifest(const std::string& dir) {
  std::ifstream in(dir + "/MANIFEST.tsv");
  std::vector<Entry> entries;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> c = SplitTabs(line);
    if (c.size() < 9) continue;
    Entry e{c[0], c[3], c[8]};
    if (e.password.rfind("utf8hex:", 0) == 0)
      e.password = FromHex(e.password.substr(8));
    entries.push_back(e);
  }
  return entries;
}

// Tables whose stored bytes are damaged in the sample file itself: the last
// bytes of the page holding the row decode to noise, so the row's trailer
// is unreadable. Reading them must fail with the damage error, not crash.
const std::pair<const char*, const char*> kDamagedTables[] = {
    {"xalmetov-gmuzbekistan__kontener.mdb", "MSysRelationships"},
};

bool KnownDamaged(const std::string& path, const std::string& table) {
  for (const auto& [file, name] : kDamagedTables) {
    if (path.size() >= std::strlen(file) &&
        path.compare(path.size() - std::strlen(file), std::string::npos,
                     file) == 0 &&
        table == name) {
      return true;
    }
  }
  return false;
}

struct Totals {
  int files = 0;
  int tables = 0;
  long rows = 0;
  int count_mismatches = 0;

  void Report(const char* what) const {
    std::cout << "[ corpus ] " << what << ": " << files << " files, " << tables
              << " tables, " << rows << " rows; " << count_mismatches
              << " tables whose stored row count differs\n";
    EXPECT_LE(count_mismatches * 50, tables)
        << "rows lost or doubled in many tables";
  }
};

// Opens `path` and reads every value of every local table as text.
void ReadEverything(const std::string& path, const std::string& connect,
                    Totals* totals) {
  auto db = DBEngine::OpenDatabase(path, false, true, connect);
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  ++totals->files;
  ASSERT_FALSE((*db)->TableDefs().empty());
  // The tables behind complex columns hold rows like any other.
  std::vector<TableDef> all = (*db)->TableDefs();
  all.insert(all.end(), (*db)->HiddenTableDefs().begin(),
             (*db)->HiddenTableDefs().end());
  for (const TableDef& t : all) {
    if (t.IsLinked()) continue;
    SCOPED_TRACE(t.Name());
    auto fields = t.Fields();
    ASSERT_TRUE(fields.ok()) << fields.error().ToString();
    auto rs = (*db)->OpenRecordset("SELECT * FROM [" + t.Name() + "]");
    if (KnownDamaged(path, t.Name())) {
      ASSERT_FALSE(rs.ok());
      EXPECT_EQ(rs.error().number(), kErrCorrupt);
      continue;
    }
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    EXPECT_EQ((*rs)->Fields().size(), fields->size());
    int64_t rows = 0;
    while (!(*rs)->Eof()) {
      for (const Field& f : (*rs)->Fields()) (void)FormatValue(f.Value());
      ++totals->rows;
      ++rows;
      Status moved = (*rs)->MoveNext();
      ASSERT_TRUE(moved.ok()) << moved.error().ToString();
    }
    (*rs)->Close();
    // The definition's own count says whether rows were lost or doubled.
    // Access does not always keep it current (a few sample tables differ
    // by some rows whose pages show nothing amiss), so a systematic fault
    // shows as many tables disagreeing, not one.
    auto stored = t.RecordCount();
    ASSERT_TRUE(stored.ok());
    if (rows != *stored) ++totals->count_mismatches;
    ++totals->tables;
  }
}

class CorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = OPENDB_CORPUS_DIR;
    if (!std::filesystem::exists(dir_ + "/MANIFEST.tsv")) {
      GTEST_SKIP() << "no sample files at " << dir_;
    }
    entries_ = ReadManifest(dir_);
  }
  std::string dir_;
  std::vector<Entry> entries_;
};

TEST_F(CorpusTest, EveryFileWithoutPasswordReadsToTheEnd) {
  Totals totals;
  for (const Entry& e : entries_) {
    if (!e.password.empty()) continue;
    SCOPED_TRACE(e.file);
    ReadEverything(dir_ + "/" + e.file, "", &totals);
  }
  totals.Report("without password");
  EXPECT_GT(totals.files, 50);
}

TEST_F(CorpusTest, ProtectedFilesNeedTheirPassword) {
  Totals totals;
  for (const Entry& e : entries_) {
    if (e.password.empty()) continue;
    SCOPED_TRACE(e.file);
    std::string path = dir_ + "/" + e.file;
    for (const std::string& connect :
         {std::string(), std::string("MS Access;PWD=") + e.password + "x"}) {
      auto db = DBEngine::OpenDatabase(path, false, true, connect);
      ASSERT_FALSE(db.ok()) << "opened with connect text '" << connect << "'";
      EXPECT_EQ(db.error().number(), kErrNotValidPassword)
          << db.error().ToString();
    }
    ReadEverything(path, "MS Access;PWD=" + e.password, &totals);
  }
  totals.Report("protected");
}

}  // namespace
}  // namespace jet
