// Writes the encryption information of an .accdb and encrypts its pages.
#include "jet/office_crypto_writer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <string>
#include <vector>

#include "jet/office_crypto.h"
#include "jet/office_crypto_internal.h"
#include "jet/rc4.h"

namespace jet {
namespace {

using office_crypto::AesCbc;
using office_crypto::CipherPtr;
using office_crypto::CryptoFailed;
using office_crypto::Digest;
using office_crypto::kAesBlockSize;
using office_crypto::MdPtr;
using office_crypto::PageBlockKey;
using office_crypto::SecretBytes;
using office_crypto::U8Span;

constexpr size_t kSaltSize = 16;
constexpr size_t kSha1Size = 20;

Error Refused(std::string_view what) {
  return Error::Unsupported("Cannot write encryption with " +
                            std::string(what) + ".");
}

// Both encryptors run this before they change anything. `block` is 16 for AES, because AesCbc
// copies a partial last block unencrypted, and 1 for RC4, which takes any length. An empty image
// is refused, so page 0 exists afterwards.
Status CheckImage(std::span<std::byte> image, uint32_t page_size,
                  size_t block) {
  if (page_size == 0 || page_size % block != 0 || image.empty() ||
      image.size() % page_size != 0) {
    return Refused("an image that is not whole pages of a block multiple");
  }
  return Status::Ok();
}

Status WriteInfo(std::span<std::byte> image, uint32_t page_size,
                 const std::vector<uint8_t>& info) {
  // The length field has two bytes, hence the 0xFFFF limit. The bounds check uses the page size,
  // not the image size, so the information can't spill into page 1. Both tests come before the
  // first write.
  if (info.size() > 0xFFFF ||
      !InBounds(page_size, kEncryptionInfoOffset, info.size())) {
    return Refused("information too large for the header page");
  }
  // Low byte first: a length of 0x1234 is stored as 34 12.
  image[kEncryptionInfoLengthOffset] = static_cast<std::byte>(info.size());
  image[kEncryptionInfoLengthOffset + 1] =
      static_cast<std::byte>(info.size() >> 8);
  std::memcpy(image.data() + kEncryptionInfoOffset, info.data(), info.size());
  return Status::Ok();
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so the whole value is little-endian: 0x8004 becomes 04 80 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

std::string Base64(U8Span data) {
  // EVP_EncodeBlock writes 4 characters per started group of 3 bytes, plus a NUL that its return
  // value leaves out. A 16-byte salt needs 4 * 6 + 1 = 25 bytes, and the resize below keeps 24.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          data.data(), static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool Random(uint8_t* out, size_t n) {
  return RAND_bytes(out, static_cast<int>(n)) == 1;
}

// The cipher attributes written on both keyData and encryptedKey.
std::string CipherAttributes(const AgileOptions& o, size_t hash_size,
                             U8Span salt) {
  // hashSize is the digest's true length, even though the encrypted hash is padded to whole AES
  // blocks. The hash keeps its Office name, not OpenSSL's; it needs no XML escaping because the
  // caller has matched it against a fixed table.
  return "saltSize=\"" + std::to_string(salt.size()) +
         "\" blockSize=\"16\" keyBits=\"" + std::to_string(o.key_bits) +
         "\" hashSize=\"" + std::to_string(hash_size) +
         "\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" "
         "hashAlgorithm=\"" +
         std::string(o.hash) + "\" saltValue=\"" + Base64(salt) + "\"";
}

}  // namespace

// Pages are encrypted under a random key, not one derived from the password. The password only
// encrypts that key and the verifier pair, and all three go into the XML on page 0.
Status EncryptWithAgile(std::span<std::byte> image, uint32_t page_size,
                        uint32_t db_key, std::string_view password,
                        const AgileOptions& options) {
  static constexpr struct {
    std::string_view office;
    const char* openssl;
  } kHashes[] = {{"SHA1", "SHA1"},
                 {"SHA256", "SHA2-256"},
                 {"SHA384", "SHA2-384"},
                 {"SHA512", "SHA2-512"}};
  const char* md_name = nullptr;
  for (const auto& h : kHashes) {
    // The match is exact and case-sensitive, so "sha512" is refused.
    if (options.hash == h.office) md_name = h.openssl;
  }
  if (md_name == nullptr) return Refused("hash " + std::string(options.hash));
  if (options.key_bits != 128 && options.key_bits != 192 &&
      options.key_bits != 256) {
    return Refused("AES keys of " + std::to_string(options.key_bits) + " bits");
  }
  JET_RETURN_IF_ERROR(CheckImage(image, page_size, kAesBlockSize));
  JET_ASSIGN_OR_RETURN(SecretBytes utf16,
                       office_crypto::PasswordUtf16Le(password));

  MdPtr md(EVP_MD_fetch(nullptr, md_name, nullptr));
  std::string cipher_name = "AES-" + std::to_string(options.key_bits) + "-CBC";
  CipherPtr cipher(EVP_CIPHER_fetch(nullptr, cipher_name.c_str(), nullptr));
  if (md == nullptr || cipher == nullptr) return CryptoFailed();
  const size_t hs = static_cast<size_t>(EVP_MD_get_size(md.get()));
  const size_t key_bytes = options.key_bits / 8;
  // Rounds up to whole AES blocks, since the cipher adds no padding: 20 (SHA-1) and 24 (a 192-bit
  // key) become 32, while 16, 48 and 64 stay.
  auto round_up = [](size_t n) {
    return (n + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize;
  };

  uint8_t data_salt[kSaltSize];
  uint8_t key_salt[kSaltSize];
  SecretBytes secret(round_up(key_bytes));  // zero padding to a block
  SecretBytes verifier(kSaltSize);
  // The digest fills the first hs bytes and the rest stay zero: 12 zeros for SHA-1.
  SecretBytes verifier_hash(round_up(hs));
  SecretBytes spun;
  // The slow spin runs once, over key_salt, and `spun` then serves all three values below.
  // data_salt takes no part in it; it is used only for the page IVs.
  if (!Random(data_salt, kSaltSize) || !Random(key_salt, kSaltSize) ||
      !Random(secret.data(), key_bytes) ||
      !Random(verifier.data(), verifier.size()) ||
      !Digest(md.get(), {verifier.span()}, verifier_hash.data()) ||
      !office_crypto::SpinPassword(md.get(), U8Span(key_salt), utf16,
                                   options.spin_count, &spun)) {
    return CryptoFailed();
  }

  // Each value under its own password-derived key, IV the encryptor salt.
  auto encrypt_value = [&](U8Span block, const SecretBytes& plain,
                           std::string* out) {
    SecretBytes key;
    // Ciphertext is as long as the plaintext, so `plain` must already be whole blocks; the three
    // buffers passed in are sized that way.
    std::vector<uint8_t> enc(plain.size());
    if (!office_crypto::PasswordBlockKey(md.get(), spun, block, key_bytes,
                                         &key) ||
        !AesCbc(cipher.get(), key.data(), key_salt, plain.data(), plain.size(),
                enc.data(), /*encrypt=*/true)) {
      return false;
    }
    *out = Base64(enc);
    return true;
  };
  std::string enc_input, enc_value, enc_key;
  if (!encrypt_value(U8Span(office_crypto::kVerifierInputBlock), verifier,
                     &enc_input) ||
      !encrypt_value(U8Span(office_crypto::kVerifierValueBlock), verifier_hash,
                     &enc_value) ||
      !encrypt_value(U8Span(office_crypto::kKeyValueBlock), secret, &enc_key)) {
    return CryptoFailed();
  }

  // keyData carries data_salt and encryptedKey carries key_salt. Swapped, a reader would derive
  // wrong page IVs and wrong password keys.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<encryption "
      "xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
      "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/"
      "password\" "
      "xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/"
      "certificate\"><keyData " +
      CipherAttributes(options, hs, U8Span(data_salt)) +
      "/><keyEncryptors><keyEncryptor "
      "uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/"
      "password\"><p:encryptedKey spinCount=\"" +
      std::to_string(options.spin_count) + "\" " +
      CipherAttributes(options, hs, U8Span(key_salt)) +
      " encryptedVerifierHashInput=\"" + enc_input +
      "\" encryptedVerifierHashValue=\"" + enc_value +
      "\" encryptedKeyValue=\"" + enc_key +
      "\"/></keyEncryptor></keyEncryptors></encryption>";
  std::vector<uint8_t> info;
  PutU16(info, 4);
  PutU16(info, 4);
  PutU32(info, 0x40);  // agile
  info.insert(info.end(), xml.begin(), xml.end());
  // This is the last step that can refuse, so it comes before any page is encrypted.
  JET_RETURN_IF_ERROR(WriteInfo(image, page_size, info));

  uint32_t pages = static_cast<uint32_t>(image.size() / page_size);
  std::vector<uint8_t> plain(page_size);
  // Page 0 stays unencrypted because it holds what is needed to open the rest. A one-page image
  // skips the loop.
  for (uint32_t p = 1; p < pages; ++p) {
    uint8_t block[4];
    // Sized for the longest digest, as Digest writes all of it; AES-CBC uses only the first 16
    // bytes. With page 5 and db_key 0x01020304 the block key is 0x01020301, hashed as 01 03 02 01.
    uint8_t iv[EVP_MAX_MD_SIZE];
    PageBlockKey(p, db_key, block);
    auto* page =
        reinterpret_cast<uint8_t*>(image.data()) + size_t{p} * page_size;
    std::memcpy(plain.data(), page, page_size);
    if (!Digest(md.get(), {U8Span(data_salt), U8Span(block, 4)}, iv) ||
        !AesCbc(cipher.get(), secret.data(), iv, plain.data(), page_size, page,
                /*encrypt=*/true)) {
      return CryptoFailed();
    }
  }
  // This plain vector, unlike SecretBytes, doesn't wipe itself, and it still holds the last page's
  // cleartext.
  OPENSSL_cleanse(plain.data(), plain.size());
  return Status::Ok();
}

// Here the password does lead to the page keys: H0 = SHA-1(salt + password), with no spinning, and
// each page key is cut from SHA-1(H0 + block key).
Status EncryptWithRc4(std::span<std::byte> image, uint32_t page_size,
                      uint32_t db_key, std::string_view password,
                      const Rc4Options& options) {
  if (options.key_bits < 40 || options.key_bits > 128 ||
      options.key_bits % 8 != 0) {
    return Refused("RC4 keys of " + std::to_string(options.key_bits) + " bits");
  }
  if (options.major_version < 2 || options.major_version > 4) {
    return Refused("RC4 header version " +
                   std::to_string(options.major_version) + ".2");
  }
  JET_RETURN_IF_ERROR(CheckImage(image, page_size, 1));
  JET_ASSIGN_OR_RETURN(SecretBytes utf16,
                       office_crypto::PasswordUtf16Le(password));
  MdPtr sha1(EVP_MD_fetch(nullptr, "SHA1", nullptr));
  if (sha1 == nullptr) return CryptoFailed();
  const size_t key_bytes = options.key_bits / 8;

  uint8_t salt[kSaltSize];
  SecretBytes h0(kSha1Size);
  // The verifier and its SHA-1, encrypted as one RC4 stream under block 0.
  SecretBytes verifier(kSaltSize + kSha1Size);
  uint8_t key[office_crypto::kRc4KeyBufferSize];
  const uint8_t block0[4] = {0, 0, 0, 0};
  size_t key_len = 0;
  // The order matters: the random verifier fills the first 16 bytes before its digest is written
  // behind them, and H0 must exist before Rc4BlockKey reads it. For a 40-bit key, key_len comes
  // back as 16, not 5.
  if (!Random(salt, kSaltSize) || !Random(verifier.data(), kSaltSize) ||
      !Digest(sha1.get(), {U8Span(verifier.data(), kSaltSize)},
              verifier.data() + kSaltSize) ||
      !Digest(sha1.get(), {U8Span(salt), utf16.span()}, h0.data()) ||
      (key_len = office_crypto::Rc4BlockKey(sha1.get(), h0, block0, key_bytes,
                                            key)) == 0) {
    return CryptoFailed();
  }
  {
    // One pass over all 36 bytes, so the hash continues the key stream at byte 16. Restarting RC4
    // for it would make the password check fail. The cipher state is wiped because it is derived
    // from the key.
    Rc4 rc4(U8Span(key, key_len));
    rc4.Apply(std::span<uint8_t>(verifier.data(), verifier.size()));
    OPENSSL_cleanse(&rc4, sizeof rc4);
  }

  std::u16string provider =
      key_bytes == 5 ? u"Microsoft Base Cryptographic Provider v1.0"
                     : u"Microsoft Enhanced Cryptographic Provider v1.0";
  std::vector<uint8_t> header;
  PutU32(header, 0x04);    // CryptoAPI
  PutU32(header, 0);       // no extra data
  PutU32(header, 0x6801);  // RC4
  PutU32(header, 0x8004);  // SHA-1
  PutU32(header, options.key_bits);
  PutU32(header, 1);  // PROV_RSA_FULL
  PutU32(header, 0);
  PutU32(header, 0);
  // The name is UTF-16LE and its terminator counts in the header size. The 40-bit provider has 42
  // characters, giving 32 + 84 + 2 = 118 bytes.
  for (char16_t c : provider) PutU16(header, c);
  PutU16(header, 0);

  std::vector<uint8_t> info;
  PutU16(info, options.major_version);
  PutU16(info, 2);
  PutU32(info, 0x04);
  // The salt size is found by adding this length to 12, so with a 118-byte header it sits at
  // offset 130 and the whole block is 190 bytes.
  PutU32(info, static_cast<uint32_t>(header.size()));
  info.insert(info.end(), header.begin(), header.end());
  PutU32(info, kSaltSize);
  info.insert(info.end(), salt, salt + kSaltSize);
  info.insert(info.end(), verifier.data(), verifier.data() + kSaltSize);
  PutU32(info, kSha1Size);
  info.insert(info.end(), verifier.data() + kSaltSize,
              verifier.data() + verifier.size());
  JET_RETURN_IF_ERROR(WriteInfo(image, page_size, info));

  uint32_t pages = static_cast<uint32_t>(image.size() / page_size);
  for (uint32_t p = 1; p < pages; ++p) {
    uint8_t block[4];
    PageBlockKey(p, db_key, block);
    // A new key and a new cipher state for each page let any page be decrypted without the ones
    // before it.
    key_len = office_crypto::Rc4BlockKey(sha1.get(), h0, block, key_bytes, key);
    if (key_len == 0) return CryptoFailed();
    Rc4 rc4(U8Span(key, key_len));
    // RC4 works in place, so no cleartext copy is needed as in the AES loop.
    rc4.Apply(image.subspan(size_t{p} * page_size, page_size));
    OPENSSL_cleanse(&rc4, sizeof rc4);
  }
  OPENSSL_cleanse(key, sizeof key);
  return Status::Ok();
}

}  // namespace jet
