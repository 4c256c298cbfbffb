// The data sets goals_bench reads, each written twice with the very same
// values: as an .accdb file (the fixture writer) and as an SQLite database
// (SQLite's C library, typed columns, one transaction), the peer's copy.
// Writing failures throw std::runtime_error.
#ifndef OPENDB_BENCH_GOALS_DATA_H_
#define OPENDB_BENCH_GOALS_DATA_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace goals {

// The wide table: Id Long, Name Text (20-40 characters), Amount Double,
// Created Date, Price Currency, Active Yes/No, Quantity Integer, City Text,
// Note Memo (about 50 characters, inline), Ref Long. City and Note are
// sometimes Null; a few names carry accented letters.
inline constexpr char kWideTable[] = "t";
void WriteWide(size_t rows, const std::string& accdb,
               const std::string& sqlite);

// Long values: `memos` (Id Long, Body Memo of 10,000 characters, stored as
// plain UTF-16 in a chain of pages) and `oles` (Id Long, Data OLE Object of
// 100,000 bytes of noise).
inline constexpr char kMemoTable[] = "memos";
inline constexpr char kOleTable[] = "oles";
inline constexpr size_t kMemoChars = 10000;
inline constexpr size_t kOleBytes = 100000;
void WriteLongValues(size_t memo_rows, size_t ole_rows,
                     const std::string& accdb, const std::string& sqlite);

// Many small tables, as a large application's back end has: `tables`
// tables of three to eight columns and two rows each.
void WriteManyTables(size_t tables, const std::string& accdb,
                     const std::string& sqlite);

}  // namespace goals

#endif  // OPENDB_BENCH_GOALS_DATA_H_
