// Writes the fuzz targets' seeds, one directory per target:
//   jet_make_seeds <dir>                  seeds cut from fixture files; the
//                                         ones in tests/fuzz/seeds are its
//                                         output (rerun it when the writer
//                                         changes)
//   jet_make_seeds --corpus <corpus> <dir>
//                                         the encryption information of the
//                                         encrypted files in <corpus>, for
//                                         office_crypto; never committed
// Structures are cut out with the pages they lie on renumbered from 0 and
// the pointers between them rewritten to match.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fixture/jet_complex.h"
#include "fixture/jet_properties.h"
#include "fixture/jet_writer.h"
#include "fixture/office_crypto_writer.h"
#include "fixture/ole_writer.h"
#include "fuzz/fuzz_databases.h"
#include "fuzz/fuzz_pages.h"
#include "fuzz/query_rows_input.h"
#include "fuzz/read_all.h"
#include "fuzz/seed_files.h"
#include "fuzz/seed_shapes.h"
#include "jet/bytes.h"
#include "jet/office_crypto.h"

namespace {

namespace fs = std::filesystem;
using fixture::Version;
using PageBytes = std::vector<std::byte>;

// Writes seed files as root/target/name and remembers whether a write failed. A failure is printed
// at once but does not stop the run, so one pass shows all the paths that went wrong, and the
// caller learns of it from Finish. An existing file of the same name is replaced; a file whose
// seed has since been renamed or dropped stays on disk.
class SeedDir {
 public:
  explicit SeedDir(fs::path root) : root_(std::move(root)) {}

  void Write(const std::string& target, const std::string& name,
             const std::vector<std::byte>& bytes) {
    // Does nothing when the directory is already there, so it can run before each seed; without it
    // the stream could not open a file for a target's first seed.
    fs::create_directories(root_ / target);
    std::ofstream out(root_ / target / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A stream that could not open is already in a failed state and the write leaves it so, which
    // lets one check cover both the open and the write.
    if (!out) {
      std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(),
                   name.c_str());
      ok_ = false;
    }
    // Counts the seeds asked for, including one whose write has just failed; ok_ alone carries the
    // failure.
    ++counts_[target];
  }
  // Turns text into bytes without adding a terminating zero, so "PWD=fuzz" becomes a file of 8
  // bytes and an empty text an empty file.
  void Write(const std::string& target, const std::string& name,
             std::string_view text) {
    Write(target, name,
          std::vector<std::byte>(
              reinterpret_cast<const std::byte*>(text.data()),
              reinterpret_cast<const std::byte*>(text.data() + text.size())));
  }

  // Prints the totals in the targets' alphabetical order, which comes from the map and not from
  // the order of writing. The result is false once any write has failed, and main turns that into
  // its exit code.
  bool Finish() const {
    for (const auto& [target, n] : counts_) {
      std::printf("%-14s %3zu seeds\n", target.c_str(), n);
    }
    return ok_;
  }

 private:
  fs::path root_;
  // A target gets its entry on its first write, starting from zero, so a target without seeds is
  // absent from the printed totals.
  std::map<std::string, size_t> counts_;
  bool ok_ = true;
};

// The first part of most seed names, which keeps seeds of different versions from overwriting each
// other in one target's directory. The final return is for a value outside the four cases: a new
// version needs a case here, or its seeds get names without a version.
std::string Stem(Version v) {
  switch (v) {
    case Version::kJet3:
      return "jet3";
    case Version::kJet4:
      return "jet4";
    case Version::kAce12:
      return "ace12";
    case Version::kAce14:
      return "ace14";
  }
  return "";
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(c));
  return s;
}

// Tells the page size through a flag, since an encoded input carries no version. Jet 4 and the ACE
// versions share 4096-byte pages and so share the flag; the 2048-byte pages of Jet 3 leave it
// clear.
uint8_t PageFlags(const fixture::Image& image) {
  return image.page_size == 4096 ? fuzz::kFlagJet4 : 0;
}

// Zero pages that bring a cut-out input up to the image's page count, so
// that usage maps mark only pages inside the file.
uint8_t ZeroPagesFor(const fixture::Image& image, size_t pages) {
  // The comparison comes before the subtraction because both are unsigned and would wrap if the
  // cut held more pages than the image. The result has one byte to fit in: an image of 40 pages
  // with 3 cut out gives 37, and 400 missing pages give 255.
  size_t missing = image.page_count > pages ? image.page_count - pages : 0;
  return static_cast<uint8_t>(std::min<size_t>(missing, 255));
}

// Pages of an image renumbered in the order they are first asked for.
// Taking a page may move the others: hold no reference across a Take.
class Cut {
 public:
  // Keeps a reference to the image, not a copy, so the image must outlive the cut. Its pages are
  // copied as they are taken, and edits to the cut leave the image unchanged.
  explicit Cut(const fixture::Image& image) : image_(image) {}
  // Page 0 left empty: a pointer to row 0 of page 0 is 0, which ends a
  // long-value chain, so no link may lie there.
  Cut(const fixture::Image& image, bool empty_page0) : image_(image) {
    // The empty page gets no entry in numbers_, so the first page taken becomes 1, and even the
    // image's own page 0 would get a new number if it were asked for.
    if (empty_page0) pages_.emplace_back(image.page_size);
  }
  uint32_t Take(uint32_t page) {
    // The proposed number is the count of pages so far, which also counts an empty page 0. If the
    // page is already known, emplace keeps the old number and adds nothing: taking 17, 5 and 17
    // again returns 0, 1 and 0. Without the check on added, the page would be copied twice and
    // later numbers would no longer match their places.
    auto [it, added] = numbers_.emplace(page, pages_.size());
    // The image stores its pages sparsely; at() throws for a page number it has no bytes for.
    if (added) pages_.push_back(image_.pages.at(page));
    return it->second;
  }
  uint32_t Pointer(uint32_t pointer) {
    // A pointer is a page number above a row number in the low byte. The row stays, since pages
    // are copied whole: 0x1103, row 3 of page 0x11, becomes 0x103 if that page is the cut's page
    // 1. A page not yet in the cut is added by this call.
    return Take(pointer >> 8) << 8 | (pointer & 0xFF);
  }
  // Expects the number returned by Take, not the image's page number; at() throws for a number not
  // handed out yet.
  PageBytes& operator[](uint32_t number) { return pages_.at(number); }
  const std::vector<PageBytes>& pages() const { return pages_; }

