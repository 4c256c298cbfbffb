// RC4 CryptoAPI encryption (Access 2007): the binary header, the password
// verifier and the per-page RC4 keys.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "jet/office_crypto_internal.h"
#include "jet/rc4.h"

namespace jet::office_crypto {
namespace {

// The information block (after the 8 bytes of versions and flags):
//   offset  size  meaning
//   8       4     header size H
//   12      H     header:
//                   +0  flags (0x04 CryptoAPI, 0x10 external, 0x20 AES)
//                   +4  extra size          +8  cipher id (0x6801 RC4)
//                   +12 hash id (0x8004)    +16 key bits (0 means 40)
//                   +20 provider type, reserved x2, +32 provider name
//   12+H    4     salt size (16), then the salt
//           16    encrypted verifier
//           4     verifier hash size (20), then the encrypted hash
constexpr size_t kHeaderSizeOffset = 8;
constexpr size_t kHeaderOffset = 12;
constexpr size_t kFixedHeaderSize = 32;
constexpr uint32_t kFlagCryptoApi = 0x04;
constexpr uint32_t kFlagExternal = 0x10;
constexpr uint32_t kFlagAes = 0x20;
constexpr uint32_t kAlgRc4 = 0x6801;
constexpr uint32_t kAlgSha1 = 0x8004;
constexpr size_t kSaltSize = 16;
constexpr size_t kVerifierSize = 16;
constexpr size_t kSha1Size = 20;
constexpr size_t kRc4KeyBytes40 = 5;

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

Error UnsupportedRc4(std::string_view what) {
  return Error::Unsupported("The database is encrypted with " +
                            std::string(what) +
                            ", which this program cannot decrypt.");
}

class Rc4PageCipher : public PageCipher {
 public:
  Rc4PageCipher(MdPtr sha1, SecretBytes h0, size_t key_bytes, uint32_t db_key)
      : sha1_(std::move(sha1)),
        h0_(std::move(h0)),
        key_bytes_(key_bytes),
        db_key_(db_key) {}

  const EVP_MD* sha1() const { return sha1_.get(); }

  void DecryptPage(uint32_t page, Bytes in,
                   std::span<std::byte> out) const override {
    uint8_t block[4];
    PageBlockKey(page, db_key_, block);
    Decrypt(block, in, out);
  }

  // RC4 of `in` into `out` under the key of block key `block`. Also used
  // for the verifier, which is block 0.
  bool Decrypt(const uint8_t block[4], Bytes in,
               std::span<std::byte> out) const {
    uint8_t key[kRc4KeyBufferSize];
    size_t key_len = Rc4BlockKey(sha1_.get(), h0_, block, key_bytes_, key);
    size_t n = std::min(in.size(), out.size());
    if (key_len != 0) {
      Rc4 rc4(U8Span(key, key_len));
      std::copy(in.begin(), in.begin() + static_cast<ptrdiff_t>(n),
                out.begin());
      rc4.Apply(out.first(n));
      OPENSSL_cleanse(&rc4, sizeof rc4);
    } else {
      // Without a key there is nothing to show; zeros read as damage.
      std::fill(out.begin(), out.end(), std::byte{0});
    }
    OPENSSL_cleanse(key, sizeof key);
    return key_len != 0;
  }

