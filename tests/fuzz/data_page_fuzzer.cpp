// libFuzzer entry: the fuzzer's bytes are a few pages (fuzz_pages.h); each
// is read as a data page, slot by slot, as a table scan reads it: live rows
// apart, overflow rows followed to their targets and each target claimed
// once. The lead's number is then followed as a row pointer (kFlagChoice:
// an overflow row's, whose target is marked deleted).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_pages.h"
#include "jet/data_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = fuzz::ParsePageInput(std::span<const std::byte>(
      reinterpret_cast<const std::byte*>(data), size));
  if (!in) return 0;
  fuzz::PageFile file(*in);
  const jet::ReadContext& ctx = file.ctx();
  jet::RowClaims claims;
  for (uint32_t n = 0; n < ctx.pages.page_count(); ++n) {
    auto page = ctx.Read(n);
    if (!page.ok()) continue;
    auto count = jet::RowCount(*page, ctx.format);
    if (!count.ok()) continue;
    std::vector<jet::RowSlot> slots;
    for (uint16_t i = 0; i < *count; ++i) {
      auto slot = jet::GetRowSlot(*page, ctx.format, i);
      if (!slot.ok()) break;
      slots.push_back(std::move(*slot));
    }
    if (slots.size() != *count) continue;
    if (!jet::CheckLiveRowsApart(*page, slots).ok()) continue;
    for (const jet::RowSlot& slot : slots) {
      if (slot.deleted || !slot.overflow || slot.row.bytes.size() < 4) continue;
      auto target = jet::ReadRowAt(ctx, jet::DecodeU32Le(slot.row.bytes.data()),
                                   /*overflow_target=*/true);
      if (target.ok()) (void)claims.Claim(*target);
    }
  }
  const bool overflow = (in->flags & fuzz::kFlagChoice) != 0;
  (void)jet::ReadRowAt(ctx, in->number, overflow);
  return 0;
}
