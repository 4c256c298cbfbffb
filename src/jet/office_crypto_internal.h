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

// OpenSSL itself failed (no memory, a provider missing): not the file's
// fault, so not reported as damage.
// OpenSSL's name of an Office hash algorithm ("SHA512" and the like), or
// null for one the engine does not support.
inline const char* OpenSslDigestName(std::string_view office) {
  static constexpr struct {
    std::string_view office;
    const char* openssl;
  } kHashes[] = {{"SHA1", "SHA1"},
                 {"SHA256", "SHA2-256"},
                 {"SHA384", "SHA2-384"},
                 {"SHA512", "SHA2-512"}};
  for (const auto& h : kHashes) {
    if (office == h.office) return h.openssl;
  }
  return nullptr;
}

inline Error CryptoFailed() {
  return Error(kErrCannotOpen,
               "The cryptography library failed while opening the encrypted "
               "database.");
}

// The digest of the concatenated `parts` into `out` (EVP_MD_get_size(md)
// bytes). False only when OpenSSL fails.
bool Digest(const EVP_MD* md, std::initializer_list<U8Span> parts,
            uint8_t* out);

// AES-CBC without padding over the whole blocks of `in` (n bytes) into
// `out`; a partial last block, never in a real file, is copied as it is.
// False only when OpenSSL fails.
bool AesCbc(const EVP_CIPHER* cipher, const uint8_t* key, const uint8_t* iv,
            const uint8_t* in, size_t n, uint8_t* out, bool encrypt);

// The 4-byte little-endian block key of page `page`.
inline void PageBlockKey(uint32_t page, uint32_t db_key, uint8_t out[4]) {
  uint32_t b = page ^ db_key;
  out[0] = static_cast<uint8_t>(b);
  out[1] = static_cast<uint8_t>(b >> 8);
  out[2] = static_cast<uint8_t>(b >> 16);
  out[3] = static_cast<uint8_t>(b >> 24);
}

// Agile: block keys that pick which password-derived key opens which value.
inline constexpr uint8_t kVerifierInputBlock[] = {0xfe, 0xa7, 0xd2, 0x76,
                                                  0x3b, 0x4b, 0x9e, 0x79};
inline constexpr uint8_t kVerifierValueBlock[] = {0xd7, 0xaa, 0x0f, 0x6d,
                                                  0x30, 0x61, 0x34, 0x4e};
inline constexpr uint8_t kKeyValueBlock[] = {0x14, 0x6e, 0x0b, 0xe7,
                                             0xab, 0xac, 0xd0, 0xd6};
// Agile: derived keys and IVs shorter than needed are padded with this.
inline constexpr uint8_t kAgilePadByte = 0x36;
inline constexpr size_t kAesBlockSize = 16;

// Agile: H0 = H(salt + password), then `spin_count` times H(LE32(i) + H).
// False only when OpenSSL fails.
bool SpinPassword(const EVP_MD* md, U8Span salt, const SecretBytes& password,
                  uint32_t spin_count, SecretBytes* spun);
// Agile: the key for one password-encrypted value: H(spun + block), cut or
// padded to `key_bytes`.
bool PasswordBlockKey(const EVP_MD* md, const SecretBytes& spun, U8Span block,
                      size_t key_bytes, SecretBytes* key);

// RC4 CryptoAPI: the RC4 key of block `block` (a page, or 0 for the
// verifier): the first key_bytes of SHA-1(H0 + block). A 40-bit key is fed
// to RC4 as 16 bytes, the rest zeros, as CryptoAPI does. Returns the key
// length to use, 0 when OpenSSL fails.
inline constexpr size_t kRc4KeyBufferSize = 16;
size_t Rc4BlockKey(const EVP_MD* sha1, const SecretBytes& h0,
                   const uint8_t block[4], size_t key_bytes,
                   uint8_t key[kRc4KeyBufferSize]);

// `info` is the whole block at 0x29B (versions and flags included).
Result<std::unique_ptr<PageCipher>> OpenAgile(Bytes info, uint32_t db_key,
                                              const SecretBytes& password);
Result<std::unique_ptr<PageCipher>> OpenCryptoApiRc4(
    Bytes info, uint32_t db_key, const SecretBytes& password);

}  // namespace jet::office_crypto

#endif  // OPENDB_JET_OFFICE_CRYPTO_INTERNAL_H_
