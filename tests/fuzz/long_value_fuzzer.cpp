// libFuzzer entry: the fuzzer's bytes are a long-value field (the lead's
// own bytes, fuzz_pages.h) and the pages its value lies on. kFlagChoice
// reads pointers to freed values as the catalog does (Null).
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_pages.h"
#include "jet/data_page.h"
#include "jet/long_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = fuzz::ParsePageInput(std::span<const std::byte>(
      reinterpret_cast<const std::byte*>(data), size));
  if (!in) return 0;
  fuzz::PageFile file(*in);
  // The field stands for the row that holds it.
  jet::Row holder;
  holder.page = in->number;
  holder.bytes = in->own;
  const jet::FreedLongValue freed = (in->flags & fuzz::kFlagChoice) != 0
                                        ? jet::FreedLongValue::kNull
                                        : jet::FreedLongValue::kDamage;
  jet::RowClaims claims;
  (void)jet::ReadLongValue(file.ctx(), holder, in->own, freed, &claims);
  return 0;
}
