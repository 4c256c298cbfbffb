// Password-encrypted .accdb files: the corpus files with known passwords,
// files encrypted by our writer, and damaged or foreign information blocks.
#include "jet/office_crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "fixture/office_crypto_writer.h"
#include "jet/dao.h"
#include "jet/office_crypto_internal.h"
#include "jet/rc4.h"

namespace jet {
namespace {

// Page p of an image starts at byte p * 4096, so page 3 starts at 12288. Slices, headers and loop
// bounds below all rest on this size.
constexpr uint32_t kPageSize = 4096;

std::filesystem::path CorpusDir() { return OPENDB_CORPUS_DIR; }

// Returns nullopt when the file cannot be opened, which callers take as "not in this corpus" and
// skip. `limit` caps the bytes read, so a test that needs only page 0 does not load the whole
// database. A file shorter than the limit gives a shorter vector.
std::optional<std::vector<std::byte>> ReadFile(
    const std::filesystem::path& path, size_t limit = SIZE_MAX) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> raw;
  raw.resize(std::min<size_t>(limit, std::filesystem::file_size(path)));
  in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
  std::vector<std::byte> out(raw.size());
  std::memcpy(out.data(), raw.data(), raw.size());
  return out;
}

// The database key at 0x3E, read after decoding the header region the way
// every Jet 4 and ACE file encodes it.
uint32_t DbKey(Bytes page0) {
  // Works on a copy, so the caller's page stays encoded. The slice has to begin at 0x18 because an
  // RC4 key stream depends on position: decoding from 0x3E directly would use the wrong stream
  // bytes. Within the slice the key sits at 0x3E - 0x18 = 0x26.
  std::vector<std::byte> region(page0.begin() + 0x18, page0.begin() + 0x98);
  const uint8_t key[] = {0xC7, 0xDA, 0x39, 0x6B};
  Rc4(key).Apply(std::span<std::byte>(region));
  return DecodeU32Le(region.data() + (0x3E - 0x18));
}

// A plain page of any kind the engine knows starts <kind> 01, and a page
// never written is all zeros.
bool LooksLikePlainPage(Bytes page) {
  static constexpr uint8_t kKinds[] = {0x01, 0x02, 0x03, 0x04,
                                       0x05, 0x08, 0x09};
  uint8_t kind = DecodeU8(page.data());
  // Both bytes must match. Random bytes pass this with a chance of 7 in 65536, so a wrongly
  // decrypted file of more than a few pages shows up in the count of bad pages.
  if (DecodeU8(page.data() + 1) == 0x01 &&
      std::find(std::begin(kKinds), std::end(kKinds), kind) !=
          std::end(kKinds)) {
    return true;
  }
  // Reached when the first two bytes fit no known kind. Every byte has to be zero here, so a page
  // with a zero start and other content still counts as bad.
  return std::all_of(page.begin(), page.end(),
                     [](std::byte b) { return b == std::byte{0}; });
}

struct CorpusFile {
  const char* name;
  const char* password;
};

// Every encrypted file of the corpus (MANIFEST.tsv), with its password.
constexpr CorpusFile kEncryptedFiles[] = {
    {"mrdankk-practicalwork16__msaccessdb.accdb", "test123"},
    {"mrdankk-practicalwork16-v1__msaccessdb.accdb", "test123"},
    {"eltonrs25-xtravision__projectdb.accdb", "aakigb"},
    {"dariopereiradp-ibfc__financas.accdb", "dad"},
    {"dariopereiradp-ibfc__logins.accdb", "dad"},
    {"dariopereiradp-ibfc__membros.accdb", "dad"},
    {"dariopereiradp-ibfc-v1__logins.accdb", "dad"},
    {"ayetolusamuel-codelagosbank__codelagos_bank_system.accdb", "codelagos"},
    {"ayetolusamuel-codelagosbank__database.accdb", "setnumd"},
    {"ayetolusamuel-codelagosbank__setnumdstocks.accdb", "brem"},
    {"ayetolusamuel-atm__codelagos_bank_system.accdb", "codelagos"},
    {"ayetolusamuel-addressbook__address.accdb", "addressBook$"},
    // RC4 CryptoAPI: header versions 4.2 with 40 key bits, 3.2 with 0.
    {"ramkendre-mycity__dbmyctmarathisms.accdb", "Mahesh"},
    {"ramkendre-mycity__newschool.accdb", "mahesh"},
    {"ramkendre-mycity__12345678933.accdb", "mahesh"},
};

class OfficeCryptoCorpusTest : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so a checkout without the corpus
  // reports skipped tests rather than failures.
  void SetUp() override {
    if (!std::filesystem::is_directory(CorpusDir())) {
      GTEST_SKIP() << "corpus not found at " << CorpusDir();
    }
  }
};

