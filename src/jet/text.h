// Stored text to UTF-8: UTF-16LE (plain or compressed) and Jet 3 code pages.
#ifndef OPENDB_JET_TEXT_H_
#define OPENDB_JET_TEXT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "jet/bytes.h"

namespace jet {

// Appends UTF-16LE text to `out` as UTF-8; unpaired surrogates and an odd
// last byte become U+FFFD.
void AppendUtf16Le(Bytes in, std::string* out);

// Appends a Jet 4 text value: compressed when it starts with FF FE (one
// byte a character, switching to and from UTF-16LE at each 00 byte),
// plain UTF-16LE otherwise.
void AppendJet4Text(Bytes in, std::string* out);

// Converts bytes in a Windows code page to UTF-8. A byte sequence the code
// page cannot map becomes U+FFFD.
class CodePage {
 public:
  explicit CodePage(int code_page);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  int number() const { return number_; }
  void Append(Bytes in, std::string* out) const;

 private:
  int number_;
  void* iconv_ = nullptr;  // iconv_t, or null when the code page is unknown
};

// True when this system can convert text in the Windows code page; an open
// with one it cannot reads such text as Windows-1252.
bool CodePageConvertible(int code_page);

// The code page a Jet 3 file's text is in: the header's when it is set,
// else the one its sort order implies, else Windows-1252.
int Jet3CodePage(uint16_t header_code_page, uint32_t sort_order);

// The code points of UTF-8 text with letters lower-cased (Latin, Greek,
// Cyrillic and the rest that Unicode gives a lower case), for comparing
// names without regard to case. Malformed bytes compare as themselves.
std::u32string CaseFolded(std::string_view utf8);

// CaseFolded's code points written out as UTF-8 bytes, whose order as
// unsigned bytes is the code points' order: keys that sort and compare as
// CaseFolded's do, but short ones fit in the string itself.
std::string CaseFoldedKey(std::string_view utf8);

// Appends one Unicode scalar value as UTF-8.
void AppendUtf8(uint32_t cp, std::string* out);

}  // namespace jet

#endif  // OPENDB_JET_TEXT_H_