 private:
  MdPtr sha1_;
  SecretBytes h0_;
  size_t key_bytes_;
  uint32_t db_key_;
};

}  // namespace

size_t Rc4BlockKey(const EVP_MD* sha1, const SecretBytes& h0,
                   const uint8_t block[4], size_t key_bytes,
                   uint8_t key[kRc4KeyBufferSize]) {
  uint8_t hash[kSha1Size];
  std::fill(key, key + kRc4KeyBufferSize, uint8_t{0});
  bool ok = key_bytes <= kRc4KeyBufferSize &&
            Digest(sha1, {h0.span(), U8Span(block, 4)}, hash);
  if (ok) std::copy(hash, hash + key_bytes, key);
  OPENSSL_cleanse(hash, sizeof hash);
  if (!ok) return 0;
  return key_bytes == kRc4KeyBytes40 ? kRc4KeyBufferSize : key_bytes;
}

Result<std::unique_ptr<PageCipher>> OpenCryptoApiRc4(
    Bytes info, uint32_t db_key, const SecretBytes& password) {
  ByteView view(info);
  uint32_t header_size = 0;
  Bytes header_bytes;
  if (!view.U32(kHeaderSizeOffset, &header_size) ||
      !view.Sub(kHeaderOffset, header_size, &header_bytes) ||
      header_size < kFixedHeaderSize) {
    return Corrupt(0, "RC4 encryption header size does not fit its block");
  }
  ByteView header(header_bytes);
  uint32_t flags = 0, alg = 0, alg_hash = 0, key_bits = 0;
  // The header is at least kFixedHeaderSize bytes, so these reads hold.
  (void)header.U32(0, &flags);
  (void)header.U32(8, &alg);
  (void)header.U32(12, &alg_hash);
  (void)header.U32(16, &key_bits);
  if ((flags & kFlagExternal) != 0) {
    return UnsupportedRc4("an external (extensible) encryption provider");
  }
  if ((flags & kFlagAes) != 0 || (alg >= 0x660E && alg <= 0x6610)) {
    return UnsupportedRc4("AES standard encryption (cipher " + Hex(alg) + ")");
  }
  bool rc4 = alg == kAlgRc4 || (alg == 0 && (flags & kFlagCryptoApi) != 0);
  if (!rc4) return UnsupportedRc4("cipher id " + Hex(alg));
  if (alg_hash != kAlgSha1 && alg_hash != 0) {
    return UnsupportedRc4("RC4 with hash id " + Hex(alg_hash));
  }
  if (key_bits == 0) key_bits = 40;
  if (key_bits < 40 || key_bits > 128 || key_bits % 8 != 0) {
    return UnsupportedRc4("RC4 with a key of " + std::to_string(key_bits) +
                          " bits");
  }

  size_t at = kHeaderOffset + header_size;
  uint32_t salt_size = 0, hash_size = 0;
  Bytes salt, enc_verifier, enc_hash;
  if (!view.U32(at, &salt_size) || salt_size != kSaltSize ||
      !view.Sub(at + 4, kSaltSize, &salt) ||
      !view.Sub(at + 4 + kSaltSize, kVerifierSize, &enc_verifier) ||
      !view.U32(at + 4 + kSaltSize + kVerifierSize, &hash_size) ||
      hash_size != kSha1Size ||
      !view.Sub(at + 8 + kSaltSize + kVerifierSize, kSha1Size, &enc_hash)) {
    return Corrupt(0, "RC4 password verifier damaged or cut short");
  }

  MdPtr sha1(EVP_MD_fetch(nullptr, "SHA1", nullptr));
  SecretBytes h0(kSha1Size);
  if (sha1 == nullptr ||
      !Digest(sha1.get(), {AsU8(salt), password.span()}, h0.data())) {
    return CryptoFailed();
  }
  auto cipher = std::make_unique<Rc4PageCipher>(std::move(sha1), std::move(h0),
                                                key_bits / 8, db_key);

  // The verifier and its hash are one RC4 stream under block 0.
  std::byte plain[kVerifierSize + kSha1Size];
  std::byte stored[kVerifierSize + kSha1Size];
  std::copy(enc_verifier.begin(), enc_verifier.end(), stored);
  std::copy(enc_hash.begin(), enc_hash.end(), stored + kVerifierSize);
  const uint8_t block0[4] = {0, 0, 0, 0};
  bool ok = cipher->Decrypt(block0, Bytes(stored, sizeof stored),
                            std::span<std::byte>(plain, sizeof plain));
  uint8_t hash[kSha1Size];
  ok = ok && Digest(cipher->sha1(), {AsU8(Bytes(plain, kVerifierSize))}, hash);
  bool match = ok && CRYPTO_memcmp(hash, plain + kVerifierSize, kSha1Size) == 0;
  OPENSSL_cleanse(plain, sizeof plain);
  OPENSSL_cleanse(hash, sizeof hash);
  if (!match) return Error::NotValidPassword();
  return std::unique_ptr<PageCipher>(std::move(cipher));
}

}  // namespace jet::office_crypto
