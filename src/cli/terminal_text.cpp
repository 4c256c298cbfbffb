// Names on a terminal: control characters from a file shown as escapes.
#include "cli/terminal_text.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendByteEscape(uint8_t b, std::string* out) {
  *out += "\\x";
  *out += kHex[b >> 4];
  *out += kHex[b & 0xF];
}

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
// Overlong forms, surrogates and values past U+10FFFF are not well formed:
// an overlong ESC (C0 9B) must not slip through as one character.
size_t SequenceLength(std::string_view s) {
  auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  auto cont = [&](size_t i, uint8_t lo = 0x80, uint8_t hi = 0xBF) {
    return i < s.size() && at(i) >= lo && at(i) <= hi;
  };
  uint8_t b = at(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    uint8_t lo = b == 0xE0 ? 0xA0 : 0x80;
    uint8_t hi = b == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    uint8_t lo = b == 0xF0 ? 0x90 : 0x80;
    uint8_t hi = b == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t n = SequenceLength(text.substr(i));
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (n == 0 || (n == 1 && (b < 0x20 || b == 0x7F))) {
      AppendByteEscape(b, &out);
      ++i;
      continue;
    }
    // U+0080-U+009F are C2 80 - C2 9F.
    if (b == 0xC2 && static_cast<uint8_t>(text[i + 1]) <= 0x9F) {
      uint8_t c1 = static_cast<uint8_t>(text[i + 1]);
      out += "\\u00";
      out += kHex[c1 >> 4];
      out += kHex[c1 & 0xF];
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

StreamText StreamText::ForDescriptor(int fd) {
  return StreamText(isatty(fd) == 1);
}

}  // namespace cli
