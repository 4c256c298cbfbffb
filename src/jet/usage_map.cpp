// Usage maps: the bitmaps that say which pages a table owns.
#include "jet/usage_map.h"

#include "jet/data_page.h"

namespace jet {
namespace {

// Map row, byte 0 the map type:
//   type 0 (inline):    1 type, 4 first page, then bitmap: bit i = page first+i
//   type 1 (reference): 1 type, then 4-byte page numbers of map pages
// A map page (kind 0x05): 4-byte head, then bits for the next
// (page size - 4) * 8 pages; the k-th map page covers the k-th such run.
constexpr uint8_t kInlineMap = 0;
constexpr uint8_t kReferenceMap = 1;
constexpr uint8_t kMapPage = 0x05;
constexpr size_t kMapPageHead = 4;

Status AddBits(Bytes bits, uint64_t first, uint32_t page_count,
               uint32_t map_page, uint32_t* beyond_file,
               std::vector<uint32_t>* out) {
  for (size_t i = 0; i < bits.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(bits[i]);
    if (b == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if ((b & (1u << bit)) == 0) continue;
      uint64_t page = first + i * 8 + static_cast<uint64_t>(bit);
      if (page >= page_count) {
        if (beyond_file == nullptr) {
          return Corrupt(map_page, "usage map marks a page beyond the file");
        }
        // Counted, not listed: a map can mark far more pages past a cut
        // than the file holds.
        ++*beyond_file;
        continue;
      }
      out->push_back(static_cast<uint32_t>(page));
    }
  }
  return Status::Ok();
}

}  // namespace

Result<std::vector<uint32_t>> ReadUsageMap(const ReadContext& ctx,
                                           uint32_t map_ptr,
                                           uint32_t* beyond_file) {
  JET_ASSIGN_OR_RETURN(Row row, ReadRowAt(ctx, map_ptr));
  const uint32_t page_count = ctx.pages.page_count();
  if (row.bytes.empty()) return Corrupt(row.page, "empty usage map");
  std::vector<uint32_t> result;
  uint8_t type = static_cast<uint8_t>(row.bytes[0]);
  if (type == kInlineMap) {
    if (row.bytes.size() < 5) {
      return Corrupt(row.page, "inline usage map cut short");
    }
    uint32_t first = DecodeU32Le(row.bytes.data() + 1);
    JET_RETURN_IF_ERROR(AddBits(row.bytes.subspan(5), first, page_count,
                                row.page, beyond_file, &result));
  } else if (type == kReferenceMap) {
    uint64_t per_page = uint64_t{ctx.pages.page_size() - kMapPageHead} * 8;
    size_t entries = (row.bytes.size() - 1) / 4;
    for (size_t k = 0; k < entries; ++k) {
      uint32_t number = DecodeU32Le(row.bytes.data() + 1 + 4 * k);
      if (number == 0) continue;
      // A map page lost with the end of the file takes its run with it.
      if (beyond_file != nullptr && number >= page_count) {
        ++*beyond_file;
        continue;
      }
      JET_ASSIGN_OR_RETURN(Page bitmap, ctx.Read(number));
      if (bitmap.kind() != kMapPage) {
        return bitmap.Corrupt("expected a usage map page");
      }
      JET_RETURN_IF_ERROR(AddBits(bitmap.bytes.subspan(kMapPageHead),
                                  k * per_page, page_count, bitmap.number,
                                  beyond_file, &result));
    }
  } else {
    return Corrupt(row.page, "unknown usage map type");
  }
  return result;
}

}  // namespace jet