TEST_F(OfficeCryptoCorpusTest, RightPasswordDecryptsEveryPage) {
  // Counts the files really found. A partial corpus still tests what it has, while a corpus with
  // none of them ends as a skip, not as an empty pass.
  int seen = 0;
  for (const CorpusFile& f : kEncryptedFiles) {
    SCOPED_TRACE(f.name);
    auto file = ReadFile(CorpusDir() / f.name);
    if (!file) continue;
    ++seen;
    // Three pages guarantee that page 2 exists, so the check on its first bytes below is reached
    // for each file.
    ASSERT_GE(file->size(), 3 * kPageSize);
    Bytes all(*file);
    Bytes page0 = all.first(kPageSize);
    ASSERT_TRUE(HasOfficeEncryption(page0));
    // The password opens the cipher, and the database key from the same header goes in with it
    // because the page keys depend on both. The result is used only after the ok() check, since on
    // failure it holds an error and no cipher.
    auto cipher = OpenOfficeEncryption(page0, DbKey(page0), f.password);
    ASSERT_TRUE(cipher.ok()) << cipher.error().ToString();

    std::vector<std::byte> plain(kPageSize);
    int bad_pages = 0;
    // Starts at 1 because page 0 is the header, which is read without the cipher. The division
    // drops a partial page at the end of the file, so subspan stays in range.
    for (uint32_t p = 1; p < all.size() / kPageSize; ++p) {
      (*cipher)->DecryptPage(p, all.subspan(size_t{p} * kPageSize, kPageSize),
                             plain);
      // Page 2 is held to a stricter rule than the others: it must be of kind 0x02, so an all-zero
      // result or another known kind is not enough.
      if (p == 2) {
        EXPECT_EQ(plain[0], std::byte{0x02});
        EXPECT_EQ(plain[1], std::byte{0x01});
      }
      // Counts instead of failing at each page, so a wrong key gives one failure with a total
      // rather than one message per page.
      if (!LooksLikePlainPage(plain)) ++bad_pages;
    }
    EXPECT_EQ(bad_pages, 0);
  }
  if (seen == 0) GTEST_SKIP() << "no encrypted corpus files";
}

TEST_F(OfficeCryptoCorpusTest, MissingOrWrongPasswordIs3031) {
  for (const CorpusFile& f : kEncryptedFiles) {
    // One page is enough here: the password is checked against the information block in page 0,
    // without touching a data page.
    auto file = ReadFile(CorpusDir() / f.name, kPageSize);
    if (!file) continue;
    std::string right = f.password;
    std::string other_case = right;
    // Swaps the case of the first letter, "test123" to "Test123", to prove that the comparison is
    // case-sensitive. This relies on each listed password starting with a letter; with a digit
    // there, the "wrong" password would equal the right one. The casts to unsigned char are needed
    // because the <cctype> functions are undefined for negative char values.
    other_case[0] = static_cast<char>(
        std::isupper(static_cast<unsigned char>(right[0]))
            ? std::tolower(static_cast<unsigned char>(right[0]))
            : std::toupper(static_cast<unsigned char>(right[0])));
    // The empty string stands for no password given. One character more and one character less
    // catch a comparison that stops at the shorter length. The last entry needs a non-empty
    // password, as size() - 1 would otherwise wrap.
    for (const std::string& wrong :
         {std::string(), std::string("wrong"), other_case, right + "x",
          right.substr(0, right.size() - 1)}) {
      SCOPED_TRACE(std::string(f.name) + " with '" + wrong + "'");
      auto cipher = OpenOfficeEncryption(*file, DbKey(*file), wrong);
      ASSERT_FALSE(cipher.ok());
      EXPECT_EQ(cipher.error().number(), kErrNotValidPassword);
      EXPECT_EQ(cipher.error().description(), "Not a valid password.");
    }
  }
}

// Every other corpus file, Jet 3 to ACE, carries no encryption information.
TEST_F(OfficeCryptoCorpusTest, OnlyEncryptedFilesReportEncryption) {
  std::ifstream manifest(CorpusDir() / "MANIFEST.tsv");
  ASSERT_TRUE(manifest);
  std::string line;
  std::getline(manifest, line);  // column names
  int checked = 0;
  while (std::getline(manifest, line)) {
    // The name is the text before the first tab. On a line without a tab, find gives npos and
    // substr takes the whole line.
    std::string name = line.substr(0, line.find('\t'));
    bool encrypted =
        std::any_of(std::begin(kEncryptedFiles), std::end(kEncryptedFiles),
                    [&](const CorpusFile& f) { return name == f.name; });
    auto page0 = ReadFile(CorpusDir() / name, kPageSize);
    if (!page0) continue;
    SCOPED_TRACE(name);
    // Compares in both directions: a listed file must report encryption and any other file in the
    // manifest must not. An encrypted file added to the corpus therefore fails here until it is
    // added to kEncryptedFiles with its password.
    EXPECT_EQ(HasOfficeEncryption(*page0), encrypted);
    ++checked;
  }
  // Guards against a manifest whose files are all absent, which would otherwise pass without one
  // check.
  EXPECT_GT(checked, 0);
}

