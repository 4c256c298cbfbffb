// libFuzzer entry: the fuzzer's bytes are a few pages (fuzz_pages.h) and
// the row pointer of a usage map on them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_pages.h"
#include "jet/usage_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = fuzz::ParsePageInput(std::span<const std::byte>(
      reinterpret_cast<const std::byte*>(data), size));
  if (!in) return 0;
  fuzz::PageFile file(*in);
  (void)jet::ReadUsageMap(file.ctx(), in->number);
  return 0;
}
