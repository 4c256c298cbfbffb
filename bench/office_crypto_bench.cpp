// Times opening an encrypted .accdb (the password check and key
// derivation) and decrypting its pages, for each kind of encryption.
//   office_crypto_bench [pages]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixture/office_crypto_writer.h"
#include "jet/office_crypto.h"

namespace {

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kDbKey = 0x2B7E1516;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since)
      .count();
}

// One case of the benchmark: agile selects which of the two option sets is passed on, and the
// other stays at its defaults.
struct Kind {
  const char* name;
  bool agile;
  jet::AgileOptions agile_options;
  jet::Rc4Options rc4_options;
};

}  // namespace

int main(int argc, char** argv) {
  uint32_t pages = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 2048;
  // Page 0 is used only for opening and the decryption loop starts at page 1, so two pages are the
  // least that give a rate.
  if (pages < 2) pages = 2;
  const Kind kinds[] = {
      {"agile AES-256 SHA-512, 100000 spins", true, {}, {}},
      {"agile AES-128 SHA-1, 100000 spins", true, {"SHA1", 128, 100000}, {}},
      {"RC4 CryptoAPI 40-bit", false, {}, {40, 4}},
      {"RC4 CryptoAPI 128-bit", false, {}, {128, 4}},
  };
  std::printf("%u pages of %u bytes\n", pages, kPageSize);
  for (const Kind& k : kinds) {
    // Widening to size_t first keeps the product from wrapping in 32 bits, which would happen from
    // 1048576 pages of 4096 bytes.
    std::vector<std::byte> image(size_t{pages} * kPageSize, std::byte{0x42});
    image[0x14] = std::byte{0x03};
    // The key and password given here must be the same as those passed to OpenOfficeEncryption
    // below.
    jet::Status s = k.agile ? jet::EncryptWithAgile(image, kPageSize, kDbKey,
                                                    "bench", k.agile_options)
                            : jet::EncryptWithRc4(image, kPageSize, kDbKey,
                                                  "bench", k.rc4_options);
    if (!s.ok()) {
      std::fprintf(stderr, "%s: %s\n", k.name, s.error().ToString().c_str());
      return 1;
    }
    jet::Bytes page0(image.data(), kPageSize);

    auto t0 = std::chrono::steady_clock::now();
    auto cipher = jet::OpenOfficeEncryption(page0, kDbKey, "bench");
    double open_s = Seconds(t0);
    if (!cipher.ok()) {
      std::fprintf(stderr, "%s: %s\n", k.name,
                   cipher.error().ToString().c_str());
      return 1;
    }
    // Allocated before the clock restarts and reused for every page, so the loop does not time
    // allocations.
    std::vector<std::byte> out(kPageSize);
    t0 = std::chrono::steady_clock::now();
    unsigned check = 0;
    for (uint32_t p = 1; p < pages; ++p) {
      (*cipher)->DecryptPage(
          p, jet::Bytes(image.data() + size_t{p} * kPageSize, kPageSize), out);
      // Takes one byte from each decrypted page, at a moving offset: page 5 gives byte 5, page
      // 4097 gives byte 1. Printing the sum keeps the results in use.
      check += static_cast<unsigned>(out[p % kPageSize]);
    }
    double pages_s = Seconds(t0);
    // Decimal megabytes without page 0: 2048 pages give 2047 * 4096 / 1e6, about 8.38.
    double mb = double(pages - 1) * kPageSize / 1e6;
    std::printf("%-40s open %7.1f ms   pages %7.1f MB/s  (%u)\n", k.name,
                open_s * 1e3, mb / pages_s, check);
  }
  return 0;
}