 private:
  const fixture::Image& image_;
  std::map<uint32_t, uint32_t> numbers_;
  std::vector<PageBytes> pages_;
};

// ------------------------------------------------------------- open --

void OpenSeeds(SeedDir& out) {
  auto write = [&](const std::string& name, const std::vector<std::byte>& f) {
    // Reads each file back before writing it and prints what was found, so a maintainer can see
    // whether a seed still opens and how much of it is readable. Read errors do not keep the seed
    // from being written, as some of these files are damaged on purpose.
    fuzz::ReadSummary s = fuzz::ReadAll(f);
    std::printf(
        "open/%-32s %7zu bytes  opened=%d tables=%zu rows=%zu "
        "errors=%zu\n",
        name.c_str(), f.size(), s.opened, s.tables, s.rows, s.read_errors);
    out.Write("open", name, f);
  };
  for (const fuzz::SeedFile& seed : fuzz::SeedFiles()) {
    write(seed.name, seed.bytes);
  }
  for (Version v : {Version::kJet3, Version::kJet4}) {
    const std::string stem = Stem(v) + "-";
    fixture::Database db;
    db.version = v;
    db.tables = {fuzz::seed_internal::People(v), fuzz::Memos()};
    const fixture::Image plain = fixture::BuildImage(db);
    // The variants each start from a fresh copy of plain, so that a seed holds one kind of edit
    // and not the sum of those before it.
    fixture::Image image = plain;
    fuzz::ShareRowBytes(image, "People");
    write(stem + "rows-share-bytes.mdb", image.Flatten());
    image = plain;
    fuzz::ShareOneValue(image, "Memos", {0, 1});
    write(stem + "memos-name-one-chain.mdb", image.Flatten());
    image = plain;
    // The helper reports how often the row is repeated, and the count goes into the file name. A
    // change in the helper can therefore rename the seed and leave the old file beside it.
    size_t n = fuzz::RepeatCatalogRow(image, "People");
    write(stem + "catalog-row-" + std::to_string(n) + "-times.mdb",
          image.Flatten());
    image = plain;
    n = fuzz::RepeatCatalogRowByPointer(image, "People");
    write(stem + "catalog-row-" + std::to_string(n) + "-pointers.mdb",
          image.Flatten());
  }
}

// ---------------------------------------------------- office_crypto --

constexpr uint32_t kDbKey = 0x5EED5EED;

// The information block of an encrypted page 0 (empty when there is none).
PageBytes EncryptionInfo(jet::Bytes page0) {
  // An empty result stands for both a page without encryption and a length that does not fit;
  // callers test for empty and skip the block.
  if (!jet::HasOfficeEncryption(page0)) return {};
  const size_t n =
      jet::DecodeU16Le(page0.data() + jet::kEncryptionInfoLengthOffset);
  // The length comes from the page itself, so it is held against the bytes left after the block's
  // offset before the copy below relies on it.
  if (n > page0.size() - jet::kEncryptionInfoOffset) return {};
  const std::byte* at = page0.data() + jet::kEncryptionInfoOffset;
  return PageBytes(at, at + n);
}

// Passes the size along, so zero bytes survive. The blocks are binary with text inside, and this
// pair of conversions lets string search and replace work on them without cutting them short.
std::string AsText(const PageBytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}
PageBytes AsBytes(const std::string& s) {
  const auto* p = reinterpret_cast<const std::byte*>(s.data());
  return PageBytes(p, p + s.size());
}

// Every spinCount="..." of an agile descriptor set to `count`, so that a
// seed cut from a real file opens in microseconds, not a tenth of a second.
PageBytes WithSpinCount(const PageBytes& info, const std::string& count) {
  std::string s = AsText(info);
  const std::string key = "spinCount=\"";
  // Replacing the digits changes the text only after the key, so `at` still points at the key and
  // the search can go on one character later. With a count of "10", spinCount="100000" becomes
  // spinCount="10" and the block gets 4 bytes shorter. A missing closing quote ends the loop, and
  // a block without the attribute comes back as it was.
  for (size_t at = s.find(key); at != std::string::npos;
       at = s.find(key, at + 1)) {
    size_t begin = at + key.size();
    size_t end = s.find('"', begin);
    if (end == std::string::npos) break;
    s.replace(begin, end - begin, count);
  }
  return AsBytes(s);
}

PageBytes Replaced(const PageBytes& info, std::string_view from,
                   std::string_view to) {
  std::string s = AsText(info);
  // Replaces the first occurrence and leaves later ones. The two texts may differ in length, and
  // if nothing matches the result equals the input, with no sign of it to the caller.
  size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return AsBytes(s);
}

std::vector<std::byte> EncryptableImage(Version v) {
  fixture::Database db;
  db.version = v;
  db.tables.push_back(fuzz::seed_internal::Kinds(v));
  std::vector<std::byte> image = fixture::Build(db);
  for (int i = 0; i < 4; ++i) {
    // XORs the key in low byte first, so the four bytes are changed by ED, 5E, ED and 5E. The
    // encryptors are called with the same constant, which keeps the image and the key passed along
    // with it in step.
    image[0x3E + static_cast<size_t>(i)] ^=
        static_cast<std::byte>(kDbKey >> (8 * i));
  }
  return image;
}

