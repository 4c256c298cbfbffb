// The text form of decoded values.
#include "jet/value.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace jet {
namespace {

// "00" to "99" back to back: the digit loops write two digits a step.
struct DigitPairs {
  // Value n starts at index 2n, so 7 is found at 14 as "07"; the pairs carry no terminator, and
  // callers copy exactly two bytes.
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

// Writes the decimal digits of `v` so that they end just before `end`;
// returns the first one.
char* DigitsBefore(uint64_t v, char* end) {
  while (v >= 100) {
    const size_t pair = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    end -= 2;
    std::memcpy(end, &kDigitPairs.text[pair], 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs.text[v * 2], 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// `v` (below 100) as two digits.
void AppendTwoDigits(uint64_t v, std::string* out) {
  out->append(&kDigitPairs.text[v * 2], 2);
}

template <typename I>
void AppendInteger(I v, std::string* out) {
  // A 64-bit integer takes at most 20 characters with its sign, so the result needs no error
  // check. to_chars writes no terminator, hence the append by range.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

// Templated so that a float is formatted as a float: 0.1f comes out as "0.1", where widening it to
// double first would expose extra digits.
template <typename F>
void AppendShortestFixed(F value, std::string* out) {
  // NaN and the infinities are spelled out here because to_chars would write "nan" and "inf"
  // instead.
  if (std::isnan(value)) {
    out->append("NaN");
    return;
  }
  if (std::isinf(value)) {
    out->append(value < 0 ? "-Infinity" : "Infinity");
    return;
  }
  // The longest is the smallest subnormal double: "0.", 323 zeros, "5".
  char buf[400];
  // With no precision given, to_chars picks the fewest digits that read back to the same value;
  // the fixed format rules out an exponent.
  auto r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out->append(buf, r.ptr);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  // Moves day 0 to 0000-03-01. With years starting in March the leap day falls last, so month
  // lengths follow one formula. Day 0 of the input becomes 719468: era 4, day 135080 of the era,
  // year 369 of it, day 306 of that year, which is 1970-01-01.
  z += 719468;
  // An era is 400 years, or 146097 days. Division truncates toward zero, so negative days are
  // biased first to round down, keeping `doe` within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0; 10 and 11 are January and February, which belong to the next
  // civil year, hence the 1 added to the year below.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// The year as printf's "%04lld" writes it: at least four characters with
// the sign counted among them, so -5 is "-005".
void AppendYear(int64_t y, std::string* out) {
  char buf[24];
  char* end = buf + sizeof buf;
  const uint64_t magnitude =
      y < 0 ? 0 - static_cast<uint64_t>(y) : static_cast<uint64_t>(y);
  const char* first = DigitsBefore(magnitude, end);
  const size_t digits = static_cast<size_t>(end - first);
  // The minus sign takes one of the four places, leaving three for digits.
  const size_t width = y < 0 ? 3 : 4;
  if (y < 0) out->push_back('-');
  if (digits < width) out->append(width - digits, '0');
  out->append(first, digits);
}

// magnitude / 10^scale in plain decimal with trailing fraction zeros
// dropped; "-" in front when `negative` and the value is not zero.
void AppendScaled(unsigned __int128 magnitude, unsigned scale, bool negative,
                  std::string* out) {
  // Zero must leave early: the trailing-zero scan below relies on a nonzero digit to stop it
  // before it runs off the front of the digits.
  if (magnitude == 0) {
    out->push_back('0');
    return;
  }
  // 2^128 has 39 digits. Above 64 bits, 19 digits at a time come off the
  // bottom so that the loop below divides 64-bit numbers only.
  constexpr uint64_t kTen19 = 10'000'000'000'000'000'000u;
  char buf[40];
  char* const end = buf + sizeof buf;
  char* first = end;
  // At most two rounds: 2^128 / 10^38 is below 4, so 19 + 19 + 1 digits fit the buffer. Each lower
  // group is padded to 19 digits, since its leading zeros count once higher digits stand before
  // it.
  while (magnitude > std::numeric_limits<uint64_t>::max()) {
    char* low = DigitsBefore(static_cast<uint64_t>(magnitude % kTen19), first);
    magnitude /= kTen19;
    while (first - low < 19) *--low = '0';
    first = low;
  }
  first = DigitsBefore(static_cast<uint64_t>(magnitude), first);
  const size_t digits = static_cast<size_t>(end - first);
  // The value is not zero, so a digit other than 0 stops the count.
  size_t trailing_zeros = 0;
  // Stops at `scale` so that zeros of the whole part stay: 200000 at scale 4 drops four zeros and
  // gives "20".
  while (trailing_zeros < scale && first[digits - 1 - trailing_zeros] == '0') {
    ++trailing_zeros;
  }
  if (negative) out->push_back('-');
  if (digits > scale) {
    out->append(first, digits - scale);
  } else {
    out->push_back('0');
  }
  // 12500 at scale 4 has two trailing zeros and gives "1.25". 50 at scale 4 has only two digits,
  // so two zeros go after the point first: "0.005".
  if (scale > trailing_zeros) {
    out->push_back('.');
    size_t from = 0;
    if (digits > scale) {
      from = digits - scale;
    } else {
      out->append(scale - digits, '0');
    }
    out->append(first + from, digits - trailing_zeros - from);
  }
}

constexpr int64_t kDaysFrom1970To1899_12_30 = -25569;
// Counted in bytes, so a shortened binary shows 128 hex digits.
constexpr size_t kHexShown = 64;

}  // namespace

namespace {

// Each byte's two lower-case hex digits, so that a byte is one load and one
// two-byte store.
struct HexPairs {
  char digits[256][2];
  constexpr HexPairs() : digits() {
    constexpr char kDigits[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
      digits[b][0] = kDigits[b >> 4];
      digits[b][1] = kDigits[b & 0xF];
    }
  }
};
constexpr HexPairs kHexPairs;

}  // namespace

// `data` must not point into `out`, because the resize may move the string's buffer before the
// bytes are read.
void AppendHexBytes(const uint8_t* data, size_t len, std::string* out) {
  const size_t at = out->size();
  out->resize(at + len * 2);
  char* p = out->data() + at;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: their high and low nibbles apart, each made a
  // digit ('0' + n, and 'a' - 10 + n above 9), then interleaved high first.
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i letters = _mm_set1_epi8('a' - '0' - 10);
  // The comparison gives all ones above nine, so the mask adds 39 just there: 11 becomes 48 + 11 +
  // 39 = 98, which is 'b'.
  auto digits = [&](__m128i n) {
    __m128i above_nine = _mm_cmpgt_epi8(n, nine);
    return _mm_add_epi8(_mm_add_epi8(n, zero),
                        _mm_and_si128(above_nine, letters));
  };
  for (; i + 16 <= len; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // The shift works on 16-bit lanes and pulls bits in from the neighbouring byte; the mask
    // removes them.
    __m128i high = digits(_mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    __m128i low = digits(_mm_and_si128(v, nibble));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * i),
                     _mm_unpacklo_epi8(high, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * i + 16),
                     _mm_unpackhi_epi8(high, low));
  }
#endif
  // Takes the last bytes, up to 15 after the SSE2 loop, or the whole input without SSE2.
  for (; i < len; ++i) {
    std::memcpy(p + 2 * i, kHexPairs.digits[data[i]], 2);
  }
}

void AppendDate(double days, std::string* out) {
  // Days out of range, NaN and infinities are written as plain numbers. The limit also bounds the
  // cast below and keeps the year within about 8,200 of 1899.
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) {
    AppendShortestFixed(days, out);
    return;
  }
  // The whole part picks the day and the fraction's size is the time, which runs forward even on
  // negative days: -1.25 is 1899-12-29 06:00:00, not 18:00:00 two days before the epoch.
  double whole = std::trunc(days);
  int64_t day = static_cast<int64_t>(whole);
  auto secs =
      static_cast<int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
  // Must come before the day is tested and written, or the time would read 24:00:00. Adding one is
  // right for negative days too, as the time runs forward there as well.
  if (secs >= 86400) {  // rounds up to the next midnight
    secs -= 86400;
    day += 1;
  }
  // Day 0 with a time is a time alone; any other day is written.
  if (day != 0 || secs == 0) {
    int64_t y;
    unsigned m, d;
    CivilFromDays(day + kDaysFrom1970To1899_12_30, &y, &m, &d);
    AppendYear(y, out);
    out->push_back('-');
    AppendTwoDigits(m, out);
    out->push_back('-');
    AppendTwoDigits(d, out);
    if (secs == 0) return;
    out->push_back(' ');
  }
  const auto s = static_cast<uint64_t>(secs);
  // 45296 seconds splits into 12, 34 and 56.
  AppendTwoDigits(s / 3600, out);
  out->push_back(':');
  AppendTwoDigits(s / 60 % 60, out);
  out->push_back(':');
  AppendTwoDigits(s % 60, out);
}

void AppendCurrency(int64_t scaled, std::string* out) {
  // Negating the lowest int64_t would overflow. Adding 1 before the negation and again after, in
  // 128 bits, gives 2^63 for it. The four decimals mean -12345 is written "-1.2345".
  bool negative = scaled < 0;
  unsigned __int128 mag =
      negative ? static_cast<unsigned __int128>(-(scaled + 1)) + 1
               : static_cast<unsigned __int128>(scaled);
  AppendScaled(mag, 4, negative, out);
}

void AppendDecimal(const Decimal& d, std::string* out) {
  AppendScaled(d.magnitude, d.scale, d.negative, out);
}

// Bytes 00 11 22 up to FF are written as {33221100-5544-7766-8899-AABBCCDDEEFF}.
void AppendGuid(const Guid& g, std::string* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  // The first three groups are stored little-endian.
  static const int kOrder[16] = {3, 2, 1,  0,  5,  4,  7,  6,
                                 8, 9, 10, 11, 12, 13, 14, 15};
  // Exactly filled: two braces, 32 digits and four dashes.
  char buf[38];
  char* p = buf;
  *p++ = '{';
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = '-';
    uint8_t b = g.bytes[static_cast<size_t>(kOrder[i])];
    *p++ = kDigits[b >> 4];
    *p++ = kDigits[b & 0xF];
  }
  *p++ = '}';
  out->append(buf, sizeof buf);
}

namespace {

void Append(const Value& v, bool whole_binary, std::string* out) {
  // One overload for each kind of value; the visitor carries the flag and the output string so
  // that nested values can reuse it.
  struct Visitor {
    bool whole;
    std::string* out;
    // Null adds nothing, so a null inside a list leaves an empty place between its separators.
    void operator()(const Null&) const {}
    void operator()(bool b) const { out->append(b ? "True" : "False"); }
    void operator()(uint8_t x) const { AppendInteger(x, out); }
    void operator()(int16_t x) const { AppendInteger(x, out); }
    void operator()(int32_t x) const { AppendInteger(x, out); }
    void operator()(int64_t x) const { AppendInteger(x, out); }
    void operator()(const Currency& c) const { AppendCurrency(c.scaled, out); }
    void operator()(float f) const { AppendShortestFixed(f, out); }
    void operator()(double d) const { AppendShortestFixed(d, out); }
    void operator()(const Date& d) const { AppendDate(d.days, out); }
    void operator()(const std::string& s) const { out->append(s); }
    void operator()(const Binary& b) const {
      // A binary of 65 bytes is cut to its first 64, followed by "... (65 bytes)"; one of 64 is
      // shown in full.
      if (whole || b.bytes.size() <= kHexShown) {
        AppendHexBytes(b.bytes.data(), b.bytes.size(), out);
        return;
      }
      AppendHexBytes(b.bytes.data(), kHexShown, out);
      out->append("... (");
      AppendInteger(b.bytes.size(), out);
      out->append(" bytes)");
    }
    void operator()(const Guid& g) const { AppendGuid(g, out); }
    void operator()(const Decimal& d) const { AppendDecimal(d, out); }
    void operator()(const ComplexId& c) const { AppendInteger(c.id, out); }
    void operator()(const List& l) const {
      for (size_t i = 0; i < l.items.size(); ++i) {
        if (i) out->append("; ");
        // Visiting with this same visitor passes `whole` on, so binaries inside a list are cut or
        // kept like one at the top.
        std::visit(*this, l.items[i]);
      }
    }
    void operator()(const Attachments& a) const {
      for (size_t i = 0; i < a.files.size(); ++i) {
        if (i) out->append("; ");
        out->append(a.files[i].name);
      }
    }
    void operator()(const History& h) const {
      for (size_t i = 0; i < h.entries.size(); ++i) {
        if (i) out->append("; ");
        const HistoryEntry& e = h.entries[i];
        // The time is shown only when the entry holds a Date; otherwise the text stands alone,
        // with no empty brackets.
        if (const Date* d = std::get_if<Date>(&e.modified)) {
          out->push_back('[');
          AppendDate(d->days, out);
          out->append("] ");
        }
        out->append(e.text);
      }
    }
  };
  std::visit(Visitor{whole_binary, out}, v);
}

}  // namespace

// The two forms differ only for binaries longer than kHexShown, including those within lists.
void AppendValue(const Value& v, std::string* out) { Append(v, false, out); }
void AppendValueFull(const Value& v, std::string* out) { Append(v, true, out); }

// Starts from an empty string, so Null formats as "".
std::string FormatValue(const Value& v) {
  std::string out;
  AppendValue(v, &out);
  return out;
}

std::string FormatValueFull(const Value& v) {
  std::string out;
  AppendValueFull(v, &out);
  return out;
}

std::string FormatDate(double days) {
  std::string out;
  AppendDate(days, &out);
  return out;
}

// Takes the amount times 10,000: 12500 gives "1.25".
std::string FormatCurrency(int64_t scaled) {
  std::string out;
  AppendCurrency(scaled, &out);
  return out;
}

std::string FormatDecimal(const Decimal& d) {
  std::string out;
  AppendDecimal(d, &out);
  return out;
}

std::string FormatGuid(const Guid& g) {
  std::string out;
  AppendGuid(g, &out);
  return out;
}

// Lower-case digits with no separators, two for each byte; a length of zero gives an empty string.
std::string HexBytes(const uint8_t* data, size_t len) {
  std::string out;
  AppendHexBytes(data, len, &out);
  return out;
}

}  // namespace jet
