// Damaged files made from a valid fixture by changing one field that the
// writer's layout names: each must end in the "damaged" error (3049) with
// the text of the check meant to catch that damage and the page the damage
// is on, never in a crash, made-up rows or another check's text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/bytes.h"
#include "jet/dao.h"
#include "jet/error.h"
#include "support/open_bytes.h"

namespace {

using fixture::Image;
using fixture::RowPlace;
using fixture::TableLayout;
using fixture::Version;

// Offsets of the fields the cases change, from the notes: table
// definition header and column entry, data page, row.
struct Offsets {
  bool jet3;
  size_t tdef_num_cols;
  size_t tdef_num_real_idx;
  size_t tdef_used_pages;
  size_t tdef_header_end;  // where the real-index entries start
  size_t real_idx_entry;
  size_t col_entry;
  size_t col_fixed_offset;
  size_t name_length;  // bytes of a column name's length field
  size_t data_row_count;
  size_t row_count;  // bytes of a row's column count and variable count
};
constexpr Offsets kJet3 = {true, 0x19, 0x1F, 0x23, 0x2B, 8, 18, 14, 1, 0x08, 1};
constexpr Offsets kJet4 = {false, 0x2D, 0x33, 0x37, 0x3F, 12,
                           25,    21,   2,    0x0C, 2};

// The sample:
//   T       N Long, S Text, M Memo; row 0's memo is a chain of links, row
//           1's one LVAL row, row 2's inline in the row;
//   R       a reference usage map, and row 1 moved (its slot an overflow
//           pointer);
//   Narrow  one column in Jet 4, two in Jet 3: a real-index count can then
//           put the column names exactly at the end of the definition page.
fixture::Database Sample(Version v) {
  fixture::Database db;
  db.version = v;
  fixture::Table t;
  t.name = "T";
  t.columns = {
      {"N", fixture::kLong}, {"S", fixture::kText, 40}, {"M", fixture::kMemo}};
  t.rows = {{int32_t{1}, std::string("one"), std::string(9000, 'x')},
            {int32_t{2}, std::string("two"), std::string(1000, 'y')},
            {int32_t{3}, std::string("six"), std::string("hi")}};
  t.chain_piece = 3000;
  db.tables.push_back(t);

  fixture::Table r;
  r.name = "R";
  r.columns = {{"Id", fixture::kLong}, {"Word", fixture::kText, 20}};
  r.rows = {{int32_t{1}, std::string("a")}, {int32_t{2}, std::string("b")}};
  r.overflow_rows = {1};
  r.reference_usage_map = true;
  db.tables.push_back(r);

  fixture::Table narrow;
  narrow.name = "Narrow";
  narrow.columns = {{"A", fixture::kLong}};
  if (v == Version::kJet3) narrow.columns.push_back({"B", fixture::kLong});
  db.tables.push_back(narrow);
  return db;
}

// The text of Corrupt(page, what).
std::string DamageText(const std::string& what, uint32_t page) {
  return "The database is damaged and cannot be read: " + what + " (page " +
         std::to_string(page) + ").";
}

// The first error of opening the file and reading `table` to its end.
std::optional<jet::Error> FirstError(const Image& image,
                                     const std::string& table) {
  test_support::OpenedBytes db = test_support::OpenBytes(image.Flatten());
  if (!db.ok()) return db.error();
  auto rs = (*db)->OpenTable(table);
  if (!rs.ok()) return rs.error();
  while (!(*rs)->Eof()) {
    jet::Status moved = (*rs)->MoveNext();
    if (!moved.ok()) return moved.error();
  }
  return std::nullopt;
}

// Edits one page of the image.
class PageEdit {
 public:
  PageEdit(Image& image, uint32_t page) : p_(image.pages.at(page)) {}
  void U8(size_t at, uint8_t v) { p_.at(at) = std::byte{v}; }
  void U16(size_t at, uint16_t v) { jet::EncodeU16Le(Span(at, 2), v); }
  void U32(size_t at, uint32_t v) { jet::EncodeU32Le(Span(at, 4), v); }
  uint32_t GetU32(size_t at) { return jet::DecodeU32Le(Span(at, 4)); }
  // Moves a row's start, keeping the flags of its offset-table entry.
  void MoveRowStart(const RowPlace& row, size_t start) {
    uint16_t flags = jet::DecodeU16Le(Span(row.entry, 2)) & 0xE000;
    U16(row.entry, static_cast<uint16_t>(start | flags));
  }

