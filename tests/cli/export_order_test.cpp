// Exporting in key order: every corpus table with a primary key comes out
// as its physical export's rows sorted by that key, checked against an
// order worked out from the rows' own values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "cli/export.h"
#include "jet/dao.h"
#include "jet/dao_index.h"
#include "jet/value.h"
#include "support/corpus_manifest.h"

namespace cli {
namespace {

// One element stands for one exported row: the JSON export ends each row with a newline and
// escapes those inside text. The newline after the last row adds no empty element, so the count
// can be held against the number of records read.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// How a key column's values compare, when the test can tell without the
// engine's sort weights: numbers by value, and text made only of ASCII
// letters and digits without regard to case (digits first, a shorter
// text before a longer one it begins).
int CompareValues(const jet::Value& a, const jet::Value& b, bool* known) {
  // Matches the exact type held, so Null, Boolean and int64_t values give false here and are left
  // undecided rather than converted.
  auto number = [](const jet::Value& v, double* out) {
    return std::visit(
        [out](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, uint8_t> ||
                        std::is_same_v<T, int16_t> ||
                        std::is_same_v<T, int32_t> ||
                        std::is_same_v<T, float> || std::is_same_v<T, double>) {
            *out = static_cast<double>(x);
            return true;
          } else if constexpr (std::is_same_v<T, jet::Currency>) {
            *out = static_cast<double>(x.scaled);
            // Currency stays in its scaled units. Both sides of a comparison come from the same
            // key column, so the common factor does not change their order.
            return true;
          } else if constexpr (std::is_same_v<T, jet::Date>) {
            *out = x.days;
            return true;
          }
          return false;
        },
        v);
  };
  double x, y;
  if (number(a, &x) && number(b, &y)) return x < y ? -1 : x > y ? 1 : 0;
  auto* s = std::get_if<std::string>(&a);
  auto* t = std::get_if<std::string>(&b);
  // The cast comes first because isalnum is undefined for negative char values; the 0x80 bound
  // then keeps out letters that a locale might add.
  auto plain = [](const std::string& v) {
    return std::all_of(v.begin(), v.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) &&
             static_cast<unsigned char>(c) < 0x80;
    });
  };
  if (s && t && plain(*s) && plain(*t)) {
    std::string p = *s, q = *t;
    // In lower case the digits still come before the letters, so comparing bytes gives the wanted
    // order: "a1" against "AB" becomes '1' against 'b' and returns -1, while "AB" and "ab" are
    // equal.
    for (char& c : p) c = static_cast<char>(std::tolower(c));
    for (char& c : q) c = static_cast<char>(std::tolower(c));
    return p.compare(q) < 0 ? -1 : p.compare(q) > 0 ? 1 : 0;
  }
  *known = false;
  // This 0 is no verdict of equality. Nothing in the comparison sets known back to true, so one
  // undecided pair marks the whole table, and the caller must look at the flag before relying on
  // the order.
  return 0;
}

TEST(ExportOrderTest, CorpusTablesComeOutInPrimaryKeyOrder) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " << OPENDB_CORPUS_DIR;
  int tables = 0, ordered_by_value = 0;
  for (const auto& f : test_support::ReadCorpusManifest(dir)) {
    SCOPED_TRACE(f.file);
    auto db = jet::DBEngine::OpenDatabase(dir + "/" + f.file, false, true,
                                          f.Connect());
    ASSERT_TRUE(db.ok()) << db.error().ToString();
    for (const jet::TableDef& t : (*db)->TableDefs()) {
      if (t.IsLinked()) continue;
      SCOPED_TRACE(t.Name());
      auto indexes = t.Indexes();
      ASSERT_TRUE(indexes.ok()) << indexes.error().ToString();
      auto pk = std::find_if(indexes->begin(), indexes->end(),
                             [](const jet::Index& i) { return i.Primary(); });
      std::ostringstream physical, keyed;
      // Run before looking at pk because both outcomes are checked: a table without a primary key
      // must refuse with the exact error, not fall back to stored order.
      jet::Status by_key = ExportTable(**db, t.Name(), ExportFormat::kJson,
                                       keyed, ExportOrder::kKey);
      if (pk == indexes->end()) {
        ASSERT_FALSE(by_key.ok());
        EXPECT_EQ(by_key.error().number(), jet::kErrNotAnIndex);
        EXPECT_EQ(by_key.error().description(),
                  "Table '" + t.Name() + "' has no primary key.");
        continue;
      }
      ASSERT_TRUE(by_key.ok()) << by_key.error().ToString();
      jet::Status as_stored =
          ExportTable(**db, t.Name(), ExportFormat::kJson, physical);
      ASSERT_TRUE(as_stored.ok()) << as_stored.error().ToString();
      ++tables;

      // The key values of each physical row, and the order they call for.
      auto rs = (*db)->OpenTable(t.Name());
      ASSERT_TRUE(rs.ok());
      std::vector<std::vector<jet::Value>> keys;
      while (!(*rs)->Eof()) {
        std::vector<jet::Value> key;
        // The index's fields drive the outer loop, so values are gathered in key order, not column
        // order. A key on (B, A) gives {B, A}, and position k matches pk->Fields()[k] in the sort.
        for (const jet::IndexField& kf : pk->Fields()) {
          for (const jet::Field& field : (*rs)->Fields()) {
            if (field.Name() == kf.name) key.push_back(field.Value());
          }
        }
        keys.push_back(std::move(key));
        ASSERT_TRUE((*rs)->MoveNext().ok());
      }
      std::vector<std::string> rows = Lines(physical.str());
      std::vector<std::string> got = Lines(keyed.str());
      // Row i of the export is paired with keys[i] by position alone, so a difference in count
      // must stop the test before the sort indexes either vector.
      ASSERT_EQ(rows.size(), keys.size());
      bool known = true;
      std::vector<size_t> order(rows.size());
      std::iota(order.begin(), order.end(), 0);
      // Sorts positions, leaving rows and keys paired. Keys 30, 10, 20 give the order 1, 2, 0, and
      // want becomes rows[1], rows[2], rows[0].
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < keys[a].size(); ++k) {
          int c = CompareValues(keys[a][k], keys[b][k], &known);
          // Turning the sign reverses this column alone: 5 against 9 gives -1, then 1, so 9 comes
          // first.
          if (pk->Fields()[k].descending) c = -c;
          if (c != 0) return c < 0;
        }
        return false;
      });
      std::vector<std::string> want;
      for (size_t i : order) want.push_back(rows[i]);
      // The flag is settled only once the sort has made its comparisons. A table of one row or
      // none needs no comparison and counts as checked by value.
      if (known) {
        ++ordered_by_value;
        EXPECT_TRUE(got == want) << "rows not in primary-key order";
      } else {
        // Keys of text the test cannot order: the same rows at least.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_TRUE(got == want);
      }
    }
  }
  std::cout << "[ corpus ] " << tables << " tables with a primary key, "
            << ordered_by_value << " of them checked against their values\n";
  // Without this floor the test would pass even if no key could be compared, since the weaker
  // check of the same rows would still hold.
  EXPECT_GT(ordered_by_value, 100);
}

}  // namespace
}  // namespace cli
