// Encrypts a whole .accdb image with a password, the way Access does: the
// encryption information goes into page 0 and every later page is
// encrypted on its own. Used to build encrypted fixture files.
#ifndef OPENDB_JET_OFFICE_CRYPTO_WRITER_H_
#define OPENDB_JET_OFFICE_CRYPTO_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "jet/error.h"

namespace jet {

// Agile encryption (Access 2010 and later). Access 2013 and later write
// the defaults; Access 2010 wrote SHA1 with 128-bit keys.
struct AgileOptions {
  std::string_view hash = "SHA512";  // SHA1, SHA256, SHA384 or SHA512
  uint32_t key_bits = 256;           // 128, 192 or 256
  uint32_t spin_count = 100000;
};

// RC4 CryptoAPI encryption (Access 2007).
struct Rc4Options {
  uint32_t key_bits = 40;      // 40 to 128, a multiple of 8
  uint16_t major_version = 4;  // 2, 3 or 4; the minor version is 2
};

// Encrypts `image`, a plain file of whole `page_size` pages whose header
// already holds `db_key` at 0x3E of its encoded region, in place: writes
// the encryption information at 0x299 of page 0 and encrypts pages 1 and
// up. Salts and keys are random. Fails with 3251 for options the reader
// would refuse, and without touching the image when it is not whole pages
// or page 0 cannot hold the information.
Status EncryptWithAgile(std::span<std::byte> image, uint32_t page_size,
                        uint32_t db_key, std::string_view password,
                        const AgileOptions& options = {});
Status EncryptWithRc4(std::span<std::byte> image, uint32_t page_size,
                      uint32_t db_key, std::string_view password,
                      const Rc4Options& options = {});

}  // namespace jet

#endif  // OPENDB_JET_OFFICE_CRYPTO_WRITER_H_
