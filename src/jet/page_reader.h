// Pages of a database file, read through a read-only memory map.
#ifndef OPENDB_JET_PAGE_READER_H_
#define OPENDB_JET_PAGE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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

// The whole file mapped read-only. The file is opened O_RDONLY, so nothing
// can be written to it through this object.
class MappedFile {
 public:
  // Fails with 3024 when the path does not name a readable regular file.
  static Result<std::unique_ptr<MappedFile>> Open(const std::string& path);
  // Wraps bytes held elsewhere (tests, the fuzzer); they must outlive this.
  static std::unique_ptr<MappedFile> FromBytes(Bytes bytes);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  Bytes bytes() const { return bytes_; }

 private:
  MappedFile() = default;
  void* map_ = nullptr;
  size_t map_len_ = 0;
  Bytes bytes_;
};

// One page of the file: its number and its plain bytes (page_size long,
// valid while the reader lives). Errors about what a page holds name the
// page through it, so the number cannot drift from the bytes.
struct Page {
  uint32_t number = 0;
  Bytes bytes;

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
  PageReader(std::unique_ptr<MappedFile> file, uint32_t page_size);

  uint32_t page_size() const { return page_size_; }
  // Whole pages in the file; a partial last page is not counted.
  uint32_t page_count() const { return page_count_; }
  Bytes file_bytes() const { return file_->bytes(); }

  // Installs the cipher for pages after page 0 (encoded and encrypted files).
  void SetCipher(std::unique_ptr<PageCipher> cipher);
  bool has_cipher() const { return cipher_ != nullptr; }

  // Page `n` with its plain bytes. Fails with a corruption error when the
  // page lies outside the file.
  Result<jet::Page> Read(uint32_t n) const;

 private:
  std::unique_ptr<MappedFile> file_;
  uint32_t page_size_;
  uint32_t page_count_;
  std::unique_ptr<PageCipher> cipher_;
  // Decrypted pages, made on first use; empty without a cipher.
  mutable std::vector<std::unique_ptr<std::byte[]>> plain_;
};

}  // namespace jet

#endif  // OPENDB_JET_PAGE_READER_H_
