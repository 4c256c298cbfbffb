// libFuzzer entry: the fuzzer's bytes are a property block (the lead's own
// bytes, fuzz_pages.h), parsed as Jet 3 or Jet 4 stores it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_pages.h"
#include "jet/property_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = fuzz::ParsePageInput(std::span<const std::byte>(
      reinterpret_cast<const std::byte*>(data), size));
  if (!in) return 0;
  fuzz::PageFile file(*in);
  (void)jet::ParsePropertyBlock(file.ctx(), in->own, in->number);
  return 0;
}
