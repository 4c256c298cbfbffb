// libFuzzer entry: the fuzzer's bytes are a few pages (fuzz_pages.h) and
// the number of the page a table definition starts on.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_pages.h"
#include "jet/table_def.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = fuzz::ParsePageInput(std::span<const std::byte>(
      reinterpret_cast<const std::byte*>(data), size));
  if (!in) return 0;
  fuzz::PageFile file(*in);
  auto def = jet::ReadTableDefinition(file.ctx(), in->number);
  if (def.ok()) {
    for (const jet::ColumnDef& c : def->columns) (void)c.Type();
  }
  return 0;
}
