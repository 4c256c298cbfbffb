// Sorting the record list's rows by one column.
#include "contents/row_order.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace contents {
namespace {

// The sort key of one row. Cells fall into classes that sort apart: empty
// (Null) first, then the values the column's kind reads, then cells it
// cannot read (NaN in a number column, for one).
struct Entry {
  double key = 0;
  uint64_t prefix = 0;  // the first eight bytes of text, folded, big-endian
  uint32_t row = 0;
  uint8_t cls = 0;
};
constexpr uint8_t kEmpty = 0, kValue = 1, kUnreadable = 2;

unsigned char Fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

uint64_t FoldedPrefix(std::string_view text) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) {
    unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    prefix = prefix << 8 | Fold(c);
  }
  return prefix;
}

int Sign(int n) { return (n > 0) - (n < 0); }

int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return Sign(a.compare(b));
}

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
}

// Plain decimals ("-12.5") compared digit by digit, for numbers a double
// cannot tell apart (64-bit integers, decimals of 28 digits); 0 when they
// are equal or either is not such a decimal.
int CompareDecimalText(std::string_view a, std::string_view b) {
  auto split = [](std::string_view s, bool* negative, std::string_view* whole,
                  std::string_view* fraction) {
    *negative = !s.empty() && s[0] == '-';
    if (*negative) s.remove_prefix(1);
    size_t dot = s.find('.');
    *whole = s.substr(0, dot);
    *fraction =
        dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (!IsDigits(*whole) ||
        (dot != std::string_view::npos && !IsDigits(*fraction))) {
      return false;
    }
    while (whole->size() > 1 && whole->front() == '0') whole->remove_prefix(1);
    return true;
  };
  bool neg_a, neg_b;
  std::string_view whole_a, whole_b, frac_a, frac_b;
  if (!split(a, &neg_a, &whole_a, &frac_a) ||
      !split(b, &neg_b, &whole_b, &frac_b) || neg_a != neg_b) {
    return 0;
  }
  int order = 0;
  if (whole_a.size() != whole_b.size()) {
    order = whole_a.size() < whole_b.size() ? -1 : 1;
  } else if (int c = whole_a.compare(whole_b); c != 0) {
    order = Sign(c);
  } else {
    for (size_t i = 0; i < std::max(frac_a.size(), frac_b.size()); ++i) {
      char x = i < frac_a.size() ? frac_a[i] : '0';
      char y = i < frac_b.size() ? frac_b[i] : '0';
      if (x != y) {
        order = x < y ? -1 : 1;
        break;
      }
    }
  }
  return neg_a ? -order : order;
}

