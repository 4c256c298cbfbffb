// OLE compound files: header, sector tables, directory and stream chains.
#include "jet/compound_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "jet/text.h"

namespace jet {
namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0,
                                   0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint64_t kWholeChain = std::numeric_limits<uint64_t>::max();

// Header (512 bytes; a 4096-byte sector file pads it to a whole sector):
// | 0x00 | 8   | signature D0 CF 11 E0 A1 B1 1A E1 |
// | 0x1A | 2   | major version (3: 512-byte sectors, 4: 4096) |
// | 0x1E | 2   | sector shift (9 or 12) |
// | 0x20 | 2   | mini sector shift (6) |
// | 0x2C | 4   | sectors of the allocation table (FAT) |
// | 0x30 | 4   | first sector of the directory |
// | 0x38 | 4   | mini stream cutoff: smaller streams live in the mini stream |
// | 0x3C | 4   | first sector of the mini allocation table |
// | 0x40 | 4   | sectors of the mini allocation table |
// | 0x44 | 4   | first sector of the FAT's sector list continuation (DIFAT) |
// | 0x48 | 4   | sectors of that continuation (its chain's end is read) |
// | 0x4C | 436 | the first 109 FAT sector numbers |
// Sector n lies at (n + 1) << shift.
//
// Directory entry (128 bytes):
// | 0x00 | 64 | name, UTF-16LE, NUL-terminated |
// | 0x40 | 2  | name length in bytes, the NUL included |
// | 0x42 | 1  | type: 1 storage, 2 stream, 5 root |
// | 0x44 | 4  | left sibling | 0x48 | 4 | right sibling | 0x4C | 4 | child |
// | 0x50 | 16 | class id |
// | 0x74 | 4  | first sector | 0x78 | 8 | size (version 3: low 32 bits) |
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;

Error Damaged(const std::string& what) {
  return Corrupt(0, "compound file: " + what);
}

}  // namespace

bool IsCompoundFile(Bytes data) {
  return data.size() >= sizeof kSignature &&
         std::memcmp(data.data(), kSignature, sizeof kSignature) == 0;
}

Result<std::vector<std::byte>> CompoundFile::ReadChain(uint32_t start,
                                                       uint64_t size,
                                                       bool mini) const {
  const std::vector<uint32_t>& table = mini ? mini_fat_ : fat_;
  const size_t sector = mini ? 64 : size_t{1} << sector_shift_;
  const Bytes space = mini ? Bytes(mini_stream_) : data_;
  // A sector is in the space when its first byte is; the last one of a
  // file may be cut short, and the stream's length says how much is read.
  const size_t sectors = mini ? mini_stream_.size() / sector
                              : std::min<size_t>(sector_count_, table.size());
  std::vector<std::byte> out;
  if (size != kWholeChain) out.reserve(static_cast<size_t>(size));
  std::vector<bool> seen(sectors);
  uint32_t at = start;
  while (size == kWholeChain || out.size() < size) {
    if (at == kEndOfChain) {
      if (size == kWholeChain) break;
      return Damaged("a sector chain ends before its stream");
    }
    if (at >= sectors || at >= table.size()) {
      return Damaged("a sector chain leaves the file");
    }
    if (seen[at]) return Damaged("a sector chain loops");
    seen[at] = true;
    size_t off = mini ? at * sector : (size_t{at} + 1) * sector;
    size_t want = sector;
    if (size != kWholeChain) {
      want = static_cast<size_t>(
          std::min<uint64_t>(sector, size - static_cast<uint64_t>(out.size())));
    }
    Bytes piece;
    if (!ByteView(space).Sub(off, want, &piece)) {
      return Damaged("a sector lies past the end of the file");
    }
    out.insert(out.end(), piece.begin(), piece.end());
    at = table[at];
  }
  return out;
}

