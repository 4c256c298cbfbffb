// Damaged files built from a valid fixture with one field changed: each must
// end in the "damaged" error (3049), never in a crash or in made-up rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "fixture/jet_writer.h"
#include "jet/dao.h"

namespace {

using Page = std::vector<std::byte>;

uint32_t U16(const Page& p, size_t at) {
  return std::to_integer<uint32_t>(p[at]) |
         std::to_integer<uint32_t>(p[at + 1]) << 8;
}
uint32_t U32(const Page& p, size_t at) { return U16(p, at) | U16(p, at + 2) << 16; }
void SetU16(Page& p, size_t at, uint32_t v) {
  p[at] = std::byte(v & 0xFF);
  p[at + 1] = std::byte(v >> 8 & 0xFF);
}
void SetU32(Page& p, size_t at, uint32_t v) {
  SetU16(p, at, v & 0xFFFF);
  SetU16(p, at + 2, v >> 16);
}

constexpr uint32_t kTdef = 3;  // the only user table's definition page

// One table "T": a number, a text and a memo long enough for a chain.
fixture::Image ValidImage() {
  fixture::Table t;
  t.name = "T";
  t.columns = {{"N", fixture::kLong},
               {"S", fixture::kText, 40},
               {"M", fixture::kMemo}};
  t.rows = {{int32_t{1}, std::string("one"), std::string(9000, 'x')},
            {int32_t{2}, std::string("two"), std::string(1000, 'y')}};
  t.chain_piece = 3000;
  fixture::Database db;
  db.tables.push_back(t);
  return fixture::BuildImage(db);
}

// The table's first data page and the LVAL pages, found by their bytes.
uint32_t DataPage(const fixture::Image& image) {
  for (const auto& [n, p] : image.pages) {
    if (p[0] == std::byte{1} && U32(p, 4) == kTdef) return n;
  }
  ADD_FAILURE() << "no data page";
  return 0;
}
std::vector<uint32_t> LvalPages(const fixture::Image& image) {
  std::vector<uint32_t> out;
  for (const auto& [n, p] : image.pages) {
    if (p[0] == std::byte{1} && std::memcmp(&p[4], "LVAL", 4) == 0) out.push_back(n);
  }
  return out;
}

// Row r's start on a Jet 4 data page.
size_t RowStart(const Page& p, uint32_t r) { return U16(p, 0x0E + 2 * r) & 0x1FFF; }

struct Damage {
  const char* name;
  std::function<void(fixture::Image&)> apply;
};

// Opens the damaged file and reads table T to the end; returns the first
// error's number, or 0 when everything succeeded.
int FirstError(const fixture::Image& image) {
  std::string path = ::testing::TempDir() + "damaged_" + std::to_string(getpid()) + ".mdb";
  fixture::WriteImage(image, path);
  auto db = jet::DBEngine::OpenDatabase(path);
  int result = 0;
  if (!db.ok()) {
    result = db.error().number();
  } else {
    auto rs = (*db)->OpenTable("T");
    if (!rs.ok()) {
      result = rs.error().number();
    } else {
      while (!(*rs)->Eof()) {
        jet::Status s = (*rs)->MoveNext();
        if (!s.ok()) {
          result = s.error().number();
          break;
        }
      }
      // An error on the first row may surface when the set opens.
    }
  }
  std::remove(path.c_str());
  return result;
}

TEST(DamagedFileTest, ValidImageReadsCleanly) {
  EXPECT_EQ(FirstError(ValidImage()), 0);
  // 18000 bytes of UTF-16 in 3000-byte links, and one single LVAL row.
  EXPECT_EQ(LvalPages(ValidImage()).size(), 7u);
}

TEST(DamagedFileTest, EachDamageIsReportedAsDamage) {
  const Damage cases[] = {
      {"long-value chain ends early",
       [](fixture::Image& im) {
         Page& second = im.pages[LvalPages(im)[1]];
         SetU32(second, RowStart(second, 0), 0);
       }},
      {"long-value chain leaves the file",
       [](fixture::Image& im) {
         Page& first = im.pages[LvalPages(im)[0]];
         SetU32(first, RowStart(first, 0), 0x00FFFF00);
       }},
      {"row offset past the page end",
       [](fixture::Image& im) {
         Page& p = im.pages[DataPage(im)];
         SetU16(p, 0x0E, 0x1FF0);
       }},
      {"row count beyond the offset table",
       [](fixture::Image& im) {
         Page& p = im.pages[DataPage(im)];
         SetU16(p, 0x0C, 3000);
       }},
      {"variable offset past the row end",
       [](fixture::Image& im) {
         Page& p = im.pages[DataPage(im)];
         // Row 0 is last in the page: its var count sits 3 bytes from the
         // end (1 mask byte), and its first offset just before that.
         size_t end = im.page_size;
         SetU16(p, end - 1 - 2 - 2, 0x0FFF);
       }},
      {"definition continues past the file",
       [](fixture::Image& im) { SetU32(im.pages[kTdef], 4, 0x00FFFFFF); }},
      {"definition page is not a definition",
       [](fixture::Image& im) { im.pages[kTdef][0] = std::byte{0x01}; }},
      {"used-pages map row pointer names a missing row",
       [](fixture::Image& im) { SetU32(im.pages[kTdef], 0x37, U32(im.pages[kTdef], 0x37) | 0x7F); }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    fixture::Image image = ValidImage();
    d.apply(image);
    EXPECT_EQ(FirstError(image), jet::kErrCorrupt);
  }
}

}  // namespace
