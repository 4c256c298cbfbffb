// Pages of a database file, read with pread into a bounded cache.
#include "jet/page_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace jet {
namespace {

// Runs of pages are read at once, so that a scan makes one system call per
// run rather than per page.
constexpr uint32_t kChunkPages = PageReader::kRunPages;

Error CannotOpen(const std::string& path, std::string_view why) {
  return Error(kErrCannotOpen, "Could not open file '" + path + "': " +
                                   std::string(why) + ".");
}

// Why a path that exists is no database file, or nullptr for a regular file.
const char* NotRegular(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a pipe";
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
  file->head_buffer_.resize(
      static_cast<size_t>(std::min<uint64_t>(file->size_, kHeadLen)));
  JET_RETURN_IF_ERROR(file->ReadAt(0, file->head_buffer_));
  file->head_ = file->head_buffer_;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

std::unique_ptr<DatabaseFile> DatabaseFile::FromBytes(Bytes bytes) {
  std::unique_ptr<DatabaseFile> file(new DatabaseFile());
  file->size_ = bytes.size();
  file->memory_ = bytes;
  file->head_ = bytes.first(std::min(bytes.size(), kHeadLen));
  return file;
}

DatabaseFile::~DatabaseFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status DatabaseFile::Changed() const {
  return Error(kErrDiskIo, "Disk or network error: the file '" + path_ +
                               "' changed while it was being read.");
}

Status DatabaseFile::ReadAt(uint64_t off, std::span<std::byte> out) const {
  if (off > size_ || out.size() > size_ - off) return Changed();
  if (fd_ < 0) {
    std::memcpy(out.data(), memory_.data() + off, out.size());
    return Status::Ok();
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
  // Rewritten in place since the open: what was read may mix old and new.
  struct stat now;
  if (::fstat(fd_, &now) != 0 || !SameFile(now, opened_)) return Changed();
  return Status::Ok();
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
