// Pages of a database file, read through a guarded read-only memory map.
#ifndef OPENDB_JET_PAGE_READER_H_
#define OPENDB_JET_PAGE_READER_H_

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"

namespace jet {

// Turns the stored bytes of one page into its plain bytes. Page 0 is never
// passed: it is read as stored.
class PageCipher {
 public:
  virtual ~PageCipher() = default;
  virtual void DecryptPage(uint32_t page, Bytes in,
                           std::span<std::byte> out) const = 0;
};

// The database file, opened read-only (O_RDONLY, PROT_READ): nothing can
// be written to it through this object. It is mapped under a guard, so a
// file that shrinks or is rewritten while open gives an error, not a
// SIGBUS; a file that cannot be mapped is read with pread.
class DatabaseFile {
 public:
  // The bytes kept from the start of the file for the header: three of the
  // largest pages, or the whole file when it is shorter.
  static constexpr size_t kHeadLen = 3 * 4096;

  // Opens a regular file. Fails with 3024 when nothing is at the path, and
  // with 3051 when it is a directory, FIFO, device or socket (refused before
  // any read, so a FIFO never blocks) or cannot be read.
  static Result<std::unique_ptr<DatabaseFile>> Open(const std::string& path);
  // Wraps bytes held elsewhere (tests, the fuzzer); they must outlive this.
  static std::unique_ptr<DatabaseFile> FromBytes(Bytes bytes);
  ~DatabaseFile();
  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;

  uint64_t size() const { return size_; }
  Bytes head() const { return head_; }
  // The whole file when it is mapped or in memory; else empty. Anything
  // read from it counts only once Unchanged() has said so.
  Bytes memory() const { return memory_; }

  // Tells the system that bytes [off, off + len) of a mapped file are not
  // needed for now: they stay readable (they come back from the page cache
  // on the next read) but stop counting against the process's memory.
  // Only whole system pages inside the range are let go.
  void Release(uint64_t off, uint64_t len) const;
  // Tells the system that bytes [off, off + len) of a mapped file are to be
  // read soon: their pages are mapped now, in one call, rather than each
  // on the fault of its first read. A failure (an older system, a file
  // that has shrunk) is ignored: the reads then fault as they would have.
  void WillRead(uint64_t off, uint64_t len) const;

  // Fails with 3043 when the file is no longer as it was opened: a mapped
  // page has gone, or it was rewritten (its size or modification time
  // moved on).
  Status Unchanged() const;
  // The cheap half of that, for every row: whether a mapped page has gone.
  Status Intact() const {
    if (lost_.load(std::memory_order_acquire)) [[unlikely]] {
      return Changed();
    }
    return Status::Ok();
  }

  // Fills `out` from offset `off`. Fails with 3043 when the file is no
  // longer as it was opened (shorter, rewritten or replaced) or cannot be
  // read.
  Status ReadAt(uint64_t off, std::span<std::byte> out) const;

 private:
  DatabaseFile() = default;
  Status Changed() const;
  void MapGuarded();
  int fd_ = -1;
  void* map_ = nullptr;
  size_t map_len_ = 0;
  void* guard_ = nullptr;
  std::atomic<bool> lost_{false};
  std::string path_;
  uint64_t size_ = 0;
  struct stat opened_ {};
  std::vector<std::byte> head_buffer_;
  Bytes head_;
  Bytes memory_;
};

// One page of the file: its number and its plain bytes (page_size long).
// `hold` keeps the bytes alive however the reader's cache moves on, so a
// page or a row taken from it stays valid as long as it is kept. Errors
// about what a page holds name the page through it, so the number cannot
// drift from the bytes.
struct Page {
  uint32_t number = 0;
  Bytes bytes;
  std::shared_ptr<const void> hold;

  // The page kind byte at offset 0.
  uint8_t kind() const { return DecodeU8(bytes.data()); }
  size_t size() const { return bytes.size(); }
  // Damage on this page.
  Error Corrupt(std::string_view what,
                SourceLocation where = SourceLocation::current()) const {
    return jet::Corrupt(number, what, where);
  }
};

class PageReader {
 public:
  // Pages are read in runs of kRunPages; the cache keeps at most
  // `cache_bytes` of runs that no Page or Row holds.
  static constexpr uint32_t kRunPages = 32;
  static constexpr size_t kDefaultCacheBytes = size_t{32} << 20;
  PageReader(std::unique_ptr<DatabaseFile> file, uint32_t page_size,
             size_t cache_bytes = kDefaultCacheBytes);
  ~PageReader();

  uint32_t page_size() const { return page_size_; }
  // Whole pages in the file; a partial last page is not counted.
  uint32_t page_count() const { return page_count_; }
  uint64_t file_size() const { return file_->size(); }
  const DatabaseFile& file() const { return *file_; }

  // Installs the cipher for pages after page 0 (encoded and encrypted files).
  void SetCipher(std::unique_ptr<PageCipher> cipher);
  bool has_cipher() const { return cipher_ != nullptr; }

  // Page `n` with its plain bytes. Fails with a corruption error when the
  // page lies outside the file, and with 3043 when the file changed.
  // Threads may call it at once on a file read from memory (mapped or
  // given) that needs no decryption, ThreadSafeReads(); otherwise only one
  // at a time (it fills a cache).
  Result<jet::Page> Read(uint32_t n) const;
  bool ThreadSafeReads() const {
    return cipher_ == nullptr && !file_->memory().empty();
  }
  // 3043 when the file changed since it was opened: a result decoded from
  // its pages counts only when this still succeeds afterwards.
  Status Unchanged() const { return file_->Unchanged(); }
  // Whether a page has gone from under the map: cheap enough for each row.
  Status Intact() const { return file_->Intact(); }

  // Lets go of the mapped bytes of pages [first, first + count), which a
  // scan has finished with; see DatabaseFile::Release.
  void Release(uint32_t first, uint32_t count) const;
  // Maps pages [first, first + count) ahead of a scan that will read them,
  // when the file is mapped and needs no decryption; see
  // DatabaseFile::WillRead.
  void WillRead(uint32_t first, uint32_t count) const;
  // Asks the processor to bring page `n`'s bytes into its cache, when it
  // lies in a mapped file that needs no decryption; never faults.
  void Prefetch(uint32_t n) const;

  // Bytes the cache holds now, for tests and benchmarks.
  size_t cached_bytes() const { return chunks_.size() * chunk_bytes_; }

 private:
  struct Chunk;
  Result<std::shared_ptr<Chunk>> Load(uint32_t chunk) const;
  void Evict(uint32_t keep) const;

  std::unique_ptr<DatabaseFile> file_;
  uint32_t page_size_;
  uint32_t page_count_;
  size_t chunk_bytes_;
  size_t cache_bytes_;
  std::unique_ptr<PageCipher> cipher_;
  // Runs of pages read together, by run number; unused runs beyond the
  // cap are dropped, least recently used first.
  mutable std::unordered_map<uint32_t, std::shared_ptr<Chunk>> chunks_;
  mutable uint64_t clock_ = 0;
  // Counted by every thread that reads, without a lock: a count lost to a
  // race only moves the next check a page or two.
  // On a cache line of its own, away from what every read looks at.
  alignas(64) mutable std::atomic<uint32_t> reads_since_check_{0};
  mutable std::vector<std::byte> scratch_;  // a page being decrypted
};

}  // namespace jet

#endif  // OPENDB_JET_PAGE_READER_H_
