// Stored text to UTF-8: UTF-16LE (plain or compressed) and Jet 3 code pages.
#include "jet/text.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

namespace jet {

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

// Writes one Unicode scalar value as UTF-8 at `d` (room for four bytes)
// and returns the end; surrogates and values past U+10FFFF become U+FFFD.
char* PutUtf8(uint32_t cp, char* d) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    *d++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *d++ = static_cast<char>(0xC0 | (cp >> 6));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *d++ = static_cast<char>(0xE0 | (cp >> 12));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *d++ = static_cast<char>(0xF0 | (cp >> 18));
    *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return d;
}

uint64_t Load64(const std::byte* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

#if defined(__SSE2__)
// Sixteen bytes at `p`: bit k set when byte k is below 0x80.
inline unsigned AsciiMask16(const std::byte* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(~_mm_movemask_epi8(v)) & 0xFFFFu;
}
// Sixteen bytes at `p`: bit k set when byte k is 01 to 7F (greater than
// zero as a signed byte).
inline unsigned AsciiCharMask16(const std::byte* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_setzero_si128())));
}
#endif

// Bytes below 0x80 at the start of [p, p + n), sixteen (or eight) at a
// time.
size_t AsciiBytes(const std::byte* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    unsigned m = AsciiMask16(p + i);
    if (m != 0xFFFFu) return i + static_cast<size_t>(std::countr_one(m));
  }
#endif
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  while (i + 8 <= n && (Load64(p + i) & kHighBits) == 0) i += 8;
  while (i < n && static_cast<uint8_t>(p[i]) < 0x80) ++i;
  return i;
}

// Bytes 01 to 7F at the start of [p, p + n). With SSE2 sixteen at a time,
// the last sixteen overlapping those before; else eight at a time:
// subtracting 1 from each byte of a word borrows only out of a 00 byte,
// which then has its top bit set like the bytes of 80 and up.
[[gnu::always_inline]] inline size_t AsciiCharBytes(const std::byte* p,
                                                    size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    for (; i + 16 <= n; i += 16) {
      unsigned m = AsciiCharMask16(p + i);
      if (m != 0xFFFFu) return i + static_cast<size_t>(std::countr_one(m));
    }
    if (i == n) return n;
    // The bytes before `i` are known clean, so the first byte that is not
    // lies at or after it.
    unsigned m = AsciiCharMask16(p + n - 16);
    return n - 16 + static_cast<size_t>(std::countr_one(m));
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  auto clean = [&](size_t at) {
    uint64_t w = Load64(p + at);
    return (((w - kOnes) | w) & kHighBits) == 0;
  };
  auto clean4 = [&](size_t at) {
    uint32_t w;
    std::memcpy(&w, p + at, sizeof w);
    return (((w - static_cast<uint32_t>(kOnes)) | w) &
            static_cast<uint32_t>(kHighBits)) == 0;
  };
  if (n >= 8) {
    for (; i + 8 <= n; i += 8) {
      if (!clean(i)) break;
    }
    // The last eight bytes, overlapping the words before, finish most runs.
    if (i < n && i + 8 > n && clean(n - 8)) return n;
  } else if (n >= 4 && clean4(0) && clean4(n - 4)) {
    return n;  // a short run, in two words that may overlap
  }
  while (i < n && static_cast<uint8_t>(p[i]) - 1u < 0x7Fu) ++i;
  return i;
}

// Copies the UTF-16LE code units below 0x80 at the start of the n units at
// `p` to `d`, one byte each, and returns how many there were. Four units
// at a time: a word of them is ASCII when no high byte and no low byte's
// top bit is set, and its four low bytes are gathered with shifts.
size_t NarrowAsciiUnits(const std::byte* p, size_t n, char* d) {
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen units at a time: none has a bit set outside its low seven, and
  // packing the words to bytes then keeps each as it is.
  const __m128i not_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; i + 16 <= n; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
    __m128i b =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i + 16));
    __m128i high = _mm_and_si128(_mm_or_si128(a, b), not_ascii);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) !=
        0xFFFF) {
      break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(a, b));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kNotAscii = 0xFF80FF80FF80FF80u;
    for (; i + 4 <= n; i += 4) {
      uint64_t w = Load64(p + 2 * i);
      if ((w & kNotAscii) != 0) break;
      w = (w | (w >> 8)) & 0x0000FFFF0000FFFFu;
      auto four = static_cast<uint32_t>(w | (w >> 16));
      std::memcpy(d + i, &four, 4);
    }
  }
  for (; i < n; ++i) {
    uint16_t u = DecodeU16Le(p + 2 * i);
    if (u >= 0x80) break;
    d[i] = static_cast<char>(u);
  }
  return i;
}

