// Reading the file: only regular files are opened, pages stay valid and
// correct however the cache moves, and a file that shrinks or is rewritten
// while open gives an error rather than a signal.
#include "jet/page_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "support/temp_dir.h"

namespace jet {
namespace {

constexpr uint32_t kPageSize = 4096;

uint8_t Plain(uint32_t page, size_t i) {
  return static_cast<uint8_t>(page * 7 + i);
}

// XORs each byte with its page number; counts pages decrypted.
class XorCipher : public PageCipher {
 public:
  explicit XorCipher(int* calls) : calls_(calls) {}
  void DecryptPage(uint32_t page, Bytes in,
                   std::span<std::byte> out) const override {
    for (size_t i = 0; i < in.size(); ++i) {
      out[i] = in[i] ^ static_cast<std::byte>(page);
    }
    ++*calls_;
  }

 private:
  int* calls_;
};

TEST(PageReaderTest, PagesStayValidAndPlainUnderASmallCache) {
  constexpr uint32_t kPages = 200;
  std::vector<std::byte> file(size_t{kPages} * kPageSize);
  for (uint32_t p = 0; p < kPages; ++p) {
    for (size_t i = 0; i < kPageSize; ++i) {
      uint8_t stored = p == 0 ? Plain(p, i) : Plain(p, i) ^ uint8_t(p);
      file[size_t{p} * kPageSize + i] = std::byte{stored};
    }
  }
  const size_t run = size_t{PageReader::kRunPages} * kPageSize;
  int calls = 0;
  PageReader pages(DatabaseFile::FromBytes(file), kPageSize, 2 * run);
  pages.SetCipher(std::make_unique<XorCipher>(&calls));
  ASSERT_EQ(pages.page_count(), kPages);

  auto held = pages.Read(5);
  ASSERT_TRUE(held.ok());
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t p = 0; p < kPages; ++p) {
      auto page = pages.Read(p);
      ASSERT_TRUE(page.ok()) << p;
      ASSERT_EQ(page->number, p);
      for (size_t i = 0; i < kPageSize; i += 511) {
        ASSERT_EQ(static_cast<uint8_t>(page->bytes[i]), Plain(p, i))
            << "page " << p << " byte " << i;
      }
      // The cache stays near its bound: the two runs it may keep, the run
      // of the page held above, and the one being read.
      ASSERT_LE(pages.cached_bytes(), 4 * run);
    }
  }
  // The run of page 5 was kept for the page held all along.
  for (size_t i = 0; i < kPageSize; ++i) {
    ASSERT_EQ(static_cast<uint8_t>(held->bytes[i]), Plain(5, i)) << i;
  }
  // Pages read again after their run was dropped are decrypted again, but
  // never twice while kept.
  EXPECT_GE(calls, int{kPages} - 1);
  EXPECT_LE(calls, 2 * (int{kPages} - 1));

  auto beyond = pages.Read(kPages);
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error().description(),
            "The database is damaged and cannot be read: page number beyond "
            "the end of the file (page 200).");
}

TEST(DatabaseFileTest, OnlyRegularFilesAreOpened) {
  test_support::ScopedTempDir dir;
  std::string fifo = dir.File("pipe.mdb");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string socket_path = dir.File("socket.mdb");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  struct Case {
    std::string path;
    int number;
    std::string text;
  };
  const Case cases[] = {
      {dir.path().string(), kErrCannotOpen,
       "Could not open file '" + dir.path().string() + "': it is a directory."},
      {fifo, kErrCannotOpen,
       "Could not open file '" + fifo +
           "': needs a regular file; a pipe cannot be read."},
      {socket_path, kErrCannotOpen,
       "Could not open file '" + socket_path + "': it is a socket."},
      {"/dev/null", kErrCannotOpen,
       "Could not open file '/dev/null': it is a device."},
      {dir.File("missing.mdb"), kErrFileNotFound,
       "Could not find file '" + dir.File("missing.mdb") + "'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A FIFO would block here if it were opened before its type was seen.
    auto opened = DatabaseFile::Open(c.path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().number(), c.number);
    EXPECT_EQ(opened.error().description(), c.text);
    auto db = DBEngine::OpenDatabase(c.path);
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error().description(), c.text);
  }
  ::close(sock);
}

