// The header page (page 0): format, code page, database key and password.
#include "jet/header.h"

#include <cstring>

#include "jet/rc4.h"

namespace jet {
namespace {

// Header layout, offsets from the file start:
//   0x00  4  00 01 00 00
//   0x04 16  "Standard Jet DB" / "Standard ACE DB", NUL-terminated
//   0x14  1  version: 0 Jet 3, 1 Jet 4, 2.. ACE (0x15 may be set too)
//   0x18  126 (Jet 3) / 128 bytes: RC4-encoded with kHeaderKey
// Inside the decoded region (offsets from the file start):
//   0x3A  2  Jet 3: sort order, a Windows locale id
//   0x3C  2  ANSI code page (Jet 4 and ACE too, though their text is UTF-16)
//   0x3E  4  database key
//   0x42  20 / 40  password
//   0x6E  4  Jet 4+: sort order; locale id in the low 16 bits, the high 16
//            bits 0 or (some ACE files) 0x0100
//   0x72  8  Jet 4+: creation date
constexpr uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr size_t kRegionStart = 0x18;

}  // namespace

Result<Header> ReadHeader(Bytes file, const std::string& path) {
  static const char kJet[] = "Standard Jet DB";
  static const char kAce[] = "Standard ACE DB";
  if (file.size() < kHeaderReadLen) return Error::Unrecognized(path);
  const std::byte* p = file.data();
  if (DecodeU32Le(p) != 0x100) return Error::Unrecognized(path);
  Header h;
  if (std::memcmp(p + 4, kJet, sizeof kJet) == 0) {
    h.ace = false;
  } else if (std::memcmp(p + 4, kAce, sizeof kAce) == 0) {
    h.ace = true;
  } else {
    return Error::Unrecognized(path);
  }
  // Only the low byte is the version; ACE 14 files set the next one too.
  uint8_t version = DecodeU8(p + 0x14);
  h.version_byte = version;
  if (version == 0 && !h.ace) {
    h.format = &kJet3Format;
  } else if (version >= 1) {
    h.format = &kJet4Format;
  } else {
    return Error::Unrecognized(path);
  }
  const Format& f = *h.format;
  if (file.size() < f.page_size * size_t{3}) return Error::Unrecognized(path);

  std::memcpy(h.region.data(), p + kRegionStart, f.header_crypt_len);
  Rc4 rc4(kHeaderKey);
  rc4.Apply(std::span<uint8_t>(h.region.data(), f.header_crypt_len));
  auto at = [&](size_t off) {
    return reinterpret_cast<const std::byte*>(h.region.data() +
                                              (off - kRegionStart));
  };

  h.code_page = DecodeU16Le(at(0x3C));
  h.db_key = DecodeU32Le(at(0x3E));
  h.sort_order = f.sort_order_size == 2 ? DecodeU16Le(at(f.sort_order_offset))
                                        : DecodeU32Le(at(f.sort_order_offset));
  h.password_len = f.password_len;
  std::memcpy(h.password.data(), at(0x42), f.password_len);
  if (!f.jet3) {
    h.creation_date = DecodeDoubleLe(at(0x72));
    // Jet 4 masks the password with the creation date's integer value.
    double d = h.creation_date;
    uint32_t mask = 0;
    if (d > -2147483648.0 && d < 2147483648.0) {
      mask = static_cast<uint32_t>(static_cast<int32_t>(d));
    }
    uint8_t m[4] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                    static_cast<uint8_t>(mask >> 16),
                    static_cast<uint8_t>(mask >> 24)};
    for (size_t i = 0; i < f.password_len; ++i) h.password[i] ^= m[i % 4];
  }
  return h;
}

}  // namespace jet