// Writes the n UTF-16LE code units at `p` as UTF-8 at `d` (room for three
// bytes a unit) and returns the end.
char* PutUtf16Le(const std::byte* p, size_t n, char* d) {
  size_t i = 0;
  while (i < n) {
    size_t ascii = NarrowAsciiUnits(p + 2 * i, n - i, d);
    d += ascii;
    i += ascii;
    if (i == n) break;
    uint32_t u = DecodeU16Le(p + 2 * i);
    ++i;
    if (u >= 0xD800 && u <= 0xDBFF && i < n) {
      uint32_t lo = DecodeU16Le(p + 2 * i);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        d = PutUtf8(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00), d);
        ++i;
        continue;
      }
    }
    d = PutUtf8(u, d);  // a lone surrogate becomes U+FFFD there
  }
  return d;
}

// Grows `out` by at most `most` bytes, lets `put` write from the old end,
// and cuts it back to where `put` stopped; what `out` held stays.
template <typename Put>
void AppendUpTo(std::string* out, size_t most, Put put) {
  size_t at = out->size();
  out->resize(at + most);
  char* begin = out->data() + at;
  char* end = put(begin);
  out->resize(at + static_cast<size_t>(end - begin));
}

}  // namespace

void AppendUtf8(uint32_t cp, std::string* out) {
  char buf[4];
  out->append(buf, static_cast<size_t>(PutUtf8(cp, buf) - buf));
}

void AppendUtf16Le(Bytes in, std::string* out) {
  const size_t n = in.size() / 2;
  const bool odd = in.size() % 2 != 0;
  // Short ASCII text (names above all) is narrowed on the stack first, so
  // that the string grows by its own length, not by the three bytes a unit
  // could need: a name then stays within the string's own buffer.
  constexpr size_t kShort = 64;
  if (n <= kShort && !odd) {
    char narrow[kShort];
    if (NarrowAsciiUnits(in.data(), n, narrow) == n) {
      out->append(narrow, n);
      return;
    }
  }
  // A unit takes at most three bytes (a pair four for its two units).
  AppendUpTo(out, 3 * n + (odd ? 3 : 0), [&](char* d) {
    d = PutUtf16Le(in.data(), n, d);
    if (odd) d = PutUtf8(kReplacementChar, d);
    return d;
  });
}

namespace {

// Compressed text from `i` on, after its first byte that is not plain
// ASCII: out of line, so that the common all-ASCII value pays nothing for
// this loop's registers.
[[gnu::noinline]] void AppendCompressedRest(const std::byte* p, size_t size,
                                            size_t i, std::string* out) {
  AppendUpTo(out, 2 * (size - i) + 3, [&](char* d) {
    bool compressed = true;
    while (i < size) {
      if (compressed) {
        size_t ascii = AsciiCharBytes(p + i, size - i);
        std::memcpy(d, p + i, ascii);
        d += ascii;
        i += ascii;
        if (i == size) break;
        auto b = static_cast<uint8_t>(p[i++]);
        if (b == 0) {
          compressed = false;
        } else {
          *d++ = static_cast<char>(0xC0 | (b >> 6));
          *d++ = static_cast<char>(0x80 | (b & 0x3F));
        }
        continue;
      }
      // The run of units ends at the first whose low byte is 00.
      size_t run = i;
      while (run + 1 < size && p[run] != std::byte{0}) run += 2;
      d = PutUtf16Le(p + i, (run - i) / 2, d);
      i = run;
      if (run + 1 == size && p[run] != std::byte{0}) {
        d = PutUtf8(kReplacementChar, d);  // an odd byte left over
        break;
      }
      if (i < size) {  // the 00 byte that switches back
        compressed = true;
        ++i;
      }
    }
    return d;
  });
}

}  // namespace

void AppendJet4Text(Bytes in, std::string* out) {
  if (in.size() < 2 || in[0] != std::byte{0xFF} || in[1] != std::byte{0xFE}) {
    AppendUtf16Le(in, out);
    return;
  }
  // A 00 byte where a character would start switches between one byte a
  // character and UTF-16LE; the writer never compresses a character whose
  // low byte is 00. A byte gives at most two bytes of UTF-8 (a unit's
  // two bytes three), and an odd byte left over three.
  const std::byte* p = in.data();
  const size_t size = in.size();
  // Most values are ASCII with no switch at all: they are copied as they
  // are, and the loop only takes what follows the first other byte.
  size_t i = 2 + AsciiCharBytes(p + 2, size - 2);
  out->append(reinterpret_cast<const char*>(p + 2), i - 2);
  if (i != size) AppendCompressedRest(p, size, i, out);
}

std::u32string CaseFolded(std::string_view utf8) {
  // towlower needs a locale that knows Unicode; C.UTF-8 is built into glibc.
  static const locale_t kUtf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<uint8_t>(utf8[i]);
    size_t extra = b < 0x80    ? 0
                   : b >= 0xF0 ? 3
                   : b >= 0xE0 ? 2
                   : b >= 0xC0 ? 1
                               : 4;
    char32_t c = b;
    if (extra == 4 || (extra > 0 && i + extra >= utf8.size())) {
      extra = 0;  // a stray byte stands for itself
    } else if (extra > 0) {
      c = b & (0x3F >> extra);
      for (size_t k = 1; k <= extra; ++k) {
        c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
      }
    }
    i += extra + 1;
    if (c < 0x80) {
      c = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    } else if (kUtf8 != nullptr) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), kUtf8));
      if (c == 0x3C2) c = 0x3C3;  // final sigma folds like sigma
    }
    out.push_back(c);
  }
  return out;
}