void OfficeCryptoSeeds(SeedDir& out) {
  struct Agile {
    const char* hash;
    uint32_t bits;
  };
  // Kept from the loop below as raw material for the two edited seeds; it stays empty if the
  // SHA512 variant could not be built.
  PageBytes agile_sha512;
  for (Agile a : {Agile{"SHA1", 128}, Agile{"SHA256", 192},
                  Agile{"SHA384", 256}, Agile{"SHA512", 256}}) {
    std::vector<std::byte> image = EncryptableImage(Version::kAce14);
    jet::Status s =
        jet::EncryptWithAgile(image, 4096, kDbKey, fuzz::kSeedPassword,
                              {a.hash, a.bits, /*spin_count=*/10});
    // A failed encryption and a missing block are handled alike: a message, and on to the next
    // variant, so that one unsupported combination does not cost the others. The low spin count in
    // the call above keeps key derivation short here and in the fuzzer.
    PageBytes info = s.ok() ? EncryptionInfo(image) : PageBytes();
    if (info.empty()) {
      std::fprintf(stderr, "agile %s could not be built\n", a.hash);
      continue;
    }
    out.Write("office_crypto",
              "agile-" + Lower(a.hash) + "-" + std::to_string(a.bits) + ".info",
              info);
    if (std::string_view(a.hash) == "SHA512") agile_sha512 = info;
  }
  // Both seeds are text edits of a working descriptor, so the rest of the block is unchanged.
  // 4294967295 is the largest number that fits in 32 bits, which lets the count itself still be
  // read as one.
  if (!agile_sha512.empty()) {
    // Refusals: a spin count above the engine's cap (refused before any
    // hashing), and a descriptor that has only a certificate encryptor.
    out.Write("office_crypto", "agile-spin-count-too-large.info",
              WithSpinCount(agile_sha512, "4294967295"));
    out.Write("office_crypto", "agile-certificate-only.info",
              Replaced(agile_sha512, "keyEncryptor/password",
                       "keyEncryptor/certificate"));
  }
  struct Rc4 {
    uint32_t bits;
    uint16_t major;
  };
  // Two entries share 128 bits and differ in major version, so the file name needs both numbers:
  // rc4-128-v2.info and rc4-128-v4.info. With the bits alone the second would overwrite the first.
  for (Rc4 r : {Rc4{40, 4}, Rc4{56, 3}, Rc4{128, 2}, Rc4{128, 4}}) {
    std::vector<std::byte> image = EncryptableImage(Version::kAce12);
    jet::Status s = jet::EncryptWithRc4(image, 4096, kDbKey,
                                        fuzz::kSeedPassword, {r.bits, r.major});
    PageBytes info = s.ok() ? EncryptionInfo(image) : PageBytes();
    if (info.empty()) {
      std::fprintf(stderr, "rc4 %u could not be built\n", r.bits);
      continue;
    }
    out.Write("office_crypto",
              "rc4-" + std::to_string(r.bits) + "-v" + std::to_string(r.major) +
                  ".info",
              info);
  }
}

// The information blocks of the encrypted files in `corpus`, spin counts
// cut to 10. Their verifiers no longer match then: these seeds reach the
// descriptors' parsing, the fixture's reach the page cipher.
bool CorpusCryptoSeeds(const fs::path& corpus, SeedDir& out) {
  // The error_code overload makes a path that is missing or cannot be examined an ordinary false
  // instead of an exception, and the message below covers both.
  std::error_code ec;
  if (!fs::is_directory(corpus, ec)) {
    std::fprintf(stderr, "no corpus at %s\n", corpus.c_str());
    return false;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  // Directory iteration has no fixed order. Sorting the paths gives the same files the same
  // numbers on each run.
  std::sort(files.begin(), files.end());
  size_t n = 0;
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> head(4096);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than 4096 bytes sets the stream's fail state but still reports how much it
    // delivered. Shrinking to that count keeps the zero padding from being taken for file content.
    head.resize(static_cast<size_t>(in.gcount()));
    auto page0 = jet::Bytes(reinterpret_cast<const std::byte*>(head.data()),
                            head.size());
    PageBytes info = EncryptionInfo(page0);
    if (info.empty()) continue;
    char name[32];
    // The counter moves on only for files that have a block, so the names run corpus-00, corpus-01
    // and so on without gaps. They do not reveal which file a seed came from.
    std::snprintf(name, sizeof name, "corpus-%02zu.info", n++);
    out.Write("office_crypto", name, WithSpinCount(info, "10"));
  }
  return true;
}

// ---------------------------------------------------------- connect --

void ConnectSeeds(SeedDir& out) {
  // Each name becomes a file name and must be unique. A hex escape in a literal runs on for as
  // long as hex digits follow, so text after one must begin with some other character, as the k of
  // "key" does, or the literal must be split. The bad UTF-8 entry combines a lead byte without its
  // continuation, an encoded surrogate and a byte that UTF-8 has no use for.
  const struct {
    const char* name;
    std::string_view text;
  } kTexts[] = {
      {"ms-access-pwd", "MS Access;PWD=fuzz"},
      {"pwd-only", "PWD=fuzz"},
      {"leading-semicolon", ";pwd=fuzz"},
      {"spaced-key", "MS Access; pWd =fuzz;DATABASE=C:\\data\\x.mdb"},
      {"pwd-with-semicolons", "MS Access;PWD=a;b=c;DATABASE=C:\\x.mdb"},
      {"two-pwds", ";PWD=;PWD=fuzz"},
      {"odbc", "ODBC;DSN=Sales;UID=admin;PWD=fuzz;DATABASE=sales"},
      {"excel", "Excel 8.0;HDR=YES;IMEX=2;DATABASE=C:\\book.xls"},
      {"utf8-password", "MS Access;PWD=p\xC3\xA4ssw\xC3\xB6rd"},
      {"astral-password", "MS Access;PWD=\xF0\x9F\x94\x91key"},
      {"bad-utf8-password", "MS Access;PWD=\xC3\x28\xED\xA0\x80\xFF"},
      {"no-pwd", "MS Access;DATABASE=C:\\x.mdb"},
      {"empty-key", "=fuzz;PWD"},
      {"empty", ""},
  };
  for (const auto& t : kTexts) out.Write("connect", t.name, t.text);
}

