// A directory of the running test's own under the temporary directory,
// removed with everything in it when the test is done.
#ifndef OPENDB_TESTS_SUPPORT_TEMP_DIR_H_
#define OPENDB_TESTS_SUPPORT_TEMP_DIR_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// Every test that needs files on disk puts them here, so that a run leaves
// nothing behind, whether the test passes, fails or stops at an ASSERT.
class ScopedTempDir {
 public:
  // Makes a new directory under ::testing::TempDir() named after the
  // running test; throws std::runtime_error when it cannot.
  ScopedTempDir();
  // Removes the directory and all it holds; errors are ignored.
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Where a file called `name` goes in the directory (nothing is created).
  std::string File(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace test_support

#endif  // OPENDB_TESTS_SUPPORT_TEMP_DIR_H_
