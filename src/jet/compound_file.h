// OLE compound files ("structured storage", D0 CF 11 E0): the streams
// directly under the root storage, as OLE 2 objects inside OLE Object
// fields hold them.
#ifndef OPENDB_JET_COMPOUND_FILE_H_
#define OPENDB_JET_COMPOUND_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"

namespace jet {

// True when the bytes begin with the compound-file signature.
bool IsCompoundFile(Bytes data);

class CompoundFile {
 public:
  struct Stream {
    std::string name;  // UTF-8
    uint32_t start;
    uint64_t size;
  };

  // Reads the header, the sector allocation table and the directory.
  // Damage (a bad sector size, a chain that loops, leaves the file or ends
  // early, a directory tree that loops) fails with 3049.
  static Result<CompoundFile> Open(Bytes data);

  // The streams directly under the root storage, in directory order.
  const std::vector<Stream>& RootStreams() const { return streams_; }
  // The root storage's class id as stored.
  const std::array<uint8_t, 16>& RootClassId() const { return root_clsid_; }

  // The root stream whose name matches `name` without regard to ASCII
  // case; nothing when there is none.
  const Stream* Find(std::string_view name) const;
  // A stream's bytes, read along its sector chain.
  Result<std::vector<std::byte>> Read(const Stream& s) const;

 private:
  CompoundFile() = default;
  Result<std::vector<std::byte>> ReadChain(uint32_t start, uint64_t size,
                                           bool mini) const;

  Bytes data_;
  uint32_t sector_shift_ = 9;
  uint32_t mini_cutoff_ = 4096;
  uint32_t sector_count_ = 0;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> mini_fat_;
  std::vector<std::byte> mini_stream_;
  std::array<uint8_t, 16> root_clsid_{};
  std::vector<Stream> streams_;
};

}  // namespace jet

#endif  // OPENDB_JET_COMPOUND_FILE_H_
