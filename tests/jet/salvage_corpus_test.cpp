// Salvage reads of damaged real files: a row with noise at its end, and a
// truncated copy of a large sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/bytes.h"
#include "jet/catalog.h"
#include "jet/dao.h"
#include "jet/data_page.h"
#include "jet/header.h"
#include "jet/page_reader.h"
#include "jet/read_context.h"
#include "jet/salvage.h"
#include "jet/table_def.h"
#include "jet/table_scan.h"
#include "support/corpus_manifest.h"
#include "support/open_bytes.h"
#include "support/slurp.h"

namespace {

struct Counted {
  std::map<std::string, size_t> rows;  // by table
  std::vector<std::string> failed;     // tables whose read stopped
};

Counted CountRows(std::vector<std::byte> bytes, bool salvage,
                  jet::SalvageLog* log) {
  jet::OpenSettings settings;
  settings.salvage = salvage;
  settings.salvage_reports = log;
  auto db = test_support::OpenBytes(std::move(bytes), "", settings);
  Counted out;
  if (!db.ok()) {
    ADD_FAILURE() << db.error().ToString();
    return out;
  }
  for (const jet::TableDef& t : (*db)->TableDefs()) {
    if (t.IsLinked()) continue;
    size_t& n = out.rows[t.Name()];
    auto rs = (*db)->OpenTable(t.Name());
    if (!rs.ok()) {
      EXPECT_EQ(rs.error().number(), 3049) << t.Name();
      out.failed.push_back(t.Name());
      continue;
    }
    while (!(*rs)->Eof()) {
      ++n;
      if (!(*rs)->MoveNext().ok()) {
        out.failed.push_back(t.Name());
        break;
      }
    }
  }
  return out;
}

std::vector<std::byte> Bytes(const std::string& path) {
  const std::string text = test_support::Slurp(path);
  const auto* p = reinterpret_cast<const std::byte*>(text.data());
  return std::vector<std::byte>(p, p + text.size());
}

// One row of MSysRelationships has noise at its end; the other is whole.
TEST(SalvageCorpusTest, RelationshipsKeepTheirIntactRow) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files";
  auto bytes = Bytes(dir + "/xalmetov-gmuzbekistan__kontener.mdb");

  jet::SalvageLog log;
  jet::OpenSettings settings;
  settings.salvage = true;
  settings.salvage_reports = &log;
  auto db = test_support::OpenBytes(bytes, "", settings);
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  auto rs = (*db)->OpenTable("MSysRelationships");
  ASSERT_TRUE(rs.ok()) << rs.error().ToString();
  size_t rows = 0;
  while (!(*rs)->Eof()) {
    ++rows;
    ASSERT_TRUE((*rs)->MoveNext().ok());
  }
  EXPECT_EQ(rows, 1u);
  ASSERT_EQ(log.reports.size(), 1u);
  EXPECT_EQ(log.reports[0].table, "MSysRelationships");
  EXPECT_GE(log.reports[0].row, 0);

  Counted strict = CountRows(bytes, false, nullptr);
  EXPECT_EQ(strict.rows["MSysRelationships"], 0u);
}

// Northwind cut at 1.5 MB: its catalog's map names pages past the cut, yet
// the tables whose catalog rows remain are listed; those whose definition
// went with the cut fail as damaged, the others read at most their full
// count, and some read whole.
TEST(SalvageCorpusTest, TruncatedCopyListsItsTablesAndReadsIntactPages) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files";
  auto full_bytes = Bytes(dir + "/statdata-northwind__Northwind.mdb");
  Counted full = CountRows(full_bytes, false, nullptr);
  ASSERT_TRUE(full.failed.empty());

  std::vector<std::byte> cut(full_bytes.begin(),
                             full_bytes.begin() + 1536 * 1024);
  auto strict = test_support::OpenBytes(cut);
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error().number(), 3049);

  jet::SalvageLog log;
  Counted salvaged = CountRows(cut, true, &log);
  ASSERT_FALSE(salvaged.rows.empty());
  size_t whole = 0, read = 0, total = 0;
  for (const auto& [name, n] : full.rows) total += n;
  size_t found = 0;  // tables whose catalog row went with the cut
  for (const auto& [name, n] : salvaged.rows) {
    SCOPED_TRACE(name);
    if (name.starts_with("table_at_page_")) {
      ++found;
      read += n;
      continue;
    }
    ASSERT_TRUE(full.rows.count(name));
    EXPECT_LE(n, full.rows[name]);
    whole += n == full.rows[name] && n > 0;
    read += n;
  }
  EXPECT_FALSE(log.reports.empty());
  EXPECT_GE(whole, 3u);
  EXPECT_GE(read, 200u);
  EXPECT_GE(found, 1u);
  RecordProperty("rows_read", std::to_string(read));
  RecordProperty("rows_full", std::to_string(total));
}

}  // namespace

