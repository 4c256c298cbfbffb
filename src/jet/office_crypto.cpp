// Finds the encryption information of an .accdb header page and hands it to
// the decoder for its version.
#include "jet/office_crypto.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "jet/office_crypto_internal.h"

namespace jet {
namespace office_crypto {

// OPENSSL_cleanse is used because a plain fill of memory that is about to be freed may be
// optimised away. The length stays as it was, and the empty case is skipped because an empty
// vector may have no buffer to point at.
void SecretBytes::Wipe() {
  if (!v_.empty()) OPENSSL_cleanse(v_.data(), v_.size());
}

// Changes the length without leaving a copy of the bytes in memory given back to the heap. The
// cut-off tail is wiped before the vector shrinks, since shrinking keeps the old capacity and what
// lies in it. `fill` matters only when growing.
void SecretBytes::Resize(size_t n, uint8_t fill) {
  if (n <= v_.size()) {
    if (n < v_.size()) OPENSSL_cleanse(v_.data() + n, v_.size() - n);
    v_.resize(n);
    return;
  }
  // Growing the vector in place could move the bytes and free the old buffer unwiped, so the copy
  // is made by hand and the old buffer wiped before it is replaced. Going from 20 to 32 bytes
  // keeps the 20 and adds 12 of `fill`.
  std::vector<uint8_t> grown(n, fill);
  std::copy(v_.begin(), v_.end(), grown.begin());
  Wipe();
  v_ = std::move(grown);
}

// Input that is not well-formed UTF-8 is reported as a wrong password. The result has no byte
// order mark and no terminator, and an empty password gives no bytes.
Result<SecretBytes> PasswordUtf16Le(std::string_view utf8) {
  // At most two UTF-16 units (four bytes) per input byte.
  SecretBytes out(utf8.size() * 4);
  size_t n = 0;
  auto put_unit = [&](uint32_t u) {
    out.data()[n++] = static_cast<uint8_t>(u);
    out.data()[n++] = static_cast<uint8_t>(u >> 8);
  };
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t c = static_cast<uint8_t>(utf8[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    // Length 0 marks a byte that cannot start a character, such as a stray 0x80. The subtraction
    // cannot wrap because i is below the size.
    if (len == 0 || len > utf8.size() - i) return Error::NotValidPassword();
    if (len > 1) {
      // The mask drops the length bits of the lead byte. E2 82 AC starts as 0x02, becomes 0x82,
      // then 0x20AC.
      c &= 0x7Fu >> len;
      for (size_t k = 1; k < len; ++k) {
        uint32_t b = static_cast<uint8_t>(utf8[i + k]);
        if ((b & 0xC0) != 0x80) return Error::NotValidPassword();
        c = (c << 6) | (b & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not text.
      static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return Error::NotValidPassword();
      }
    }
    if (c >= 0x10000) {
      // A surrogate pair: U+1F600 leaves 0xF600, which gives D83D and DE00, stored as 3D D8 00 DE.
      c -= 0x10000;
      put_unit(0xD800 + (c >> 10));
      put_unit(0xDC00 + (c & 0x3FF));
    } else {
      put_unit(c);
    }
    i += len;
  }
  out.Resize(n, 0);
  return out;
}

// Hashes the parts as if they were joined. `out` must have room for the whole digest. A failed
// step falls through to the end so that the context is still freed.
bool Digest(const EVP_MD* md, std::initializer_list<U8Span> parts,
            uint8_t* out) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return false;
  bool ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1;
  for (U8Span part : parts) {
    if (!ok) break;
    ok = EVP_DigestUpdate(ctx, part.data(), part.size()) == 1;
  }
  ok = ok && EVP_DigestFinal_ex(ctx, out, nullptr) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

// Only whole blocks go through the cipher and a shorter tail is copied unchanged: of 4100 bytes,
// 4096 are processed and 4 copied.
bool AesCbc(const EVP_CIPHER* cipher, const uint8_t* key, const uint8_t* iv,
            const uint8_t* in, size_t n, uint8_t* out, bool encrypt) {
  size_t whole = n - n % kAesBlockSize;
  if (whole < n) std::memcpy(out + whole, in + whole, n - whole);
  if (whole == 0) return true;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return false;
  int len = 0;
  // With padding on, decryption would hold back the last block for a final call. With it off, a
  // single update must yield every byte, which the length test confirms.
  bool ok =
      EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
      EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      EVP_CipherUpdate(ctx, out, &len, in, static_cast<int>(whole)) == 1 &&
      static_cast<size_t>(len) == whole;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

}  // namespace office_crypto

namespace {
// Byte 0x14 of page 0: 0 Jet 3, 1 Jet 4, 2 and up ACE.
constexpr size_t kVersionOffset = 0x14;
constexpr uint8_t kFirstAceVersion = 2;
}  // namespace

bool HasOfficeEncryption(Bytes page0) {
  ByteView view(page0);
  uint8_t version = 0;
  uint16_t length = 0;
  if (!view.U8(kVersionOffset, &version) || version < kFirstAceVersion) {
    return false;
  }
  return view.U16(kEncryptionInfoLengthOffset, &length) && length != 0;
}

Result<std::unique_ptr<PageCipher>> OpenOfficeEncryption(
    Bytes page0, uint32_t db_key, std::string_view password) {
  ByteView view(page0);
  uint16_t length = 0;
  Bytes info;
  if (!view.U16(kEncryptionInfoLengthOffset, &length) ||
      !view.Sub(kEncryptionInfoOffset, length, &info)) {
    return Corrupt(0, "encryption information runs past the header page");
  }
  ByteView info_view(info);
  uint16_t major = 0;
  uint16_t minor = 0;
  uint32_t flags = 0;
  // Both decoders rely on these 8 bytes being there. A length of 0 also ends in a corruption
  // error, so callers ask HasOfficeEncryption first.
  if (!info_view.U16(0, &major) || !info_view.U16(2, &minor) ||
      !info_view.U32(4, &flags)) {
    return Corrupt(0, "encryption information shorter than its version");
  }
  JET_ASSIGN_OR_RETURN(office_crypto::SecretBytes utf16,
                       office_crypto::PasswordUtf16Le(password));
  if (major == 4 && minor == 4) {
    return office_crypto::OpenAgile(info, db_key, utf16);
  }
  if (major >= 2 && major <= 4 && minor == 2) {
    return office_crypto::OpenCryptoApiRc4(info, db_key, utf16);
  }
  return Error::Unsupported(
      "The database is encrypted with Office encryption version " +
      std::to_string(major) + "." + std::to_string(minor) +
      ", which this program cannot decrypt.");
}

}  // namespace jet
