// Pages of a database file, read through a read-only memory map.
#include "jet/page_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

Result<std::unique_ptr<MappedFile>> MappedFile::Open(const std::string& path) {
  if (path.empty()) return Error::FileNotFound(path);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::FileNotFound(path);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error::FileNotFound(path);
  }
  std::unique_ptr<MappedFile> file(new MappedFile());
  size_t len = static_cast<size_t>(st.st_size);
  if (len > 0) {
    void* map = ::mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      ::close(fd);
      return Error(kErrCannotOpen, "Could not read file '" + path + "'.");
    }
    ::madvise(map, len, MADV_WILLNEED);
    file->map_ = map;
    file->map_len_ = len;
    file->bytes_ = Bytes(static_cast<const std::byte*>(map), len);
  }
  ::close(fd);
  return file;
}

std::unique_ptr<MappedFile> MappedFile::FromBytes(Bytes bytes) {
  std::unique_ptr<MappedFile> file(new MappedFile());
  file->bytes_ = bytes;
  return file;
}

MappedFile::~MappedFile() {
  if (map_ != nullptr) ::munmap(map_, map_len_);
}

PageReader::PageReader(std::unique_ptr<MappedFile> file, uint32_t page_size)
    : file_(std::move(file)), page_size_(page_size) {
  size_t pages = file_->bytes().size() / page_size_;
  page_count_ = pages > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(pages);
}

void PageReader::SetCipher(std::unique_ptr<PageCipher> cipher) {
  cipher_ = std::move(cipher);
  plain_.clear();
  if (cipher_ != nullptr) plain_.resize(page_count_);
}

Result<Page> PageReader::Read(uint32_t n) const {
  if (n >= page_count_) {
    return Corrupt(n, "page number beyond the end of the file");
  }
  Bytes stored = file_->bytes().subspan(size_t{n} * page_size_, page_size_);
  if (cipher_ == nullptr || n == 0) return Page{n, stored};
  std::unique_ptr<std::byte[]>& plain = plain_[n];
  if (plain == nullptr) {
    plain = std::make_unique<std::byte[]>(page_size_);
    cipher_->DecryptPage(n, stored,
                         std::span<std::byte>(plain.get(), page_size_));
  }
  return Page{n, Bytes(plain.get(), page_size_)};
}

}  // namespace jet