// --- Files encrypted by our writer ---------------------------------------

constexpr uint32_t kDbKey = 0x5A17C3E9;

// A small ACE 14 image: page 0 a header, pages 1.. data pages whose bytes
// differ from page to page.
std::vector<std::byte> PlainImage(uint32_t pages = 4) {
  // With zero pages the header writes below would run past an empty vector.
  assert(pages >= 1);
  std::vector<std::byte> image(size_t{pages} * kPageSize);
  // Copies the 15 characters without a terminator; the vector is zero-filled, so the byte after
  // them is 0 anyway.
  std::memcpy(image.data() + 4, "Standard ACE DB", 15);
  image[0x14] = std::byte{0x03};
  for (uint32_t p = 1; p < pages; ++p) {
    std::byte* page = image.data() + size_t{p} * kPageSize;
    for (size_t i = 0; i < kPageSize; ++i) {
      // The page number shifts the pattern, so decrypting the wrong page cannot give a match. Byte
      // 2 is 14 + 31 = 45 on page 1 and 14 + 62 = 76 on page 2.
      page[i] = static_cast<std::byte>((i * 7 + p * 31) & 0xFF);
    }
    // Overwrites the first two pattern bytes with the start of a data page, the <kind> 01 form
    // that LooksLikePlainPage also expects.
    page[0] = std::byte{0x01};
    page[1] = std::byte{0x01};
  }
  return image;
}

// `agile` chooses which of the two option sets Encrypt passes on; the other one stays at its
// defaults and is not used.
struct WriterCase {
  const char* name;
  bool agile;
  AgileOptions agile_options;
  Rc4Options rc4_options;
};

// The agile options are hash, key bits and hash rounds; the RC4 options are key bits and major
// header version. The padded case exists because a SHA-1 digest has 20 bytes while an AES-256 key
// needs 32, whereas a SHA-512 digest of 64 bytes has to be cut down instead.
const WriterCase kWriterCases[] = {
    {"agile SHA512 AES-256", true, {"SHA512", 256, 1000}, {}},
    {"agile SHA1 AES-128", true, {"SHA1", 128, 1000}, {}},
    {"agile SHA256 AES-192", true, {"SHA256", 192, 1000}, {}},
    {"agile SHA384 AES-256", true, {"SHA384", 256, 10}, {}},
    {"agile SHA1 AES-256, key padded", true, {"SHA1", 256, 10}, {}},
    {"RC4 40-bit 4.2", false, {}, {40, 4}},
    {"RC4 40-bit 3.2", false, {}, {40, 3}},
    {"RC4 56-bit", false, {}, {56, 4}},
    {"RC4 128-bit", false, {}, {128, 4}},
};

// Encrypts the image in place, so a caller that wants to compare later must keep its own copy of
// the plain bytes.
Status Encrypt(const WriterCase& c, std::vector<std::byte>& image,
               std::string_view password) {
  return c.agile ? EncryptWithAgile(image, kPageSize, kDbKey, password,
                                    c.agile_options)
                 : EncryptWithRc4(image, kPageSize, kDbKey, password,
                                  c.rc4_options);
}

