// Stored text to UTF-8: UTF-16LE (plain or compressed) and Jet 3 code pages.
#include "jet/text.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <string>

namespace jet {

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16Le(Bytes in, std::string* out) {
  size_t n = in.size() / 2;
  const std::byte* p = in.data();
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = DecodeU16Le(p + 2 * i);
    if (u < 0x80) {
      out->push_back(static_cast<char>(u));
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      uint32_t lo = DecodeU16Le(p + 2 * (i + 1));
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00), out);
        ++i;
        continue;
      }
    }
    AppendUtf8(u, out);  // a lone surrogate becomes U+FFFD there
  }
  if (in.size() % 2 != 0) AppendUtf8(0xFFFD, out);
}

void AppendJet4Text(Bytes in, std::string* out) {
  if (in.size() < 2 || in[0] != std::byte{0xFF} || in[1] != std::byte{0xFE}) {
    AppendUtf16Le(in, out);
    return;
  }
  // A 00 byte where a character would start switches between one byte a
  // character and UTF-16LE; the writer never compresses a character whose
  // low byte is 00.
  bool compressed = true;
  size_t i = 2;
  while (i < in.size()) {
    if (in[i] == std::byte{0}) {
      compressed = !compressed;
      ++i;
    } else if (compressed) {
      AppendUtf8(static_cast<uint8_t>(in[i]), out);
      ++i;
    } else {
      size_t run = i;
      while (run + 1 < in.size() && in[run] != std::byte{0}) run += 2;
      AppendUtf16Le(in.subspan(i, run - i), out);
      i = run;
      if (run + 1 == in.size() && in[run] != std::byte{0}) {
        AppendUtf8(0xFFFD, out);  // an odd byte left over
        break;
      }
    }
  }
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
  size_t ascii = 0;
  while (ascii < in.size() && static_cast<uint8_t>(in[ascii]) < 0x80) ++ascii;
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
