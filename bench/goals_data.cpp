// Builds goals_bench's data sets: rows of jet values made once, then handed
// to the fixture writer and to SQLite alike.
#include "goals_data.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "fixture/jet_writer.h"
#include "jet/value.h"

namespace goals {
namespace {

// splitmix64: each row draws from its own seed, so a row's values do not
// depend on how many rows came before.
class Noise {
 public:
  // The seed is taken as the state itself. Next() steps the state before mixing it, so seeds 0, 1,
  // 2 and so on can be row numbers and still give unrelated first draws.
  explicit Noise(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // The state only ever moves by this constant, and the shifts and multiplications work on the
    // copy z. The arithmetic relies on unsigned 64-bit wraparound.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The result lies in 0 to n - 1, so n must not be 0. Each call uses up one draw, which makes the
  // order of calls part of the data.
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

 private:
  uint64_t state_;
};

constexpr std::array<std::string_view, 16> kGiven = {
    "Anna",   "Bernd", "Chloé", "David", "Eva",   "Frank",  "Greta", "Hugo",
    "Ingrid", "Jonas", "Karin", "Lukas", "Maria", "Niklas", "Olga",  "Pétur"};
constexpr std::array<std::string_view, 16> kFamily = {
    "Andersson", "Becker",   "Costa",   "Dubois",    "Eriksen", "Fischer",
    "Garcia",    "Hoffmann", "Iversen", "Jovanović", "Keller",  "Larsen",
    "Müller",    "Novak",    "Olsen",   "Petersen"};
constexpr std::array<std::string_view, 12> kCities = {
    "Berlin", "Lyon",      "Oslo",  "Porto",  "Graz",    "Turku",
    "Bergen", "Antwerpen", "Malmö", "Zürich", "Sevilla", "Ljubljana"};
constexpr std::string_view kWords =
    "the order was shipped late because the carrier lost the first parcel "
    "and the customer asked for a refund of the freight paid on delivery ";

// A name of 20 to 40 characters (counted in UTF-8 bytes, which the accents
// make slightly longer than characters).
std::string Name(Noise& noise) {
  // The target is 20 to 40 bytes and acts as a minimum, since nothing is cut. "Ingrid Jovanović
  // Ltd. " is already 23 bytes, so with a target of 20 it stays as it is, and with 30 it gets 7
  // random letters.
  size_t target = 20 + noise.Below(21);
  std::string s;
  s += kGiven[noise.Below(kGiven.size())];
  s += ' ';
  s += kFamily[noise.Below(kFamily.size())];
  s += " Ltd. ";
  while (s.size() < target) s += static_cast<char>('a' + noise.Below(26));
  return s;
}

// `n` bytes of the sentence above, starting anywhere in it.
std::string Words(Noise& noise, size_t n) {
  std::string s;
  s.reserve(n);
  // A random start keeps the texts from all beginning alike. When the sentence runs out, copying
  // goes on from its first byte, and its trailing space keeps the words apart. The sentence has
  // 137 bytes, so n = 40 from position 120 takes 17 bytes and then 23 from the front. It is pure
  // ASCII, so a cut at any byte leaves valid UTF-8.
  size_t at = noise.Below(kWords.size());
  while (s.size() < n) {
    size_t take = std::min(n - s.size(), kWords.size() - at);
    s.append(kWords.substr(at, take));
    at = 0;
  }
  return s;
}

// The declared types have to agree with what Bind() stores: booleans and integers as integers,
// currency as a floating-point number, dates as text.
const char* SqliteType(uint8_t type) {
  switch (type) {
    case fixture::kBoolean:
    case fixture::kInteger:
    case fixture::kLong:
      return "INTEGER";
    case fixture::kDouble:
    case fixture::kCurrency:
      return "REAL";
    case fixture::kOle:
      return "BLOB";
    default:
      return "TEXT";  // Text, Memo, and Date as SQLite keeps dates
  }
}

// Takes the three codes that do not mean failure, so one function serves binding, stepping and
// executing. The message is the connection's latest, so call this before anything else uses db.
void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string("sqlite ") + what + ": " +
                             sqlite3_errmsg(db));
  }
}