TEST(OfficeCryptoWriterTest, EncryptedImagesOpenOnlyWithTheirPassword) {
  // "Pässwörd😀" has one- to four-byte UTF-8 and a UTF-16 surrogate pair.
  for (std::string password :
       {"dad", "P\xC3\xA4ssw\xC3\xB6rd\xF0\x9F\x98\x80"}) {
    for (const WriterCase& c : kWriterCases) {
      SCOPED_TRACE(std::string(c.name) + " '" + password + "'");
      const std::vector<std::byte> plain = PlainImage();
      std::vector<std::byte> image = plain;
      Status written = Encrypt(c, image, password);
      ASSERT_TRUE(written.ok()) << written.error().ToString();
      Bytes page0 = Bytes(image).first(kPageSize);
      ASSERT_TRUE(HasOfficeEncryption(page0));

      auto cipher = OpenOfficeEncryption(page0, kDbKey, password);
      ASSERT_TRUE(cipher.ok()) << cipher.error().ToString();
      std::vector<std::byte> out(kPageSize);
      for (uint32_t p = 1; p < image.size() / kPageSize; ++p) {
        SCOPED_TRACE(p);
        Bytes stored = Bytes(image).subspan(size_t{p} * kPageSize, kPageSize);
        Bytes want = Bytes(plain).subspan(size_t{p} * kPageSize, kPageSize);
        // Without this check an encryptor that left the pages plain, paired with a decryptor that
        // did nothing, would pass the comparison below.
        EXPECT_FALSE(std::equal(stored.begin(), stored.end(), want.begin()));
        (*cipher)->DecryptPage(p, stored, out);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), want.begin()));
      }

      // Another database key means other page keys, so garbage pages.
      (*cipher)->DecryptPage(1, Bytes(image).subspan(kPageSize, kPageSize),
                             out);
      // Changes a single bit of the database key. Opening still succeeds, because the password
      // check does not involve that key; the difference appears only in the decrypted page. A
      // wrong database key therefore gives no error, just unusable data.
      auto shifted = OpenOfficeEncryption(page0, kDbKey ^ 1, password);
      ASSERT_TRUE(shifted.ok());
      std::vector<std::byte> other(kPageSize);
      (*shifted)->DecryptPage(1, Bytes(image).subspan(kPageSize, kPageSize),
                              other);
      EXPECT_NE(out, other);

      // None of these equals either password of the outer loop. They cover no password, another
      // case, a trailing space and a prefix of the non-ASCII one, so neither trimming nor case
      // folding nor a partial match can slip through.
      for (std::string_view wrong : {"", "Dad", "dad ", "P\xC3\xA4ssw"}) {
        auto refused = OpenOfficeEncryption(page0, kDbKey, wrong);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().number(), kErrNotValidPassword);
      }
    }
  }
}

TEST(OfficeCryptoWriterTest, RefusesWhatTheReaderCannotRead) {
  struct {
    const char* name;
    bool agile;
    AgileOptions agile_options;
    Rc4Options rc4_options;
    size_t extra_bytes;  // past the last whole page
  } cases[] = {
      {"MD5", true, {"MD5", 256, 10}, {}, 0},
      {"AES-512", true, {"SHA512", 512, 10}, {}, 0},
      {"RC4 32-bit", false, {}, {32, 4}, 0},
      {"RC4 version 5", false, {}, {40, 5}, 0},
      {"agile, part of a page", true, {"SHA512", 256, 10}, {}, 100},
      {"RC4, part of a page", false, {}, {40, 4}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> image = PlainImage(2);
    // Appends zero bytes: 8192 + 100 = 8292 is no multiple of 4096, so the last page is
    // incomplete.
    image.resize(image.size() + c.extra_bytes);
    const std::vector<std::byte> before = image;
    Status s =
        c.agile
            ? EncryptWithAgile(image, kPageSize, kDbKey, "dad", c.agile_options)
            : EncryptWithRc4(image, kPageSize, kDbKey, "dad", c.rc4_options);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().number(), kErrUnsupported);
    // A refusal must come before the first write. An image left half encrypted could be neither
    // opened with the password nor read as plain.
    EXPECT_EQ(image, before);
  }
}

// A fixture database encrypted by our writer opens through DBEngine with
// the password of the connect text, and only with it.
TEST(OfficeCryptoEngineTest, EncryptedFixtureOpensWithItsPassword) {
  // Each scheme is paired with a different file version, agile with ACE 14 and RC4 with ACE 12, so
  // both versions go through the engine.
  for (bool agile : {true, false}) {
    SCOPED_TRACE(agile ? "agile" : "RC4");
    fixture::Database db;
    db.version = agile ? fixture::Version::kAce14 : fixture::Version::kAce12;
    fixture::Table people;
    people.name = "People";
    people.columns = {{"ID", fixture::kLong}, {"Name", fixture::kText, 100}};
    people.rows = {{int32_t{1}, std::string("Ann")},
                   {int32_t{2}, std::string("Zo\xC3\xAB")}};
    db.tables.push_back(people);
    std::vector<std::byte> image = fixture::Build(db);
    // Put a database key into the header the way Access does: inside the
    // region encoded with the fixed key.
    constexpr uint32_t kKey = 0xA0C3E5B7;
    std::span<std::byte> region(image.data() + 0x18, 0x80);
    // RC4 is its own inverse: the first pass decodes the region, the second encodes it again with
    // the new key inside. Each pass needs a fresh Rc4 object, since a used one would continue
    // further along its key stream.
    Rc4(fixture::kHeaderKey).Apply(region);
    for (int i = 0; i < 4; ++i) {
      // Stores the low byte first, as DbKey reads it: 0xA0C3E5B7 becomes B7 E5 C3 A0 at 0x3E to
      // 0x41.
      region[0x3E - 0x18 + i] = static_cast<std::byte>(kKey >> (8 * i));
    }
    Rc4(fixture::kHeaderKey).Apply(region);
    // The encryptor must get the same key that was just put into the header. The engine receives
    // only the bytes and the connect text, so with another key here the password would be accepted
    // but the pages would decrypt to garbage.
    Status written =
        agile ? EncryptWithAgile(image, kPageSize, kKey, "s3cr3t",
                                 {"SHA512", 256, 1000})
              : EncryptWithRc4(image, kPageSize, kKey, "s3cr3t", {40, 4});
    ASSERT_TRUE(written.ok()) << written.error().ToString();
    // Covers no password, a wrong one and the right one in another case.
    for (const char* connect :
         {"", "MS Access;PWD=wrong", "MS Access;PWD=S3CR3T"}) {
      SCOPED_TRACE(connect);
      auto refused =
          DBEngine::OpenDatabaseFromBytes(image, "people.accdb", connect);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error().number(), kErrNotValidPassword);
    }
    auto opened = DBEngine::OpenDatabaseFromBytes(image, "people.accdb",
                                                  "MS Access;PWD=s3cr3t");
    ASSERT_TRUE(opened.ok()) << opened.error().ToString();
    auto rs = (*opened)->OpenRecordset("SELECT * FROM [People]");
    ASSERT_TRUE(rs.ok()) << rs.error().ToString();
    std::vector<std::string> names;
    while (!(*rs)->Eof()) {
      // Fields counts from 0, so Fields(1) is the second column, Name.
      names.push_back(FormatValue((*rs)->Fields(1).Value()));
      // The assertion leaves the test when a move fails; otherwise the loop could wait forever for
      // Eof.
      ASSERT_TRUE((*rs)->MoveNext().ok());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Zo\xC3\xAB"}));
  }
}

