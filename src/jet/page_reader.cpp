// Pages of a database file, read through a guarded read-only memory map.
#include "jet/page_reader.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace jet {
namespace {

// A read of a mapped page that the file no longer has (it was truncated or
// replaced in place while open) raises SIGBUS. Mapped files are listed
// here; the handler puts a page of zeros in place of the one that is gone,
// marks the file lost and lets the read go on. Every result read from the
// file is checked against that mark before it is given out, so the zeros
// are never shown as data. A fault outside these ranges goes to whatever
// handler was there before.
struct Guard {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<std::atomic<bool>*> lost{nullptr};
};
constexpr size_t kGuards = 256;
Guard g_guards[kGuards];
struct sigaction g_previous_sigbus;
uintptr_t g_os_page = 4096;

void OnSigbus(int sig, siginfo_t* info, void* context) {
  auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Guard& g : g_guards) {
    uintptr_t begin = g.begin.load(std::memory_order_acquire);
    if (begin == 0 || addr < begin ||
        addr >= g.end.load(std::memory_order_acquire)) {
      continue;
    }
    if (std::atomic<bool>* lost = g.lost.load(std::memory_order_acquire)) {
      lost->store(true, std::memory_order_release);
    }
    void* page = reinterpret_cast<void*>(addr & ~(g_os_page - 1));
    int saved = errno;
    void* zeros = ::mmap(page, g_os_page, PROT_READ,
                         MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    errno = saved;
    if (zeros != MAP_FAILED) return;
    break;
  }
  const struct sigaction& prev = g_previous_sigbus;
  if ((prev.sa_flags & SA_SIGINFO) != 0 && prev.sa_sigaction != nullptr) {
    prev.sa_sigaction(sig, info, context);
  } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN &&
             prev.sa_handler != nullptr) {
    prev.sa_handler(sig);
  } else {
    // Returning re-runs the read, which now ends the process as it would
    // have without us.
    ::signal(SIGBUS, SIG_DFL);
  }
}

void InstallSigbusHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    long os_page = ::sysconf(_SC_PAGESIZE);
    if (os_page > 0) g_os_page = static_cast<uintptr_t>(os_page);
    struct sigaction sa {};
    sa.sa_sigaction = OnSigbus;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previous_sigbus);
  });
}

// The slot guarding [begin, begin + len), or nullptr when all are taken.
Guard* AddGuard(const void* begin, size_t len, std::atomic<bool>* lost) {
  for (Guard& g : g_guards) {
    uintptr_t expected = 0;
    // Claim the slot with a value no address has, then fill it in.
    if (!g.begin.compare_exchange_strong(expected, 1)) continue;
    g.lost.store(lost, std::memory_order_release);
    g.end.store(reinterpret_cast<uintptr_t>(begin) + len,
                std::memory_order_release);
    g.begin.store(reinterpret_cast<uintptr_t>(begin),
                  std::memory_order_release);
    return &g;
  }
  return nullptr;
}

void RemoveGuard(Guard* g) {
  g->begin.store(1, std::memory_order_release);
  g->end.store(0, std::memory_order_release);
  g->lost.store(nullptr, std::memory_order_release);
  g->begin.store(0, std::memory_order_release);
}

// Runs of pages are read at once, so that a scan makes one system call per
// run rather than per page.
constexpr uint32_t kChunkPages = PageReader::kRunPages;

Error CannotOpen(const std::string& path, std::string_view why) {
  return Error(kErrCannotOpen,
               "Could not open file '" + path + "': " + std::string(why) + ".");
}

// Why a path that exists is no database file, or nullptr for a regular file.
const char* NotRegular(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "needs a regular file; a pipe cannot be read";
  if (S_ISSOCK(mode)) return "it is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  return "it is not a regular file";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

Result<std::unique_ptr<DatabaseFile>> DatabaseFile::Open(
    const std::string& path) {
  if (path.empty()) return Error::FileNotFound(path);
  // The type is checked before the open as well as after it: opening a
  // FIFO waits for a writer, and opening a device can have effects.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == EACCES) return CannotOpen(path, "permission denied");
    return Error::FileNotFound(path);
  }
  if (const char* why = NotRegular(st.st_mode)) return CannotOpen(path, why);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return Error::FileNotFound(path);
    return CannotOpen(path, std::strerror(errno));
  }
  std::unique_ptr<DatabaseFile> file(new DatabaseFile());
  file->fd_ = fd;
  file->path_ = path;
  if (::fstat(fd, &file->opened_) != 0) {
    return CannotOpen(path, std::strerror(errno));
  }
  // Replaced between the two looks.
  if (const char* why = NotRegular(file->opened_.st_mode)) {
    return CannotOpen(path, why);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file->size_ = static_cast<uint64_t>(file->opened_.st_size);
  file->MapGuarded();
  if (!file->memory_.empty()) {
    file->head_ = file->memory_.first(std::min(file->memory_.size(), kHeadLen));
    return file;
  }
  // Not mapped (an empty file, a file system that cannot map, or every
  // guard in use): pages are read with pread instead.
  file->head_buffer_.resize(
      static_cast<size_t>(std::min<uint64_t>(file->size_, kHeadLen)));
  JET_RETURN_IF_ERROR(file->ReadAt(0, file->head_buffer_));
  file->head_ = file->head_buffer_;
  return file;
}

