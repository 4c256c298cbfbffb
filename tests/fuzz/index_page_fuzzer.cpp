// libFuzzer entry: the fuzzer's bytes are a few pages (fuzz_pages.h) and the
// number of an index's root page. Every page is decoded as an index page
// on its own; then the index is walked from the root for the table its
// root page names, and with kFlagChoice that table's rows are read in the
// order the walk gave.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_pages.h"
#include "jet/index_page.h"
#include "jet/table_def.h"
#include "jet/table_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = fuzz::ParsePageInput(std::span<const std::byte>(
      reinterpret_cast<const std::byte*>(data), size));
  if (!in) return 0;
  fuzz::PageFile file(*in);
  const jet::ReadContext& ctx = file.ctx();
  for (uint32_t n = 0; n < ctx.pages.page_count(); ++n) {
    auto page = ctx.Read(n);
    if (!page.ok()) continue;
    auto decoded = jet::DecodeIndexPage(*page, ctx.format);
    if (!decoded.ok() || decoded->entries.empty()) continue;
    for (const jet::IndexPageEntry& e : decoded->entries) {
      (void)jet::IndexEntryBefore(decoded->entries.front(), e);
      (void)e.key.Copy();
    }
  }
  auto root = ctx.Read(in->number);
  if (!root.ok()) return 0;
  const uint32_t owner = jet::DecodeU32Le(root->bytes.data() + 4);
  auto rows = jet::ReadIndexRows(ctx, owner, in->number);
  if (!rows.ok() || (in->flags & fuzz::kFlagChoice) == 0) return 0;
  auto def = jet::ReadTableDefinition(ctx, owner);
  if (!def.ok()) return 0;
  jet::TableCursor cursor =
      jet::TableCursor::OpenRows(ctx, *def, std::move(*rows));
  std::vector<jet::Value> values(def->columns.size());
  for (;;) {
    auto more = cursor.Next(values);
    if (!more.ok() || !*more) break;
  }
  return 0;
}
