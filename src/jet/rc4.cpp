// RC4, the stream cipher of the header region and of encoded pages.
#include "jet/rc4.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace jet {

Rc4::Rc4(std::span<const uint8_t> key) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<uint8_t>(k);
  if (key.empty()) return;
  uint8_t j = 0;
  for (size_t k = 0; k < 256; ++k) {
    j = static_cast<uint8_t>(j + s_[k] + key[k % key.size()]);
    std::swap(s_[k], s_[j]);
  }
}

void Rc4::Apply(std::span<uint8_t> data) {
  // Work on local copies: the data may alias the state as far as the
  // compiler knows (both are bytes), which would keep it from registers.
  uint8_t s[256];
  std::memcpy(s, s_, sizeof s);
  unsigned i = i_, j = j_;
  uint8_t* p = data.data();
  const size_t n = data.size();
  for (size_t k = 0; k < n; ++k) {
    i = (i + 1) & 0xFF;
    const uint8_t si = s[i];
    j = (j + si) & 0xFF;
    const uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    p[k] ^= s[(si + sj) & 0xFF];
  }
  std::memcpy(s_, s, sizeof s);
  i_ = static_cast<uint8_t>(i);
  j_ = static_cast<uint8_t>(j);
}

void Rc4::Apply(std::span<std::byte> data) {
  Apply(
      std::span<uint8_t>(reinterpret_cast<uint8_t*>(data.data()), data.size()));
}

void Rc4Transform(std::span<const uint8_t> key, std::span<const std::byte> in,
                  std::span<std::byte> out) {
  std::copy(in.begin(), in.end(), out.begin());
  Rc4 rc4(key);
  rc4.Apply(out.first(in.size()));
}

namespace {

class JetPageEncoding : public PageCipher {
 public:
  explicit JetPageEncoding(uint32_t key) : key_(key) {}
  void DecryptPage(uint32_t page, Bytes in,
                   std::span<std::byte> out) const override {
    uint32_t k = key_ ^ page;
    uint8_t key[4] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8),
                      static_cast<uint8_t>(k >> 16),
                      static_cast<uint8_t>(k >> 24)};
    Rc4Transform(key, in, out);
  }

 private:
  uint32_t key_;
};

}  // namespace

std::unique_ptr<PageCipher> MakeJetPageEncoding(uint32_t db_key) {
  return std::make_unique<JetPageEncoding>(db_key);
}

}  // namespace jet
