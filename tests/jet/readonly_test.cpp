// Opening and reading a database never changes the file: its bytes, its
// modification time and its directory stay as they were, and a file
// without write permission opens and reads like any other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "fuzz/read_all.h"
#include "fuzz/seed_files.h"
#include "jet/dao.h"
#include "support/temp_dir.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

struct Case {
  std::string name;
  std::vector<std::byte> bytes;
  std::string connect;
};

std::vector<std::byte> Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)),
                std::istreambuf_iterator<char>());
  std::vector<std::byte> out(s.size());
  if (!s.empty()) std::memcpy(out.data(), s.data(), s.size());
  return out;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.insert(e.path().filename());
  return names;
}

// Fixture files with long values, overflow rows and passwords, and a small
// corpus file of each version (Jet 3, Jet 4, ACE) when the corpus is there.
std::vector<Case> Cases() {
  std::vector<Case> out;
  for (fuzz::SeedFile& s : fuzz::SeedFiles()) {
    bool password = s.name.find("password") != std::string::npos ||
                    s.name.find("rc4") != std::string::npos ||
                    s.name.find("agile") != std::string::npos;
    out.push_back(
        {s.name, std::move(s.bytes),
         password ? std::string("MS Access;PWD=") + fuzz::kSeedPassword : ""});
  }
  fs::path corpus(OPENDB_CORPUS_DIR);
  for (const char* name :
       {"psc-easy-librarian__Library.mdb", "soulteary-aspdemo__database.mdb",
        "ailtonz-msaccess__ListaArquivosDir.accdb"}) {
    std::error_code ec;
    if (fs::is_regular_file(corpus / name, ec)) {
      out.push_back({name, Slurp(corpus / name), ""});
    }
  }
  return out;
}

class ReadOnlyTest : public ::testing::Test {
 protected:
  // Writes `c` to the test directory with `mode` and an old modification
  // time, so that any write would move it.
  fs::path Place(const Case& c, mode_t mode) {
    fs::path p = dir_.path() / c.name;
    {
      std::ofstream out(p, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(c.bytes.data()),
                static_cast<std::streamsize>(c.bytes.size()));
    }
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    return p;
  }

  // Opens and reads the whole file, both with and without asking for
  // read-only access.
  fuzz::ReadSummary OpenAndRead(const fs::path& p, const std::string& connect) {
    fuzz::ReadSummary s;
    for (bool read_only : {false, true}) {
      auto db = DBEngine::OpenDatabase(p.string(), false, read_only, connect);
      EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().ToString());
      if (!db.ok()) return s;
      s = {};
      s.opened = true;
      fuzz::ReadDatabase(**db, &s);
    }
    return s;
  }

  test_support::ScopedTempDir dir_;
};

TEST_F(ReadOnlyTest, OpeningAndReadingLeavesTheFileAsItWas) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    fs::path p = Place(c, 0644);
    std::set<std::string> before = Listing(dir_.path());
    struct stat st_before;
    ASSERT_EQ(::stat(p.c_str(), &st_before), 0);

    fuzz::ReadSummary s = OpenAndRead(p, c.connect);
    EXPECT_GT(s.rows, 0u);
    EXPECT_EQ(s.read_errors, 0u);

    struct stat st_after;
    ASSERT_EQ(::stat(p.c_str(), &st_after), 0);
    EXPECT_EQ(st_after.st_mtim.tv_sec, st_before.st_mtim.tv_sec);
    EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
    EXPECT_EQ(st_after.st_size, st_before.st_size);
    EXPECT_EQ(st_after.st_mode, st_before.st_mode);
    EXPECT_TRUE(Slurp(p) == c.bytes) << "file bytes changed";
    EXPECT_EQ(Listing(dir_.path()), before) << "a lock or other file was made";
    fs::remove(p);
  }
}

// As root the permission bits do not stop writes, so this shows at least
// that the open never needs them; as another user it also shows that the
// open asks for no write access.
TEST_F(ReadOnlyTest, FileWithoutWritePermissionReadsTheSame) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    fs::path writable = Place(c, 0644);
    fuzz::ReadSummary expected = OpenAndRead(writable, c.connect);
    fs::remove(writable);

    fs::path locked = Place(c, 0444);
    fuzz::ReadSummary got = OpenAndRead(locked, c.connect);
    EXPECT_TRUE(got.opened);
    EXPECT_EQ(got.tables, expected.tables);
    EXPECT_EQ(got.fields, expected.fields);
    EXPECT_EQ(got.rows, expected.rows);
    EXPECT_EQ(got.text_bytes, expected.text_bytes);
    EXPECT_EQ(got.read_errors, 0u);
    EXPECT_TRUE(Slurp(locked) == c.bytes);
    ::chmod(locked.c_str(), 0644);
    fs::remove(locked);
  }
}

}  // namespace
}  // namespace jet
