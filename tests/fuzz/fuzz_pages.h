// The input of the fuzz targets that read one structure from pages (table
// definitions, data pages, long values, usage maps): a short lead, then the
// pages, read through the engine's page reader as a file of its own.
#ifndef OPENDB_TESTS_FUZZ_FUZZ_PAGES_H_
#define OPENDB_TESTS_FUZZ_FUZZ_PAGES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/page_reader.h"
#include "jet/read_context.h"
#include "jet/text.h"

namespace fuzz {

// The lead:
//   offset  size  meaning
//   0       1     flags (below)
//   1       1     zero pages added after the input's own, so that a map or
//                 a pointer may name pages the input does not carry
//   2       4     the target's number: a first page, a row pointer
//   6       2     length n of the target's own bytes (a long-value field)
//   8       n     those bytes
//   8 + n   ..    the pages; a partial last page is filled out with zeros
inline constexpr size_t kLeadSize = 8;
inline constexpr uint8_t kFlagJet4 = 0x01;  // 4096-byte Jet 4 pages, else Jet 3
inline constexpr uint8_t kFlagChoice = 0x02;  // each target says what it picks
inline constexpr uint8_t kFlagCodePage932 = 0x04;  // Jet 3 text, else 1252

struct PageInput {
  uint8_t flags = 0;
  uint32_t number = 0;
  // Each in a buffer of its own size, so that AddressSanitizer sees a read
  // past its end.
  std::vector<std::byte> own;
  std::vector<std::byte> file;
  const jet::Format* format = nullptr;
};

// Splits an input; nullopt when it is shorter than its lead.
inline std::optional<PageInput> ParsePageInput(jet::Bytes in) {
  if (in.size() < kLeadSize) return std::nullopt;
  PageInput out;
  out.flags = static_cast<uint8_t>(in[0]);
  const size_t zero_pages = static_cast<uint8_t>(in[1]);
  out.number = jet::DecodeU32Le(in.data() + 2);
  const size_t own = jet::DecodeU16Le(in.data() + 6);
  if (own > in.size() - kLeadSize) return std::nullopt;
  out.own.assign(in.begin() + kLeadSize, in.begin() + kLeadSize + own);
  jet::Bytes pages = in.subspan(kLeadSize + own);
  out.format =
      (out.flags & kFlagJet4) != 0 ? &jet::kJet4Format : &jet::kJet3Format;
  const size_t page_size = out.format->page_size;
  const size_t whole = (pages.size() + page_size - 1) / page_size;
  out.file.assign((whole + zero_pages) * page_size, std::byte{0});
  if (!pages.empty()) std::memcpy(out.file.data(), pages.data(), pages.size());
  return out;
}

// The inverse, for the seed writer: `pages` are whole pages.
inline std::vector<std::byte> EncodePageInput(
    uint8_t flags, uint8_t zero_pages, uint32_t number, jet::Bytes own,
    const std::vector<std::vector<std::byte>>& pages) {
  size_t size = kLeadSize + own.size();
  for (const auto& p : pages) size += p.size();
  std::vector<std::byte> out(size);
  out[0] = static_cast<std::byte>(flags);
  out[1] = static_cast<std::byte>(zero_pages);
  jet::EncodeU32Le(out.data() + 2, number);
  jet::EncodeU16Le(out.data() + 6, static_cast<uint16_t>(own.size()));
  size_t at = kLeadSize;
  if (!own.empty()) std::memcpy(out.data() + at, own.data(), own.size());
  at += own.size();
  for (const auto& p : pages) {
    std::memcpy(out.data() + at, p.data(), p.size());
    at += p.size();
  }
  return out;
}

inline const jet::CodePage& CodePageFor(uint8_t flags) {
  static const jet::CodePage cp1252(1252);
  static const jet::CodePage cp932(932);
  return (flags & kFlagCodePage932) != 0 ? cp932 : cp1252;
}

// The input's pages as an open file would have them: a page reader without
// a cipher and a read context over it.
class PageFile {
 public:
  explicit PageFile(const PageInput& in)
      : pages_(jet::DatabaseFile::FromBytes(in.file), in.format->page_size),
        ctx_(*in.format, pages_, CodePageFor(in.flags)) {}

  const jet::ReadContext& ctx() const { return ctx_; }

 private:
  jet::PageReader pages_;
  jet::ReadContext ctx_;
};

}  // namespace fuzz

#endif  // OPENDB_TESTS_FUZZ_FUZZ_PAGES_H_
