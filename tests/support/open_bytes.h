// Opening a database held in memory, for tests whose point is not the file
// on disk.
#ifndef OPENDB_TESTS_SUPPORT_OPEN_BYTES_H_
#define OPENDB_TESTS_SUPPORT_OPEN_BYTES_H_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jet/dao.h"
#include "jet/error.h"

namespace test_support {

// The result of DBEngine::OpenDatabaseFromBytes together with the bytes it
// reads in place. Used like the engine's Result: ok(), error(), and `*` for
// the database. The bytes go when this does, so keep it for as long as the
// database or any record set of it is used.
class OpenedBytes {
 public:
  OpenedBytes(std::vector<std::byte> bytes, const std::string& name,
              const std::string& connect, const jet::OpenSettings& settings)
      : bytes_(std::make_unique<std::vector<std::byte>>(std::move(bytes))),
        result_(jet::DBEngine::OpenDatabaseFromBytes(*bytes_, name, connect,
                                                     settings)) {}

  bool ok() const { return result_.ok(); }
  const jet::Error& error() const { return result_.error(); }
  // The database; only when ok().
  const std::shared_ptr<jet::Database>& operator*() const {
    return result_.value();
  }
  const std::shared_ptr<jet::Database>* operator->() const {
    return &result_.value();
  }

 private:
  // On the heap, so that the engine's view survives a move of this object.
  std::unique_ptr<std::vector<std::byte>> bytes_;
  jet::Result<std::shared_ptr<jet::Database>> result_;
};

inline OpenedBytes OpenBytes(std::vector<std::byte> bytes,
                             const std::string& connect = "",
                             const jet::OpenSettings& settings = {},
                             const std::string& name = "memory.mdb") {
  return OpenedBytes(std::move(bytes), name, connect, settings);
}

}  // namespace test_support

#endif  // OPENDB_TESTS_SUPPORT_OPEN_BYTES_H_
