// The shared corpus of real Access files: where it is and what MANIFEST.tsv
// says of each file (its version and password).
#ifndef OPENDB_TESTS_SUPPORT_CORPUS_MANIFEST_H_
#define OPENDB_TESTS_SUPPORT_CORPUS_MANIFEST_H_

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

struct CorpusFile {
  std::string file;
  std::string version;   // "0x00" Jet 3, "0x01" Jet 4, "0x02"/"0x03" ACE
  std::string password;  // empty: none
  // The connect text that opens it.
  std::string Connect() const {
    return password.empty() ? std::string() : "MS Access;PWD=" + password;
  }
};

// The corpus directory, or "" when it is absent (tests skip then).
inline std::string CorpusDir() {
  const std::string dir = OPENDB_CORPUS_DIR;
  return std::filesystem::exists(dir + "/MANIFEST.tsv") ? dir : std::string();
}

// Every file MANIFEST.tsv lists; `utf8hex:` passwords decoded.
inline std::vector<CorpusFile> ReadCorpusManifest(const std::string& dir) {
  auto split = [](const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      cells.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    return cells;
  };
  std::ifstream in(dir + "/MANIFEST.tsv");
  std::vector<CorpusFile> files;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> c = split(line);
    if (c.size() < 9) continue;
    CorpusFile f{c[0], c[3], c[8]};
    if (f.password.rfind("utf8hex:", 0) == 0) {
      std::string hex = f.password.substr(8), bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
      f.password = bytes;
    }
    files.push_back(f);
  }
  return files;
}

}  // namespace test_support

#endif  // OPENDB_TESTS_SUPPORT_CORPUS_MANIFEST_H_
