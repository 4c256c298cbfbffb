// Agile encryption (Access 2010 and later): the XML descriptor, the
// password key encryptor and AES-CBC pages.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "jet/office_crypto_internal.h"

namespace jet::office_crypto {
namespace {

// After the 8 bytes of versions and flags the block holds the descriptor:
//   <encryption>
//     <keyData saltValue=... cipherAlgorithm=... keyBits=... .../>
//     <keyEncryptors>
//       <keyEncryptor uri="...password">
//         <p:encryptedKey spinCount=... saltValue=...
//             encryptedVerifierHashInput=... encryptedVerifierHashValue=...
//             encryptedKeyValue=... (and the same cipher attributes)/>
// keyData describes the page cipher; encryptedKey how the password opens
// the page key. Binary values are base64.
constexpr size_t kXmlOffset = 8;
constexpr char kPasswordUri[] =
    "http://schemas.microsoft.com/office/2006/keyEncryptor/password";
constexpr char kCertificateUri[] =
    "http://schemas.microsoft.com/office/2006/keyEncryptor/certificate";
// Office refuses more hash rounds than this: a larger count is damage.
constexpr uint32_t kMaxSpinCount = 10'000'000;
// The most rounds we hash. Access 2010 and later write 100,000 (as every
// encrypted file we have seen does), a twentieth of a second a try; a
// tenth of Office's limit still takes half a second, and a hostile file
// at the limit would cost seconds each time a link or a password retry
// opens it.
constexpr uint32_t kMaxSpinCountTried = 1'000'000;

// For a descriptor that contradicts itself or cannot be read. It names page 0 because the
// descriptor lies in the header page.
Error Damaged(std::string_view what) {
  return Corrupt(0, "encryption descriptor: " + std::string(what));
}

// For a descriptor that is readable but asks for something this code cannot run, so that the user
// is not told the file is damaged.
Error UnsupportedAgile(std::string_view what) {
  return Error::Unsupported("The database is encrypted with " +
                            std::string(what) +
                            ", which this program cannot decrypt.");
}

// The name after any namespace prefix: Office writes "p:encryptedKey" but
// any prefix bound to the same namespace would do.
std::string_view LocalName(const char* name) {
  std::string_view s(name);
  size_t colon = s.rfind(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// Gives the first child element of that name, skipping text and comments. A missing element comes
// back as a null node, and a null parent gives a null node too, so lookups can be chained and
// tested once at the end.
pugi::xml_node Child(pugi::xml_node parent, std::string_view local) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && LocalName(n.name()) == local) {
      return n;
    }
  }
  return pugi::xml_node();
}

// The whole attribute must be decimal digits. from_chars takes no leading space or plus sign, and
// no minus for an unsigned type. A missing or empty attribute, trailing text and a number above 32
// bits all end in the same error.
Result<uint32_t> UintAttr(pugi::xml_node node, const char* name) {
  pugi::xml_attribute a = node.attribute(name);
  std::string_view s = a ? a.value() : "";
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
    return Damaged(std::string(LocalName(node.name())) + " has no number " +
                   name);
  }
  return v;
}

// Strict base64: the whole text, padded, no line breaks (Office writes none).
Result<std::vector<uint8_t>> Base64Attr(pugi::xml_node node, const char* name) {
  std::string_view s = node.attribute(name).value();
  auto bad = [&] {
    return Damaged(std::string(LocalName(node.name())) + " " + name +
                   " is not base64");
  };
  if (s.empty() || s.size() % 4 != 0) return bad();
  std::vector<uint8_t> out;
  out.reserve(s.size() / 4 * 3);
  uint32_t acc = 0;
  size_t pad = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    uint32_t v;
    if (c >= 'A' && c <= 'Z')
      v = static_cast<uint32_t>(c - 'A');
    else if (c >= 'a' && c <= 'z')
      v = static_cast<uint32_t>(c - 'a' + 26);
    else if (c >= '0' && c <= '9')
      v = static_cast<uint32_t>(c - '0' + 52);
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=' && i + 2 >= s.size()) {
      // Padding is accepted only in the last two places and counts as zero bits. The zero bytes it
      // produces are cut off after the loop.
      v = 0;
      ++pad;
    } else
      return bad();
    if (pad != 0 && c != '=') return bad();  // data after padding
    acc = (acc << 6) | v;
    // Four characters of 6 bits make three bytes. "TWE=" gives 19, 22, 4 and 0, which is 0x4D6100,
    // so 4D 61 00 is appended; one pad character then removes the last byte, leaving 4D 61.
    if (i % 4 == 3) {
      out.push_back(static_cast<uint8_t>(acc >> 16));
      out.push_back(static_cast<uint8_t>(acc >> 8));
      out.push_back(static_cast<uint8_t>(acc));
      acc = 0;
    }
  }
  out.resize(out.size() - pad);
  return out;
}