 private:
  std::byte* Span(size_t at, size_t len) {
    if (!jet::InBounds(p_.size(), at, len)) {
      throw std::out_of_range("damage outside page");
    }
    return p_.data() + at;
  }
  std::vector<std::byte>& p_;
};

// Row trailers: where a row's variable count and first variable offset
// lie, for the rows of T (one null-mask byte, no Jet 3 jump table).
size_t VarCountAt(const RowPlace& row, const Offsets& o) {
  return row.end() - 1 - o.row_count;
}
size_t FirstVarOffsetAt(const RowPlace& row, const Offsets& o) {
  return VarCountAt(row, o) - o.row_count;
}

const TableLayout& T(const Image& im) { return im.layout.Table("T"); }
const TableLayout& R(const Image& im) { return im.layout.Table("R"); }
const fixture::LongValuePlace& Chain(const Image& im) {
  return T(im).LongValue(0, 2);
}
const fixture::LongValuePlace& Single(const Image& im) {
  return T(im).LongValue(1, 2);
}

struct Case {
  const char* name;
  const char* table;  // read after the open
  const char* what;   // the text of the check that must catch the damage
  // Damages the image; returns the page the error must name.
  std::function<uint32_t(Image&, const Offsets&)> damage;
  bool jet4_only = false;
};

// The ways a definition, a data page, a row, a long value and a usage
// map can be damaged, each caught by its own check.
const std::vector<Case>& Cases() {
  static const std::vector<Case> kCases = {
      // ---- table definition pages
      {"definition names itself as its next page", "T",
       "table definition pages form a loop",
       [](Image& im, const Offsets&) {
         uint32_t def = T(im).definition_pages[0];
         PageEdit(im, def).U32(4, def);
         return def;
       }},
      {"definition continues on a data page", "T",
       "expected a table definition page",
       [](Image& im, const Offsets&) {
         uint32_t data = T(im).data_pages[0];
         PageEdit(im, T(im).definition_pages[0]).U32(4, data);
         return data;
       }},
      {"definition page is not a definition", "T",
       "expected a table definition page",
       [](Image& im, const Offsets&) {
         uint32_t def = T(im).definition_pages[0];
         PageEdit(im, def).U8(0, 0x01);
         return def;
       }},
      {"definition continues past the file", "T",
       "page number beyond the end of the file",
       [](Image& im, const Offsets&) {
         PageEdit(im, T(im).definition_pages[0]).U32(4, im.page_count + 7);
         return im.page_count + 7;
       }},
      {"real-index count larger than the definition", "T",
       "index count larger than the table definition",
       [](Image& im, const Offsets& o) {
         uint32_t def = T(im).definition_pages[0];
         PageEdit(im, def).U32(o.tdef_num_real_idx, 0x7FFFFFFF);
         return def;
       }},
      {"column count larger than the definition", "T",
       "column count larger than the table definition",
       [](Image& im, const Offsets& o) {
         uint32_t def = T(im).definition_pages[0];
         PageEdit(im, def).U16(o.tdef_num_cols, 0xFFFF);
         return def;
       }},
      {"real-index entries fill the page", "T", "column entry cut short",
       [](Image& im, const Offsets& o) {
         uint32_t def = T(im).definition_pages[0];
         auto fill = static_cast<uint32_t>(im.page_size / o.real_idx_entry);
         PageEdit(im, def).U32(o.tdef_num_real_idx, fill);
         return def;
       }},
      {"column entries run past the page", "T", "column entry cut short",
       [](Image& im, const Offsets& o) {
         uint32_t def = T(im).definition_pages[0];
         auto fill = static_cast<uint16_t>(im.page_size / o.col_entry);
         PageEdit(im, def).U16(o.tdef_num_cols, fill);
         return def;
       }},
      {"real-index count leaves no room for the names", "Narrow",
       "column name cut short",
       [](Image& im, const Offsets& o) {
         const TableLayout& n = im.layout.Table("Narrow");
         // The entries then end on the page's last byte (Jet 3: one short,
         // where the zero padding reads as an empty first name).
         size_t entries = n.column_entries.size() * o.col_entry;
         size_t room =
             im.page_size - o.tdef_header_end - entries - (o.jet3 ? 1 : 0);
         if (room % o.real_idx_entry != 0) throw std::logic_error("layout");
         PageEdit(im, n.definition_pages[0])
             .U32(o.tdef_num_real_idx,
                  static_cast<uint32_t>(room / o.real_idx_entry));
         return n.definition_pages[0];
       }},
      // A Jet 3 name length is one byte: from the short definition of the
      // sample, 255 bytes stay inside the page.
      {"column name longer than the definition", "T",
       "column name runs past the definition",
       [](Image& im, const Offsets&) {
         uint32_t def = T(im).definition_pages[0];
         PageEdit(im, def).U16(T(im).column_names[0], 0xFFFF);
         return def;
       },
       /*jet4_only=*/true},
      // ---- data pages and row slots
      {"used-pages map pointer names a definition page", "T",
       "expected a data page",
       [](Image& im, const Offsets& o) {
         uint32_t def = T(im).definition_pages[0];
         PageEdit(im, def).U32(o.tdef_used_pages, def << 8);
         return def;
       }},
      {"row count beyond the offset table", "T",
       "row count larger than the page",
       [](Image& im, const Offsets& o) {
         uint32_t data = T(im).data_pages[0];
         PageEdit(im, data).U16(o.data_row_count, 0xFFFF);
         return data;
       }},
      {"used-pages map pointer names a missing row", "T",
       "row number beyond the page's rows",
       [](Image& im, const Offsets& o) {
         const RowPlace& map = T(im).used_pages_map;
         PageEdit(im, T(im).definition_pages[0])
             .U32(o.tdef_used_pages, map.page << 8 | 0xFF);
         return map.page;
       }},
      {"row offset past the page end", "T", "row offset outside the page",
       [](Image& im, const Offsets&) {
         const RowPlace& row = T(im).rows[0];
         PageEdit(im, row.page).MoveRowStart(row, 0x1FF0);
         return row.page;
       }},
      {"long-value row flagged deleted", "T", "row pointer names a deleted row",
       [](Image& im, const Offsets&) {
         const RowPlace& lval = Single(im).rows[0];
         PageEdit(im, lval.page)
             .U16(lval.entry, static_cast<uint16_t>(lval.offset | 0x8000));
         return lval.page;
       }},
      {"overflow pointer row of two bytes", "R", "overflow row cut short",
       [](Image& im, const Offsets&) {
         const RowPlace& slot = R(im).rows[1];
         PageEdit(im, slot.page).MoveRowStart(slot, slot.offset + 2);
         return slot.page;
       }},
      // ---- rows
      {"row of no bytes", "T", "row shorter than its header",
       [](Image& im, const Offsets&) {
         const RowPlace& row = T(im).rows[1];
         PageEdit(im, row.page).MoveRowStart(row, row.end());
         return row.page;
       }},
      {"row column count of none", "T", "row holds no columns",
       [](Image& im, const Offsets& o) {
         const RowPlace& row = T(im).rows[0];
         PageEdit e(im, row.page);
         if (o.jet3) {
           e.U8(row.offset, 0);
         } else {
           e.U16(row.offset, 0);
         }
         return row.page;
       }},
      {"row column count beyond the row", "T", "row shorter than its null mask",
       [](Image& im, const Offsets& o) {
         const RowPlace& row = T(im).rows[0];
         PageEdit e(im, row.page);
         if (o.jet3) {
           e.U8(row.offset, 0xFF);  // 32 mask bytes in a 25-byte row
         } else {
           e.U16(row.offset, 0xFFFF);
         }
         return row.page;
       }},
      {"row variable count beyond the row", "T", "row offsets outside the row",
       [](Image& im, const Offsets& o) {
         const RowPlace& row = T(im).rows[0];
         PageEdit e(im, row.page);
         if (o.jet3) {
           e.U8(VarCountAt(row, o), 0xFF);
         } else {
           e.U16(VarCountAt(row, o), 0xFFFF);
         }
         return row.page;
       }},
      {"fixed column offset beyond the row", "T",
       "fixed column outside the row",
       [](Image& im, const Offsets& o) {
         PageEdit(im, T(im).definition_pages[0])
             .U16(T(im).column_entries[0] + o.col_fixed_offset, 0x0F00);
         return T(im).rows[0].page;
       }},
      {"variable offset past the row end", "T",
       "variable column outside the row",
       [](Image& im, const Offsets& o) {
         const RowPlace& row = T(im).rows[0];
         PageEdit e(im, row.page);
         if (o.jet3) {
           e.U8(FirstVarOffsetAt(row, o), 0xFF);
         } else {
           e.U16(FirstVarOffsetAt(row, o), 0x0FFF);
         }
         return row.page;
       }},
      {"text column retyped as a GUID", "T",
       "variable column shorter than its type",
       [](Image& im, const Offsets&) {
         PageEdit(im, T(im).definition_pages[0])
             .U8(T(im).column_entries[1], fixture::kGuid);
         return T(im).rows[0].page;
       }},
      // ---- long values
      {"text column retyped as a memo", "T", "long value field cut short",
       [](Image& im, const Offsets&) {
         PageEdit(im, T(im).definition_pages[0])
             .U8(T(im).column_entries[1], fixture::kMemo);
         return T(im).rows[0].page;
       }},
      {"inline length beyond the field", "T",
       "inline long value longer than its field",
       [](Image& im, const Offsets&) {
         const fixture::LongValuePlace& v = T(im).LongValue(2, 2);
         PageEdit(im, v.page).U32(v.field, 0x80000000u | 100);
         return v.page;
       }},
      {"length beyond the file", "T", "long value longer than the file",
       [](Image& im, const Offsets&) {
         const fixture::LongValuePlace& v = Single(im);
         PageEdit(im, v.page).U32(v.field, 0x40000000u | 0x3FFFFFFFu);
         return v.page;
       }},
      {"pointer beyond the file", "T",
       "long value pointer beyond the end of the file",
       [](Image& im, const Offsets&) {
         const fixture::LongValuePlace& v = Single(im);
         PageEdit(im, v.page).U32(v.field + 4, (im.page_count + 100) << 8);
         return im.page_count + 100;
       }},
      {"pointer to a table's data page", "T",
       "long value pointer names a page that holds no long values",
       [](Image& im, const Offsets&) {
         const fixture::LongValuePlace& v = Single(im);
         uint32_t data = T(im).data_pages[0];
         PageEdit(im, v.page).U32(v.field + 4, data << 8);
         return data;
       }},
      {"single-row length beyond its row", "T",
       "long value longer than its row",
       [](Image& im, const Offsets&) {
         const fixture::LongValuePlace& v = Single(im);
         const RowPlace& lval = v.rows[0];
         PageEdit(im, v.page).U32(v.field, 0x40000000u | (lval.length + 1u));
         return lval.page;
       }},
      {"chain ends early", "T", "long value chain ends early",
       [](Image& im, const Offsets&) {
         const RowPlace& link = Chain(im).rows[1];
         PageEdit(im, link.page).U32(link.offset, 0);
         return link.page;
       }},
      {"chain link names itself", "T", "long value chain loops back",
       [](Image& im, const Offsets&) {
         const RowPlace& link = Chain(im).rows[1];
         PageEdit(im, link.page).U32(link.offset, link.pointer());
         return link.page;
       }},
      {"chain leaves the file", "T", "page number beyond the end of the file",
       [](Image& im, const Offsets&) {
         const RowPlace& link = Chain(im).rows[0];
         PageEdit(im, link.page).U32(link.offset, 0x00FFFF00);
         return 0xFFFFu;
       }},
      {"chain link of two bytes", "T", "long value link cut short",
       [](Image& im, const Offsets&) {
         const RowPlace& link = Chain(im).rows[1];
         PageEdit(im, link.page).MoveRowStart(link, link.end() - 2);
         return link.page;
       }},
      {"chain link with only its pointer", "T", "long value link holds no data",
       [](Image& im, const Offsets&) {
         const RowPlace& link = Chain(im).rows[1];
         PageEdit(im, link.page).MoveRowStart(link, link.end() - 4);
         return link.page;
       }},
      // ---- usage maps
      {"inline map marks a page past the file", "T",
       "usage map marks a page beyond the file",
       [](Image& im, const Offsets&) {
         const RowPlace& map = T(im).used_pages_map;
         PageEdit(im, map.page).U8(map.end() - 1u, 0x80);
         return map.page;
       }},
      {"map page marks a page past the file", "R",
       "usage map marks a page beyond the file",
       [](Image& im, const Offsets&) {
         uint32_t bitmap = R(im).usage_map_pages.at(0);
         PageEdit(im, bitmap).U8(im.page_size - 1, 0x80);
         return bitmap;
       }},
      {"map row of no bytes", "T", "empty usage map",
       [](Image& im, const Offsets&) {
         const RowPlace& map = T(im).used_pages_map;
         PageEdit(im, map.page).MoveRowStart(map, map.end());
         return map.page;
       }},
      {"inline map row of three bytes", "T", "inline usage map cut short",
       [](Image& im, const Offsets&) {
         const RowPlace& map = T(im).used_pages_map;  // its tail is zeros
         PageEdit(im, map.page).MoveRowStart(map, map.end() - 3);
         return map.page;
       }},
      {"reference map names a data page", "R", "expected a usage map page",
       [](Image& im, const Offsets&) {
         const RowPlace& map = R(im).used_pages_map;
         uint32_t data = R(im).data_pages[0];
         PageEdit(im, map.page).U32(map.offset + 1u, data);
         return data;
       }},
      {"map type unknown", "T", "unknown usage map type",
       [](Image& im, const Offsets&) {
         const RowPlace& map = T(im).used_pages_map;
         PageEdit(im, map.page).U8(map.offset, 0x07);
         return map.page;
       }},
      // ---- the catalog, read by the open
      {"catalog column Name renamed", "T",
       "catalog lacks its Id, ParentId, Name or Type column",
       [](Image& im, const Offsets& o) {
         const TableLayout& c = im.layout.catalog;
         PageEdit(im, c.definition_pages[0])
             .U8(c.column_names[2] + o.name_length, 'X');  // "Xame"
         return 2u;
       }},
      {"catalog row offset past the page end", "T",
       "row offset outside the page",
       [](Image& im, const Offsets&) {
         const RowPlace& row = im.layout.catalog.rows[0];
         PageEdit(im, row.page).MoveRowStart(row, 0x1FF0);
         return row.page;
       }},
  };
  return kCases;
}

class DamagedFileTest : public ::testing::TestWithParam<Version> {
 protected:
  const Offsets& O() const {
    return GetParam() == Version::kJet3 ? kJet3 : kJet4;
  }
};

TEST_P(DamagedFileTest, SampleReadsCleanlyAndHoldsEachForm) {
  Image image = fixture::BuildImage(Sample(GetParam()));
  for (const char* table : {"T", "R", "Narrow"}) {
    std::optional<jet::Error> e = FirstError(image, table);
    EXPECT_FALSE(e) << table << ": " << e->ToString();
  }
  // The cases need a chain of three links or more, an LVAL row, an inline
  // value, one definition page per table, a moved row and a map page.
  EXPECT_GE(Chain(image).rows.size(), 3u);
  EXPECT_EQ(Single(image).form, fixture::LongValueForm::kSingle);
  EXPECT_EQ(T(image).LongValue(2, 2).form, fixture::LongValueForm::kInline);
  EXPECT_EQ(T(image).definition_pages.size(), 1u);
  EXPECT_EQ(R(image).moved_rows.size(), 1u);
  EXPECT_EQ(R(image).usage_map_pages.size(), 1u);
}

TEST_P(DamagedFileTest, EachDamageNamesItsCheckAndPage) {
  for (const Case& c : Cases()) {
    if (c.jet4_only && O().jet3) continue;
    SCOPED_TRACE(c.name);
    Image image = fixture::BuildImage(Sample(GetParam()));
    uint32_t page = c.damage(image, O());
    std::optional<jet::Error> e = FirstError(image, c.table);
    ASSERT_TRUE(e) << "the damage went unnoticed";
    EXPECT_EQ(e->number(), jet::kErrCorrupt);
    EXPECT_EQ(e->description(), DamageText(c.what, page));
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, DamagedFileTest,
                         ::testing::Values(Version::kJet3, Version::kJet4),
                         [](const auto& info) {
                           return info.param == Version::kJet3 ? "Jet3"
                                                               : "Jet4";
                         });

}  // namespace
