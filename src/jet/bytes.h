// Bounds-checked little-endian reads over file bytes.
#ifndef OPENDB_JET_BYTES_H_
#define OPENDB_JET_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace jet {

using Bytes = std::span<const std::byte>;

// True when [off, off + len) lies inside a buffer of `size` bytes. Written
// so that off + len cannot overflow.
inline bool InBounds(size_t size, size_t off, size_t len) {
  return off <= size && len <= size - off;
}

// Unchecked decoders: callers have checked the range with InBounds.
inline uint8_t DecodeU8(const std::byte* p) { return static_cast<uint8_t>(*p); }
inline uint16_t DecodeU16Le(const std::byte* p) {
  return static_cast<uint16_t>(static_cast<uint16_t>(p[0]) |
                               (static_cast<uint16_t>(p[1]) << 8));
}
inline uint32_t DecodeU32Le(const std::byte* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t DecodeU64Le(const std::byte* p) {
  return static_cast<uint64_t>(DecodeU32Le(p)) |
         (static_cast<uint64_t>(DecodeU32Le(p + 4)) << 32);
}
inline double DecodeDoubleLe(const std::byte* p) {
  uint64_t bits = DecodeU64Le(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline float DecodeFloatLe(const std::byte* p) {
  uint32_t bits = DecodeU32Le(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Encoders beside the decoders, for writers of test files.
inline void EncodeU16Le(std::byte* p, uint16_t v) {
  p[0] = static_cast<std::byte>(v);
  p[1] = static_cast<std::byte>(v >> 8);
}
inline void EncodeU32Le(std::byte* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::byte>(v >> (8 * i));
}
inline void EncodeU64Le(std::byte* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::byte>(v >> (8 * i));
}
inline void EncodeDoubleLe(std::byte* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  EncodeU64Le(p, bits);
}

// A checked view: every read names its offset and fails (returns false and
// leaves the output alone) when the bytes are not all inside the view.
class ByteView {
 public:
  ByteView() = default;
  explicit ByteView(Bytes data) : data_(data) {}

  size_t size() const { return data_.size(); }
  Bytes data() const { return data_; }

  bool U8(size_t off, uint8_t* out) const {
    if (!InBounds(data_.size(), off, 1)) return false;
    *out = DecodeU8(data_.data() + off);
    return true;
  }
  bool U16(size_t off, uint16_t* out) const {
    if (!InBounds(data_.size(), off, 2)) return false;
    *out = DecodeU16Le(data_.data() + off);
    return true;
  }
  bool U32(size_t off, uint32_t* out) const {
    if (!InBounds(data_.size(), off, 4)) return false;
    *out = DecodeU32Le(data_.data() + off);
    return true;
  }
  bool Sub(size_t off, size_t len, Bytes* out) const {
    if (!InBounds(data_.size(), off, len)) return false;
    *out = data_.subspan(off, len);
    return true;
  }

 private:
  Bytes data_;
};

// A cursor over bytes that moves forward only when a read succeeds: a read
// that would pass the end returns false and leaves the position and the
// output as they were, so a parser can read field after field and test
// once where the data ran out.
class ByteCursor {
 public:
  ByteCursor() = default;
  explicit ByteCursor(Bytes data, size_t pos = 0) : data_(data), pos_(pos) {}

  size_t pos() const { return pos_; }
  size_t remaining() const {
    return pos_ <= data_.size() ? data_.size() - pos_ : 0;
  }
  Bytes data() const { return data_; }

  bool U8(uint8_t* out) {
    if (!InBounds(data_.size(), pos_, 1)) return false;
    *out = DecodeU8(data_.data() + pos_);
    pos_ += 1;
    return true;
  }
  bool U16(uint16_t* out) {
    if (!InBounds(data_.size(), pos_, 2)) return false;
    *out = DecodeU16Le(data_.data() + pos_);
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t* out) {
    if (!InBounds(data_.size(), pos_, 4)) return false;
    *out = DecodeU32Le(data_.data() + pos_);
    pos_ += 4;
    return true;
  }
  // The next `len` bytes.
  bool Take(size_t len, Bytes* out) {
    if (!InBounds(data_.size(), pos_, len)) return false;
    *out = data_.subspan(pos_, len);
    pos_ += len;
    return true;
  }
  bool Skip(size_t len) {
    if (!InBounds(data_.size(), pos_, len)) return false;
    pos_ += len;
    return true;
  }
  // Moves to `pos`, which may be the end but not past it.
  bool Seek(size_t pos) {
    if (pos > data_.size()) return false;
    pos_ = pos;
    return true;
  }

 private:
  Bytes data_;
  size_t pos_ = 0;
};

}  // namespace jet

#endif  // OPENDB_JET_BYTES_H_