// The cipher and hash one element names, checked against what we can run.
struct Algorithms {
  MdPtr md;
  CipherPtr cipher;
  size_t hash_size = 0;
  size_t key_bytes = 0;
  std::vector<uint8_t> salt;
};

// Reads the attributes that keyData and encryptedKey have in common. The names of cipher, chaining
// and hash are checked before the sizes, so an algorithm that cannot be run is reported as
// unsupported even when its sizes would not pass the checks below.
Result<Algorithms> ReadAlgorithms(pugi::xml_node node) {
  std::string where(LocalName(node.name()));
  std::string_view cipher = node.attribute("cipherAlgorithm").value();
  std::string_view chaining = node.attribute("cipherChaining").value();
  std::string_view hash = node.attribute("hashAlgorithm").value();
  if (cipher != "AES") {
    return UnsupportedAgile("cipher '" + std::string(cipher) + "' (" + where +
                            " cipherAlgorithm; only AES is supported)");
  }
  if (chaining != "ChainingModeCBC") {
    return UnsupportedAgile("chaining '" + std::string(chaining) + "' (" +
                            where + " cipherChaining; only CBC is supported)");
  }
  const char* md_name = OpenSslDigestName(hash);
  if (md_name == nullptr) {
    return UnsupportedAgile("hash '" + std::string(hash) + "' (" + where +
                            " hashAlgorithm)");
  }
  JET_ASSIGN_OR_RETURN(uint32_t key_bits, UintAttr(node, "keyBits"));
  // The three key sizes AES has. The same number later picks the OpenSSL cipher and sets
  // key_bytes, so a key of key_bytes is as long as the cipher will read from the bare pointer
  // AesCbc is given.
  if (key_bits != 128 && key_bits != 192 && key_bits != 256) {
    return UnsupportedAgile("AES with a key of " + std::to_string(key_bits) +
                            " bits (" + where + " keyBits)");
  }
  JET_ASSIGN_OR_RETURN(uint32_t block_size, UintAttr(node, "blockSize"));
  JET_ASSIGN_OR_RETURN(uint32_t hash_size, UintAttr(node, "hashSize"));
  JET_ASSIGN_OR_RETURN(uint32_t salt_size, UintAttr(node, "saltSize"));
  Algorithms a;
  JET_ASSIGN_OR_RETURN(a.salt, Base64Attr(node, "saltValue"));
  if (block_size != kAesBlockSize) {
    return Damaged(where + " blockSize is not 16 for AES");
  }
  if (salt_size != a.salt.size()) {
    return Damaged(where + " saltSize does not match its saltValue");
  }
  // A fetch can fail for a known name when the OpenSSL build or its configuration does not provide
  // the algorithm. This is reported as unsupported, not as damage.
  a.md.reset(EVP_MD_fetch(nullptr, md_name, nullptr));
  std::string cipher_name = "AES-" + std::to_string(key_bits) + "-CBC";
  a.cipher.reset(EVP_CIPHER_fetch(nullptr, cipher_name.c_str(), nullptr));
  if (a.md == nullptr || a.cipher == nullptr) {
    return UnsupportedAgile(cipher_name + " with " + std::string(hash) +
                            " (not available from OpenSSL)");
  }
  // The descriptor's hashSize must agree with the digest itself, because buffers and comparisons
  // are sized from hash_size while OpenSSL writes the digest's own length.
  a.hash_size = static_cast<size_t>(EVP_MD_get_size(a.md.get()));
  if (hash_size != a.hash_size) {
    return Damaged(where + " hashSize does not match " + std::string(hash));
  }
  a.key_bytes = key_bits / 8;
  return a;
}

// Decrypts pages with the key that OpenAgile unwrapped. Nothing is carried from one page to the
// next and the members are not changed, so pages can be read in any order and more than once.
class AgilePageCipher : public PageCipher {
 public:
  AgilePageCipher(Algorithms alg, SecretBytes key, uint32_t db_key)
      : alg_(std::move(alg)), key_(std::move(key)), db_key_(db_key) {}

  void DecryptPage(uint32_t page, Bytes in,
                   std::span<std::byte> out) const override {
    uint8_t block[4];
    PageBlockKey(page, db_key_, block);
    // The digest writes its full length, which may be more than a block, so the buffer has room
    // for the largest one. AES-CBC reads just the first 16 bytes as the IV.
    uint8_t iv[EVP_MAX_MD_SIZE];
    size_t n = std::min(in.size(), out.size());
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    // The IV is the hash of the keyData salt followed by the page's 4-byte block key, while the
    // AES key is the same for the whole file. The salt has to come first, or the first block of
    // the page comes out wrong.
    bool ok =
        Digest(alg_.md.get(), {U8Span(alg_.salt), U8Span(block, 4)}, iv) &&
        AesCbc(alg_.cipher.get(), key_.data(), iv, AsU8(in).data(), n, dst,
               /*encrypt=*/false);
    // Without a key there is nothing to show; zeros read as damage.
    if (!ok) std::fill(out.begin(), out.end(), std::byte{0});
  }

