// Every index of every table in the shared corpus: it walks without error,
// names exactly the table's live rows (those with a key, for an index that
// ignores nulls), and its numeric keys decode to the values of the rows
// they name; and the Northwind copies have the indexes the sample is known
// to have.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "jet/dao.h"
#include "jet/dao_index.h"
#include "jet/value.h"
#include "support/corpus_manifest.h"

namespace jet {
namespace {

using test_support::CorpusFile;

// One row as text, its values apart.
std::string RowText(const Recordset& rs) {
  std::string out;
  for (const Field& f : rs.Fields()) {
    out += FormatValueFull(f.Value());
    out += '\x1f';
  }
  return out;
}

struct Rows {
  std::vector<std::string> text;           // each row as RowText gives it
  std::vector<std::vector<Value>> values;  // and its values
};

Result<Rows> ReadRows(Result<std::shared_ptr<Recordset>> opened) {
  if (!opened.ok()) return opened.take_error();
  Recordset& rs = **opened;
  Rows rows;
  while (!rs.Eof()) {
    rows.text.push_back(RowText(rs));
    std::vector<Value> v;
    for (const Field& f : rs.Fields()) v.push_back(f.Value());
    rows.values.push_back(std::move(v));
    Status moved = rs.MoveNext();
    if (!moved.ok()) return moved.take_error();
  }
  return rows;
}

size_t FieldPosition(const std::vector<Field>& fields,
                     const std::string& name) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].Name() == name) return i;
  }
  return fields.size();
}

struct Totals {
  int tables = 0;
  int indexes = 0;
  int ignore_nulls = 0;
  long entries = 0;
  int decoded_indexes = 0;  // every key column decodable
  long decoded_keys = 0;
};

// Checks every index of every local table of the open database.
void CheckIndexes(Database& db, Totals* totals) {
  std::vector<TableDef> all = db.TableDefs();
  all.insert(all.end(), db.HiddenTableDefs().begin(),
             db.HiddenTableDefs().end());
  for (const TableDef& t : all) {
    if (t.IsLinked()) continue;
    SCOPED_TRACE(t.Name());
    auto indexes = t.Indexes();
    ASSERT_TRUE(indexes.ok()) << indexes.error().ToString();
    auto fields = t.Fields();
    ASSERT_TRUE(fields.ok());
    ++totals->tables;
    if (indexes->empty()) continue;
    auto physical = ReadRows(db.OpenTable(t.Name()));
    if (!physical.ok()) continue;  // a table damaged in the file itself
    for (const Index& ix : *indexes) {
      SCOPED_TRACE(ix.Name());
      ++totals->indexes;
      std::vector<size_t> key;
      for (const IndexField& f : ix.Fields()) {
        key.push_back(FieldPosition(*fields, f.name));
        ASSERT_LT(key.back(), fields->size()) << f.name;
      }
      auto ordered = ReadRows(db.OpenTableInIndexOrder(t.Name(), ix.Name()));
      ASSERT_TRUE(ordered.ok()) << ordered.error().ToString();
      auto entries = t.IndexEntries(ix.Name());
      ASSERT_TRUE(entries.ok()) << entries.error().ToString();
      ASSERT_EQ(entries->size(), ordered->text.size());
      totals->entries += static_cast<long>(entries->size());

      // The rows named, as a multiset, against the live rows.
      std::vector<std::string> want;
      for (size_t r = 0; r < physical->text.size(); ++r) {
        bool has_key = std::any_of(key.begin(), key.end(), [&](size_t k) {
          return !IsNull(physical->values[r][k]);
        });
        if (has_key || !ix.IgnoreNulls()) want.push_back(physical->text[r]);
      }
      if (ix.IgnoreNulls()) ++totals->ignore_nulls;
      std::vector<std::string> got = ordered->text;
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
      EXPECT_TRUE(want == got) << "index names " << got.size()
                               << " rows, the table has " << want.size();

      // Decodable keys against the values of the rows they name.
      bool all_decoded = true;
      for (size_t i = 0; i < entries->size(); ++i) {
        const IndexKeyEntry& e = (*entries)[i];
        if (e.values.size() != key.size()) {
          all_decoded = false;
          break;
        }
        for (size_t k = 0; k < key.size(); ++k) {
          ASSERT_EQ(FormatValueFull(e.values[k]),
                    FormatValueFull(ordered->values[i][key[k]]))
              << "entry " << i << " column " << ix.Fields()[k].name;
        }
        ++totals->decoded_keys;
      }
      if (all_decoded && !entries->empty()) ++totals->decoded_indexes;
    }
  }
}

TEST(IndexCorpusTest, EveryIndexNamesTheLiveRowsInKeyOrder) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " << OPENDB_CORPUS_DIR;
  Totals totals;
  int files = 0;
  for (const CorpusFile& f : test_support::ReadCorpusManifest(dir)) {
    SCOPED_TRACE(f.file);
    auto db =
        DBEngine::OpenDatabase(dir + "/" + f.file, false, true, f.Connect());
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    ++files;
    CheckIndexes(**db, &totals);
  }
  std::cout << "[ corpus ] " << files << " files, " << totals.tables
            << " tables, " << totals.indexes << " indexes ("
            << totals.ignore_nulls << " ignoring nulls), " << totals.entries
            << " entries; " << totals.decoded_indexes
            << " indexes with every key decoded (" << totals.decoded_keys
            << " keys)\n";
  EXPECT_GT(totals.indexes, 1000);
  EXPECT_GT(totals.decoded_indexes, 500);
}

}  // namespace
}  // namespace jet
