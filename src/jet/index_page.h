// Index pages (kind 0x04 leaf, 0x03 intermediate) and the walk of an index
// in key order.
#ifndef OPENDB_JET_INDEX_PAGE_H_
#define OPENDB_JET_INDEX_PAGE_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/page_reader.h"
#include "jet/read_context.h"

namespace jet {

inline constexpr uint8_t kIndexIntermediatePage = 0x03;
inline constexpr uint8_t kIndexLeafPage = 0x04;

// The key bytes of an entry as stored: the prefix it shares with the
// page's first entry, then its own bytes, the row pointer (and child) cut
// off. Both parts point into the page.
struct IndexKey {
  Bytes head;
  Bytes tail;

  size_t size() const { return head.size() + tail.size(); }
  uint8_t operator[](size_t i) const {
    return DecodeU8(i < head.size() ? &head[i] : &tail[i - head.size()]);
  }
  std::vector<uint8_t> Copy() const;
};

// Orders keys as the index does: bytes unsigned, a key before a longer one
// it begins. <0, 0 or >0.
int CompareIndexKeys(const IndexKey& a, const IndexKey& b);

struct IndexPageEntry {
  IndexKey key;
  uint32_t row = 0;    // row pointer (page << 8 | row)
  uint32_t child = 0;  // intermediate pages: the child page
};

struct IndexPage {
  Page page;  // keeps the bytes the entries point into
  bool leaf = true;
  uint32_t owner = 0;  // TDEF page of the table
  uint32_t prev = 0;   // the pages before and after it on its level; 0: none
  uint32_t next = 0;
  uint32_t tail = 0;  // intermediate pages: the child after the last entry
  std::vector<IndexPageEntry> entries;
};

// Decodes an index page. Fails with a corruption error naming the page when
// it is no index page, or an entry ends past the used part of the page, is
// too short for its row pointer (and child), or the shared prefix is longer
// than the first entry.
Result<IndexPage> DecodeIndexPage(Page page, const Format& format);

// Orders entries as the index does: key, then row pointer.
bool IndexEntryBefore(const IndexPageEntry& a, const IndexPageEntry& b);

// Calls `visit` with each leaf entry of the index whose root is `root`, in
// key order (the entry's bytes live during the call): down the first
// children to the first leaf, then along the leaves' next-page links.
// Every page must be an index page of table `owner` of the kind its place
// calls for; a page met twice, a child or next page outside the file, and
// entries out of order are damage. Stops at the first error `visit` gives.
Status WalkIndex(const ReadContext& ctx, uint32_t owner, uint32_t root,
                 const std::function<Status(const IndexPageEntry&)>& visit);

// The rows the index names, in key order.
Result<std::vector<uint32_t>> ReadIndexRows(const ReadContext& ctx,
                                            uint32_t owner, uint32_t root);

}  // namespace jet

#endif  // OPENDB_JET_INDEX_PAGE_H_
