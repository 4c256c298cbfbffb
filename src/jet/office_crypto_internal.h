// Pieces shared by the two kinds of .accdb encryption: key buffers that are
// wiped when freed, hashing through OpenSSL, and the two openers.
#ifndef OPENDB_JET_OFFICE_CRYPTO_INTERNAL_H_
#define OPENDB_JET_OFFICE_CRYPTO_INTERNAL_H_

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/page_reader.h"

namespace jet::office_crypto {

using U8Span = std::span<const uint8_t>;

inline U8Span AsU8(Bytes b) {
  return U8Span(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

// Bytes of key material (a password, a hash of it, a key). Freed memory is
// wiped first, so no copy of a key outlives its owner. Move-only.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t n) : v_(n) {}
  explicit SecretBytes(U8Span s) : v_(s.begin(), s.end()) {}
  ~SecretBytes() { Wipe(); }
  SecretBytes(SecretBytes&& o) noexcept : v_(std::move(o.v_)) {}
  SecretBytes& operator=(SecretBytes&& o) noexcept {
    if (this != &o) {
      Wipe();
      v_ = std::move(o.v_);
    }
    return *this;
  }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  uint8_t* data() { return v_.data(); }
  const uint8_t* data() const { return v_.data(); }
  size_t size() const { return v_.size(); }
  U8Span span() const { return U8Span(v_.data(), v_.size()); }
  // Cuts to `n` bytes, or grows to `n` filling with `fill`. Growth goes
  // through a fresh buffer so the old one is wiped, not just abandoned.
  void Resize(size_t n, uint8_t fill);

 private:
  void Wipe();
  std::vector<uint8_t> v_;
};

// The password as typed (UTF-8) in the UTF-16LE form the verifiers hash.
// Fails with 3031 for bytes that are not UTF-8: no typed password gives them.
Result<SecretBytes> PasswordUtf16Le(std::string_view utf8);

struct MdDeleter {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
using MdPtr = std::unique_ptr<EVP_MD, MdDeleter>;
struct CipherDeleter {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER, CipherDeleter>;

// The digest of the concatenated `parts` into `out` (EVP_MD_get_size(md)
// bytes). False only when OpenSSL fails.
bool Digest(const EVP_MD* md, std::initializer_list<U8Span> parts,
            uint8_t* out);

// The 4-byte little-endian block key of page `page`.
inline void PageBlockKey(uint32_t page, uint32_t db_key, uint8_t out[4]) {
  uint32_t b = page ^ db_key;
  out[0] = static_cast<uint8_t>(b);
  out[1] = static_cast<uint8_t>(b >> 8);
  out[2] = static_cast<uint8_t>(b >> 16);
  out[3] = static_cast<uint8_t>(b >> 24);
}

// `info` is the whole block at 0x29B (versions and flags included).
Result<std::unique_ptr<PageCipher>> OpenAgile(Bytes info, uint32_t db_key,
                                              const SecretBytes& password);
Result<std::unique_ptr<PageCipher>> OpenCryptoApiRc4(
    Bytes info, uint32_t db_key, const SecretBytes& password);

}  // namespace jet::office_crypto

#endif  // OPENDB_JET_OFFICE_CRYPTO_INTERNAL_H_