namespace jet {
namespace {

// One file's pages read without a database over them, for checks that
// need the rows' places.
struct Pages {
  explicit Pages(const std::vector<std::byte>& bytes)
      : header(ReadHeader(Bytes(bytes.data(), bytes.size()), "").value()),
        reader(DatabaseFile::FromBytes(Bytes(bytes.data(), bytes.size())),
               header.format->page_size),
        code_page(1252),
        ctx(*header.format, reader, code_page) {}
  Header header;
  PageReader reader;
  CodePage code_page;
  ReadContext ctx;
};

// The pages a table's rows need beyond their own: its definition and its
// usage map (the map's row and, for a reference map, its bitmap pages).
uint32_t HighestPageNeeded(const ReadContext& ctx, const TableDefinition& t) {
  uint32_t highest = std::max(t.page, t.used_pages_ptr >> 8);
  Result<Row> map = ReadRowAt(ctx, t.used_pages_ptr);
  if (map.ok() && !map->bytes.empty() && map->bytes[0] == std::byte{1}) {
    for (size_t at = 1; at + 4 <= map->bytes.size(); at += 4) {
      highest = std::max(highest, DecodeU32Le(map->bytes.data() + at));
    }
  }
  return highest;
}

// By definition page: rows a salvage read of a copy cut at `cut` pages
// must find (computed on the whole file: rows on pages before the cut, of
// tables whose definition and map lie before it, holding no Memo or OLE
// value, which may lie anywhere), and the table's full count.
struct Expected {
  size_t intact = 0;
  size_t full = 0;
};
std::map<uint32_t, Expected> ExpectedRows(const ReadContext& ctx,
                                          uint32_t cut) {
  std::map<uint32_t, Expected> out;
  auto catalog = ReadCatalogTables(ctx);
  if (!catalog.ok()) return out;
  for (const CatalogEntry& e : *catalog) {
    if (e.type != kObjLocalTable) continue;
    auto def = ReadTableDefinition(ctx, e.tdef_page());
    if (!def.ok()) continue;
    const bool table_intact = HighestPageNeeded(ctx, *def) < cut;
    auto cursor = TableCursor::Open(ctx, *def);
    if (!cursor.ok()) continue;
    std::vector<Value> row(def->columns.size());
    Expected& x = out[def->page];
    for (;;) {
      auto stored = cursor->NextRow();
      if (!stored.ok() || !*stored) break;
      if (!cursor->Decode(**stored, row).ok()) break;
      ++x.full;
      bool long_value = false;
      for (size_t i = 0; i < row.size(); ++i) {
        const uint8_t type = def->columns[i].type;
        long_value |= (type == 0x0B || type == 0x0C) && !IsNull(row[i]);
      }
      if (table_intact && !long_value && (**stored).page < cut &&
          (cursor->RowPointer() >> 8) < cut) {
        ++x.intact;
      }
    }
  }
  return out;
}

// By owner, the data pages of the file, as a salvage read reads a table
// whose usage map is lost.
std::map<uint32_t, std::vector<uint32_t>> DataPagesByOwner(
    const ReadContext& ctx) {
  std::map<uint32_t, std::vector<uint32_t>> out;
  for (uint32_t n = 1; n < ctx.pages.page_count(); ++n) {
    auto page = ctx.Read(n);
    if (page.ok() && page->kind() == kDataPage) {
      out[DecodeU32Le(page->bytes.data() + 4)].push_back(n);
    }
  }
  return out;
}

// By definition page, the rows a salvage read of `ctx` gets, its catalog
// read as a salvage open reads it and a table whose usage map is lost
// read from the pages that name it, as Database::OpenTable does.
std::map<uint32_t, size_t> SalvagedRows(const ReadContext& ctx,
                                        SalvageSink& sink) {
  std::map<uint32_t, size_t> out;
  std::optional<std::map<uint32_t, std::vector<uint32_t>>> owned;
  for (const CatalogEntry& e : SalvageCatalogTables(ctx, sink)) {
    if (e.type != kObjLocalTable) continue;
    auto def = ReadTableDefinition(ctx, e.tdef_page());
    if (!def.ok()) continue;
    RowOptions options;
    options.salvage = &sink;
    options.salvage_table = e.name;
    auto cursor = TableCursor::Open(ctx, *def, options);
    if (!cursor.ok()) {
      if (!owned) owned = DataPagesByOwner(ctx);
      cursor = TableCursor::OpenPages(ctx, *def, (*owned)[def->page], options);
    }
    std::vector<Value> row(def->columns.size());
    size_t& n = out[def->page];
    for (;;) {
      auto more = cursor->Next(row);
      if (!more.ok() || !*more) break;
      ++n;
    }
  }
  return out;
}

// Copies cut at every tenth page boundary: each reads at least the rows
// whose pages all lie before the cut, never more than the whole file
// holds, and the figures say how much of the file each read.
TEST(SalvageFiguresTest, TruncationsAtEveryTenthPageReadTheIntactRows) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files";
  for (const char* file :
       {"statdata-northwind__Northwind.mdb", "codepau-catalog__biblio.mdb"}) {
    SCOPED_TRACE(file);
    const std::vector<std::byte> bytes = ::Bytes(std::string(dir) + "/" + file);
    ASSERT_FALSE(bytes.empty());
    const Pages whole(bytes);
    const uint32_t pages = whole.reader.page_count();
    size_t read_sum = 0, full_sum = 0, intact_sum = 0, cuts = 0;
    for (uint32_t cut = 10; cut < pages; cut += 10) {
      SCOPED_TRACE(cut);
      std::map<uint32_t, Expected> want = ExpectedRows(whole.ctx, cut);
      std::vector<std::byte> copy(
          bytes.begin(),
          bytes.begin() + static_cast<std::ptrdiff_t>(
                              size_t{cut} * whole.header.format->page_size));
      const Pages cut_pages(copy);
      SalvageLog log;
      std::map<uint32_t, size_t> got = SalvagedRows(cut_pages.ctx, log);
      size_t full = 0, read = 0;
      for (const auto& [page, x] : want) {
        SCOPED_TRACE(page);
        full += x.full;
        intact_sum += x.intact;
        read += got[page];
        EXPECT_GE(got[page], x.intact);
        EXPECT_LE(got[page], x.full);
      }
      read_sum += read;
      full_sum += full;
      ++cuts;
    }
    ASSERT_GT(cuts, 0u);
    std::cout << "[ salvage ] " << file << ": " << cuts
              << " copies cut every 10 pages read " << read_sum << " of "
              << full_sum << " rows ("
              << (full_sum ? 100 * read_sum / full_sum : 0)
              << "%); rows whose pages all lie before the cut: " << intact_sum
              << "\n";
  }
}

// 30 pages overwritten with noise, at places a fixed seed picks: the
// salvage read ends, reads no more than the whole file holds, and the
// figure says how much.
TEST(SalvageFiguresTest, ThirtyOverwrittenPages) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files";
  const std::vector<std::byte> bytes =
      ::Bytes(std::string(dir) + "/statdata-northwind__Northwind.mdb");
  ASSERT_FALSE(bytes.empty());
  const Pages whole(bytes);
  const uint32_t pages = whole.reader.page_count();
  const size_t page_size = whole.header.format->page_size;
  std::map<uint32_t, Expected> want = ExpectedRows(whole.ctx, pages);
  size_t full = 0;
  for (const auto& [page, x] : want) full += x.full;
  size_t read_sum = 0, runs = 0;
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    std::vector<std::byte> copy = bytes;
    fixture::OverwritePagesWithNoise(copy, page_size, 30, seed);
    const Pages damaged(copy);
    SalvageLog log;
    std::map<uint32_t, size_t> got = SalvagedRows(damaged.ctx, log);
    size_t read = 0;
    for (const auto& [page, n] : got) {
      if (want.count(page)) {
        EXPECT_LE(n, want[page].full) << page;
      }
      read += want.count(page) ? n : 0;
    }
    EXPECT_FALSE(log.reports.empty());
    read_sum += read;
    ++runs;
  }
  std::cout << "[ salvage ] Northwind with 30 pages overwritten (" << runs
            << " seeds) read " << read_sum / runs << " of " << full
            << " rows on average (" << (full ? 100 * read_sum / runs / full : 0)
            << "%)\n";
  EXPECT_GT(read_sum, 0u);
}

}  // namespace
}  // namespace jet