std::string CaseFoldedKey(std::string_view utf8) {
  std::string key(utf8);
  bool ascii = true;
  for (char& ch : key) {
    auto b = static_cast<uint8_t>(ch);
    if (b >= 0x80) {
      ascii = false;
      break;
    }
    if (b >= 'A' && b <= 'Z') ch = static_cast<char>(b + 32);
  }
  if (ascii) return key;
  key.clear();
  for (char32_t c : CaseFolded(utf8)) {
    // Every code point CaseFolded gives is below 2^21 (a stray lead byte
    // stands for itself), so four bytes hold each; surrogates keep their
    // three, unlike PutUtf8, so that order and equality stay exact.
    if (c < 0x80) {
      key.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      key.push_back(static_cast<char>(0xC0 | (c >> 6)));
      key.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      key.push_back(static_cast<char>(0xE0 | (c >> 12)));
      key.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      key.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      key.push_back(static_cast<char>(0xF0 | (c >> 18)));
      key.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      key.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      key.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return key;
}

int Jet3CodePage(uint16_t header_code_page, uint32_t sort_order) {
  if (header_code_page != 0) return header_code_page;
  // Sort orders (Windows LCIDs of the collation) and their code pages.
  switch (sort_order & 0xFFFF) {
    case 0x0409:
      return 1252;  // General
    case 0x0405:
    case 0x040E:
    case 0x0415:
    case 0x041B:
    case 0x0424:
    case 0x041A:
    case 0x0418:
      return 1250;  // Central Europe
    case 0x0419:
    case 0x0422:
    case 0x0423:
    case 0x0402:
      return 1251;
    case 0x0408:
      return 1253;  // Greek
    case 0x041F:
      return 1254;  // Turkish
    case 0x040D:
      return 1255;  // Hebrew
    case 0x0401:
      return 1256;  // Arabic
    case 0x0425:
    case 0x0426:
    case 0x0427:
      return 1257;  // Baltic
    case 0x042A:
      return 1258;  // Vietnamese
    case 0x041E:
      return 874;  // Thai
    case 0x0411:
      return 932;  // Japanese
    case 0x0804:
      return 936;  // Chinese (PRC)
    case 0x0412:
      return 949;  // Korean
    case 0x0404:
      return 950;  // Chinese (Taiwan)
    default:
      return 1252;
  }
}

namespace {

std::string IconvName(int code_page) {
  switch (code_page) {
    case 874:
      return "CP874";
    case 932:
      return "CP932";
    case 936:
      return "CP936";
    case 949:
      return "CP949";
    case 950:
      return "CP950";
    default:
      return "CP" + std::to_string(code_page);
  }
}

}  // namespace

bool CodePageConvertible(int code_page) {
  if (code_page <= 0) return false;
  iconv_t cd = iconv_open("UTF-8", IconvName(code_page).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

CodePage::CodePage(int code_page) : number_(code_page) {
  iconv_t cd = iconv_open("UTF-8", IconvName(code_page).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    cd = iconv_open("UTF-8", "CP1252");
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_ = cd;
}

CodePage::~CodePage() {
  if (iconv_ != nullptr) iconv_close(static_cast<iconv_t>(iconv_));
}

void CodePage::Append(Bytes in, std::string* out) const {
  // ASCII needs no conversion, and most stored text is ASCII.
  size_t ascii = AsciiBytes(in.data(), in.size());
  out->append(reinterpret_cast<const char*>(in.data()), ascii);
  if (ascii == in.size()) return;
  if (iconv_ == nullptr) {
    for (size_t i = ascii; i < in.size(); ++i) {
      uint8_t b = static_cast<uint8_t>(in[i]);
      AppendUtf8(b < 0x80 ? b : 0xFFFD, out);
    }
    return;
  }
  iconv_t cd = static_cast<iconv_t>(iconv_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src =
      const_cast<char*>(reinterpret_cast<const char*>(in.data() + ascii));
  size_t src_left = in.size() - ascii;
  char buf[1024];
  // The converters of 1255 and 1258 compose a letter with the combining
  // mark after it, so they hold each letter back until the next byte or a
  // flush; flushing also ends any shift state.
  auto flush = [&] {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out->append(buf, static_cast<size_t>(dst - buf));
  };
  while (src_left > 0) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out->append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: an unmappable or cut-off byte.
      flush();
      AppendUtf8(0xFFFD, out);
      ++src;
      --src_left;
    }
  }
  flush();
}

}  // namespace jet
