// The text form of decoded values.
#include "jet/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace jet {
namespace {

template <typename F>
std::string ShortestFixed(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buf[400];
  auto r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// "<digits>" of magnitude / 10^scale with trailing fraction zeros dropped.
std::string ScaledDecimal(unsigned __int128 magnitude, unsigned scale,
                          bool negative) {
  std::string digits;
  do {
    digits.insert(digits.begin(),
                  static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
  std::string out = digits.substr(0, digits.size() - scale);
  std::string frac = digits.substr(digits.size() - scale);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += "." + frac;
  if (negative && out != "0") out.insert(0, "-");
  return out;
}

constexpr int64_t kDaysFrom1970To1899_12_30 = -25569;
constexpr size_t kHexShown = 64;

}  // namespace

std::string HexBytes(const uint8_t* data, size_t len) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(len * 2, '0');
  for (size_t i = 0; i < len; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 0xF];
  }
  return out;
}

std::string FormatDate(double days) {
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
    return ShortestFixed(days);
  double whole = std::trunc(days);
  int64_t day = static_cast<int64_t>(whole);
  auto secs =
      static_cast<int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
  if (secs >= 86400) {  // rounds up to the next midnight
    secs -= 86400;
    day += 1;
  }
  std::string time;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d",
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  time = buf;
  if (day == 0 && secs != 0) return time;
  int64_t y;
  unsigned m, d;
  CivilFromDays(day + kDaysFrom1970To1899_12_30, &y, &m, &d);
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y),
                m, d);
  std::string date = buf;
  return secs == 0 ? date : date + " " + time;
}

std::string FormatCurrency(int64_t scaled) {
  bool negative = scaled < 0;
  unsigned __int128 mag =
      negative ? static_cast<unsigned __int128>(-(scaled + 1)) + 1
               : static_cast<unsigned __int128>(scaled);
  return ScaledDecimal(mag, 4, negative);
}

std::string FormatDecimal(const Decimal& d) {
  return ScaledDecimal(d.magnitude, d.scale, d.negative);
}

std::string FormatGuid(const Guid& g) {
  static const char kDigits[] = "0123456789ABCDEF";
  // The first three groups are stored little-endian.
  static const int kOrder[16] = {3, 2, 1,  0,  5,  4,  7,  6,
                                 8, 9, 10, 11, 12, 13, 14, 15};
  std::string out = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    uint8_t b = g.bytes[static_cast<size_t>(kOrder[i])];
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out + "}";
}

namespace {

std::string Format(const Value& v, bool whole_binary) {
  struct Visitor {
    bool whole;
    std::string operator()(const Null&) const { return {}; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(uint8_t x) const { return std::to_string(x); }
    std::string operator()(int16_t x) const { return std::to_string(x); }
    std::string operator()(int32_t x) const { return std::to_string(x); }
    std::string operator()(int64_t x) const { return std::to_string(x); }
    std::string operator()(const Currency& c) const {
      return FormatCurrency(c.scaled);
    }
    std::string operator()(float f) const { return ShortestFixed(f); }
    std::string operator()(double d) const { return ShortestFixed(d); }
    std::string operator()(const Date& d) const { return FormatDate(d.days); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Binary& b) const {
      if (whole || b.bytes.size() <= kHexShown) {
        return HexBytes(b.bytes.data(), b.bytes.size());
      }
      return HexBytes(b.bytes.data(), kHexShown) + "... (" +
             std::to_string(b.bytes.size()) + " bytes)";
    }
    std::string operator()(const Guid& g) const { return FormatGuid(g); }
    std::string operator()(const Decimal& d) const { return FormatDecimal(d); }
    std::string operator()(const ComplexId& c) const {
      return std::to_string(c.id);
    }
  };
  return std::visit(Visitor{whole_binary}, v);
}

}  // namespace

std::string FormatValue(const Value& v) { return Format(v, false); }
std::string FormatValueFull(const Value& v) { return Format(v, true); }

}  // namespace jet
