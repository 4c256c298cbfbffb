// Indexes: the definition's index parts as TableDef::Indexes shows them,
// walks of trees several levels deep in key order, and each kind of damage
// to an index's definition or pages named with its page, the table's rows
// still readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/bytes.h"
#include "jet/dao.h"
#include "jet/dao_index.h"
#include "jet/format.h"
#include "support/open_bytes.h"

namespace jet {
namespace {

using fixture::Image;
using fixture::IndexKind;
using fixture::Version;

// Builds small databases in memory, opens them through the DAO layer and checks what it says of
// their indexes. People() supplies the one table used, and IndexTest wraps it in a database for
// each file version. The first tests compare index definitions, walk order, decoded keys and
// lookup errors with values worked out from the fixture's rows. The damage test applies each entry
// of kDamages to a new image, using the page numbers and offsets in the image's layout, and
// expects an error that names the damaged structure and its page.
std::string Damaged(const std::string& what, uint32_t page) {
  return "The database is damaged and cannot be read: " + what + " (page " +
         std::to_string(page) + ").";
}

// The Ids of the rows a record set gives, in order, or its first error.
Result<std::vector<int32_t>> Ids(Result<std::shared_ptr<Recordset>> opened) {
  // Errors from the open and from each MoveNext come out the same way, so a caller need not know
  // whether damage was met at the start or in the middle of a walk.
  if (!opened.ok()) return opened.take_error();
  std::vector<int32_t> ids;
  Recordset& rs = **opened;
  while (!rs.Eof()) {
    // The first column has to be a non-null Long, as Id is in People; std::get throws for any
    // other type.
    ids.push_back(std::get<int32_t>(rs.Fields(0).Value()));
    Status moved = rs.MoveNext();
    if (!moved.ok()) return moved.take_error();
  }
  return ids;
}

// The result refers into the database's own list, so the database has to outlive it. A missing
// table throws, which fails the test at once.
const TableDef& PeopleDef(const Database& db) {
  for (const TableDef& t : db.TableDefs()) {
    if (t.Name() == "People") return t;
  }
  throw std::logic_error("no People table");
}

// Each column is a position in the table's column list, with true after it for descending; {{3},
// {4, true}} is Grp ascending, then When descending. Page limits, flags and relationship fields
// are left for the caller to set.
fixture::Index Ix(const char* name, std::vector<fixture::IndexColumn> columns,
                  IndexKind kind = IndexKind::kPlain) {
  fixture::Index ix;
  ix.name = name;
  ix.columns = std::move(columns);
  ix.kind = kind;
  return ix;
}

// Fourteen people, one deleted and two moved to overflow rows, indexed
// five ways; small pages make the primary key four levels deep.
fixture::Table People() {
  fixture::Table t;
  t.name = "People";
  t.columns = {{"Id", fixture::kLong},
               {"Name", fixture::kText, 50},
               {"Score", fixture::kDouble},
               {"Grp", fixture::kInteger},
               {"When", fixture::kDate}};
  const char* names[] = {"mia", "Bo",  "zoe", "Al", "kim", "Eve", "dan",
                         "Lu",  "Ann", "ty",  "Cy", "Jo",  "ola", "Gus"};
  for (int i = 0; i < 14; ++i) {
    // 37 and 50 share no factor, so the fourteen Ids are distinct and can stand for their rows:
    // row 0 gets -20, row 1 gets 17, row 2 gets 4. They are also out of order, so a walk in row
    // order cannot pass for one in key order.
    int32_t id = (i * 37) % 50 - 20;  // negative keys too
    // Rows 1, 5, 9 and 13 have a null score, which the Score index leaves out.
    Value score = i % 4 == 1 ? Value(Null{}) : Value(double(i * 7 % 11) - 5.5);
    t.rows.push_back({id, std::string(names[i]), score, int16_t(i % 3),
                      Date{40000.0 + i * 13 % 9 + 0.25}});
  }
  // Row 3, with Id -9, is the deleted one, leaving thirteen live rows.
  t.deleted_rows = {3};
  t.overflow_rows = {5, 9};

  fixture::Index pk = Ix("PrimaryKey", {{0}}, IndexKind::kPrimaryKey);
  // Three entries a leaf spread thirteen rows over at least five leaves. The damage cases count on
  // this, as they reach up to the fourth.
  pk.leaf_entries = 3;
  pk.branch_entries = 1;
  fixture::Index name = Ix("Name", {{1}});
  name.leaf_entries = 4;
  fixture::Index score = Ix("Score", {{2, true}});
  score.unique = true;
  score.ignore_nulls = true;
  fixture::Index grp_when = Ix("GrpWhen", {{3}, {4, true}});
  grp_when.leaf_entries = 5;
  grp_when.branch_entries = 2;
  // Access's half of a relationship on the referenced side, hidden from
  // DAO, and the referencing half.
  fixture::Index hidden = Ix(".rA", {}, IndexKind::kForeignKey);
  // It has no columns of its own and uses the primary key's tree, so it adds a logical index but
  // no real one.
  hidden.shares = "PrimaryKey";
  hidden.side = 1;
  fixture::Index foreign = Ix("GroupsPeople", {{3}}, IndexKind::kForeignKey);
  foreign.side = 2;
  foreign.related_index = 0;
  foreign.related_table_page = 2;
  foreign.cascade_deletes = true;
  // The primary key has to stay first, because Pk() and the walk test take it as indexes[0].
  // IndexesThatAreNotThere depends on the position of the hidden one too.
  t.indexes = {pk, name, score, grp_when, hidden, foreign};
  return t;
}

class IndexTest : public ::testing::TestWithParam<Version> {
 protected:
  // The table is a parameter so that a test can change its indexes first, or keep a copy to work
  // out the expected order from.
  fixture::Database Base(const fixture::Table& t = People()) const {
    fixture::Database db;
    db.version = GetParam();
    db.tables = {t};
    return db;
  }
  uint32_t PageSize() const {
    return GetParam() == Version::kJet3 ? 2048 : 4096;
  }
  bool Jet3() const { return GetParam() == Version::kJet3; }
};

TEST_P(IndexTest, IndexesAsDaoShowsThem) {
  auto opened = test_support::OpenBytes(fixture::Build(Base()));
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  auto indexes = PeopleDef(**opened).Indexes();
  ASSERT_TRUE(indexes.ok()) << indexes.error().ToString();
  struct Want {
    const char* name;
    std::vector<std::pair<const char*, bool>> fields;
    // These are filled by position in the table below, so their order matters. PrimaryKey expects
    // primary, unique and required although People() sets only its kind.
    bool primary, unique, ignore_nulls, required, foreign;
  };
  // In name order, as the definition stores them; ".rA" left out.
  const Want want[] = {
      {"GroupsPeople", {{"Grp", false}}, false, false, false, false, true},
      {"GrpWhen",
       {{"Grp", false}, {"When", true}},
       false,
       false,
       false,
       false,
       false},
      {"Name", {{"Name", false}}, false, false, false, false, false},
      {"PrimaryKey", {{"Id", false}}, true, true, false, true, false},
      {"Score", {{"Score", true}}, false, true, true, false, false},
  };
  // The fixture writes six indexes and five are expected, since the hidden one is left out. The
  // sizes must agree before the loop uses one position for both lists.
  ASSERT_EQ(indexes->size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const Index& ix = (*indexes)[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(ix.Name(), want[i].name);
    ASSERT_EQ(ix.Fields().size(), want[i].fields.size());
    for (size_t f = 0; f < ix.Fields().size(); ++f) {
      EXPECT_EQ(ix.Fields()[f].name, want[i].fields[f].first);
      EXPECT_EQ(ix.Fields()[f].descending, want[i].fields[f].second);
    }
    EXPECT_EQ(ix.Primary(), want[i].primary);
    EXPECT_EQ(ix.Unique(), want[i].unique);
    EXPECT_EQ(ix.IgnoreNulls(), want[i].ignore_nulls);
    EXPECT_EQ(ix.Required(), want[i].required);
    EXPECT_EQ(ix.Foreign(), want[i].foreign);
  }
}

// Every index, walked through all its levels, against the order worked out
// here from the rows' values; the keys it holds decode to those values.
TEST_P(IndexTest, RowsComeInKeyOrder) {
  const fixture::Table t = People();
  Image image = fixture::BuildImage(Base(t));
  // Makes sure the fixture really built a tree of four levels; with a shallower one the walk would
  // pass without going through intermediate pages.
  ASSERT_EQ(image.layout.Table("People").indexes[0].levels.size(), 4u);
  auto opened = test_support::OpenBytes(image.Flatten());
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();
  Database& db = **opened;

  // Rows are handled by their position in t.rows from here on, and turned into Ids only at the
  // end.
  std::vector<size_t> live;
  for (size_t r = 0; r < t.rows.size(); ++r) {
    if (!t.deleted_rows.count(r)) live.push_back(r);
  }
  auto id = [&](size_t r) { return std::get<int32_t>(t.rows[r][0]); };
  // Text keys ignore case, so the names are compared in upper case: "dan" comes before "Eve",
  // while plain byte order would put "Eve" first.
  auto upper = [&](size_t r) {
    std::string s = std::get<std::string>(t.rows[r][1]);
    for (char& c : s) c = static_cast<char>(std::toupper(c));
    return s;
  };
  // Throws on a null score, so it may be called only for rows that have passed the Score case's
  // filter.
  auto score = [&](size_t r) { return std::get<double>(t.rows[r][2]); };
  auto grp = [&](size_t r) { return std::get<int16_t>(t.rows[r][3]); };
  auto when = [&](size_t r) { return std::get<Date>(t.rows[r][4]).days; };
  struct Case {
    const char* index;
    std::function<bool(size_t, size_t)> before;
    std::function<bool(size_t)> named;  // rows the index holds
  };
  auto all = [](size_t) { return true; };
  // An empty name asks for the primary key, and "name" in lower case must still find the index
  // Name. Score runs from high to low and holds nine of the thirteen live rows.
  const Case cases[] = {
      {"", [&](size_t a, size_t b) { return id(a) < id(b); }, all},
      {"PrimaryKey", [&](size_t a, size_t b) { return id(a) < id(b); }, all},
      {"name", [&](size_t a, size_t b) { return upper(a) < upper(b); }, all},
      {"Score", [&](size_t a, size_t b) { return score(a) > score(b); },
       [&](size_t r) { return !IsNull(t.rows[r][2]); }},
      {"GrpWhen",
       [&](size_t a, size_t b) {
         // Grp ascends and, within one group, When descends, as the index declares its two
         // columns.
         return grp(a) != grp(b) ? grp(a) < grp(b) : when(a) > when(b);
       },
       all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::vector<size_t> rows;
    // Filtering has to come before sorting, because the Score comparison cannot take a null.
    std::copy_if(live.begin(), live.end(), std::back_inserter(rows), c.named);
    // Stable, because some keys are equal: rows 0 and 9 both have Grp 0 and date 40000.25. Such
    // rows are expected in the order the table stores them.
    std::stable_sort(rows.begin(), rows.end(), c.before);
    std::vector<int32_t> want;
    for (size_t r : rows) want.push_back(id(r));
    auto got = Ids(db.OpenTableInIndexOrder("People", c.index));
    ASSERT_TRUE(got.ok()) << got.error().ToString();
    EXPECT_EQ(*got, want);
  }

  // The primary key's entries decode to the Ids, the two-column index's
  // to both its values.
  auto entries = PeopleDef(db).IndexEntries("GrpWhen");
  ASSERT_TRUE(entries.ok()) << entries.error().ToString();
  auto rows = db.OpenTableInIndexOrder("People", "GrpWhen");
  ASSERT_TRUE(rows.ok());
  // Entries and rows are stepped together, entry n against row n. The Eof check inside the loop
  // catches too few rows, the one after it too many.
  for (const IndexKeyEntry& e : *entries) {
    ASSERT_FALSE((*rows)->Eof());
    ASSERT_EQ(e.values.size(), 2u);
    EXPECT_EQ(e.values[0], (*rows)->Fields(3).Value());
    EXPECT_EQ(e.values[1], (*rows)->Fields(4).Value());
    ASSERT_TRUE((*rows)->MoveNext().ok());
  }
  EXPECT_TRUE((*rows)->Eof());
}

TEST_P(IndexTest, IndexesThatAreNotThere) {
  fixture::Table bare = People();
  bare.indexes.erase(bare.indexes.begin());      // no primary key
  // The first erase moved every later index down by one, so the hidden index, fifth in People(),
  // is now at position 3.
  bare.indexes.erase(bare.indexes.begin() + 3);  // nor what shared it
  auto opened = test_support::OpenBytes(fixture::Build(Base(bare)));
  ASSERT_TRUE(opened.ok());
  const std::pair<const char*, std::string> cases[] = {
      {"", "Table 'People' has no primary key."},
      {"PrimaryKey", "'PrimaryKey' isn't an index in this table."},
  };
  for (const auto& [index, text] : cases) {
    auto rs = (*opened)->OpenTableInIndexOrder("People", index);
    ASSERT_FALSE(rs.ok());
    EXPECT_EQ(rs.error().number(), kErrNotAnIndex);
    EXPECT_EQ(rs.error().description(), text);
  }
  // An unknown table gets its own error number, not the one for a missing index.
  auto missing = (*opened)->OpenTableInIndexOrder("Nobody", "");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().number(), kErrTableNotFound);
}

// One damaged field each: in the definition (Indexes and the ordered open
// fail, the rows still read) or on a page (the ordered walk fails).
struct Damage {
  // Shown in the trace, and also compared in the test to pick out the one case where the table
  // itself cannot be opened.
  const char* name;
  // Damages the image; returns the page the error must name and its text.
  std::function<std::pair<uint32_t, std::string>(Image&, const Format&)> apply;
  // True when reading the definition already fails, so Indexes() must report the same error; false
  // when only the walk meets the damage.
  bool in_definition;
};

// An unknown page number throws from at(), but the offset is not checked, so it has to lie within
// the page.
std::byte* At(Image& image, uint32_t page, size_t offset) {
  return image.pages.at(page).data() + offset;
}

// Where entry `n` of an index page ends, from its entry-end bitmap.
size_t EntryEnd(Image& image, uint32_t page, const Format& f, size_t n) {
  // Bit b stands for an entry that ends b bytes after idx_first_entry, lowest bit of each byte
  // first. n goes down only on set bits: with bits 9 and 18 set, n = 1 passes over 9 and returns
  // idx_first_entry + 18. The result is one past the entry's last byte, so its last four bytes
  // start at the result minus 4.
  for (size_t bit = 0; bit < (f.idx_first_entry - f.idx_bitmap) * 8; ++bit) {
    uint8_t byte = DecodeU8(At(image, page, f.idx_bitmap + bit / 8));
    if ((byte >> (bit % 8) & 1) != 0 && n-- == 0) {
      return f.idx_first_entry + bit;
    }
  }
  ADD_FAILURE() << "no entry " << n;
  return 0;
}

const fixture::IndexLayout& Pk(Image& image) {
  return image.layout.Table("People").indexes[0];
}
// Only the first definition page is given, and the definition cases write their offsets into that
// page.
uint32_t Tdef(Image& image) {
  return image.layout.Table("People").definition_pages[0];
}

const Damage kDamages[] = {
    {"real index count too big",
     [](Image& im, const Format& f) {
       EncodeU32Le(At(im, Tdef(im), f.tdef_num_real_idx), 400);
       return std::pair(
           Tdef(im),
           std::string("index count larger than the table definition"));
     },
     true},
    {"logical index count too big",
     [](Image& im, const Format& f) {
       EncodeU32Le(At(im, Tdef(im), f.tdef_num_logical_idx), 1000);
       return std::pair(
           Tdef(im),
           std::string("logical index count larger than the table definition"));
     },
     true},
    {"key names no column",
     [](Image& im, const Format& f) {
       // People has five columns, so 77 matches none of them.
       EncodeU16Le(At(im, Tdef(im), Pk(im).real_def + f.real_idx_def_cols), 77);
       return std::pair(
           Tdef(im), std::string("index key names a column the table lacks"));
     },
     true},
    {"logical entry names no real index",
     [](Image& im, const Format& f) {
       // The four bytes after the logical index's own number say which real index it uses. The
       // table has five real ones, so 9 is out of range.
       EncodeU32Le(
           At(im, Tdef(im), Pk(im).logical_entry + f.logical_idx_number + 4),
           9);
       return std::pair(
           Tdef(im),
           std::string("logical index names a real index the table lacks"));
     },
     true},
    {"name runs past the definition",
     [](Image& im, const Format& f) {
       // A one-byte length cannot reach past a Jet 3 definition page.
       if (f.index_name_len_size == 1) return std::pair(0u, std::string());
       // A length of 65520 is far longer than a 4096-byte page.
       EncodeU16Le(At(im, Tdef(im), Pk(im).name_field), 0xFFF0);
       return std::pair(Tdef(im),
                        std::string("index name runs past the definition"));
     },
     true},
    {"root outside the file",
     [](Image& im, const Format& f) {
       // Listing the indexes does not follow the root, so Indexes() still succeeds and only the
       // walk fails.
       EncodeU32Le(At(im, Tdef(im), Pk(im).real_def + f.real_idx_def_root),
                   0x00FFFFFF);
       return std::pair(Tdef(im),
                        std::string("index root page outside the file"));
     },
     false},
    {"child outside the file",
     [](Image& im, const Format& f) {
       uint32_t root = Pk(im).root;
       size_t end = EntryEnd(im, root, f, 0);
       // In an intermediate page an entry's last four bytes are the number of its child page. The
       // error names the root, which holds the bad number, since the child does not exist.
       std::byte* child = At(im, root, end - 4);
       std::memset(child, 0x7F, 4);  // big-endian, far past the end
       return std::pair(root, std::string("index child page outside the file"));
     },
     false},
    {"bitmap points past the used part",
     [](Image& im, const Format& f) {
       uint32_t leaf = Pk(im).levels[0][1];
       uint16_t free_space = DecodeU16Le(At(im, leaf, 2));
       // The used part ends at page_size - free_space, and this bit marks an entry end three bytes
       // beyond it. On a 4096-byte page with 3000 bytes free, the used part ends at 1096 and the
       // false end is 1099.
       size_t bit = im.page_size - free_space + 3 - f.idx_first_entry;
       *At(im, leaf, f.idx_bitmap + bit / 8) |=
           std::byte{static_cast<uint8_t>(1u << (bit % 8))};
       return std::pair(
           leaf,
           std::string("index entry ends past the used part of the page"));
     },
     false},
    {"free space larger than the page",
     [](Image& im, const Format&) {
       uint32_t leaf = Pk(im).levels[0][2];
       // 65535 is more than either page size, 2048 or 4096.
       EncodeU16Le(At(im, leaf, 2), 0xFFFF);
       return std::pair(
           leaf, std::string("index page free space larger than the page"));
     },
     false},
    {"prefix longer than the first entry",
     [](Image& im, const Format& f) {
       // The first entry is nine bytes, a five-byte Long key and a four-byte row pointer, so a
       // prefix of 240 cannot fit in it.
       uint32_t leaf = Pk(im).levels[0][0];
       *At(im, leaf, f.idx_prefix) = std::byte{0xF0};
       return std::pair(
           leaf, std::string("index prefix longer than the first entry"));
     },
     false},
    {"loop in the next-page links",
     [](Image& im, const Format& f) {
       const auto& leaves = Pk(im).levels[0];
       // The walk goes through leaves 0, 1 and 2 and then back to 1; the error names the page met
       // for the second time.
       EncodeU32Le(At(im, leaves[2], f.idx_next), leaves[1]);
       return std::pair(leaves[1], std::string("index pages form a loop"));
     },
     false},
    {"next page is a data page",
     [](Image& im, const Format&) {
       // The walk goes down to the first leaf and reaches this one only through next-page links,
       // so the link's target is what gets checked.
       uint32_t leaf = Pk(im).levels[0][3];
       *At(im, leaf, 0) = std::byte{0x01};
       return std::pair(leaf, std::string("expected an index page"));
     },
     false},
    {"next page is an intermediate page",
     [](Image& im, const Format& f) {
       // Not the one the walk went down through.
       const auto& p = Pk(im);
       // A link to levels[1][0], already visited on the way down, could be reported as a loop
       // instead of a wrong page type.
       EncodeU32Le(At(im, p.levels[0][0], f.idx_next), p.levels[1][1]);
       return std::pair(p.levels[1][1],
                        std::string("expected an index leaf page"));
     },
     false},
    {"page of another table",
     [](Image& im, const Format&) {
       uint32_t leaf = Pk(im).levels[0][1];
       // Bytes 4 to 7 of an index page hold the definition page of the table that owns it; page 2
       // is not that of People.
       EncodeU32Le(At(im, leaf, 4), 2);
       return std::pair(leaf,
                        std::string("index page belongs to another table"));
     },
     false},
    {"leaves out of order",
     [](Image& im, const Format& f) {
       const auto& leaves = Pk(im).levels[0];
       // The chain becomes leaf 0, 2, 1 and then ends, so no page repeats and only the key order
       // is wrong. With three Ids to a leaf, 0 would follow 15.
       EncodeU32Le(At(im, leaves[0], f.idx_next), leaves[2]);
       EncodeU32Le(At(im, leaves[2], f.idx_next), leaves[1]);
       EncodeU32Le(At(im, leaves[1], f.idx_next), 0);
       return std::pair(leaves[1], std::string("index entries out of order"));
     },
     false},
    {"two entries name one row",
     [](Image& im, const Format& f) {
       // Entry 1's row pointer made entry 0's: the keys still ascend.
       uint32_t leaf = Pk(im).levels[0][0];
       size_t end0 = EntryEnd(im, leaf, f, 0), end1 = EntryEnd(im, leaf, f, 1);
       std::memcpy(At(im, leaf, end1 - 4), At(im, leaf, end0 - 4), 4);
       // A row pointer is a page number in three big-endian bytes and then a row number in one: 00
       // 00 05 02 is row 2 of page 5. The error names this data page, not the leaf.
       uint32_t page = DecodeU8(At(im, leaf, end0 - 4)) << 16 |
                       DecodeU8(At(im, leaf, end0 - 3)) << 8 |
                       DecodeU8(At(im, leaf, end0 - 2));
       return std::pair(page, std::string("row reached through two pointers"));
     },
     false},
    {"entry names a row of the definition page",
     [](Image& im, const Format& f) {
       uint32_t leaf = Pk(im).levels[0][0];
       size_t end = EntryEnd(im, leaf, f, 0);
       uint32_t tdef = Tdef(im);
       // Points the first entry at row 0 of the table's own definition page, which holds no rows.
       const uint8_t ptr[] = {uint8_t(tdef >> 16), uint8_t(tdef >> 8),
                              uint8_t(tdef), 0};
       std::memcpy(At(im, leaf, end - 4), ptr, 4);
       return std::pair(
           tdef, std::string("row pointer names a page of another table"));
     },
     false},
};

TEST_P(IndexTest, DamageIsNamedAndRowsStillRead) {
  // Jet 4 and ACE 14 files share one set of offsets here.
  const Format& f = Jet3() ? kJet3Format : kJet4Format;
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    // Each case gets a new image, so one kind of damage cannot hide or cause another's error.
    Image image = fixture::BuildImage(Base());
    auto [page, what] = d.apply(image, f);
    if (page == 0) continue;  // not in this version
    auto opened = test_support::OpenBytes(image.Flatten());
    // Opening has to succeed for every case: index damage is reported when the index or table is
    // used, not before.
    ASSERT_TRUE(opened.ok()) << opened.error().ToString();
    Database& db = **opened;
    const std::string text = Damaged(what, page);
    if (std::string(d.name) == "real index count too big") {
      // The count places the columns: the table itself cannot be read.
      auto rs = db.OpenTable("People");
      ASSERT_FALSE(rs.ok());
      EXPECT_EQ(rs.error().description(), text);
      continue;
    }
    auto ordered = Ids(db.OpenTableInIndexOrder("People", ""));
    ASSERT_FALSE(ordered.ok());
    EXPECT_EQ(ordered.error().number(), kErrCorrupt);
    EXPECT_EQ(ordered.error().description(), text);
    auto indexes = PeopleDef(db).Indexes();
    // Must fail for damage in the definition and succeed for damage that only a walk can meet.
    EXPECT_EQ(indexes.ok(), !d.in_definition);
    if (!indexes.ok()) {
      EXPECT_EQ(indexes.error().description(), text);
    }
    auto rows = Ids(db.OpenTable("People"));
    ASSERT_TRUE(rows.ok()) << rows.error().ToString();
    // Fourteen rows less the deleted one; the two overflow rows count once each. Reading in table
    // order does not need the damaged index.
    EXPECT_EQ(rows->size(), 13u);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, IndexTest,
                         ::testing::Values(Version::kJet3, Version::kJet4,
                                           Version::kAce14));

}  // namespace
}  // namespace jet
