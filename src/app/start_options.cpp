// Checks of the viewer's start-up options.
#include "app/start_options.h"

#include <charconv>

#include "jet/text.h"

namespace app {

// `*code_page` is written only on success, so the caller's earlier value survives a refusal.
std::string ReadCodePageOption(std::string_view value, int* code_page) {
  int number = 0;
  auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), number);
  // Parsing stops at the first non-digit, so "1252x" is caught by `end`; an empty or overflowing
  // value is caught by `error`.
  if (error != std::errc() || end != value.data() + value.size() ||
      number <= 0) {
    return "--codepage takes a positive number, not \"" + std::string(value) +
           "\"";
  }
  if (!jet::CodePageConvertible(number)) {
    return "--codepage " + std::to_string(number) +
           ": this system cannot convert text in code page " +
           std::to_string(number);
  }
  *code_page = number;
  return {};
}

}  // namespace app