std::optional<double> ParseDouble(std::string_view text) {
  double value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Reads exactly `width` digits at `*at` into `*value`.
bool ReadDigits(std::string_view text, size_t* at, size_t width,
                int64_t* value) {
  if (text.size() - *at < width) return false;
  int64_t n = 0;
  for (size_t i = 0; i < width; ++i) {
    char c = text[*at + i];
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *at += width;
  *value = n;
  return true;
}

// "HH:MM:SS" at `*at` as seconds.
bool ReadTime(std::string_view text, size_t* at, int64_t* seconds) {
  int64_t h, m, s;
  if (!ReadDigits(text, at, 2, &h) || text.substr(*at, 1) != ":") return false;
  ++*at;
  if (!ReadDigits(text, at, 2, &m) || text.substr(*at, 1) != ":") return false;
  ++*at;
  if (!ReadDigits(text, at, 2, &s)) return false;
  *seconds = h * 3600 + m * 60 + s;
  return true;
}

// Days from 1970-01-01 to the proleptic Gregorian y-m-d.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Sorts a run of non-empty text cells whose folded bytes before `offset`
// are all equal, by the folded eight bytes from `offset`; runs equal there
// too go on with the next eight, and texts equal when folded by their bytes.
void SortTextRun(const std::vector<std::string_view>& texts, bool descending,
                 std::vector<Entry>::iterator begin,
                 std::vector<Entry>::iterator end, size_t offset) {
  if (end - begin < 2) return;
  for (auto e = begin; e != end; ++e) {
    std::string_view text = texts[e->row];
    e->prefix = FoldedPrefix(text.substr(std::min(offset, text.size())));
  }
  std::sort(begin, end, [descending](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return (a.prefix < b.prefix) != descending;
    return a.row < b.row;
  });
  for (auto run = begin; run != end;) {
    auto run_end = run + 1;
    bool longer = texts[run->row].size() > offset + 8;
    while (run_end != end && run_end->prefix == run->prefix) {
      longer = longer || texts[run_end->row].size() > offset + 8;
      ++run_end;
    }
    if (run_end - run > 1) {
      if (longer) {
        SortTextRun(texts, descending, run, run_end, offset + 8);
      } else {
        std::sort(run, run_end, [&](const Entry& a, const Entry& b) {
          int order = texts[a.row].compare(texts[b.row]);
          if (descending) order = -order;
          return order != 0 ? order < 0 : a.row < b.row;
        });
      }
    }
    run = run_end;
  }
}

}  // namespace

ColumnKind ColumnKindOf(const jet::Field& field) {
  switch (field.TypeInfo().decoding) {
    case jet::Decoding::kByte:
    case jet::Decoding::kInt16:
    case jet::Decoding::kInt32:
    case jet::Decoding::kInt64:
    case jet::Decoding::kCurrency:
    case jet::Decoding::kFloat:
    case jet::Decoding::kDouble:
    case jet::Decoding::kNumeric:
    case jet::Decoding::kComplex:
      return ColumnKind::kNumber;
    case jet::Decoding::kDate:
      return ColumnKind::kDate;
    default:
      return ColumnKind::kText;
  }
}

std::optional<double> DateTextKey(std::string_view text) {
  size_t at = 0;
  int64_t seconds = 0;
  if (text.size() == 8 && ReadTime(text, &at, &seconds)) {
    return static_cast<double>(seconds) / 86400.0;
  }
  // [-]YYYY-MM-DD[ HH:MM:SS]; negative years have three digits or more.
  bool negative = !text.empty() && text[0] == '-';
  at = negative ? 1 : 0;
  size_t digits = 0;
  while (at + digits < text.size() && text[at + digits] >= '0' &&
         text[at + digits] <= '9') {
    ++digits;
  }
  int64_t year = 0, month = 0, day = 0;
  if (digits >= 3 && digits <= 12 && ReadDigits(text, &at, digits, &year) &&
      text.substr(at, 1) == "-" && (++at, ReadDigits(text, &at, 2, &month)) &&
      text.substr(at, 1) == "-" && (++at, ReadDigits(text, &at, 2, &day)) &&
      month >= 1 && month <= 12 && day >= 1 && day <= 31) {
    if (at != text.size()) {
      if (text[at] != ' ') return std::nullopt;
      ++at;
      if (!ReadTime(text, &at, &seconds) || at != text.size()) {
        return std::nullopt;
      }
    }
    if (negative) year = -year;
    const int64_t days =
        DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
    return static_cast<double>(days) + static_cast<double>(seconds) / 86400.0;
  }
  // A day outside the range the engine writes as a date.
  std::optional<double> plain = ParseDouble(text);
  if (plain && std::isnan(*plain)) return std::nullopt;
  return plain;
}

std::vector<uint32_t> SortedRows(const RowStore& store, size_t column,
                                 ColumnKind kind, bool descending) {
  const size_t rows =
      std::min<size_t>(store.RowCount(), std::numeric_limits<uint32_t>::max());
  std::vector<std::string_view> texts(rows);
  std::vector<Entry> entries(rows);
  for (size_t r = 0; r < rows; ++r) {
    std::string_view text = store.Cell(r, column);
    texts[r] = text;
    Entry& e = entries[r];
    e.row = static_cast<uint32_t>(r);
    if (text.empty()) continue;  // kEmpty
    e.cls = kValue;
    std::optional<double> key;
    switch (kind) {
      case ColumnKind::kText:
        e.prefix = FoldedPrefix(text);
        continue;
      case ColumnKind::kNumber:
        key = ParseDouble(text);
        break;
      case ColumnKind::kDate:
        key = DateTextKey(text);
        break;
    }
    if (!key || std::isnan(*key)) {
      e.cls = kUnreadable;
      e.prefix = FoldedPrefix(text);
    } else {
      e.key = *key;
    }
  }
  // Negative, zero or positive as a sorts before, with or after b, before
  // `descending` turns it round.
  auto compare = [&](const Entry& a, const Entry& b) -> int {
    if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
    if (a.cls == kEmpty) return 0;
    if (a.cls == kValue) {
      if (a.key != b.key) return a.key < b.key ? -1 : 1;
      // Only long numbers can differ where their doubles do not.
      std::string_view x = texts[a.row], y = texts[b.row];
      return kind == ColumnKind::kNumber && (x.size() > 15 || y.size() > 15)
                 ? CompareDecimalText(x, y)
                 : 0;
    }
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    return CompareText(texts[a.row], texts[b.row]);
  };
  auto before = [&](int order, const Entry& a, const Entry& b) {
    if (descending) order = -order;
    return order != 0 ? order < 0 : a.row < b.row;
  };
  if (kind == ColumnKind::kText) {
    // Empty cells first (last when descending), in the order added; then
    // the text, eight folded bytes at a time.
    auto text_begin = std::stable_partition(
        entries.begin(), entries.end(),
        [&](const Entry& e) { return (e.cls == kEmpty) != descending; });
    auto text_end = entries.end();
    if (descending) {
      text_end = text_begin;
      text_begin = entries.begin();
    }
    SortTextRun(texts, descending, text_begin, text_end, 0);
  } else {
    std::sort(entries.begin(), entries.end(),
              [&](const Entry& a, const Entry& b) {
                return before(compare(a, b), a, b);
              });
  }
  std::vector<uint32_t> order(rows);
  for (size_t i = 0; i < rows; ++i) order[i] = entries[i].row;
  return order;
}

}  // namespace contents
