// Writes the seed files into a directory: make_seeds <dir>. The seeds kept
// in tests/fuzz/seeds are its output; rerun it when the writer changes.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/seed_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  for (const fuzz::SeedFile& seed : fuzz::SeedFiles()) {
    if (seed.bytes.empty()) {
      std::fprintf(stderr, "%s: could not be built\n", seed.name.c_str());
      return 1;
    }
    fuzz::ReadSummary s = fuzz::ReadAll(seed.bytes);
    std::printf("%-20s %7zu bytes  opened=%d tables=%zu rows=%zu errors=%zu\n",
                seed.name.c_str(), seed.bytes.size(), s.opened, s.tables, s.rows,
                s.read_errors);
    std::ofstream out(std::filesystem::path(argv[1]) / seed.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()),
              static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