// -------------------------------------------------------- table_def --

void TableDefSeeds(SeedDir& out) {
  for (Version v : {Version::kJet3, Version::kJet4, Version::kAce14}) {
    const fixture::Image image =
        fixture::BuildImage(fuzz::StructureDatabase(v));
    for (const char* table : fuzz::kRowTables) {
      const fixture::TableLayout& t = image.layout.Table(table);
      Cut cut(image);
      for (uint32_t p : t.definition_pages) cut.Take(p);
      // The pages were taken in chain order, so page i is followed by i + 1, and the link at
      // offset 4 is rewritten to say so. Three pages get the links 1, 2 and 0, where 0 ends the
      // chain. The old links would name page numbers from the full image.
      for (uint32_t i = 0; i < cut.pages().size(); ++i) {
        const uint32_t next = i + 1 < cut.pages().size() ? i + 1 : 0;
        jet::EncodeU32Le(cut[i].data() + 4, next);
      }
      out.Write("table_def", Stem(v) + "-" + Lower(table) + ".tdef",
                fuzz::EncodePageInput(PageFlags(image), 0, 0, {}, cut.pages()));
    }
  }
}

// -------------------------------------------------------- data_page --

void DataPageSeeds(SeedDir& out) {
  for (Version v : {Version::kJet3, Version::kJet4}) {
    const std::string stem = Stem(v) + "-";
    const fixture::Image plain =
        fixture::BuildImage(fuzz::StructureDatabase(v));
    const uint8_t flags = PageFlags(plain);
    // Cuts the listed pages and points the input at one row. The order of `pages` fixes their new
    // numbers; the pointer's page is added at the end if the list lacks it. `overflow` sets
    // kFlagChoice for the input.
    auto write = [&](const std::string& name, const fixture::Image& image,
                     const std::vector<uint32_t>& pages, uint32_t pointer,
                     bool overflow) {
      Cut cut(image);
      for (uint32_t p : pages) cut.Take(p);
      // Must come before the count of zero pages below, since it may add a page to the cut.
      const uint32_t number = cut.Pointer(pointer);
      out.Write(
          "data_page", stem + name + ".page",
          fuzz::EncodePageInput(overflow ? flags | fuzz::kFlagChoice : flags,
                                ZeroPagesFor(image, cut.pages().size()), number,
                                {}, cut.pages()));
    };
    // People: a deleted row, and an overflow row whose pointer names a row
    // on the table's last page.
    const fixture::TableLayout& people = plain.layout.Table("People");
    {
      // Does not go through write, because the stored overflow pointers have to be rewritten as
      // well as the one in the input.
      Cut cut(plain);
      for (uint32_t p : people.data_pages) cut.Take(p);
      // For a moved row, people.rows gives the slot that holds only a pointer, and the target is
      // where the row's bytes lie. All data pages are taken beforehand, so these calls look up
      // numbers already given and the page order stays that of the table.
      for (const auto& [row, target] : people.moved_rows) {
        const fixture::RowPlace& slot = people.rows[row];
        jet::EncodeU32Le(cut[cut.Take(slot.page)].data() + slot.offset,
                         cut.Pointer(target.pointer()));
      }
      // Needs at least one moved row in People; begin() of an empty map must not be dereferenced.
      const fixture::RowPlace& moved = people.moved_rows.begin()->second;
      out.Write(
          "data_page", stem + "people.page",
          fuzz::EncodePageInput(flags | fuzz::kFlagChoice, 0,
                                cut.Pointer(moved.pointer()), {}, cut.pages()));
    }
    const fixture::RowPlace catalog_row = fuzz::CatalogRowOf(plain, "People");
    write("catalog", plain, plain.layout.catalog.data_pages,
          catalog_row.pointer(), false);
    // The value chosen must be stored outside its row. An inline value has no rows of its own, and
    // at(0) would throw.
    const fixture::LongValuePlace& lv = people.LongValue(3, 3);
    write("long-value-page", plain, {lv.rows.at(0).page},
          lv.rows.at(0).pointer(), false);
    write("usage-map-page", plain, {people.used_pages_map.page},
          people.used_pages_map.pointer(), false);

    fixture::Image image = plain;
    fuzz::ShareRowBytes(image, "People");
    write("rows-share-bytes", image, {people.rows.at(0).page},
          people.rows.at(2).pointer(), false);
    image = plain;
    fuzz::RepeatCatalogRow(image, "People");
    write("catalog-row-repeated", image, {catalog_row.page},
          catalog_row.pointer(), false);
    image = plain;
    fuzz::RepeatCatalogRowByPointer(image, "People");
    // Looks the row up again in the edited image, since the place found in plain may no longer be
    // the right one after the edit.
    const fixture::RowPlace target = fuzz::CatalogRowOf(image, "People");
    // The pointers name the row on the page itself: renumber them with it.
    Cut cut(image);
    // The first page taken becomes page 0, which is what cut[0] relies on below. The renumbered
    // pointer is then just the row number: row 5 gives 0x05.
    const uint32_t renumbered = cut.Pointer(target.pointer());
    fuzz::DataPageEdit edit(cut[0], fuzz::FormatOf(image));
    for (uint16_t i = 0; i < edit.count(); ++i) {
      // An entry without the overflow flag holds a real row, and writing a pointer there would
      // damage it. For the others, the mask strips the flag bits to leave the offset of the four
      // pointer bytes.
      if ((edit.entry(i) & jet::kRowOverflow) == 0) continue;
      jet::EncodeU32Le(cut[0].data() + (edit.entry(i) & jet::kRowOffsetMask),
                       renumbered);
    }
    out.Write("data_page", stem + "catalog-row-pointers.page",
              fuzz::EncodePageInput(flags | fuzz::kFlagChoice, 0, renumbered,
                                    {}, cut.pages()));
  }
}