void DatabaseFile::MapGuarded() {
  if (size_ == 0 || size_ > SIZE_MAX) return;
  auto len = static_cast<size_t>(size_);
  InstallSigbusHandler();
  void* map = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) return;
  guard_ = AddGuard(map, len, &lost_);
  if (guard_ == nullptr) {
    ::munmap(map, len);
    return;
  }
  map_ = map;
  map_len_ = len;
  memory_ = Bytes(static_cast<const std::byte*>(map), len);
}

std::unique_ptr<DatabaseFile> DatabaseFile::FromBytes(Bytes bytes) {
  std::unique_ptr<DatabaseFile> file(new DatabaseFile());
  file->size_ = bytes.size();
  file->memory_ = bytes;
  file->head_ = bytes.first(std::min(bytes.size(), kHeadLen));
  return file;
}

DatabaseFile::~DatabaseFile() {
  if (map_ != nullptr) {
    RemoveGuard(static_cast<Guard*>(guard_));
    ::munmap(map_, map_len_);
  }
  if (fd_ >= 0) ::close(fd_);
}

void DatabaseFile::Release(uint64_t off, uint64_t len) const {
  if (map_ == nullptr || off >= map_len_) return;
  len = std::min<uint64_t>(len, map_len_ - off);
  uint64_t begin = (off + g_os_page - 1) & ~uint64_t{g_os_page - 1};
  uint64_t end = (off + len) & ~uint64_t{g_os_page - 1};
  if (off + len == map_len_) end = off + len;  // the tail page is ours
  if (end <= begin) return;
  ::madvise(static_cast<std::byte*>(map_) + begin, end - begin, MADV_DONTNEED);
}

void DatabaseFile::WillRead(uint64_t off, uint64_t len) const {
#if defined(MADV_POPULATE_READ)
  if (map_ == nullptr || off >= map_len_) return;
  len = std::min<uint64_t>(len, map_len_ - off);
  uint64_t begin = off & ~uint64_t{g_os_page - 1};
  ::madvise(static_cast<std::byte*>(map_) + begin, off + len - begin,
            MADV_POPULATE_READ);
#else
  (void)off;
  (void)len;
#endif
}

Status DatabaseFile::Unchanged() const {
  if (fd_ < 0) return Status::Ok();
  JET_RETURN_IF_ERROR(Intact());
  // Rewritten in place since the open: what is read may mix old and new.
  struct stat now;
  if (::fstat(fd_, &now) != 0 || !SameFile(now, opened_)) return Changed();
  return Status::Ok();
}

Status DatabaseFile::Changed() const {
  return Error(kErrDiskIo, "Disk or network error: the file '" + path_ +
                               "' changed while it was being read.");
}

Status DatabaseFile::ReadAt(uint64_t off, std::span<std::byte> out) const {
  if (off > size_ || out.size() > size_ - off) return Changed();
  if (!memory_.empty()) {
    std::memcpy(out.data(), memory_.data() + off, out.size());
    return Unchanged();
  }
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                        static_cast<off_t>(off + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return Error(kErrDiskIo, "Disk or network error: reading '" + path_ +
                                   "' failed: " + std::strerror(errno) + ".");
    }
    if (n == 0) return Changed();  // shorter than when it was opened
    done += static_cast<size_t>(n);
  }
  return Unchanged();
}

// A run of pages as read, each decrypted in place on first use.
struct PageReader::Chunk {
  std::unique_ptr<std::byte[]> data;
  std::vector<bool> plain;
  uint64_t last_use = 0;
};