// --- Foreign and damaged information blocks --------------------------------

// Page 0 of a writer-made image, for editing its information block.
std::vector<std::byte> EncryptedHeader(bool agile) {
  // Two pages give the encryptor one data page to work on; afterwards only page 0 is kept, as that
  // is all OpenOfficeEncryption takes. The 10 hash rounds keep the many opens below quick, and
  // several edits search for the literal text spinCount="10", so changing the number breaks them.
  std::vector<std::byte> image = PlainImage(2);
  Status s = agile ? EncryptWithAgile(image, kPageSize, kDbKey, "dad",
                                      {"SHA512", 256, 10})
                   : EncryptWithRc4(image, kPageSize, kDbKey, "dad", {});
  EXPECT_TRUE(s.ok());
  image.resize(kPageSize);
  return image;
}

// Returns the block as a string, so the agile form can be edited as text and the RC4 form at byte
// offsets. The length is passed explicitly because the block contains zero bytes.
std::string InfoBlock(const std::vector<std::byte>& page0) {
  uint16_t len = DecodeU16Le(page0.data() + kEncryptionInfoLengthOffset);
  return std::string(
      reinterpret_cast<const char*>(page0.data()) + kEncryptionInfoOffset, len);
}

// Writes the length along with the content, so edits may shorten or lengthen the block. Bytes of a
// longer former block stay behind the new end. It returns void because the ASSERT macros need
// that.
void SetInfoBlock(std::vector<std::byte>& page0, const std::string& info) {
  ASSERT_LE(kEncryptionInfoOffset + info.size(), page0.size());
  // Low byte first: a size of 300 (0x012C) is stored as 2C 01.
  page0[kEncryptionInfoLengthOffset] = static_cast<std::byte>(info.size());
  page0[kEncryptionInfoLengthOffset + 1] =
      static_cast<std::byte>(info.size() >> 8);
  std::memcpy(page0.data() + kEncryptionInfoOffset, info.data(), info.size());
}