// -------------------------------------------------------------- row --

PageBytes RowBytes(const fixture::Image& image, const fixture::RowPlace& r) {
  // Copies from the row's offset up to, but not including, its end. The result is independent of
  // the image.
  const PageBytes& page = image.pages.at(r.page);
  return PageBytes(page.begin() + r.offset, page.begin() + r.end());
}

void RowSeeds(SeedDir& out) {
  // Files and tables are walked by index because RowSelector packs the two indexes into the
  // input's first byte. Reordering kRowFiles or kRowTables changes what stored row seeds mean, so
  // they must be written again.
  for (size_t file = 0; file < std::size(fuzz::kRowFiles); ++file) {
    const fuzz::RowFile& kind = fuzz::kRowFiles[file];
    const std::string stem =
        Stem(kind.version) +
        (kind.code_page == 1252 ? "" : "-cp" + std::to_string(kind.code_page));
    const fixture::Image plain =
        fixture::BuildImage(fuzz::StructureDatabase(kind.version));
    fixture::Image shared = plain;
    fuzz::ShareOneValue(shared, "Memos", {0, 1});
    for (size_t table = 0; table < std::size(fuzz::kRowTables); ++table) {
      // Another code page changes only how Jet 3 text reads.
      if (kind.code_page != 1252 && table != 0) continue;
      const fixture::TableLayout& t =
          plain.layout.Table(fuzz::kRowTables[table]);
      auto write = [&](const std::string& name, const PageBytes& row,
                       uint8_t options = 0) {
        // The options share the selector's byte through an OR, so their bits must lie outside
        // those the selector uses. The row's bytes follow directly, without a length.
        PageBytes input = {std::byte{
            static_cast<uint8_t>(fuzz::RowSelector(table, file) | options)}};
        input.insert(input.end(), row.begin(), row.end());
        out.Write("row", stem + "-" + Lower(t.name) + "-" + name + ".row",
                  input);
      };
      for (size_t r = 0; r < t.rows.size(); ++r) {
        // The slot of a moved row holds just a pointer, so the bytes are taken from the place it
        // moved to. The seed keeps the number of the original row.
        auto moved = t.moved_rows.find(r);
        write(std::to_string(r),
              RowBytes(plain, moved != t.moved_rows.end() ? moved->second
                                                          : t.rows[r]));
      }
      // Rows of the shared image are cut at the places recorded for plain. That works only while
      // ShareOneValue changes the fields in place and does not shift the rows.
      if (t.name == "Memos") {
        for (size_t r = 0; r < t.rows.size(); ++r) {
          write(std::to_string(r) + "-names-one-chain",
                RowBytes(shared, t.rows[r]));
          // Read alone, the row reads the one value five times.
          write(std::to_string(r) + "-names-one-chain-alone",
                RowBytes(shared, t.rows[r]), fuzz::kRowUnclaimed);
        }
      }
    }
  }
}

// ------------------------------------------------------- long_value --

void LongValueSeeds(SeedDir& out) {
  for (Version v : {Version::kJet3, Version::kJet4}) {
    const fixture::Image image =
        fixture::BuildImage(fuzz::StructureDatabase(v));
    for (const char* table : {"People", "Memos"}) {
      const fixture::TableLayout& t = image.layout.Table(table);
      for (const fixture::LongValuePlace& lv : t.long_values) {
        // The Memos but the first in each row are alike.
        if (t.name == "Memos" && lv.cell.column != 1) continue;
        const PageBytes& holder = image.pages.at(lv.page);
        const uint32_t word = jet::DecodeU32Le(holder.data() + lv.field);
        // The field has 12 fixed bytes, and an inline value follows them directly. The low 30 bits
        // of the first word are its length; the top two are masked off. An inline value of 100
        // bytes makes a field of 112, while the other forms stay at 12 because their bytes lie on
        // other pages.
        size_t field_len = 12;
        if (lv.form == fixture::LongValueForm::kInline) {
          field_len += word & 0x3FFFFFFF;
        }
        PageBytes field(
            holder.begin() + lv.field,
            holder.begin() + lv.field + static_cast<std::ptrdiff_t>(field_len));
        Cut cut(image, /*empty_page0=*/true);
        if (!lv.rows.empty()) {
          // Renumbers the field's own pointer to where the value starts. As this is the first page
          // taken after the empty one, it becomes page 1: a value starting in row 2 gets 0x102. An
          // inline value has no rows, and these four bytes stay as they are.
          jet::EncodeU32Le(field.data() + 4,
                           cut.Pointer(lv.rows.front().pointer()));
        }
        // Each link starts with the pointer to the next.
        for (size_t i = 0;
             lv.form == fixture::LongValueForm::kChain && i < lv.rows.size();
             ++i) {
          // The next pointer is worked out before the link's page is looked up, because Pointer
          // may add a page and move the others. The last link gets 0, which ends the chain.
          // Several links may lie on one page; Take then returns the same number for them.
          const uint32_t next = i + 1 < lv.rows.size()
                                    ? cut.Pointer(lv.rows[i + 1].pointer())
                                    : 0;
          const uint32_t here = cut.Take(lv.rows[i].page);
          jet::EncodeU32Le(cut[here].data() + lv.rows[i].offset, next);
        }
        const std::string name = Stem(v) + "-" + Lower(table) + "-" +
                                 std::to_string(lv.cell.row) + "-" +
                                 std::to_string(lv.cell.column);
        const uint8_t flags = PageFlags(image);
        // The intact seed is written before the edits below, which change the same field and pages
        // in place.
        out.Write("long_value", name + ".lval",
                  fuzz::EncodePageInput(flags, 0, 0, field, cut.pages()));
        if (lv.form == fixture::LongValueForm::kChain) {
          // The last link names the first, and the value claims more
          // bytes than the links hold: a chain that loops back.
          jet::EncodeU32Le(field.data(), jet::DecodeU32Le(field.data()) * 2);
          const fixture::RowPlace& last = lv.rows.back();
          PageBytes& page = cut[cut.Take(last.page)];
          // The field's pointer was renumbered above, so copying it gives a link that is valid
          // inside the cut.
          jet::EncodeU32Le(page.data() + last.offset,
                           jet::DecodeU32Le(field.data() + 4));
          out.Write("long_value", name + "-loops-back.lval",
                    fuzz::EncodePageInput(flags, 0, 0, field, cut.pages()));
        }
      }
    }
  }
}