PageReader::PageReader(std::unique_ptr<DatabaseFile> file, uint32_t page_size,
                       size_t cache_bytes)
    : file_(std::move(file)),
      page_size_(page_size),
      chunk_bytes_(size_t{kChunkPages} * page_size),
      cache_bytes_(cache_bytes) {
  uint64_t pages = file_->size() / page_size_;
  page_count_ = pages > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(pages);
}

PageReader::~PageReader() = default;

void PageReader::Release(uint32_t first, uint32_t count) const {
  file_->Release(uint64_t{first} * page_size_, uint64_t{count} * page_size_);
}

void PageReader::WillRead(uint32_t first, uint32_t count) const {
  if (cipher_ != nullptr || first >= page_count_) return;
  count = std::min(count, page_count_ - first);
  file_->WillRead(uint64_t{first} * page_size_, uint64_t{count} * page_size_);
}

void PageReader::Prefetch(uint32_t n) const {
  Bytes memory = file_->memory();
  if (cipher_ != nullptr || memory.empty() || n >= page_count_) return;
  const std::byte* p = memory.data() + size_t{n} * page_size_;
  for (size_t at = 0; at < page_size_; at += 64) __builtin_prefetch(p + at);
}

void PageReader::SetCipher(std::unique_ptr<PageCipher> cipher) {
  cipher_ = std::move(cipher);
  chunks_.clear();
}

Result<std::shared_ptr<PageReader::Chunk>> PageReader::Load(
    uint32_t chunk) const {
  uint32_t first = chunk * kChunkPages;
  uint32_t pages = std::min(kChunkPages, page_count_ - first);
  auto c = std::make_shared<Chunk>();
  size_t len = size_t{pages} * page_size_;
  c->data.reset(new std::byte[len]);
  JET_RETURN_IF_ERROR(file_->ReadAt(uint64_t{first} * page_size_,
                                    std::span<std::byte>(c->data.get(), len)));
  // The run now lives in the cache; its mapped bytes need not stay.
  file_->Release(uint64_t{first} * page_size_, len);
  c->plain.assign(pages, cipher_ == nullptr);
  if (first == 0) c->plain[0] = true;  // page 0 is read as stored
  return c;
}

void PageReader::Evict(uint32_t keep) const {
  while (chunks_.size() * chunk_bytes_ > cache_bytes_) {
    auto oldest = chunks_.end();
    for (auto it = chunks_.begin(); it != chunks_.end(); ++it) {
      // A run someone still holds stays: its bytes are in use.
      if (it->first == keep || it->second.use_count() > 1) continue;
      if (oldest == chunks_.end() ||
          it->second->last_use < oldest->second->last_use) {
        oldest = it;
      }
    }
    if (oldest == chunks_.end()) return;
    chunks_.erase(oldest);
  }
}

Result<Page> PageReader::Read(uint32_t n) const {
  if (n >= page_count_) {
    return Corrupt(n, "page number beyond the end of the file");
  }
  Bytes memory = file_->memory();
  if (cipher_ == nullptr && !memory.empty()) {
    // A vanished page is seen at once; a file rewritten in place needs a
    // system call to see, made once every kPagesPerCheck pages read.
    constexpr uint32_t kPagesPerCheck = 32;
    const uint32_t reads =
        reads_since_check_.load(std::memory_order_relaxed) + 1;
    if (reads >= kPagesPerCheck) {
      reads_since_check_.store(0, std::memory_order_relaxed);
      JET_RETURN_IF_ERROR(file_->Unchanged());
    } else {
      reads_since_check_.store(reads, std::memory_order_relaxed);
      JET_RETURN_IF_ERROR(file_->Intact());
    }
    return Page{n, memory.subspan(size_t{n} * page_size_, page_size_), {}};
  }
  uint32_t run = n / kChunkPages;
  auto it = chunks_.find(run);
  if (it == chunks_.end()) {
    JET_ASSIGN_OR_RETURN(std::shared_ptr<Chunk> loaded, Load(run));
    it = chunks_.emplace(run, std::move(loaded)).first;
    Evict(run);
    it = chunks_.find(run);
  }
  Chunk& c = *it->second;
  c.last_use = ++clock_;
  size_t index = n % kChunkPages;
  std::byte* bytes = c.data.get() + index * page_size_;
  if (!c.plain[index]) {
    scratch_.resize(page_size_);
    cipher_->DecryptPage(n, Bytes(bytes, page_size_), scratch_);
    std::memcpy(bytes, scratch_.data(), page_size_);
    c.plain[index] = true;
  }
  return Page{n, Bytes(bytes, page_size_), it->second};
}

}  // namespace jet
