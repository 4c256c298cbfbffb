// Small database files built by the fixture writer: the fuzzer's seeds and
// the damage tests' starting points. Each holds the structures the engine
// walks: definitions over several pages, long values of every form,
// deleted and overflow rows, a reference usage map, passwords, encoded and
// encrypted pages.
#ifndef OPENDB_TESTS_FUZZ_SEED_FILES_H_
#define OPENDB_TESTS_FUZZ_SEED_FILES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fixture/jet_protect.h"
#include "fixture/jet_writer.h"
#include "fixture/office_crypto_writer.h"
#include "fuzz/read_all.h"

namespace fuzz {

// Turns plain table descriptions into complete database files in memory. SeedFiles drives the
// work: it takes the People and Kinds tables, singly or joined by Sample, has the fixture writer
// lay them out, and puts a password, encoded pages or encryption on some of the results. Table
// contents follow from row indexes and constants alone, with no randomness. Protected files use
// kSeedPassword, the one ReadAll retries with when an open without a password is refused.
struct SeedFile {
  std::string name;
  std::vector<std::byte> bytes;
};

namespace seed_internal {

// The per-row settings after the loop address rows and columns by zero-based index, so adding or
// reordering either means revisiting them.
inline fixture::Table People(fixture::Version v) {
  const bool jet3 = v == fixture::Version::kJet3;
  fixture::Table t;
  t.name = "People";
  t.columns = {
      {"Id", fixture::kLong},        {"Name", fixture::kText, 60, !jet3},
      {"Notes", fixture::kMemo},     {"Photo", fixture::kOle},
      {"Active", fixture::kBoolean}, {"Paid", fixture::kCurrency},
      {"Born", fixture::kDate},      {"Score", fixture::kDouble}};
  // Sizes grow with the row so that long values differ in length: row 0 has a 10-character memo
  // and an 8-byte photo, row 3 has 280 characters and 188 bytes.
  for (int i = 0; i < 5; ++i) {
    jet::Binary photo;
    photo.bytes.assign(static_cast<size_t>(8 + 60 * i),
                       static_cast<uint8_t>(i));
    t.rows.push_back({int32_t{i}, std::string("name ") + std::to_string(i),
                      std::string(static_cast<size_t>(10 + 90 * i),
                                  static_cast<char>('a' + i)),
                      photo, i % 2 == 0, jet::Currency{12345 * i},
                      jet::Date{30000.5 + i}, 1.5 * i});
  }
  t.rows[4][2] = jet::Null{};
  t.deleted_rows = {1};
  t.overflow_rows = {3};
  // Keys are {row, column}: this is row 2's Notes, 190 characters, which a chain_piece of 120
  // splits into more than one piece. The next is row 3's Photo, in a row that is also an overflow
  // row.
  t.long_value_cells[{2, 2}] = fixture::LongValueForm::kChain;
  t.long_value_cells[{3, 3}] = fixture::LongValueForm::kSingle;
  t.chain_piece = 120;
  return t;
}

inline fixture::Table Kinds(fixture::Version v) {
  const bool ace =
      v == fixture::Version::kAce12 || v == fixture::Version::kAce14;
  fixture::Table t;
  t.name = "Kinds";
  t.columns = {{"B", fixture::kByte},
               {"I", fixture::kInteger},
               {"S", fixture::kSingle},
               {"G", fixture::kGuid},
               {"N", fixture::kDecimal, 0, false, 18, 4},
               {"Raw", fixture::kBinary, 16},
               {"L", fixture::kLong, 0, false, 18, 0, /*variable=*/true}};
  // Column and value must be added under the same condition, or rows and columns would no longer
  // match in number. The values start at 2^40, too large for 32 bits.
  if (ace) t.columns.push_back({"Big", fixture::kBigInt});
  jet::Guid g{};
  // The last byte is 15 * 17 = 255, so every product still fits in a byte.
  for (size_t i = 0; i < 16; ++i) g.bytes[i] = static_cast<uint8_t>(i * 17);
  jet::Decimal d{123456789, 4, true};
  jet::Binary raw;
  raw.bytes = {1, 2, 3, 4, 5};
  for (int i = 0; i < 3; ++i) {
    fixture::Row r = {uint8_t(i), int16_t(-i), 0.25f * float(i), g,
                      d,          raw,         int32_t{7 * i}};
    if (ace) r.push_back(int64_t{1} << (40 + i));
    t.rows.push_back(r);
  }
  t.rows[1][3] = jet::Null{};
  t.stored_columns[2] = 5;  // written before the last columns were added
  // Row 2 stores only columns 0 to 4, so Raw, L and, for ACE, Big are set to null; the start index
  // must equal the stored count above.
  for (size_t c = 5; c < t.columns.size(); ++c) t.rows[2][c] = jet::Null{};
  t.definition_pages = 2;
  t.reference_usage_map = true;
  return t;
}

inline fixture::Database Sample(fixture::Version v) {
  fixture::Database db;
  db.version = v;
  db.tables.push_back(People(v));
  db.tables.push_back(Kinds(v));
  // ReadDatabase counts a linked table but does not follow it, so this path need not exist.
  db.linked_tables.push_back({"Elsewhere", fixture::LinkedTable::Kind::kAccess,
                              "C:\\data\\other.mdb", "Source", ""});
  return db;
}

// Encrypts an ACE image with the seeds' password (a small spin count keeps
// each open cheap).
inline std::vector<std::byte> Encrypted(std::vector<std::byte> image,
                                        bool agile) {
  constexpr uint32_t kKey = 0x5EED5EED;
  // XORs the key into the four bytes from 0x3E, lowest byte first: i = 1 shifts by 8 and changes
  // 0x3F. The image must already reach past 0x41.
  for (int i = 0; i < 4; ++i) {
    image[0x3E + static_cast<size_t>(i)] ^=
        static_cast<std::byte>(kKey >> (8 * i));
  }
  jet::Status s =
      agile ? jet::EncryptWithAgile(image, 4096, kKey, kSeedPassword,
                                    {"SHA1", 128, 10})
            : jet::EncryptWithRc4(image, 4096, kKey, kSeedPassword, {40, 4});
  // A failed encryption yields an empty vector rather than a partly changed image.
  if (!s.ok()) return {};
  return image;
}

}  // namespace seed_internal

// The seeds, by file name. Building takes a few milliseconds.
inline std::vector<SeedFile> SeedFiles() {
  using fixture::Version;
  using seed_internal::Sample;
  std::vector<SeedFile> out;
  out.push_back({"jet3.mdb", fixture::Build(Sample(Version::kJet3))});
  out.push_back({"jet4.mdb", fixture::Build(Sample(Version::kJet4))});
  out.push_back({"ace14.accdb", fixture::Build(Sample(Version::kAce14))});

  // Passwords and encoded pages, as the writer's helpers lay them out.
  for (Version v : {Version::kJet3, Version::kJet4}) {
    fixture::Database small;
    small.version = v;
    small.tables.push_back(seed_internal::People(v));
    const std::string stem = v == Version::kJet3 ? "jet3" : "jet4";
    fixture::Image with_password = fixture::BuildImage(small);
    fixture::SetPassword(with_password, kSeedPassword);
    out.push_back({stem + "-password.mdb", with_password.Flatten()});
    // Built afresh, because SetPassword changed the first image in place and this file is to have
    // encoded pages only.
    fixture::Image encoded = fixture::BuildImage(small);
    fixture::EncodePages(encoded, 0x2B5EED01);
    out.push_back({stem + "-encoded.mdb", encoded.Flatten()});
  }

  fixture::Database ace;
  ace.version = Version::kAce12;
  ace.tables.push_back(seed_internal::Kinds(Version::kAce12));
  out.push_back({"ace12-rc4.accdb",
                 seed_internal::Encrypted(fixture::Build(ace), false)});
  // The Kinds table made for kAce12 can be reused because Kinds gives both ACE versions the same
  // columns and rows.
  ace.version = Version::kAce14;
  out.push_back({"ace14-agile.accdb",
                 seed_internal::Encrypted(fixture::Build(ace), true)});
  return out;
}

}  // namespace fuzz

#endif  // OPENDB_TESTS_FUZZ_SEED_FILES_H_
