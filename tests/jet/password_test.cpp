// Database passwords and encoded pages, on fixture files opened through
// DBEngine, and the password field's layout checked against real files.
#include "jet/password.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fixture/jet_protect.h"
#include "fixture/jet_writer.h"
#include "jet/dao.h"
#include "jet/header.h"
#include "support/open_bytes.h"
#include "support/temp_dir.h"

namespace jet {
namespace {

using fixture::Version;

fixture::Database Sample(Version version) {
  fixture::Database db;
  db.version = version;
  fixture::Table t;
  t.name = "People";
  t.columns = {{"Id", fixture::kLong},
               {"Name", fixture::kText, 50},
               {"Notes", fixture::kMemo}};
  // A memo longer than a page: its chain crosses pages, all encoded.
  t.rows = {{1, std::string("Ann"), std::string(5000, 'n')},
            {2, std::string("Bob"), Null{}}};
  db.tables.push_back(t);
  return db;
}

test_support::OpenedBytes Open(const fixture::Image& image,
                               const std::string& connect,
                               const OpenSettings& settings = {}) {
  return test_support::OpenBytes(image.Flatten(), connect, settings);
}

// Every Name and the length of every Notes value of People, in row order.
std::string ReadPeople(Database& db) {
  auto rs = db.OpenTable("People");
  if (!rs.ok()) return "open failed: " + rs.error().description();
  std::string out;
  for (; !(*rs)->Eof();) {
    const Value& name = (*rs)->Fields(1).Value();
    const Value& notes = (*rs)->Fields(2).Value();
    out += std::get<std::string>(name) + ":";
    out += IsNull(notes) ? "null"
                         : std::to_string(std::get<std::string>(notes).size());
    out += ";";
    if (!(*rs)->MoveNext().ok()) return out + "move failed";
  }
  return out;
}

constexpr char kPeople[] = "Ann:5000;Bob:null;";

struct ConnectCase {
  const char* name;
  const char* stored;  // "" : no password
  const char* connect;
  bool opens;
};

const ConnectCase kConnectCases[] = {
    {"none_stored_none_given", "", "", true},
    {"none_stored_one_given", "", ";PWD=whatever", true},
    {"missing", "Secret", "", false},
    {"empty_value", "Secret", "MS Access;PWD=", false},
    {"wrong", "Secret", ";PWD=Terces", false},
    {"case_differs", "Secret", ";PWD=secret", false},
    {"prefix", "Secret", ";PWD=Secre", false},
    {"longer", "Secret", ";PWD=Secret1", false},
    {"space_kept", "Secret", ";PWD= Secret", false},
    {"ms_access_form", "Secret", "MS Access;PWD=Secret", true},
    {"lower_key", "Secret", ";pwd=Secret", true},
    {"bare_key", "Secret", "PWD=Secret", true},
    {"other_keys_before", "Secret", "MS Access;UID=admin;PWD=Secret", true},
    // After PWD= all is the password: a ';' after it is one of its own.
    {"semicolon_after", "Secret", "MS Access;UID=admin;PWD=Secret;", false},
    {"semicolon_stored", "Secret;", "MS Access;UID=admin;PWD=Secret;", true},
    {"key_after", "Secret", "MS Access;PWD=Secret;DATABASE=x.mdb", false},
};

// Both readings of the password on the same texts, and the keys beside it.
TEST(ConnectTextTest, PasswordOfAnOpenAndOfAStoredLink) {
  struct Case {
    const char* connect;
    std::optional<std::string> given;   // ConnectPassword
    std::optional<std::string> stored;  // StoredConnectPassword
    std::optional<std::string> database;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {"MS Access;PWD=a;b", "a;b", "a;b", none},
      {"MS Access;PWD=x;DATABASE=y", "x;DATABASE=y", "x", "y"},
      {"MS Access;PWD=a;b;DATABASE=C:\\y.mdb", "a;b;DATABASE=C:\\y.mdb", "a;b",
       "C:\\y.mdb"},
      {"MS Access;PWD=a;b=c;DATABASE=y", "a;b=c;DATABASE=y", "a", "y"},
      {"MS Access;PWD=x; Database =y", "x; Database =y", "x", "y"},
      {"MS Access;PWD=x;Trusted_Connection=1", "x;Trusted_Connection=1", "x",
       none},
      {"MS Access;PWD=x;PWD=y", "x;PWD=y", "x", none},
      // After a ';', only a word and '=' is a key.
      {"MS Access;PWD=a;b-c=d", "a;b-c=d", "a;b-c=d", none},
      {"MS Access;PWD=a;=b; ;", "a;=b; ;", "a;=b; ;", none},
      {"MS Access;PWD=a;\xC3\xA9=b", "a;\xC3\xA9=b", "a;\xC3\xA9=b", none},
      {"MS Access;PWD=x;", "x;", "x;", none},
      {"MS Access;PWD=;", ";", ";", none},
      {"MS Access;PWD==", "=", "=", none},
      {"MS Access;PWD=", "", "", none},
      {"MS Access;PWD= x ", " x ", " x ", none},
      {"MS Access; pwd =x=y", "x=y", "x=y", none},
      {"UID=admin;PWD=s", "s", "s", none},
      {"DATABASE=C:\\PWD=x;PWD=y", "y", "y", "C:\\PWD=x"},
      {"MS Access;XPWD=a;PWD=b", "b", "b", none},
      {"MS Access;PWDX=a", none, none, none},
      {"MS Access", none, none, none},
      {"", none, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connect);
    EXPECT_EQ(ConnectPassword(c.connect), c.given);
    EXPECT_EQ(StoredConnectPassword(c.connect), c.stored);
    EXPECT_EQ(ConnectValue(c.connect, "DATABASE"), c.database);
  }
}

// The window's text, "MS Access;PWD=" and the password as typed, opens a
// file on disk whatever the password holds; one character short does not.
TEST(ConnectTextTest, WindowsFormOpensAnyPassword) {
  const char* passwords[] = {"a;b",          ";",        "ends;", "p=q",
                             "x;DATABASE=y", " ;PWD=z;", ";;=;"};
  test_support::ScopedTempDir dir;
  for (Version v : {Version::kJet3, Version::kJet4}) {
    for (const char* password : passwords) {
      SCOPED_TRACE(password);
      fixture::Image image = fixture::BuildImage(Sample(v));
      fixture::SetPassword(image, password);
      std::string path = dir.File("protected.mdb");
      fixture::WriteImage(image, path);
      std::string typed = password;
      auto db =
          DBEngine::OpenDatabase(path, false, true, "MS Access;PWD=" + typed);
      ASSERT_TRUE(db.ok()) << db.error().description();
      EXPECT_EQ(ReadPeople(**db), kPeople);
      typed.pop_back();
      auto short_one =
          DBEngine::OpenDatabase(path, false, true, "MS Access;PWD=" + typed);
      ASSERT_FALSE(short_one.ok());
      EXPECT_EQ(short_one.error().number(), kErrNotValidPassword);
    }
  }
}

// A link's stored text keeps DATABASE after PWD; the source's password,
// ';' in it, is what comes before.
TEST(ConnectTextTest, LinkToAFileWhosePasswordHoldsASemicolon) {
  test_support::ScopedTempDir dir;
  const std::string source = dir.File("source.mdb");
  fixture::Image image = fixture::BuildImage(Sample(Version::kJet4));
  fixture::SetPassword(image, "a;b");
  fixture::WriteImage(image, source);
  fixture::Database front;
  front.linked_tables = {{"Linked", fixture::LinkedTable::Kind::kAccess, source,
                          "People", "MS Access;PWD=a;b;DATABASE=" + source}};
  const std::string path = dir.File("front.mdb");
  fixture::WriteFile(front, path);
  auto db = DBEngine::OpenDatabase(path, false, true);
  ASSERT_TRUE(db.ok()) << db.error().description();
  auto rs = (*db)->OpenTable("Linked");
  ASSERT_TRUE(rs.ok()) << rs.error().description();
  std::string names;
  for (; !(*rs)->Eof();) {
    names += std::get<std::string>((*rs)->Fields(1).Value()) + ";";
    ASSERT_TRUE((*rs)->MoveNext().ok());
  }
  EXPECT_EQ(names, "Ann;Bob;");
}

struct Protection {
  Version version;
  bool encoded;
};

class PasswordTest : public ::testing::TestWithParam<Protection> {};

TEST_P(PasswordTest, ConnectTextOpensOnlyWithTheStoredPassword) {
  for (const ConnectCase& c : kConnectCases) {
    SCOPED_TRACE(c.name);
    fixture::Image image = fixture::BuildImage(Sample(GetParam().version));
    if (*c.stored != '\0') fixture::SetPassword(image, c.stored);
    if (GetParam().encoded) fixture::EncodePages(image, 0x5A17C0DEu);
    auto db = Open(image, c.connect);
    if (!c.opens) {
      ASSERT_FALSE(db.ok());
      EXPECT_EQ(db.error().number(), kErrNotValidPassword);
      continue;
    }
    ASSERT_TRUE(db.ok()) << db.error().description();
    EXPECT_EQ(ReadPeople(**db), kPeople);
    Database::Info info = (*db)->GetInfo();
    EXPECT_EQ(info.has_password, *c.stored != '\0');
    EXPECT_EQ(info.encoded, GetParam().encoded);
  }
}

// Passwords that fill the field, and ones beyond the ASCII range: Jet 4
// stores UTF-16 (a character outside the BMP takes two of the 20 units),
// Jet 3 the bytes of the file's code page.
struct FieldCase {
  const char* name;
  const char* stored;
  const char* given;
  bool opens;
};

const FieldCase kJet4Fields[] = {
    {"twenty_chars", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", true},
    {"twenty_chars_nineteen_given", "ABCDEFGHIJKLMNOPQRST",
     "ABCDEFGHIJKLMNOPQRS", false},
    {"twenty_chars_twentyone_given", "ABCDEFGHIJKLMNOPQRST",
     "ABCDEFGHIJKLMNOPQRSTU", false},
    {"one_char", "x", "x", true},
    {"latin", "P\xC3\xA4sswort\xE2\x82\xAC", "P\xC3\xA4sswort\xE2\x82\xAC",
     true},
    {"latin_decomposed_given", "P\xC3\xA4ss", "Pa\xCC\x88ss", false},
    {"greek_upper_given", "\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92", false},
    {"cjk", "\xE5\xAF\x86\xE7\xA0\x81", "\xE5\xAF\x86\xE7\xA0\x81", true},
    {"outside_bmp", "k\xF0\x9F\x94\x91y", "k\xF0\x9F\x94\x91y", true},
    // U+A0D3 is the mask of the default creation date 41171: masked, the
    // first unit is stored as 00 00, which must not read as "no password".
    {"equal_to_mask", "\xEA\x83\x93x", "\xEA\x83\x93x", true},
    {"equal_to_mask_none_given", "\xEA\x83\x93x", "", false},
};

TEST(PasswordFieldTest, Jet4FullLengthAndNonAscii) {
  for (const FieldCase& c : kJet4Fields) {
    SCOPED_TRACE(c.name);
    fixture::Image image = fixture::BuildImage(Sample(Version::kJet4));
    fixture::SetPassword(image, c.stored);
    auto db = Open(image, std::string(";PWD=") + c.given);
    EXPECT_EQ(db.ok(), c.opens) << (db.ok() ? "" : db.error().description());
    if (!db.ok()) {
      EXPECT_EQ(db.error().number(), kErrNotValidPassword);
    }
  }
}

TEST(PasswordFieldTest, Jet3TwentyBytesInTheHeaderCodePage) {
  const FieldCase cases[] = {
      {"twenty_bytes", "abcdefghij0123456789", "abcdefghij0123456789", true},
      {"nineteen_given", "abcdefghij0123456789", "abcdefghij012345678", false},
      // Ελλάδα: six one-byte characters in code page 1253.
      {"greek", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
       "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", true},
      {"greek_wrong", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
       "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB1\xCE\xB4\xCE\xB1", false},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Database sample = Sample(Version::kJet3);
    sample.code_page = 1253;
    fixture::Image image = fixture::BuildImage(sample);
    fixture::SetPassword(image, c.stored);
    auto db = Open(image, std::string("MS Access;PWD=") + c.given);
    EXPECT_EQ(db.ok(), c.opens) << (db.ok() ? "" : db.error().description());
  }
}

// The Greek corpus file's case: the header says 1252 but the bytes are
// 1253. The password is compared in the code page the open is told to use.
TEST(PasswordFieldTest, Jet3PasswordFollowsTheCodePageSetting) {
  const std::string greek = "\xCE\xA3\xCF\x89";  // Σω: D3 F9 in 1253
  fixture::Image image = fixture::BuildImage(Sample(Version::kJet3));
  fixture::SetPassword(image, greek, 1253);
  OpenSettings greek_settings;
  greek_settings.code_page = 1253;
  auto told = Open(image, ";PWD=" + greek, greek_settings);
  ASSERT_TRUE(told.ok()) << told.error().description();
  EXPECT_EQ(ReadPeople(**told), kPeople);
  // Read as 1252, the same bytes are "Óù".
  EXPECT_EQ(Open(image, ";PWD=" + greek).error().number(),
            kErrNotValidPassword);
  EXPECT_TRUE(Open(image, ";PWD=\xC3\x93\xC3\xB9").ok());
}

TEST(EncodedPagesTest, PagesAreEncryptedOnDiskAndReadTransparently) {
  for (Version v : {Version::kJet3, Version::kJet4}) {
    SCOPED_TRACE(v == Version::kJet3 ? "jet3" : "jet4");
    fixture::Image plain = fixture::BuildImage(Sample(v));
    fixture::Image encoded = plain;
    fixture::EncodePages(encoded, 0x00000001u);  // page 1's key is then 0
    ASSERT_EQ(plain.pages.size(), encoded.pages.size());
    for (const auto& [n, bytes] : plain.pages) {
      SCOPED_TRACE(n);
      if (n == 0) continue;
      EXPECT_NE(bytes, encoded.pages.at(n)) << "page left in the clear";
    }
    auto db = Open(encoded, "");
    ASSERT_TRUE(db.ok()) << db.error().description();
    EXPECT_EQ(ReadPeople(**db), kPeople);
    EXPECT_TRUE((*db)->GetInfo().encoded);
  }
}

// ------------------------------------------------------------- corpus --

std::optional<std::vector<std::byte>> ReadCorpusFile(const std::string& file) {
  std::ifstream in(std::string(OPENDB_CORPUS_DIR) + "/" + file,
                   std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::byte> out(raw.size());
  std::memcpy(out.data(), raw.data(), raw.size());
  return out;
}

// A real file's raw header bytes over the password field equal the
// fixture's for the same password and creation date: the same plain bytes
// under the same RC4 region. For Jet 4 this pins the mask: the creation
// date at 0x72 truncated to int32, its 4 little-endian bytes repeated.
// (Seen in kbfakt5.mdb: date 39155.68, mask F3 98 00 00, "chopper" stored
// as 90 98 68 00 9C 98 70 00 ...)
TEST(PasswordCorpusTest, FixtureFieldMatchesRealFiles) {
  struct Case {
    const char* file;
    Version version;
    const char* password;
  };
  const Case cases[] = {
      {"hjgode-kbfakt__kbfakt5.mdb", Version::kJet4, "chopper"},
      {"jaypabs-hotel__data.mdb", Version::kJet4, "12345"},
      {"allomani-fawatir__database.mdb", Version::kJet4, "master"},
      // 18 characters, most from the 1252 range 0x80-0x9F.
      {"psc-delossantos-payroll__PAYROLL.mdb", Version::kJet4,
       "\xE2\x80\xA0\xE2\x80\xA1\xC5\x93\xC2\x90\xE2\x80\xB9\xE2\x80\x94\xC5"
       "\xA1"
       "\xE2\x80\x98\xE2\x80\x9D\xC2\x9D\xC2\xA2\xC2\xA8\xC2\xAA\xC5\xA1\xC2"
       "\xA9"
       "\xC2\xB1\xC2\xAE\xC2\xB4"},
      {"psc-hamza-hospital__Hospital.mdb", Version::kJet3, "nmhbahoo"},
      {"cas1260-siag__Siag97.mdb", Version::kJet3, "1906bili"},
  };
  bool any = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::optional<std::vector<std::byte>> real = ReadCorpusFile(c.file);
    if (!real) continue;
    any = true;
    auto header = ReadHeader(*real, c.file);
    ASSERT_TRUE(header.ok());
    fixture::Database db = Sample(c.version);
    db.created = header->creation_date;
    db.code_page = header->code_page;
    fixture::Image image = fixture::BuildImage(db);
    fixture::SetPassword(image, c.password);
    size_t len = c.version == Version::kJet3 ? 20 : 40;
    std::vector<std::byte> want(real->begin() + 0x42,
                                real->begin() + 0x42 + len);
    const std::vector<std::byte>& page0 = image.pages.at(0);
    std::vector<std::byte> got(page0.begin() + 0x42,
                               page0.begin() + 0x42 + len);
    EXPECT_EQ(got, want);
    // And the engine takes the fixture's field as it takes the real one.
    EXPECT_TRUE(Open(image, std::string(";PWD=") + c.password).ok());
  }
  if (!any) GTEST_SKIP() << "corpus not found in " << OPENDB_CORPUS_DIR;
}

INSTANTIATE_TEST_SUITE_P(Protections, PasswordTest,
                         ::testing::Values(Protection{Version::kJet3, false},
                                           Protection{Version::kJet3, true},
                                           Protection{Version::kJet4, false},
                                           Protection{Version::kJet4, true}),
                         [](const ::testing::TestParamInfo<Protection>& info) {
                           return std::string(info.param.version ==
                                                      Version::kJet3
                                                  ? "Jet3"
                                                  : "Jet4") +
                                  (info.param.encoded ? "Encoded" : "Plain");
                         });

}  // namespace
}  // namespace jet