// -------------------------------------------------------- usage_map --

void UsageMapSeeds(SeedDir& out) {
  for (Version v : {Version::kJet3, Version::kJet4}) {
    const fixture::Image image =
        fixture::BuildImage(fuzz::StructureDatabase(v));
    auto write = [&](const std::string& name, const fixture::RowPlace& map) {
      Cut cut(image);
      // The map's page is taken first and becomes page 0, ahead of the pages its entries name.
      const uint32_t pointer = cut.Pointer(map.pointer());
      const PageBytes& stored = image.pages.at(map.page);
      if (static_cast<uint8_t>(stored[map.offset]) == 1) {
        // A reference map: its entries name map pages.
        for (size_t at = map.offset + 1; at + 4 <= map.end(); at += 4) {
          const uint32_t p = jet::DecodeU32Le(stored.data() + at);
          // Zero means that no map page exists for this range. Taking it would pull the image's
          // page 0 into the cut and could turn the gap into a reference.
          if (p == 0) continue;
          const uint32_t renumbered = cut.Take(p);
          jet::EncodeU32Le(cut[pointer >> 8].data() + at, renumbered);
        }
      }
      out.Write("usage_map", Stem(v) + "-" + name + ".map",
                fuzz::EncodePageInput(PageFlags(image),
                                      ZeroPagesFor(image, cut.pages().size()),
                                      pointer, {}, cut.pages()));
    };
    write("msysobjects-used", image.layout.catalog.used_pages_map);
    for (const fixture::TableLayout& t : image.layout.tables) {
      write(Lower(t.name) + "-used", t.used_pages_map);
    }
    // Free-page maps are all alike here: empty and inline.
    write("msysobjects-free", image.layout.catalog.free_pages_map);
  }
}

// ------------------------------------------------------- index_page --

// Whole fixture files whose indexes are trees of several levels; each
// input names one index's root, and reads the rows it names.
void IndexPageSeeds(SeedDir& out) {
  for (Version v : {Version::kJet3, Version::kJet4}) {
    fixture::Table t;
    t.name = "Keyed";
    t.columns = {{"Id", fixture::kLong},
                 {"Name", fixture::kText, 30},
                 {"When", fixture::kDate}};
    // As 7 and 24 share no factor, the ids are the 24 different values from -5 to 18 in scattered
    // order: -5, 2, 9, 16, -1 and so on. That suits a primary key and makes index order differ
    // from row order. The names repeat after nine rows, so the second index has equal names told
    // apart by the date.
    for (int i = 0; i < 24; ++i) {
      t.rows.push_back({int32_t{(i * 7) % 24 - 5},
                        "name " + std::to_string(i % 9),
                        jet::Date{40000.0 + i}});
    }
    t.overflow_rows = {3};
    t.deleted_rows = {8};
    fixture::Index pk;
    pk.name = "PrimaryKey";
    pk.columns = {{0}};
    pk.kind = fixture::IndexKind::kPrimaryKey;
    // Small nodes give a deep tree from few rows: 24 rows at three to a leaf need about eight
    // leaves, and branches of two entries over them need several levels. Larger limits would
    // shrink the tree to a page or two.
    pk.leaf_entries = 3;
    pk.branch_entries = 2;
    fixture::Index named;
    named.name = "NameWhen";
    named.columns = {{1}, {2, true}};
    named.leaf_entries = 4;
    t.indexes = {pk, named};
    fixture::Database db;
    db.version = v;
    db.tables = {t};
    const fixture::Image image = fixture::BuildImage(db);
    std::vector<PageBytes> pages;
    // Nothing is renumbered here, since the index, its row pointers and the root all use the
    // image's page numbers. A page the image has no bytes for is filled with zeros, because
    // leaving it out would shift the pages after it.
    for (uint32_t p = 0; p < image.page_count; ++p) {
      auto it = image.pages.find(p);
      pages.push_back(it != image.pages.end() ? it->second
                                              : PageBytes(image.page_size));
    }
    for (const fixture::IndexLayout& ix : image.layout.Table("Keyed").indexes) {
      out.Write("index_page", Stem(v) + "-" + Lower(ix.name) + ".idx",
                fuzz::EncodePageInput(PageFlags(image) | fuzz::kFlagChoice, 0,
                                      ix.root, {}, pages));
    }
  }
}

