// The export's text for numbers and dates where it differs from the
// engine's display text.
#include "cli/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <variant>

namespace cli {
namespace {

template <typename F>
void AppendNumber(F value, std::string* out) {
  const F magnitude = std::fabs(value);
  if (!std::isfinite(value) || (magnitude >= F(1e-7) && magnitude < F(1e21)) ||
      value == 0) {
    jet::AppendValue(jet::Value(value), out);
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value,
                         std::chars_format::scientific);
  out->append(buf, r.ptr);
}

}  // namespace

void AppendExportNumber(double value, std::string* out) {
  AppendNumber(value, out);
}

void AppendExportNumber(float value, std::string* out) {
  AppendNumber(value, out);
}

void AppendExportDate(double days, std::string* out) {
  const size_t at = out->size();
  jet::AppendDate(days, out);
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) {
    out->resize(at);
    AppendExportNumber(days, out);
    return;
  }
  // The engine writes the year first, with a '-' before it when negative
  // and at least four digits; a time alone has no '-' at all.
  const size_t digits_at = (*out)[at] == '-' ? at + 1 : at;
  const size_t dash = out->find('-', digits_at);
  if (dash == std::string::npos) return;
  const size_t digits = dash - digits_at;
  const bool negative = digits_at != at;
  const bool year_zero = digits == 4 && out->compare(digits_at, 4, "0000") == 0;
  if (!negative && !year_zero && digits == 4) return;
  std::string year(out->data() + digits_at, digits);
  std::string expanded(1, negative ? '-' : '+');
  if (digits < 6) expanded.append(6 - digits, '0');
  expanded += year;
  out->replace(at, dash - at, expanded);
}

void AppendExportValue(const jet::Value& v, std::string* out) {
  if (auto* d = std::get_if<double>(&v)) {
    AppendExportNumber(*d, out);
  } else if (auto* f = std::get_if<float>(&v)) {
    AppendExportNumber(*f, out);
  } else if (auto* date = std::get_if<jet::Date>(&v)) {
    AppendExportDate(date->days, out);
  } else {
    jet::AppendValueFull(v, out);
  }
}

}  // namespace cli
