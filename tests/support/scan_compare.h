// Reading tables on one thread and on several side by side, for tests that
// both give the same rows, the same values and the same error at the same
// row.
#ifndef OPENDB_TESTS_SUPPORT_SCAN_COMPARE_H_
#define OPENDB_TESTS_SUPPORT_SCAN_COMPARE_H_

#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "jet/dao.h"
#include "jet/error.h"
#include "jet/open_settings.h"
#include "jet/value.h"

namespace test_support {

// Settings that read every table with threads, however few its pages, and
// give each worker one page at a time, so that rows, long values and
// damage fall in different runs.
inline jet::OpenSettings ThreadedScan(jet::OpenSettings settings = {},
                                      uint32_t run_pages = 1, int threads = 4) {
  settings.scan_threads = threads;
  settings.scan_min_pages = 1;
  settings.scan_run_pages = run_pages;
  return settings;
}

// Values equal bit for bit: numbers of the same type with the same bits
// (so that a NaN equals itself), everything else by ==.
inline bool SameValue(const jet::Value& a, const jet::Value& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a)) {
    return std::memcmp(x, &std::get<double>(b), sizeof *x) == 0;
  }
  if (const float* x = std::get_if<float>(&a)) {
    return std::memcmp(x, &std::get<float>(b), sizeof *x) == 0;
  }
  return a == b;
}

inline std::string DescribeStatus(bool ok, const jet::Error* e) {
  if (ok) return "ok";
  return std::to_string(e->number()) + " " + e->description();
}

// Reads table `name` of both databases a row at a time; "" when they give
// the same rows and end the same way, else where they part.
inline std::string CompareScans(jet::Database& one, jet::Database& other,
                                const std::string& name) {
  auto a = one.OpenTable(name);
  auto b = other.OpenTable(name);
  const std::string where = name + ": ";
  if (a.ok() != b.ok() ||
      (!a.ok() && (a.error().number() != b.error().number() ||
                   a.error().description() != b.error().description()))) {
    return where + "open gives " +
           DescribeStatus(a.ok(), a.ok() ? nullptr : &a.error()) + " and " +
           DescribeStatus(b.ok(), b.ok() ? nullptr : &b.error());
  }
  if (!a.ok()) return "";
  jet::Recordset& ra = **a;
  jet::Recordset& rb = **b;
  for (size_t row = 0;; ++row) {
    const std::string at = where + "row " + std::to_string(row) + ": ";
    if (ra.Eof() != rb.Eof()) return at + "only one has ended";
    if (ra.Eof()) return "";
    if (ra.Fields().size() != rb.Fields().size()) return at + "field counts";
    for (size_t i = 0; i < ra.Fields().size(); ++i) {
      const jet::Value& x = ra.Fields()[i].Value();
      const jet::Value& y = rb.Fields()[i].Value();
      if (!SameValue(x, y)) {
        return at + "field " + std::to_string(i) + " is '" +
               jet::FormatValue(x) + "' and '" + jet::FormatValue(y) + "'";
      }
    }
    jet::Status ma = ra.MoveNext();
    jet::Status mb = rb.MoveNext();
    const std::string sa =
        DescribeStatus(ma.ok(), ma.ok() ? nullptr : &ma.error());
    const std::string sb =
        DescribeStatus(mb.ok(), mb.ok() ? nullptr : &mb.error());
    if (sa != sb) return at + "the next row gives " + sa + " and " + sb;
    if (!ma.ok()) {
      // Past an error the fields hold what they may, but read safely.
      for (const jet::Field& f : ra.Fields()) (void)jet::FormatValue(f.Value());
      for (const jet::Field& f : rb.Fields()) (void)jet::FormatValue(f.Value());
      if (!ra.Eof() || !rb.Eof()) return at + "goes on past " + sa;
    }
  }
}

// Compares the scans of every local table of two openings of one file,
// hidden tables included; "" when all agree.
inline std::string CompareDatabases(jet::Database& one, jet::Database& other) {
  std::vector<jet::TableDef> tables = one.TableDefs();
  tables.insert(tables.end(), one.HiddenTableDefs().begin(),
                one.HiddenTableDefs().end());
  std::string differences;
  for (const jet::TableDef& t : tables) {
    if (t.IsLinked()) continue;
    std::string d = CompareScans(one, other, t.Name());
    if (!d.empty()) differences += d + "\n";
  }
  return differences;
}

// Opens `bytes` once with `one` and once with `other` (each with `connect`)
// and compares them as CompareDatabases does; "" when they agree, or when
// neither opens.
inline std::string CompareAllScans(std::span<const std::byte> bytes,
                                   const std::string& connect,
                                   const jet::OpenSettings& one,
                                   const jet::OpenSettings& other) {
  auto a = jet::DBEngine::OpenDatabaseFromBytes(bytes, "a.mdb", connect, one);
  auto b = jet::DBEngine::OpenDatabaseFromBytes(bytes, "a.mdb", connect, other);
  if (a.ok() != b.ok()) return "only one opens";
  if (!a.ok()) return "";
  return CompareDatabases(**a, **b);
}

}  // namespace test_support

#endif  // OPENDB_TESTS_SUPPORT_SCAN_COMPARE_H_