// ------------------------------------------------------- query_rows --

void QueryRowsSeeds(SeedDir& out) {
  auto row = [](int attribute, uint32_t order, std::string name1,
                std::string name2, std::string expression, int flag) {
    jet::QueryRow r{attribute,
                    order,
                    std::move(name1),
                    std::move(name2),
                    std::move(expression),
                    std::nullopt};
    // A negative argument leaves the flag unset, which is not the same as a stored 0.
    if (flag >= 0) r.flag = static_cast<int16_t>(flag);
    return r;
  };
  // A select with parameters, options, joins nested three deep and every
  // clause; a crosstab; a union; an update.
  out.Write("query_rows", "select.rows",
            fuzz::EncodeQueryRows({
                row(0, 1, "", "", "", 0),
                row(2, 1, "[From]", "", "", 8),
                row(3, 1, "10", "", "", 0x18),
                row(5, 1, "A", "", "", -1),
                row(5, 2, "B", "b", "", -1),
                row(5, 3, "", "s", "SELECT 1", -1),
                row(6, 1, "x", "", "A.x", 0),
                row(7, 1, "A", "b", "A.id=b.id", 1),
                row(7, 2, "A", "b", "A.k=b.k", 1),
                row(7, 3, "s", "b", "s.i=b.i", 2),
                row(8, 1, "", "", "A.d>[From]", -1),
                row(9, 1, "", "", "A.x", -1),
                row(10, 1, "", "", "Count(*)>1", -1),
                row(11, 1, "D", "", "A.x", -1),
                row(255, 1, "", "", "", -1),
            }));
  // The fields T.r and T.c come back under attribute 9 with the same flags, 2 and 1, while the
  // summed value has flag 0 and no such row. Changing one side alone would break the pairing.
  out.Write("query_rows", "crosstab.rows",
            fuzz::EncodeQueryRows({
                row(1, 1, "", "", "", 6),
                row(5, 1, "T", "", "", -1),
                row(6, 1, "v", "", "Sum(T.v)", 0),
                row(6, 2, "", "", "T.r", 2),
                row(6, 3, "", "", "T.c In (1,2)", 1),
                row(9, 1, "", "", "T.r", 2),
                row(9, 2, "", "", "T.c", 1),
            }));
  // The first part ends in a line break and the second does not, so both endings are covered.
  out.Write("query_rows", "union.rows",
            fuzz::EncodeQueryRows({
                row(1, 1, "", "", "", 9),
                row(3, 1, "", "", "", 3),
                row(5, 1, "", "X7YZ_____1", "SELECT a FROM A\r\n", -1),
                row(5, 2, "", "X7YZ_____2", "SELECT b FROM B", -1),
                row(11, 1, "", "", "a", -1),
            }));
  out.Write("query_rows", "update.rows",
            fuzz::EncodeQueryRows({
                row(1, 1, "", "", "", 4),
                row(5, 1, "T", "", "", -1),
                row(6, 1, "", "T.a", "1", 0),
                row(8, 1, "", "", "T.b=2", -1),
            }));
  // Relationships: one of two pairs and one of one (mode byte 1).
  std::vector<std::byte> relations{std::byte{1}};
  // Appends one record: count, position, four bytes of grbit from the lowest up, then the names,
  // each after a length byte. The first call below starts with 02 01 00 10 00 00 02 41 42. A name
  // must stay under 256 bytes, or its length would be cut off.
  auto pair = [&](int8_t count, int8_t position, uint32_t grbit,
                  std::vector<std::string> names) {
    relations.push_back(static_cast<std::byte>(count));
    relations.push_back(static_cast<std::byte>(position));
    for (int shift = 0; shift < 32; shift += 8)
      relations.push_back(static_cast<std::byte>(grbit >> shift));
    for (const std::string& n : names) {
      relations.push_back(static_cast<std::byte>(n.size()));
      for (char c : n) relations.push_back(static_cast<std::byte>(c));
    }
  };
  // The two records with count 2 are kept apart on purpose: position 1 comes before position 0,
  // another relationship lies between them, and the name is spelled AB in one and ab in the other.
  // This exercises grouping by name, letter case and ordering by position.
  pair(2, 1, 0x1000, {"AB", "B", "b2", "A", "a2"});
  pair(1, 0, 0x100, {"CD", "D", "d", "C", "c"});
  pair(2, 0, 0x1000, {"ab", "B", "b1", "A", "a1"});
  out.Write("query_rows", "relations.rows", relations);
}

// ------------------------------------------------------- ole_object --

