// Index pages (kind 0x04 leaf, 0x03 intermediate) and the walk of an index
// in key order.
#include "jet/index_page.h"

#include <algorithm>
#include <unordered_set>

namespace jet {
namespace {

// Index page (Jet 3 / Jet 4 and ACE):
//   0x00  0x00   1  kind: 0x04 leaf, 0x03 intermediate; then 0x01
//   0x02  0x02   2  free space
//   0x04  0x04   4  owning TDEF page
//   -     0x08   4  0
//   0x08  0x0C   4  previous page on the same level (0: none)
//   0x0C  0x10   4  next page on the same level (0: none)
//   0x10  0x14   4  tail page: intermediate pages' right-most child
//   0x14  0x18   1/2 length of the prefix the entries after the first omit
//   0x15  0x1A   1  level: 0 leaf, 1 intermediate
//   0x16  0x1B   .. entry-end bitmap, LSB first: bit n set when an entry
//                   ends (exclusive) at first entry + n
//   0xF8  0x1E0  .. the first entry
// Leaf entry: key bytes, then the row as 3 bytes BE page and 1 byte row.
// Intermediate entry: key bytes, row (as a leaf's), child page u32 BE; its
// (key, row) is an upper bound for the child's subtree.
constexpr size_t kRowPointerSize = 4;
constexpr size_t kChildSize = 4;

// An entry's bytes as the writer meant them: the shared prefix from the
// first entry, then the stored bytes.
struct Joined {
  Bytes head;
  Bytes stored;
  size_t size() const { return head.size() + stored.size(); }
  uint8_t At(size_t i) const {
    return DecodeU8(i < head.size() ? &head[i] : &stored[i - head.size()]);
  }
  uint32_t U32Be(size_t at) const {
    return static_cast<uint32_t>(At(at)) << 24 |
           static_cast<uint32_t>(At(at + 1)) << 16 |
           static_cast<uint32_t>(At(at + 2)) << 8 |
           static_cast<uint32_t>(At(at + 3));
  }
  // The first `n` bytes.
  IndexKey Key(size_t n) const {
    if (n <= head.size()) return {head.first(n), {}};
    return {head, stored.first(n - head.size())};
  }
};

}  // namespace

std::vector<uint8_t> IndexKey::Copy() const {
  std::vector<uint8_t> out(size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = (*this)[i];
  return out;
}

int CompareIndexKeys(const IndexKey& a, const IndexKey& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = a[i], y = b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool IndexEntryBefore(const IndexPageEntry& a, const IndexPageEntry& b) {
  int c = CompareIndexKeys(a.key, b.key);
  return c != 0 ? c < 0 : a.row < b.row;
}

Result<IndexPage> DecodeIndexPage(Page page, const Format& f) {
  const std::byte* p = page.bytes.data();
  const size_t size = page.size();
  IndexPage out;
  if (size < f.idx_first_entry) return page.Corrupt("index page cut short");
  if (page.kind() == kIndexLeafPage) {
    out.leaf = true;
  } else if (page.kind() == kIndexIntermediatePage) {
    out.leaf = false;
  } else {
    return page.Corrupt("expected an index page");
  }
  uint16_t free_space = DecodeU16Le(p + 2);
  out.owner = DecodeU32Le(p + f.idx_owner);
  out.prev = DecodeU32Le(p + f.idx_prev);
  out.next = DecodeU32Le(p + f.idx_next);
  out.tail = DecodeU32Le(p + f.idx_tail);
  size_t prefix = f.idx_prefix_size == 1 ? DecodeU8(p + f.idx_prefix)
                                         : DecodeU16Le(p + f.idx_prefix);
  if (free_space > size - f.idx_first_entry) {
    return page.Corrupt("index page free space larger than the page");
  }
  const size_t used_end = size - free_space;
  const size_t tail_size =
      out.leaf ? kRowPointerSize : kRowPointerSize + kChildSize;
  Bytes first;
  bool have_first = false;
  size_t start = f.idx_first_entry;
  for (size_t byte = f.idx_bitmap; byte < f.idx_first_entry; ++byte) {
    const uint8_t bits = DecodeU8(p + byte);
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((bits & (1u << bit)) == 0) continue;
      size_t end = f.idx_first_entry + (byte - f.idx_bitmap) * 8 + bit;
      if (end > used_end) {
        return page.Corrupt("index entry ends past the used part of the page");
      }
      if (end <= start) return page.Corrupt("index entry is empty");
      Joined e{{}, page.bytes.subspan(start, end - start)};
      if (!have_first) {
        if (prefix > e.stored.size()) {
          return page.Corrupt("index prefix longer than the first entry");
        }
        first = e.stored;
        have_first = true;
      } else {
        e.head = first.first(prefix);
      }
      if (e.size() < tail_size) {
        return page.Corrupt("index entry shorter than its row pointer");
      }
      const size_t key_size = e.size() - tail_size;
      IndexPageEntry entry;
      entry.key = e.Key(key_size);
      entry.row = e.U32Be(key_size);
      if (!out.leaf) entry.child = e.U32Be(key_size + kRowPointerSize);
      out.entries.push_back(entry);
      start = end;
    }
  }
  out.page = std::move(page);
  return out;
}

Status WalkIndex(const ReadContext& ctx, uint32_t owner, uint32_t root,
                 const std::function<Status(const IndexPageEntry&)>& visit) {
  const uint32_t page_count = ctx.pages.page_count();
  std::unordered_set<uint32_t> seen;
  // Reads page `number`, reached from page `from`, as an index page of
  // this table; each page once, so no walk outlasts the file.
  auto read = [&](uint32_t number, uint32_t from,
                  std::string_view out_of_range) -> Result<IndexPage> {
    if (number == 0 || number >= page_count) {
      return Corrupt(from, out_of_range);
    }
    if (!seen.insert(number).second) {
      return Corrupt(number, "index pages form a loop");
    }
    JET_ASSIGN_OR_RETURN(Page page, ctx.Read(number));
    JET_ASSIGN_OR_RETURN(IndexPage decoded,
                         DecodeIndexPage(std::move(page), ctx.format));
    if (decoded.owner != owner) {
      return decoded.page.Corrupt("index page belongs to another table");
    }
    return decoded;
  };

  JET_ASSIGN_OR_RETURN(IndexPage page,
                       read(root, owner, "index root page outside the file"));
  while (!page.leaf) {
    uint32_t child = page.entries.empty() ? page.tail : page.entries[0].child;
    JET_ASSIGN_OR_RETURN(page, read(child, page.page.number,
                                    "index child page outside the file"));
  }
  // The entry before, and the page that holds its bytes.
  IndexPage before;
  const IndexPageEntry* last = nullptr;
  for (;;) {
    for (const IndexPageEntry& e : page.entries) {
      if (last != nullptr && !IndexEntryBefore(*last, e)) {
        return page.page.Corrupt("index entries out of order");
      }
      JET_RETURN_IF_ERROR(visit(e));
      last = &e;
    }
    if (page.next == 0) break;
    JET_ASSIGN_OR_RETURN(
        IndexPage next,
        read(page.next, page.page.number, "next index page outside the file"));
    if (!next.leaf) return next.page.Corrupt("expected an index leaf page");
    if (!page.entries.empty()) before = std::move(page);
    page = std::move(next);
  }
  return ctx.pages.Intact();
}

Result<std::vector<uint32_t>> ReadIndexRows(const ReadContext& ctx,
                                            uint32_t owner, uint32_t root) {
  std::vector<uint32_t> rows;
  JET_RETURN_IF_ERROR(
      WalkIndex(ctx, owner, root, [&rows](const IndexPageEntry& e) {
        rows.push_back(e.row);
        return Status::Ok();
      }));
  return rows;
}

}  // namespace jet
