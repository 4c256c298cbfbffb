// Full-table scan speed: plain, Jet-encoded and encrypted copies of the
// same fixture database. Prints rows per second and the encrypted/plain
// ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixture/jet_writer.h"
#include "fixture/office_crypto_writer.h"
#include "jet/dao.h"
#include "jet/rc4.h"

namespace {

// Times a full read of one table from three files that hold the same rows: plain, agile-encrypted
// and RC4-encrypted. main builds the image once, copies it for each encryption and saves all three
// to a temporary directory. It then passes each file to ScanSeconds, whose best time gives the
// rates and the ratios to the plain file. The key has to be put in the header before a copy is
// encrypted, and both steps take the same kDbKey.
fixture::Database MakeDatabase(size_t rows) {
  fixture::Table t;
  t.name = "Scan";
  t.columns = {{"Id", fixture::kLong},
               {"Name", fixture::kText, 100},
               {"Amount", fixture::kDouble},
               {"When", fixture::kDate},
               {"Note", fixture::kMemo}};
  t.rows.reserve(rows);
  // Values depend on the row number alone, so repeated runs scan the same data. Dates wrap after
  // 3000 rows: row 3001 gets Amount 3751.25 and day 40001.
  for (size_t i = 0; i < rows; ++i) {
    t.rows.push_back({static_cast<int32_t>(i), "customer " + std::to_string(i),
                      static_cast<double>(i) * 1.25,
                      jet::Date{40000.0 + static_cast<double>(i % 3000)},
                      "a short note for row " + std::to_string(i)});
  }
  fixture::Database db;
  db.version = fixture::Version::kAce14;
  db.tables.push_back(std::move(t));
  return db;
}

void Save(const std::vector<std::byte>& bytes, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Best of `reps` runs of open + read every value of the table.
double ScanSeconds(const std::string& path, const std::string& connect,
                   int reps, long* rows) {
  // Starts above any real scan time, so the first run replaces it. `reps` must be at least 1, or
  // this value is returned and `*rows` is left unset.
  double best = 1e9;
  for (int r = 0; r < reps; ++r) {
    // The clock starts before the open, so the cost of opening an encrypted file counts towards
    // its time. Closing does not count: the recordset and database are destroyed after `s` is
    // taken.
    auto start = std::chrono::steady_clock::now();
    auto db = jet::DBEngine::OpenDatabase(path, false, true, connect);
    if (!db.ok()) {
      std::fprintf(stderr, "open %s: %s\n", path.c_str(),
                   db.error().ToString().c_str());
      std::exit(1);
    }
    auto rs = (*db)->OpenRecordset("SELECT * FROM [Scan]");
    if (!rs.ok()) std::exit(1);
    long n = 0;
    size_t bytes = 0;
    while (!(*rs)->Eof()) {
      // Formatting every value makes the loop use the data it reads. That cost is in all three
      // timings, which pulls the ratios closer to 1 than bare reading would.
      for (const jet::Field& f : (*rs)->Fields())
        bytes += jet::FormatValue(f.Value()).size();
      ++n;
      if (!(*rs)->MoveNext().ok()) std::exit(1);
    }
    *rows = n;
    double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    if (s < best) best = s;
    (void)bytes;
  }
  return best;
}

// Stores a nonzero database key in the header, as encrypted files have.
void SetDatabaseKey(std::vector<std::byte>& image, uint32_t key) {
  // The region runs from 0x18 up to 0x98, so the key's four bytes at 0x3E lie inside it. RC4 XORs
  // with a keystream, so the first pass uncovers the header and the second covers it again. Each
  // pass needs a new Rc4 object to start from the same point of the stream.
  std::span<std::byte> region(image.data() + 0x18, 128);
  jet::Rc4(fixture::kHeaderKey).Apply(region);
  // Low byte first: 0x5A17C0DE is stored as DE C0 17 5A.
  for (int i = 0; i < 4; ++i)
    image[0x3E + i] = static_cast<std::byte>(key >> (8 * i));
  jet::Rc4(fixture::kHeaderKey).Apply(region);
}

constexpr char kPassword[] = "bench password";
constexpr uint32_t kDbKey = 0x5A17C0DE;

}  // namespace

int main(int argc, char** argv) {
  size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500000;
  std::string dir =
      std::filesystem::temp_directory_path() / "opendb-scan-bench";
  std::filesystem::create_directories(dir);
  std::vector<std::byte> plain = fixture::Build(MakeDatabase(rows));
  // The key and the encryption change an image in place, so each works on its own copy and `plain`
  // is saved as built.
  std::vector<std::byte> agile = plain;
  SetDatabaseKey(agile, kDbKey);
  if (!jet::EncryptWithAgile(agile, 4096, kDbKey, kPassword).ok()) return 1;
  std::vector<std::byte> rc4 = plain;
  SetDatabaseKey(rc4, kDbKey);
  if (!jet::EncryptWithRc4(rc4, 4096, kDbKey, kPassword).ok()) return 1;
  Save(plain, dir + "/plain.accdb");
  Save(agile, dir + "/agile.accdb");
  Save(rc4, dir + "/rc4.accdb");

  long n = 0;
  double t_plain = ScanSeconds(dir + "/plain.accdb", "", 3, &n);
  double t_agile = ScanSeconds(
      dir + "/agile.accdb", std::string("MS Access;PWD=") + kPassword, 3, &n);
  double t_rc4 = ScanSeconds(dir + "/rc4.accdb",
                             std::string("MS Access;PWD=") + kPassword, 3, &n);
  std::printf("rows: %ld, file: %.1f MB\n", n,
              static_cast<double>(plain.size()) / 1e6);
  std::printf("plain:   %.3f s (%.0f rows/s)\n", t_plain,
              static_cast<double>(n) / t_plain);
  std::printf("agile:   %.3f s (%.0f rows/s), ratio %.2f\n", t_agile,
              static_cast<double>(n) / t_agile, t_agile / t_plain);
  std::printf("rc4:     %.3f s (%.0f rows/s), ratio %.2f\n", t_rc4,
              static_cast<double>(n) / t_rc4, t_rc4 / t_plain);
  std::filesystem::remove_all(dir);
  return 0;
}