// Replaces the `nth` (from 0) occurrence of `from` in the block.
std::string Replace(std::string s, const std::string& from,
                    const std::string& to, int nth = 0) {
  size_t at = s.find(from);
  while (at != std::string::npos && nth-- > 0) at = s.find(from, at + 1);
  // A search text that is not found fails the test at once. Otherwise the block would stay intact
  // and the case would seem to show that the reader missed the damage.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Overwrites four bytes in place, low byte first, so 0x660E becomes 0E 66 00 00. The string does
// not grow: off + 4 must not exceed its size.
std::string PutU32At(std::string s, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[off + i] = static_cast<char>(v >> (8 * i));
  return s;
}

// `edit` is a plain function pointer, so the lambdas in the table cannot capture anything. Each
// receives the intact block and returns the changed one.
struct InfoCase {
  const char* name;
  bool agile;
  std::string (*edit)(std::string info);
  int number;
  const char* text;  // part of the error description
};

// In the RC4 blocks the header size is at offset 8 and the header itself starts at 12, with flags
// at +0, cipher id at +8, hash id at +12 and key bits at +16. The verifier takes the last 60
// bytes: salt size 4, salt 16, verifier 16, hash size 4, hash 20. This is why the salt size is
// found at size - 60 and the hash size at size - 24.
const InfoCase kInfoCases[] = {
    // Encryption this program does not do: 3251, naming what.
    {"keyData cipher", true,
     [](std::string s) {
       return Replace(s, "cipherAlgorithm=\"AES\"", "cipherAlgorithm=\"DES\"");
     },
     kErrUnsupported, "cipher 'DES' (keyData"},
    {"encryptedKey chaining", true,
     [](std::string s) {
       // The 1 picks the second occurrence, the one in encryptedKey; the first belongs to keyData.
       // The two elements are checked separately, and the expected text names the one at fault.
       return Replace(s, "ChainingModeCBC", "ChainingModeCFB", 1);
     },
     kErrUnsupported, "'ChainingModeCFB' (encryptedKey"},
    {"hash", true,
     [](std::string s) {
       return Replace(s, "hashAlgorithm=\"SHA512\"", "hashAlgorithm=\"MD5\"");
     },
     kErrUnsupported, "hash 'MD5'"},
    {"key size", true,
     [](std::string s) {
       return Replace(s, "keyBits=\"256\"", "keyBits=\"512\"");
     },
     kErrUnsupported, "512 bits"},
    {"certificate key encryptor", true,
     [](std::string s) {
       s = Replace(s, "keyEncryptor/password\"><",
                   "keyEncryptor/certificate\"><");
       return Replace(s, "p:encryptedKey", "c:encryptedKey");
     },
     kErrUnsupported, "certificate key encryptor"},
    {"extensible version", true,
     [](std::string s) {
       // The explicit length 4 is needed, since a string built from the literal alone would end at
       // the first zero byte. The two 16-bit numbers are major and minor version, so 04 00 03 00
       // reads as 4.3.
       return Replace(s, std::string("\4\0\4\0", 4),
                      std::string("\4\0\3\0", 4));
     },
     kErrUnsupported, "version 4.3"},
    {"RC4 version 1.1", false,
     [](std::string s) {
       return Replace(s, std::string("\4\0\2\0", 4),
                      std::string("\1\0\1\0", 4));
     },
     kErrUnsupported, "version 1.1"},
    {"RC4 header naming AES", false,
     [](std::string s) { return PutU32At(s, 12 + 8, 0x660E); }, kErrUnsupported,
     "AES standard encryption (cipher 0x660E)"},
    {"RC4 header naming MD5", false,
     [](std::string s) { return PutU32At(s, 12 + 12, 0x8003); },
     kErrUnsupported, "hash id 0x8003"},
    {"RC4 key size", false,
     [](std::string s) { return PutU32At(s, 12 + 16, 256); }, kErrUnsupported,
     "256 bits"},
    {"RC4 external provider", false,
     [](std::string s) { return PutU32At(s, 12, 0x14); }, kErrUnsupported,
     "external"},

    // Damage: 3049.
    {"block shorter than its version", true,
     [](std::string s) { return s.substr(0, 6); }, kErrCorrupt,
     "shorter than its version"},
    {"XML cut short", true, [](std::string s) { return s.substr(0, 300); },
     kErrCorrupt, "XML"},
    {"not the encryption element", true,
     [](std::string s) {
       // Renames the opening and the closing tag together, so the XML stays well formed and the
       // error is about the root element rather than about parsing.
       s = Replace(s, "<encryption ", "<decryption ");
       return Replace(s, "</encryption>", "</decryption>");
     },
     kErrCorrupt, "root element is not <encryption>"},
    {"no keyData", true,
     [](std::string s) { return Replace(s, "<keyData ", "<keyDatum "); },
     kErrCorrupt, "no <keyData>"},
    {"spin count too high", true,
     [](std::string s) {
       return Replace(s, "spinCount=\"10\"", "spinCount=\"4000000000\"");
     },
     kErrCorrupt, "spinCount 4000000000"},
    {"spin count not a number", true,
     [](std::string s) {
       // The second character is the letter O, so the value starts like a number but is none. A
       // parser that stopped at the first non-digit would read it as 1.
       return Replace(s, "spinCount=\"10\"", "spinCount=\"1O\"");
     },
     kErrCorrupt, "no number spinCount"},
    {"salt not base64", true,
     [](std::string s) { return Replace(s, "saltValue=\"", "saltValue=\"!"); },
     kErrCorrupt, "saltValue is not base64"},
    {"salt size mismatch", true,
     [](std::string s) {
       // Changes only the declared size; the salt value still decodes to 16 bytes, so the two
       // disagree.
       return Replace(s, "saltSize=\"16\"", "saltSize=\"17\"", 1);
     },
     kErrCorrupt, "saltSize does not match"},
    {"hash size mismatch", true,
     [](std::string s) {
       // A SHA-512 digest has 64 bytes, so a declared 20 contradicts the hash named beside it.
       return Replace(s, "hashSize=\"64\"", "hashSize=\"20\"");
     },
     kErrCorrupt, "hashSize does not match SHA512"},
    {"key value not whole blocks", true,
     [](std::string s) {
       // 19 is the length of the search text up to and including the opening quote, so `at` is the
       // first character of the value. The replacement is valid base64 for 5 bytes, which passes
       // decoding but is no multiple of the 16-byte AES block.
       size_t at = s.find("encryptedKeyValue=\"") + 19;
       return s.replace(at, s.find('"', at) - at, "AAAAAAA=");
     },
     kErrCorrupt, "bad length"},
    {"RC4 header size past the block", false,
     [](std::string s) { return PutU32At(s, 8, 0xFFFF); }, kErrCorrupt,
     "header size does not fit"},
    {"RC4 header too small", false,
     [](std::string s) { return PutU32At(s, 8, 8); }, kErrCorrupt,
     "header size does not fit"},
    {"RC4 salt size", false,
     [](std::string s) { return PutU32At(s, s.size() - 60, 8); }, kErrCorrupt,
     "verifier damaged"},
    {"RC4 verifier hash size", false,
     [](std::string s) { return PutU32At(s, s.size() - 24, 32); }, kErrCorrupt,
     "verifier damaged"},
    {"RC4 verifier cut short", false,
     [](std::string s) { return s.substr(0, s.size() - 1); }, kErrCorrupt,
     "verifier damaged"},
};

TEST(OfficeCryptoInfoTest, ForeignOrDamagedBlocksGiveClearErrors) {
  for (const InfoCase& c : kInfoCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> page0 = EncryptedHeader(c.agile);
    SetInfoBlock(page0, c.edit(InfoBlock(page0)));
    // The damaged block still has to count as encryption. Were it taken for an unencrypted file, a
    // user would get garbage instead of a clear error.
    ASSERT_TRUE(HasOfficeEncryption(page0));
    // Uses the right password, so the failure can come only from the edited block.
    auto cipher = OpenOfficeEncryption(page0, kDbKey, "dad");
    ASSERT_FALSE(cipher.ok());
    EXPECT_EQ(cipher.error().number(), c.number);
    EXPECT_NE(cipher.error().description().find(c.text), std::string::npos)
        << cipher.error().description();
  }
}

// Hash rounds: up to 1,000,000 are hashed (here they check the password
// against a verifier made with 10, so it fails as a wrong one); more are
// refused before the first round, and more than Office allows is damage.
TEST(OfficeCryptoInfoTest, SpinCountAboveTheBoundIsRefusedUnhashed) {
  struct SpinCase {
    const char* spin;
    int number;
    const char* text;
  };
  // Tests both sides of each limit: 1000000 is still hashed and 1000001 is not, 10000000 is
  // unsupported and 10000001 is damage.
  const SpinCase kCases[] = {
      {"1000000", kErrNotValidPassword, "Not a valid password."},
      {"1000001", kErrUnsupported,
       "The database's password is hashed 1000001 times (spinCount); this "
       "program hashes at most 1000000 times."},
      {"10000000", kErrUnsupported,
       "The database's password is hashed 10000000 times (spinCount); this "
       "program hashes at most 1000000 times."},
      {"10000001", kErrCorrupt,
       "The database is damaged and cannot be read: encryption descriptor: "
       "spinCount 10000001 above 10000000 (page 0)."},
  };
  for (const SpinCase& c : kCases) {
    SCOPED_TRACE(c.spin);
    std::vector<std::byte> page0 = EncryptedHeader(true);
    SetInfoBlock(page0, Replace(InfoBlock(page0), "spinCount=\"10\"",
                                std::string("spinCount=\"") + c.spin + "\""));
    // steady_clock never goes back, so a change of the system time cannot distort the measurement.
    auto start = std::chrono::steady_clock::now();
    auto cipher = OpenOfficeEncryption(page0, kDbKey, "dad");
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(cipher.ok());
    EXPECT_EQ(cipher.error().number(), c.number);
    EXPECT_EQ(cipher.error().description(), c.text);
    // Ten million rounds take seconds; a refusal takes none of them.
    if (c.number != kErrNotValidPassword) {
      EXPECT_LT(took, std::chrono::milliseconds(500));
    }
  }
}

TEST(OfficeCryptoInfoTest, LengthPastThePageIsDamage) {
  std::vector<std::byte> page0 = EncryptedHeader(true);
  // 0xFFFF claims 65535 bytes, far more than a 4096-byte page can hold.
  page0[kEncryptionInfoLengthOffset] = std::byte{0xFF};
  page0[kEncryptionInfoLengthOffset + 1] = std::byte{0xFF};
  auto cipher = OpenOfficeEncryption(page0, kDbKey, "dad");
  ASSERT_FALSE(cipher.ok());
  EXPECT_EQ(cipher.error().number(), kErrCorrupt);
  // Nor may a header page too short to hold the length be read past.
  page0.resize(kEncryptionInfoLengthOffset + 1);
  // The page now ends after the first of the two length bytes, so reading the 16-bit length would
  // go one byte past the end.
  EXPECT_FALSE(HasOfficeEncryption(page0));
  EXPECT_FALSE(OpenOfficeEncryption(page0, kDbKey, "dad").ok());
}

// Every cut of a block fails cleanly, and no flipped byte reads outside it
// (run under ASan to see that).
TEST(OfficeCryptoInfoTest, CutOrFlippedBlocksNeverCrash) {
  for (bool agile : {true, false}) {
    SCOPED_TRACE(agile ? "agile" : "RC4");
    std::vector<std::byte> page0 = EncryptedHeader(agile);
    const std::string info = InfoBlock(page0);
    // Starts at 0, a block of no length, and stops one byte short of the full block, which would
    // open.
    for (size_t len = 0; len < info.size(); ++len) {
      std::vector<std::byte> cut = page0;
      SetInfoBlock(cut, info.substr(0, len));
      // Zero the tail so the cut is real rather than only a shorter length.
      std::fill(
          cut.begin() + static_cast<ptrdiff_t>(kEncryptionInfoOffset + len),
          cut.end(), std::byte{0});
      EXPECT_FALSE(OpenOfficeEncryption(cut, kDbKey, "dad").ok()) << len;
    }
    for (size_t i = 0; i < info.size(); ++i) {
      std::string flipped = info;
      // The XOR value is not zero, so each byte really changes. It also turns digits into letters,
      // '1' into 'k' for example, so no flip can raise the spin count and make the loop slow.
      flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
      std::vector<std::byte> damaged = page0;
      SetInfoBlock(damaged, flipped);
      (void)OpenOfficeEncryption(damaged, kDbKey, "dad");
    }
  }
}

TEST(OfficeCryptoInfoTest, HasOfficeEncryptionNeedsAnAceHeaderAndABlock) {
  struct {
    const char* name;
    uint8_t version;
    uint16_t length;
    bool expected;
  } cases[] = {
      {"ACE 14 with a block", 3, 190, true},
      {"ACE 12 with a block", 2, 8, true},
      {"ACE without a block", 3, 0, false},
      {"Jet 4: those bytes mean something else", 1, 190, false},
      {"Jet 3", 0, 190, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> page0(kPageSize);
    page0[0x14] = std::byte{c.version};
    // Writes only the low byte of the length; the high byte stays 0 from the zero-filled page.
    // Lengths in the table therefore have to stay below 256.
    page0[kEncryptionInfoLengthOffset] = static_cast<std::byte>(c.length);
    EXPECT_EQ(HasOfficeEncryption(page0), c.expected);
  }
}

// The four-byte case is U+1F600: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give D83D
// and lower ten bits 0x200 give DE00, stored as 3D D8 00 DE. Among the refused ones, C0 AF would
// decode to a plain slash, ED A0 80 to the surrogate U+D800 and F4 90 80 80 to U+110000.
TEST(OfficeCryptoPasswordTest, Utf8BecomesUtf16Le) {
  struct {
    const char* name;
    std::string utf8;
    std::vector<uint8_t> utf16;  // empty with ok false: refused
    bool ok;
  } cases[] = {
      {"ASCII", "dad", {'d', 0, 'a', 0, 'd', 0}, true},
      {"empty", "", {}, true},
      {"two-byte", "\xC3\xA9", {0xE9, 0x00}, true},
      {"three-byte", "\xE2\x82\xAC", {0xAC, 0x20}, true},
      {"four-byte to a surrogate pair",
       "\xF0\x9F\x98\x80",
       {0x3D, 0xD8, 0x00, 0xDE},
       true},
      {"cut sequence", "a\xC3", {}, false},
      {"stray continuation", "\x80", {}, false},
      {"overlong slash", "\xC0\xAF", {}, false},
      {"encoded surrogate", "\xED\xA0\x80", {}, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = office_crypto::PasswordUtf16Le(c.utf8);
    ASSERT_EQ(got.ok(), c.ok);
    if (!c.ok) {
      // Malformed UTF-8 is reported with the same number as a wrong password, so callers need no
      // separate case for it.
      EXPECT_EQ(got.error().number(), kErrNotValidPassword);
      continue;
    }
    std::vector<uint8_t> bytes(got->data(), got->data() + got->size());
    EXPECT_EQ(bytes, c.utf16);
  }
}

}  // namespace
}  // namespace jet