// The value as SQLite holds it: dates as the text opendb shows them,
// currency as a number of units.
void Bind(sqlite3* db, sqlite3_stmt* stmt, int i, const jet::Value& value) {
  // The return type of the lambda is spelled out because its last branch only throws; deduced, it
  // would be void there, and std::visit needs the same type from every branch.
  int rc = std::visit(
      [&](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, jet::Null>) {
          return sqlite3_bind_null(stmt, i);
        } else if constexpr (std::is_same_v<T, bool> ||
                             std::is_same_v<T, int16_t> ||
                             std::is_same_v<T, int32_t>) {
          return sqlite3_bind_int64(stmt, i, v);
        } else if constexpr (std::is_same_v<T, double>) {
          return sqlite3_bind_double(stmt, i, v);
        } else if constexpr (std::is_same_v<T, jet::Currency>) {
          // Currency is held in ten-thousandths of a unit, so a scaled value of 125 is bound as
          // 0.0125.
          return sqlite3_bind_double(stmt, i,
                                     static_cast<double>(v.scaled) / 10000.0);
        } else if constexpr (std::is_same_v<T, jet::Date>) {
          std::string text = jet::FormatDate(v.days);
          // The text is a local that is gone before the statement is stepped, so SQLite must take
          // its own copy.
          return sqlite3_bind_text(stmt, i, text.data(),
                                   static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
        } else if constexpr (std::is_same_v<T, std::string>) {
          // No copy is made here or for blobs below: SQLite keeps the pointer, so the row must
          // stay alive and unchanged until its step is done.
          return sqlite3_bind_text(stmt, i, v.data(),
                                   static_cast<int>(v.size()), SQLITE_STATIC);
        } else if constexpr (std::is_same_v<T, jet::Binary>) {
          return sqlite3_bind_blob(stmt, i, v.bytes.data(),
                                   static_cast<int>(v.bytes.size()),
                                   SQLITE_STATIC);
        } else {
          throw std::invalid_argument("no SQLite form for this value");
        }
      },
      value);
  Check(db, rc, "bind");
}

// Writes every table of `file` into a new SQLite database at `path`.
void WriteSqlite(const fixture::Database& file, const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Set up before the first Check, because a failed open usually still yields a handle, which
  // supplies the error text and has to be closed as well. Closing a null handle does nothing.
  struct Closer {
    sqlite3* db;
    ~Closer() { sqlite3_close(db); }
  } closer{db};
  Check(db, rc, "open");
  // One transaction spans all tables up to the COMMIT at the end; otherwise each insert would be a
  // transaction of its own. With the journal off there is nothing to roll back to, so a file left
  // by a failure is not usable.
  Check(
      db,
      sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN",
                   nullptr, nullptr, nullptr),
      "begin");
  for (const fixture::Table& table : file.tables) {
    std::string create = "CREATE TABLE \"" + table.name + "\" (";
    std::string insert = "INSERT INTO \"" + table.name + "\" VALUES (";
    // Builds both statements side by side, without the closing parenthesis, which is added on use.
    // Columns Id (Long) and Body (Memo) give ("Id" INTEGER, "Body" TEXT and (?, ?.
    for (size_t c = 0; c < table.columns.size(); ++c) {
      create += (c ? ", \"" : "\"") + table.columns[c].name + "\" " +
                SqliteType(table.columns[c].type);
      insert += c ? ", ?" : "?";
    }
    Check(db,
          sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr),
          "create");
    sqlite3_stmt* stmt = nullptr;
    Check(db,
          sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &stmt, nullptr),
          "prepare");
    for (const fixture::Row& row : table.rows) {
      for (size_t c = 0; c < row.size(); ++c) {
        // SQLite numbers parameters from 1, hence c + 1.
        Bind(db, stmt, static_cast<int>(c + 1), row[c]);
      }
      rc = sqlite3_step(stmt);
      // Check() throws on a failed step, and sqlite3_close() refuses a connection that still has
      // an open statement, so the statement goes first. rc still holds the result of the step.
      if (rc != SQLITE_DONE) sqlite3_finalize(stmt);
      Check(db, rc, "insert");
      // A stepped statement must be reset before it can be bound again for the next row.
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
  }
  Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
}

// Both files come from the same rows in memory, so the two programs timed against each other read
// equal values.
void WriteBoth(const fixture::Database& file, const std::string& accdb,
               const std::string& sqlite) {
  fixture::WriteFile(file, accdb);
  WriteSqlite(file, sqlite);
}

fixture::Database NewFile() {
  fixture::Database file;
  file.version = fixture::Version::kAce14;
  return file;
}

}  // namespace