// A table spread over many runs of pages, so that reading it goes back to
// the file after the first rows.
fixture::Database ManyPages() {
  fixture::Table t;
  t.name = "Big";
  t.columns = {{"Id", fixture::kLong}, {"Name", fixture::kText, 200}};
  for (int i = 0; i < 20000; ++i) {
    t.rows.push_back({int32_t{i}, std::string(60, char('a' + i % 26))});
  }
  fixture::Database db;
  db.tables.push_back(std::move(t));
  return db;
}

TEST(DatabaseFileTest, ChangeWhileReadingIsAnErrorNotASignal) {
  enum class Change { kShrink, kRewrite, kReplace };
  const Change changes[] = {Change::kShrink, Change::kRewrite,
                            Change::kReplace};
  const std::vector<std::byte> bytes = fixture::Build(ManyPages());
  ASSERT_GT(bytes.size(), 8 * PageReader::kRunPages * kPageSize);
  for (Change change : changes) {
    SCOPED_TRACE(static_cast<int>(change));
    test_support::ScopedTempDir dir;
    std::string path = dir.File("big.accdb");
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    auto db = DBEngine::OpenDatabase(path);
    ASSERT_TRUE(db.ok()) << db.error().description();
    auto rs = (*db)->OpenTable("Big");
    ASSERT_TRUE(rs.ok()) << rs.error().description();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE((*rs)->MoveNext().ok());

    if (change == Change::kShrink) {
      ASSERT_EQ(::truncate(path.c_str(), 16 * kPageSize), 0);
    } else if (change == Change::kRewrite) {
      // The same bytes written again: the modification time moves on.
      int fd = ::open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, bytes.data(), 4096, 0), 4096);
      timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
      ASSERT_EQ(::futimens(fd, times), 0);
      ::close(fd);
    } else {
      // Another program saves the file under the same name.
      std::string fresh = dir.File("fresh.accdb");
      std::filesystem::copy_file(path, fresh);
      ASSERT_EQ(::truncate(fresh.c_str(), 3 * kPageSize), 0);
      std::filesystem::rename(fresh, path);
    }

    Status s;
    int rows = 10;
    while (!(*rs)->Eof()) {
      s = (*rs)->MoveNext();
      if (!s.ok()) break;
      ++rows;
    }
    if (change == Change::kReplace) {
      // The open file is the old one, still whole: reading it is safe.
      EXPECT_TRUE(s.ok());
      EXPECT_EQ(rows, 20000);
      continue;
    }
    ASSERT_FALSE(s.ok());
    EXPECT_LT(rows, 20000);
    EXPECT_EQ(s.error().number(), kErrDiskIo);
    EXPECT_EQ(s.error().description(), "Disk or network error: the file '" +
                                           path +
                                           "' changed while it was being "
                                           "read.");
  }
}

// The page is taken while the file is whole; the file shrinks before its
// bytes are read. The read must neither kill the process nor count.
TEST(DatabaseFileTest, PageGoneFromUnderTheMapReadsNothingAndIsReported) {
  test_support::ScopedTempDir dir;
  std::string path = dir.File("pages.bin");
  {
    std::vector<char> bytes(64 * kPageSize, 'x');
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
  }
  auto file = DatabaseFile::Open(path);
  ASSERT_TRUE(file.ok()) << file.error().description();
  ASSERT_FALSE((*file)->memory().empty()) << "the file was not mapped";
  PageReader pages(std::move(*file), kPageSize);
  auto page = pages.Read(40);
  ASSERT_TRUE(page.ok());
  ASSERT_TRUE(pages.Intact().ok());
  ASSERT_EQ(::truncate(path.c_str(), 8 * kPageSize), 0);

  volatile const std::byte* p = page->bytes.data();
  EXPECT_EQ(static_cast<uint8_t>(p[100]), 0);  // was 'x'; now gone
  Status intact = pages.Intact();
  ASSERT_FALSE(intact.ok());
  EXPECT_EQ(intact.error().number(), kErrDiskIo);
  EXPECT_EQ(intact.error().description(),
            "Disk or network error: the file '" + path +
                "' changed while it was being read.");
  // The pages still there read as before.
  auto early = pages.file().memory();
  EXPECT_EQ(static_cast<char>(early[5]), 'x');
}

