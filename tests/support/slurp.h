// A whole file's bytes as a string, for tests that compare what a program
// wrote.
#ifndef OPENDB_TESTS_SUPPORT_SLURP_H_
#define OPENDB_TESTS_SUPPORT_SLURP_H_

#include <array>
#include <cstdio>
#include <string>

namespace test_support {

// Empty when the file cannot be read.
inline std::string Slurp(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
      text.append(buf.data(), n);
    std::fclose(f);
  }
  return text;
}

}  // namespace test_support

#endif  // OPENDB_TESTS_SUPPORT_SLURP_H_
