// libFuzzer entry: the fuzzer's bytes are the connect text of an open. Its
// keys are read as the engine reads them, its password (as an open reads
// it, and as a link's stored text gives it) is checked the ways an open
// checks one: against the stored password of a Jet 3 and a Jet 4 header,
// and against the verifier of an RC4-encrypted .accdb. The bytes are also
// a typed password, which must come back out of the connect text built
// from it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixture/jet_protect.h"
#include "fixture/jet_writer.h"
#include "fuzz/read_all.h"
#include "fuzz/seed_files.h"
#include "jet/header.h"
#include "jet/office_crypto.h"
#include "jet/password.h"
#include "jet/text.h"

namespace {

struct Files {
  jet::Header jet3;
  jet::Header jet4;
  std::vector<std::byte> rc4_page0;
  uint32_t rc4_db_key = 0;
};

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "connect fuzzer: %s\n", what);
  std::abort();
}

jet::Header PasswordHeader(fixture::Version v) {
  fixture::Database db;
  db.version = v;
  db.tables.push_back(fuzz::seed_internal::People(v));
  fixture::Image image = fixture::BuildImage(db);
  fixture::SetPassword(image, fuzz::kSeedPassword);
  auto h = jet::ReadHeader(image.Flatten(), "fuzz");
  if (!h.ok()) Die("a fixture header does not read");
  return *h;
}

const Files& Load() {
  static const Files files = [] {
    Files f;
    f.jet3 = PasswordHeader(fixture::Version::kJet3);
    f.jet4 = PasswordHeader(fixture::Version::kJet4);
    fixture::Database ace;
    ace.version = fixture::Version::kAce12;
    ace.tables.push_back(fuzz::seed_internal::Kinds(ace.version));
    std::vector<std::byte> file =
        fuzz::seed_internal::Encrypted(fixture::Build(ace), /*agile=*/false);
    if (file.size() < 4096) Die("the fixture could not be encrypted");
    f.rc4_page0.assign(file.begin(), file.begin() + 4096);
    auto h = jet::ReadHeader(file, "fuzz");
    if (!h.ok()) Die("the encrypted fixture's header does not read");
    f.rc4_db_key = h->db_key;
    return f;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Files& f = Load();
  static const jet::CodePage cp1252(1252);
  // A copy of its own size, so that AddressSanitizer sees a read past it.
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (std::string_view key : {"DATABASE", "DSN", ""}) {
    (void)jet::ConnectValue(text, key);
  }
  std::optional<std::string> password = jet::ConnectPassword(text);
  std::optional<std::string> stored = jet::StoredConnectPassword(text);
  for (const auto& given : {password, stored}) {
    (void)jet::CheckPassword(f.jet3, cp1252, given);
    (void)jet::CheckPassword(f.jet4, cp1252, given);
    (void)jet::OpenOfficeEncryption(f.rc4_page0, f.rc4_db_key,
                                    given.value_or(""));
  }
  // The text an open is given is built as ";PWD=" and the password as
  // typed, so every password must come back out of it whole.
  if (jet::ConnectPassword(";PWD=" + text) != text) {
    std::fprintf(stderr,
                 "a typed password does not survive its connect text\n");
    std::abort();
  }
  return 0;
}