void OleObjectSeeds(SeedDir& out) {
  auto write = [&](const std::string& name, const fixture::ByteString& b) {
    const auto* p = reinterpret_cast<const std::byte*>(b.data());
    out.Write("ole_object", name + ".ole",
              std::vector<std::byte>(p, p + b.size()));
  };
  // Uses one class name for all the wrapper's name fields, so the seeds differ by class and native
  // data alone.
  auto wrapped = [](const std::string& ole_class, fixture::ByteString native) {
    fixture::OleWrapperSpec spec;
    spec.name = ole_class + " Object";
    spec.class_name = ole_class;
    spec.ole_class = ole_class;
    spec.native = std::move(native);
    return fixture::OleWrapper(spec);
  };
  const fixture::ByteString pdf = fixture::BytesOf("%PDF-1.4\n%%EOF\n");
  const fixture::ByteString package =
      fixture::PackageData("a.pdf", "C:\\a.pdf", pdf, true);
  // Reserves four bytes for the length and appends the package after them. The length counts the
  // package without these four bytes.
  fixture::ByteString native_stream(4);
  fixture::PutU32(native_stream, 0, static_cast<uint32_t>(package.size()));
  native_stream.insert(native_stream.end(), package.begin(), package.end());
  write("pbrush-bmp", wrapped("PBrush", fixture::BmpImage(3, 2)));
  // The same package is written twice, here directly as native data and below inside a compound
  // file with its length in front, so that both routes to it have a seed.
  write("package", wrapped("Package", package));
  write("package-compound",
        wrapped("Package",
                fixture::CompoundFileImage({{"\x01Ole10Native", native_stream}})
                    .bytes));
  // The two streams fall on either side of the 4096-byte cutoff that compound files commonly use
  // between mini-stream and regular sectors: the PDF text is a few bytes long, and Big has 5000.
  write(
      "acrobat-compound",
      wrapped("AcroExch.Document.7",
              fixture::CompoundFileImage(
                  {{"CONTENTS", pdf}, {"Big", fixture::ByteString(5000, 0x41)}})
                  .bytes));
  // These four have no wrapper: the image header begins at the first byte.
  write("bare-jpeg", fixture::JpegHeader(320, 240));
  write("bare-png", fixture::PngHeader(16, 16));
  write("bare-gif", fixture::GifHeader(16, 16));
  write("bare-tiff", fixture::TiffHeader(16, 16, true));
}

// ------------------------------------------------------- attachment --

void AttachmentSeeds(SeedDir& out) {
  auto write = [&](const std::string& name, const std::vector<uint8_t>& b) {
    const auto* p = reinterpret_cast<const std::byte*>(b.data());
    out.Write("attachment", name + ".dat",
              std::vector<std::byte>(p, p + b.size()));
  };
  // Starts with the signature of a ZIP entry, and the same bytes serve for both extensions below.
  // The two seeds thus differ in extension and storage form, not in content.
  const std::vector<uint8_t> text = {'P', 'K', 3, 4, 't', 'h', 'e', 'm', 'e'};
  write("stored-png",
        fixture::EncodeFileData("png", text, fixture::FileDataForm::kStored));
  write("deflated-thmx", fixture::EncodeFileData(
                             "thmx", text, fixture::FileDataForm::kDeflated));
  // 4096 equal bytes deflate to very few, so this small seed unpacks to far more than its own
  // size.
  write("deflated-zeros",
        fixture::EncodeFileData("bin", std::vector<uint8_t>(4096, 0),
                                fixture::FileDataForm::kDeflated));
}

// --------------------------------------------------- property_block --

void PropertyBlockSeeds(SeedDir& out) {
  jet::Guid guid{};
  guid.bytes[0] = 0x3A;
  fixture::PropertyBlockSpec spec;
  spec.object = {
      {"Description",
       fixture::kText,
       std::string("Names and titles."),
       true,
       {}},
      {"OrderByOn", fixture::kBoolean, false, false, {}},
  };
  // Covers many value types in one block. ColumnWidth has Null for its value and four explicit
  // bytes instead, twice the width of the int16_t that DisplayControl holds under the same type.
  spec.columns = {
      {"Name",
       {{"Caption", fixture::kMemo, std::string("Full name"), true, {}},
        {"Required", fixture::kBoolean, true, true, {}},
        {"ColumnWidth", fixture::kInteger, jet::Null{}, false, {0x46, 5, 0, 0}},
        {"DecimalPlaces", fixture::kByte, uint8_t{255}, true, {}},
        {"GUID", fixture::kGuid, guid, true, {}},
        {"Ratio", fixture::kDouble, 0.25, false, {}}}},
      {"Id", {{"DisplayControl", fixture::kInteger, int16_t{109}, true, {}}}},
  };
  for (Version v : {Version::kJet3, Version::kJet4}) {
    fixture::PropertyBlockBytes block = fixture::EncodePropertyBlock(spec, v);
    std::vector<std::byte> own(block.bytes.size());
    std::memcpy(own.data(), block.bytes.data(), own.size());
    // There is no image here to take a page size from, so the flag follows the version. It has to
    // agree with the version the block was encoded for.
    const uint8_t flags = v == Version::kJet3 ? 0 : fuzz::kFlagJet4;
    out.Write("property_block", Stem(v) + "-table.prop",
              fuzz::EncodePageInput(flags, 0, 7, own, {}));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Corpus mode needs exactly both paths after the option; with one missing, the call falls
  // through to the usage text and exit code 2.
  if (argc == 4 && std::strcmp(argv[1], "--corpus") == 0) {
    SeedDir out{fs::path(argv[3])};
    // If the corpus cannot be read, Finish is skipped: nothing was written, so there are no totals
    // to print.
    return CorpusCryptoSeeds(argv[2], out) && out.Finish() ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <dir>\n       %s --corpus <corpus> <dir>\n",
                 argv[0], argv[0]);
    return 2;
  }
  // Checks all fixture files before the first write, so that a broken fixture ends the run with
  // the existing seeds untouched instead of partly replaced.
  for (const fuzz::SeedFile& seed : fuzz::SeedFiles()) {
    if (seed.bytes.empty()) {
      std::fprintf(stderr, "%s: could not be built\n", seed.name.c_str());
      return 1;
    }
  }
  SeedDir out{fs::path(argv[1])};
  OpenSeeds(out);
  OfficeCryptoSeeds(out);
  ConnectSeeds(out);
  TableDefSeeds(out);
  DataPageSeeds(out);
  RowSeeds(out);
  LongValueSeeds(out);
  UsageMapSeeds(out);
  IndexPageSeeds(out);
  OleObjectSeeds(out);
  AttachmentSeeds(out);
  PropertyBlockSeeds(out);
  QueryRowsSeeds(out);
  // A failed write does not stop the steps above; it shows up here as exit code 1, after the
  // totals are printed.
  return out.Finish() ? 0 : 1;
}
