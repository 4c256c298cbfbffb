// libFuzzer entry: the fuzzer's bytes are a database file, opened in memory
// and read to the last value.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)fuzz::ReadAll(std::span<const std::byte>(
      reinterpret_cast<const std::byte*>(data), size));
  return 0;
}