Result<CompoundFile> CompoundFile::Open(Bytes data) {
  ByteView v(data);
  uint16_t major = 0, shift = 0, mini_shift = 0;
  uint32_t fat_sectors = 0, dir_start = 0, cutoff = 0, mini_start = 0,
           mini_sectors = 0, difat_start = 0;
  if (!IsCompoundFile(data) || data.size() < kHeaderSize) {
    return Damaged("the header is cut short");
  }
  (void)v.U16(0x1A, &major);
  (void)v.U16(0x1E, &shift);
  (void)v.U16(0x20, &mini_shift);
  (void)v.U32(0x2C, &fat_sectors);
  (void)v.U32(0x30, &dir_start);
  (void)v.U32(0x38, &cutoff);
  (void)v.U32(0x3C, &mini_start);
  (void)v.U32(0x40, &mini_sectors);
  (void)v.U32(0x44, &difat_start);
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
      mini_shift != 6) {
    return Damaged("unknown sector size");
  }
  CompoundFile cf;
  cf.data_ = data;
  cf.sector_shift_ = shift;
  cf.mini_cutoff_ = cutoff;
  const size_t sector = size_t{1} << shift;
  cf.sector_count_ = static_cast<uint32_t>(
      std::min<size_t>((data.size() + sector - 1) / sector - 1, kEndOfChain));
  if (fat_sectors > cf.sector_count_) {
    return Damaged("more allocation sectors than the file holds");
  }

  // The FAT's own sectors: 109 in the header, the rest in a chain of
  // sector lists whose last entry names the next list.
  std::vector<uint32_t> fat_list;
  for (uint32_t i = 0; i < std::min<uint32_t>(fat_sectors, 109); ++i) {
    uint32_t s = 0;
    (void)v.U32(0x4C + 4 * size_t{i}, &s);
    fat_list.push_back(s);
  }
  const uint32_t per_sector = static_cast<uint32_t>(sector / 4);
  std::vector<bool> seen_difat(cf.sector_count_);
  for (uint32_t s = difat_start;
       fat_list.size() < fat_sectors && s != kEndOfChain && s != kNoStream;) {
    if (s >= cf.sector_count_) return Damaged("a sector chain leaves the file");
    if (seen_difat[s]) return Damaged("a sector chain loops");
    seen_difat[s] = true;
    const size_t off = (size_t{s} + 1) * sector;
    for (uint32_t i = 0; i + 1 < per_sector && fat_list.size() < fat_sectors;
         ++i) {
      uint32_t e = 0;
      if (!v.U32(off + 4 * size_t{i}, &e)) {
        return Damaged("a sector lies past the end of the file");
      }
      fat_list.push_back(e);
    }
    if (!v.U32(off + sector - 4, &s)) {
      return Damaged("a sector lies past the end of the file");
    }
  }
  if (fat_list.size() < fat_sectors) {
    return Damaged("the allocation table's sector list ends early");
  }
  cf.fat_.reserve(size_t{fat_sectors} * per_sector);
  for (uint32_t s : fat_list) {
    if (s >= cf.sector_count_) return Damaged("a sector chain leaves the file");
    const size_t off = (size_t{s} + 1) * sector;
    for (uint32_t i = 0; i < per_sector; ++i) {
      uint32_t e = 0;
      if (!v.U32(off + 4 * size_t{i}, &e)) {
        return Damaged("a sector lies past the end of the file");
      }
      cf.fat_.push_back(e);
    }
  }

  JET_ASSIGN_OR_RETURN(std::vector<std::byte> dir,
                       cf.ReadChain(dir_start, kWholeChain, false));
  const size_t entries = dir.size() / kEntrySize;
  if (entries == 0) return Damaged("the directory is empty");
  ByteView d{Bytes(dir)};
  auto entry_u32 = [&](size_t e, size_t at) {
    uint32_t x = 0;
    (void)d.U32(e * kEntrySize + at, &x);
    return x;
  };
  uint8_t root_type = 0;
  (void)d.U8(0x42, &root_type);
  if (root_type != 5) return Damaged("the first directory entry is no root");
  for (size_t i = 0; i < 16; ++i) {
    cf.root_clsid_[i] = static_cast<uint8_t>(dir[0x50 + i]);
  }
  auto entry_size = [&](size_t e) {
    uint64_t lo = entry_u32(e, 0x78), hi = entry_u32(e, 0x7C);
    return major == 3 ? lo : lo | (hi << 32);
  };

  // The mini allocation table and the mini stream (the root's own data).
  if (mini_start != kEndOfChain && mini_sectors > 0) {
    if (mini_sectors > cf.sector_count_) {
      return Damaged("more mini allocation sectors than the file holds");
    }
    JET_ASSIGN_OR_RETURN(
        std::vector<std::byte> mini,
        cf.ReadChain(mini_start, uint64_t{mini_sectors} * sector, false));
    ByteView m{Bytes(mini)};
    for (size_t off = 0; off + 4 <= mini.size(); off += 4) {
      uint32_t e = 0;
      (void)m.U32(off, &e);
      cf.mini_fat_.push_back(e);
    }
  }
  const uint64_t mini_size = entry_size(0);
  if (mini_size > data.size())
    return Damaged("a stream is larger than the file");
  if (mini_size > 0) {
    JET_ASSIGN_OR_RETURN(cf.mini_stream_,
                         cf.ReadChain(entry_u32(0, 0x74), mini_size, false));
  }

  // The root's children form a tree through the sibling links.
  std::vector<bool> seen(entries);
  std::vector<uint32_t> stack = {entry_u32(0, 0x4C)};
  std::vector<uint32_t> found;
  seen[0] = true;
  while (!stack.empty()) {
    uint32_t e = stack.back();
    stack.pop_back();
    if (e == kNoStream) continue;
    if (e >= entries) return Damaged("a directory link leaves the directory");
    if (seen[e]) return Damaged("the directory tree loops");
    seen[e] = true;
    stack.push_back(entry_u32(e, 0x44));
    stack.push_back(entry_u32(e, 0x48));
    uint8_t type = 0;
    (void)d.U8(e * kEntrySize + 0x42, &type);
    if (type == 2) found.push_back(e);
  }
  std::sort(found.begin(), found.end());
  for (uint32_t e : found) {
    uint16_t name_bytes = 0;
    (void)d.U16(e * kEntrySize + 0x40, &name_bytes);
    name_bytes = std::min<uint16_t>(name_bytes, 64);
    if (name_bytes >= 2) name_bytes = static_cast<uint16_t>(name_bytes - 2);
    Stream s;
    AppendUtf16Le(Bytes(dir).subspan(e * kEntrySize, name_bytes), &s.name);
    s.start = entry_u32(e, 0x74);
    s.size = entry_size(e);
    if (s.size > data.size())
      return Damaged("a stream is larger than the file");
    cf.streams_.push_back(std::move(s));
  }
  return cf;
}

const CompoundFile::Stream* CompoundFile::Find(std::string_view name) const {
  for (const Stream& s : streams_) {
    if (s.name.size() == name.size() &&
        std::equal(
            s.name.begin(), s.name.end(), name.begin(), [](char a, char b) {
              auto lower = [](char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                            : c;
              };
              return lower(a) == lower(b);
            })) {
      return &s;
    }
  }
  return nullptr;
}

Result<std::vector<std::byte>> CompoundFile::Read(const Stream& s) const {
  if (s.size == 0) return std::vector<std::byte>();
  return ReadChain(s.start, s.size, s.size < mini_cutoff_);
}

}  // namespace jet