 private:
  Algorithms alg_;
  SecretBytes key_;
  uint32_t db_key_;
};

// Decrypts one value of the password key encryptor, keeping `keep` bytes.
// The IV is the encryptor's salt, cut or padded to a block.
Result<SecretBytes> DecryptWithPassword(const Algorithms& a,
                                        const SecretBytes& spun, U8Span block,
                                        const std::vector<uint8_t>& value,
                                        size_t keep) {
  // The length must be whole blocks because AesCbc would copy a partial one through still
  // encrypted. It must also cover `keep`, or the Resize at the end would make up the missing bytes
  // with zeros.
  if (value.size() % kAesBlockSize != 0 || value.size() < keep) {
    return Damaged("encrypted value has a bad length");
  }
  SecretBytes key;
  SecretBytes iv(a.salt);
  iv.Resize(kAesBlockSize, kAgilePadByte);
  SecretBytes plain(value.size());
  // `block` gives each of the three stored values its own key from the same spun hash, so the slow
  // hashing is done once per open. The IV is the same for all three.
  if (!PasswordBlockKey(a.md.get(), spun, block, a.key_bytes, &key) ||
      !AesCbc(a.cipher.get(), key.data(), iv.data(), value.data(), value.size(),
              plain.data(), /*encrypt=*/false)) {
    return CryptoFailed();
  }
  // Stored values are padded to whole blocks: a 20-byte hash takes 32 bytes, of which the last 12
  // are dropped here.
  plain.Resize(keep, 0);
  return plain;
}

}  // namespace

// Computes H(salt + password), then `spin_count` times H(round number + previous hash), with the
// number as four little-endian bytes counted from 0. A count of 0 leaves the first hash. On
// failure the contents of `spun` must not be used.
bool SpinPassword(const EVP_MD* md, U8Span salt, const SecretBytes& password,
                  uint32_t spin_count, SecretBytes* spun) {
  const size_t hs = static_cast<size_t>(EVP_MD_get_size(md));
  *spun = SecretBytes(hs);
  // One context for every round: the spin is the slow part of an open.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
            EVP_DigestUpdate(ctx, salt.data(), salt.size()) == 1 &&
            EVP_DigestUpdate(ctx, password.data(), password.size()) == 1 &&
            EVP_DigestFinal_ex(ctx, spun->data(), nullptr) == 1;
  for (uint32_t i = 0; ok && i < spin_count; ++i) {
    uint8_t le[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                     static_cast<uint8_t>(i >> 16),
                     static_cast<uint8_t>(i >> 24)};
    // A null digest keeps the one already set in the context, which saves setting it up again each
    // round. The round number goes in before the previous hash. Writing the result over `spun` is
    // fine because the update has already consumed those bytes.
    ok = EVP_DigestInit_ex(ctx, nullptr, nullptr) == 1 &&
         EVP_DigestUpdate(ctx, le, 4) == 1 &&
         EVP_DigestUpdate(ctx, spun->data(), hs) == 1 &&
         EVP_DigestFinal_ex(ctx, spun->data(), nullptr) == 1;
  }
  EVP_MD_CTX_free(ctx);
  return ok;
}

// The key is the hash of the spun hash and `block`, fitted to the cipher: a 64-byte digest is cut
// to its first 32 bytes for AES-256, and a 20-byte one is filled up with 12 pad bytes.
bool PasswordBlockKey(const EVP_MD* md, const SecretBytes& spun, U8Span block,
                      size_t key_bytes, SecretBytes* key) {
  *key = SecretBytes(static_cast<size_t>(EVP_MD_get_size(md)));
  if (!Digest(md, {spun.span(), block}, key->data())) return false;
  key->Resize(key_bytes, kAgilePadByte);
  return true;
}

