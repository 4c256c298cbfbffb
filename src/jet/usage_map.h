// Usage maps: the bitmaps that say which pages a table owns.
#ifndef OPENDB_JET_USAGE_MAP_H_
#define OPENDB_JET_USAGE_MAP_H_

#include <cstdint>
#include <vector>

#include "jet/error.h"
#include "jet/read_context.h"

namespace jet {

// The pages marked in the map that row pointer `map_ptr` names, in page
// order. Fails with a corruption error when the map's row or one of its map
// pages is missing, or when it marks a page beyond the end of the file;
// with `beyond_file` given, such pages are left out and counted there
// instead (a truncated file keeps the pages it still has).
Result<std::vector<uint32_t>> ReadUsageMap(const ReadContext& ctx,
                                           uint32_t map_ptr,
                                           uint32_t* beyond_file = nullptr);

}  // namespace jet

#endif  // OPENDB_JET_USAGE_MAP_H_