void WriteWide(size_t rows, const std::string& accdb,
               const std::string& sqlite) {
  fixture::Table t;
  t.name = kWideTable;
  // Access compresses Unicode text by default; the writer then stores each
  // Text and short Memo value in the one-byte form wherever it can.
  t.columns = {{"Id", fixture::kLong},
               {"Name", fixture::kText, 80, true},
               {"Amount", fixture::kDouble},
               {"Created", fixture::kDate},
               {"Price", fixture::kCurrency},
               {"Active", fixture::kBoolean},
               {"Quantity", fixture::kInteger},
               {"City", fixture::kText, 40, true},
               {"Note", fixture::kMemo, 0, true},
               {"Ref", fixture::kLong}};
  t.rows.reserve(rows);
  for (size_t i = 0; i < rows; ++i) {
    // Seeded by the row number: row 5 is the same in a table of 10 rows and in one of a million.
    Noise noise(i);
    jet::Value city = jet::Null{};
    // City is null in rows 7, 27, 47 and so on, Note in rows 3, 13, 23; no row lacks both. A null
    // skips its draws, which shifts the later ones of that row only.
    if (i % 20 != 7) city = std::string(kCities[noise.Below(kCities.size())]);
    jet::Value note = jet::Null{};
    if (i % 10 != 3) {
      note = "Order " + std::to_string(i) + ": " +
             Words(noise, 36 + noise.Below(14));
    }
    // The whole part is one of 9000 consecutive days and the fraction a multiple of 1/86400, so a
    // second draw of 43200 adds half a day.
    double days = 36526.0 + static_cast<double>(noise.Below(9000)) +
                  static_cast<double>(noise.Below(86400)) / 86400.0;
    // A braced list is evaluated from left to right, so the draws happen in column order after
    // those for City, Note and Created. Price is a multiple of 100 ten-thousandths, which leaves
    // at most two decimals.
    t.rows.push_back(
        {static_cast<int32_t>(i + 1), Name(noise),
         static_cast<double>(noise.Below(100000000)) / 100.0, jet::Date{days},
         jet::Currency{static_cast<int64_t>(noise.Below(50000000)) * 100},
         noise.Below(2) == 1, static_cast<int16_t>(noise.Below(1000)), city,
         note, static_cast<int32_t>(noise.Below(1000000))});
  }
  fixture::Database file = NewFile();
  file.tables.push_back(std::move(t));
  WriteBoth(file, accdb, sqlite);
}

void WriteLongValues(size_t memo_rows, size_t ole_rows,
                     const std::string& accdb, const std::string& sqlite) {
  fixture::Table memos;
  memos.name = kMemoTable;
  // Body does not set the compression flag that Note has in the wide table.
  memos.columns = {{"Id", fixture::kLong}, {"Body", fixture::kMemo}};
  for (size_t i = 0; i < memo_rows; ++i) {
    Noise noise(i);
    memos.rows.push_back(
        {static_cast<int32_t>(i + 1), Words(noise, kMemoChars)});
  }
  fixture::Table oles;
  oles.name = kOleTable;
  oles.columns = {{"Id", fixture::kLong}, {"Data", fixture::kOle}};
  for (size_t i = 0; i < ole_rows; ++i) {
    Noise noise(i);
    jet::Binary data;
    data.bytes.resize(kOleBytes);
    // Each byte is the low byte of a full draw, so the values have no repeating pattern.
    for (uint8_t& b : data.bytes) b = static_cast<uint8_t>(noise.Next());
    oles.rows.push_back({static_cast<int32_t>(i + 1), std::move(data)});
  }
  fixture::Database file = NewFile();
  file.tables.push_back(std::move(memos));
  file.tables.push_back(std::move(oles));
  WriteBoth(file, accdb, sqlite);
}

void WriteManyTables(size_t tables, const std::string& accdb,
                     const std::string& sqlite) {
  const std::vector<fixture::Column> columns = {
      {"Id", fixture::kLong},       {"Name", fixture::kText, 100, true},
      {"Created", fixture::kDate},  {"Amount", fixture::kCurrency},
      {"Done", fixture::kBoolean},  {"Note", fixture::kMemo, 0, true},
      {"Count", fixture::kInteger}, {"Ratio", fixture::kDouble}};
  fixture::Database file = NewFile();
  for (size_t i = 0; i < tables; ++i) {
    fixture::Table t;
    // Adding 100000 and dropping the first digit pads with zeros: i = 42 gives "100042" and then
    // "Table00042". This holds for i up to 99999.
    t.name = "Table" + std::to_string(100000 + i).substr(1);
    // Tables take the first 3 to 8 columns in turn: i = 4 gives 7, i = 5 all 8, i = 6 starts again
    // at 3.
    t.columns.assign(columns.begin(), columns.begin() + 3 + i % 6);
    // Runs parallel to columns, and both are cut at the same length, so a change to one needs the
    // same change in the other. The types are spelled out so that each value takes the form its
    // column expects, such as int16_t for Integer.
    const std::vector<jet::Value> values = {int32_t{1},
                                            std::string("first"),
                                            jet::Date{45000.5},
                                            jet::Currency{125},
                                            true,
                                            std::string("a note"),
                                            int16_t{7},
                                            0.25};
    for (int r = 0; r < 2; ++r) {
      t.rows.emplace_back(values.begin(), values.begin() + 3 + i % 6);
    }
    file.tables.push_back(std::move(t));
  }
  WriteBoth(file, accdb, sqlite);
}

}  // namespace goals