// Picks the password encryptor out of the XML, hashes the password, checks it against the verifier
// and only then unwraps the page key. The check has to come first: a wrong password would still
// unwrap something of the right length, and every page would decrypt to noise without an error.
Result<std::unique_ptr<PageCipher>> OpenAgile(Bytes info, uint32_t db_key,
                                              const SecretBytes& password) {
  if (info.size() <= kXmlOffset) return Damaged("no XML");
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(info.data() + kXmlOffset, info.size() - kXmlOffset,
                      pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) return Damaged(std::string("XML: ") + parsed.description());
  pugi::xml_node root = doc.document_element();
  if (LocalName(root.name()) != "encryption") {
    return Damaged("root element is not <encryption>");
  }
  pugi::xml_node key_data = Child(root, "keyData");
  if (!key_data) return Damaged("no <keyData>");

  pugi::xml_node encrypted_key;
  bool certificate = false;
  pugi::xml_node encryptors = Child(root, "keyEncryptors");
  // A file may list several encryptors. A certificate one is only noted, since it matters just
  // when no password encryptor is found. If the keyEncryptors element is missing, the loop does
  // not run and the file is reported as damaged.
  for (pugi::xml_node e = encryptors.first_child(); e; e = e.next_sibling()) {
    if (LocalName(e.name()) != "keyEncryptor") continue;
    std::string_view uri = e.attribute("uri").value();
    if (uri == kPasswordUri) encrypted_key = Child(e, "encryptedKey");
    if (uri == kCertificateUri) certificate = true;
  }
  if (!encrypted_key) {
    if (certificate) {
      return UnsupportedAgile("a certificate key encryptor (no password)");
    }
    return Damaged("no password <encryptedKey>");
  }

  // The two elements may name different hashes and key sizes. pw_alg serves everything derived
  // from the password; page_alg serves the pages and sets how long the unwrapped key must be.
  JET_ASSIGN_OR_RETURN(Algorithms page_alg, ReadAlgorithms(key_data));
  JET_ASSIGN_OR_RETURN(Algorithms pw_alg, ReadAlgorithms(encrypted_key));
  JET_ASSIGN_OR_RETURN(uint32_t spin_count,
                       UintAttr(encrypted_key, "spinCount"));
  // Tested before any hashing, so a huge count costs no time. 100,000 passes, 5,000,000 is
  // reported as unsupported and 20,000,000 as damage.
  if (spin_count > kMaxSpinCount) {
    return Damaged("spinCount " + std::to_string(spin_count) +
                   " above 10000000");
  }
  if (spin_count > kMaxSpinCountTried) {
    return Error::Unsupported(
        "The database's password is hashed " + std::to_string(spin_count) +
        " times (spinCount); this program hashes at most 1000000 times.");
  }
  // All three values are decoded before the spin, so text that is not base64 is reported without
  // waiting for the hash rounds.
  JET_ASSIGN_OR_RETURN(std::vector<uint8_t> enc_input,
                       Base64Attr(encrypted_key, "encryptedVerifierHashInput"));
  JET_ASSIGN_OR_RETURN(std::vector<uint8_t> enc_value,
                       Base64Attr(encrypted_key, "encryptedVerifierHashValue"));
  JET_ASSIGN_OR_RETURN(std::vector<uint8_t> enc_key,
                       Base64Attr(encrypted_key, "encryptedKeyValue"));

  const size_t hs = pw_alg.hash_size;
  SecretBytes spun;
  if (!SpinPassword(pw_alg.md.get(), pw_alg.salt, password, spin_count,
                    &spun)) {
    return CryptoFailed();
  }

  // The verifier is a value and its hash, encrypted separately. The input is taken to be as long
  // as the encryptor's salt, and the hash as long as the digest; padding after either must be left
  // out, or the hashes would differ even for the right password.
  JET_ASSIGN_OR_RETURN(
      SecretBytes input,
      DecryptWithPassword(pw_alg, spun, U8Span(kVerifierInputBlock), enc_input,
                          pw_alg.salt.size()));
  JET_ASSIGN_OR_RETURN(
      SecretBytes value,
      DecryptWithPassword(pw_alg, spun, U8Span(kVerifierValueBlock), enc_value,
                          hs));
  SecretBytes input_hash(hs);
  if (!Digest(pw_alg.md.get(), {input.span()}, input_hash.data())) {
    return CryptoFailed();
  }
  // With padding off, decryption succeeds under any key, so this comparison is the only sign of a
  // wrong password. CRYPTO_memcmp takes the same time wherever the bytes differ. Both buffers hold
  // exactly hs bytes.
  if (CRYPTO_memcmp(input_hash.data(), value.data(), hs) != 0) {
    return Error::NotValidPassword();
  }
  // The page key is encrypted with the encryptor's cipher but kept at the length keyData asks for.
  // A stored value shorter than that is reported as damage by DecryptWithPassword.
  JET_ASSIGN_OR_RETURN(SecretBytes key,
                       DecryptWithPassword(pw_alg, spun, U8Span(kKeyValueBlock),
                                           enc_key, page_alg.key_bytes));
  return std::unique_ptr<PageCipher>(std::make_unique<AgilePageCipher>(
      std::move(page_alg), std::move(key), db_key));
}

}  // namespace jet::office_crypto
