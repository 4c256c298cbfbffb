// A directory of the running test's own, made with mkdtemp and removed
// whole.
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace test_support {
namespace {

// "Suite.Name" of the running test in characters safe for a file name
// (parameterised names hold '/'), or "test" outside a test.
std::string TestTag() {
  const ::testing::TestInfo* info =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string tag = info == nullptr ? "test"
                                    : std::string(info->test_suite_name()) +
                                          "." + info->name();
  for (char& c : tag) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
  }
  if (tag.size() > 100) tag.resize(100);
  return tag;
}

}  // namespace

ScopedTempDir::ScopedTempDir() {
  std::string pattern = ::testing::TempDir();
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += "opendb_" + TestTag() + "_XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory from " +
                             pattern);
  }
  path_ = buf.data();
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScopedTempDir::File(std::string_view name) const {
  return (path_ / name).string();
}

}  // namespace test_support