// Resident bytes of the mapping that starts at `start`, from
// /proc/self/smaps; -1 when it is not found.
long ResidentKb(const void* start) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool ours = false;
  char want[32];
  std::snprintf(want, sizeof want, "%lx-",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(start)));
  while (std::getline(smaps, line)) {
    if (line.rfind(want, 0) == 0) ours = true;
    if (ours && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
  }
  return -1;
}

// Pages a scan has finished with stop counting against the process, and
// read the same when they are needed again.
TEST(DatabaseFileTest, ReleasedPagesStayReadable) {
  test_support::ScopedTempDir dir;
  std::string path = dir.File("pages.bin");
  constexpr size_t kLen = 256 * kPageSize;
  {
    std::vector<char> bytes(kLen);
    for (size_t i = 0; i < kLen; ++i) bytes[i] = static_cast<char>(i / 4096);
    std::ofstream(path, std::ios::binary).write(bytes.data(), kLen);
  }
  auto file = DatabaseFile::Open(path);
  ASSERT_TRUE(file.ok());
  Bytes memory = (*file)->memory();
  ASSERT_EQ(memory.size(), kLen);
  unsigned sum = 0;
  for (size_t i = 0; i < kLen; i += 512) sum += static_cast<uint8_t>(memory[i]);
  EXPECT_GE(ResidentKb(memory.data()), long{kLen / 1024 / 2});
  (*file)->Release(0, kLen);
  EXPECT_LE(ResidentKb(memory.data()), 16);
  unsigned again = 0;
  for (size_t i = 0; i < kLen; i += 512) {
    again += static_cast<uint8_t>(memory[i]);
  }
  EXPECT_EQ(again, sum);
  EXPECT_TRUE((*file)->Unchanged().ok());
}

// Mapping pages ahead of a scan reads nothing: over pages the file no
// longer has it neither faults nor marks the file changed, and the pages
// still there read as they are.
TEST(DatabaseFileTest, PagesMappedAheadOfAShrunkFileAreNoFault) {
  test_support::ScopedTempDir dir;
  std::string path = dir.File("pages.bin");
  constexpr size_t kLen = 256 * kPageSize;
  {
    std::vector<char> bytes(kLen);
    for (size_t i = 0; i < kLen; ++i) bytes[i] = static_cast<char>(i / 4096);
    std::ofstream(path, std::ios::binary).write(bytes.data(), kLen);
  }
  auto file = DatabaseFile::Open(path);
  ASSERT_TRUE(file.ok());
  ASSERT_FALSE((*file)->memory().empty()) << "the file was not mapped";
  PageReader pages(std::move(*file), kPageSize);
  ASSERT_EQ(::truncate(path.c_str(), 8 * kPageSize), 0);

  pages.WillRead(0, 256);
  pages.WillRead(200, 100);  // past the end of the map as well
  EXPECT_TRUE(pages.Intact().ok());
  auto page = pages.Read(5);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(static_cast<uint8_t>(page->bytes[0]), 5);
  EXPECT_TRUE(pages.Intact().ok());
}

// The guard covers our own maps only: any other SIGBUS still ends the
// process as it would have.
TEST(DatabaseFileDeathTest, OtherBusErrorsStillEndTheProcess) {
  test_support::ScopedTempDir dir;
  std::string path = dir.File("other.bin");
  {
    std::vector<char> bytes(4 * kPageSize, 'y');
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
  }
  auto ours = DatabaseFile::Open(path);  // installs the handler
  ASSERT_TRUE(ours.ok());
  EXPECT_DEATH(
      {
        int fd = ::open(path.c_str(), O_RDONLY);
        void* map =
            ::mmap(nullptr, 4 * kPageSize, PROT_READ, MAP_SHARED, fd, 0);
        ::ftruncate(::open(path.c_str(), O_WRONLY), 0);
        volatile const char* c = static_cast<const char*>(map);
        (void)c[3 * kPageSize];
      },
      "");
}

}  // namespace
}  // namespace jet
