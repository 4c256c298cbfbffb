// Password encryption of .accdb pages: the encryption information that
// Access stores in the header page, the password check and the page cipher.
#ifndef OPENDB_JET_OFFICE_CRYPTO_H_
#define OPENDB_JET_OFFICE_CRYPTO_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/page_reader.h"

namespace jet {

// Where the encryption information sits in page 0 of an .accdb:
//   offset  size  meaning
//   0x299   2     length L of the block; 0 when the file has no password
//   0x29B   L     the block: u16 major, u16 minor, u32 flags, then
//                 4.4      an XML descriptor (AES, "agile")
//                 2..4.2   a binary header and verifier (RC4 CryptoAPI)
inline constexpr size_t kEncryptionInfoLengthOffset = 0x299;
inline constexpr size_t kEncryptionInfoOffset = 0x29B;

// True when page 0 carries Office-style encryption information (an .accdb
// with a password). Jet 3 and Jet 4 headers never do.
bool HasOfficeEncryption(Bytes page0);

// Checks `password` (UTF-8 as typed) against the verifier in page 0 and
// returns the cipher for the pages after it. `db_key` is the database key
// at 0x3E of the decoded header region.
// Missing or wrong password: 3031. A kind of encryption this program cannot
// decrypt (another cipher, hash or key size, a certificate instead of a
// password): 3251 naming it. A damaged information block: 3049.
Result<std::unique_ptr<PageCipher>> OpenOfficeEncryption(
    Bytes page0, uint32_t db_key, std::string_view password);

}  // namespace jet

#endif  // OPENDB_JET_OFFICE_CRYPTO_H_
