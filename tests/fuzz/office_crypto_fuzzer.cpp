// libFuzzer entry: the fuzzer's bytes are the encryption information of an
// encrypted .accdb (the block page 0 keeps at 0x29B), opened with the
// seeds' password; a cipher that opens decrypts one page.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/read_all.h"
#include "jet/bytes.h"
#include "jet/office_crypto.h"

namespace {

// The database key the seeds' files were encrypted under.
constexpr uint32_t kDbKey = 0x5EED5EED;
constexpr size_t kVersionOffset = 0x14;
constexpr uint8_t kAce14 = 3;
constexpr size_t kPageSize = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Page 0 ends where the information does, so that AddressSanitizer sees
  // a read past it.
  size = std::min<size_t>(size, UINT16_MAX);
  std::vector<std::byte> page0(jet::kEncryptionInfoOffset + size);
  page0[kVersionOffset] = std::byte{kAce14};
  jet::EncodeU16Le(page0.data() + jet::kEncryptionInfoLengthOffset,
                   static_cast<uint16_t>(size));
  if (size != 0) {
    std::memcpy(page0.data() + jet::kEncryptionInfoOffset, data, size);
  }
  if (!jet::HasOfficeEncryption(page0)) return 0;
  auto cipher = jet::OpenOfficeEncryption(page0, kDbKey, fuzz::kSeedPassword);
  if (!cipher.ok()) return 0;
  static const std::vector<std::byte> stored(kPageSize, std::byte{0x5A});
  std::vector<std::byte> plain(kPageSize);
  (*cipher)->DecryptPage(1, stored, plain);
  return 0;
}
