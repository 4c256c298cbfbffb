// RC4, the stream cipher of the header region and of encoded pages.
#ifndef OPENDB_JET_RC4_H_
#define OPENDB_JET_RC4_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "jet/page_reader.h"

namespace jet {

class Rc4 {
 public:
  explicit Rc4(std::span<const uint8_t> key);
  // XORs `data` with the next keystream bytes.
  void Apply(std::span<std::byte> data);
  void Apply(std::span<uint8_t> data);

 private:
  uint8_t s_[256];
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

// RC4 of `in` into `out` (same length) under `key`.
void Rc4Transform(std::span<const uint8_t> key, std::span<const std::byte> in,
                  std::span<std::byte> out);

// The page encoding of "encoded" Jet files: each page after page 0 is RC4
// under the 4-byte little-endian key (database key XOR page number).
std::unique_ptr<PageCipher> MakeJetPageEncoding(uint32_t db_key);

}  // namespace jet

#endif  // OPENDB_JET_RC4_H_
