// The header page (page 0): format, code page, database key and password.
#ifndef OPENDB_JET_HEADER_H_
#define OPENDB_JET_HEADER_H_

#include <array>
#include <cstdint>
#include <string>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/format.h"

namespace jet {

struct Header {
  int version_byte = 0;  // 0x14: 0 Jet 3, 1 Jet 4, 2 and up ACE
  bool ace = false;
  const Format* format = nullptr;
  uint16_t code_page = 0;  // 0x3C, in every version
  // As stored: 2 bytes in Jet 3, 4 later (a locale id and flags).
  uint32_t sort_order = 0;
  uint32_t db_key = 0;  // nonzero: pages after 0 are encoded or encrypted
  double creation_date = 0;
  // The stored password bytes after the header region is decoded (and, in
  // Jet 4, unmasked); trailing zeros are padding.
  std::array<uint8_t, 40> password{};
  size_t password_len = 0;
  // The decoded region 0x18.. (126 or 128 bytes), kept for the password check.
  std::array<uint8_t, 128> region{};
};

// Reads page 0 from the start of the file. Fails with 3343 when the bytes
// are not an Access database of a version this engine reads.
Result<Header> ReadHeader(Bytes file, const std::string& path);

// The first page of a Jet 3 file (2048 bytes) and of later ones (4096).
inline constexpr size_t kHeaderReadLen = 0x18 + 128;

}  // namespace jet

#endif  // OPENDB_JET_HEADER_H_
