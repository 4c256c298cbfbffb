// Stored text to UTF-8: Windows code pages, Jet 3's code-page choice, and
// Jet 4's UTF-16LE in plain and compressed form.
#include "jet/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace jet {
namespace {

// Checks how stored bytes become UTF-8 text and how names are folded for matching and sorting.
// Most tests walk a table: a byte literal goes through AsBytes into CodePage::Append,
// AppendJet4Text or AppendUtf16Le, and the appended string is compared with UTF-8 spelled out byte
// by byte. Where the exact output is left open, IsUtf8 judges whether it is well formed. The tests
// on ASCII runs build their input from Filler and Utf16, moving one odd character through runs of
// growing length. CaseFolded and CaseFoldedKey are tested last, the second against the first.
Bytes AsBytes(std::string_view s) {
  return Bytes(reinterpret_cast<const std::byte*>(s.data()), s.size());
}

// True when `s` is well-formed UTF-8 (no surrogates, no overlong forms).
bool IsUtf8(std::string_view s) {
  // The step is the length of the sequence just read, so each pass starts on what must be a lead
  // byte.
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length. Continuation bytes (0x80 to 0xBF) and 0xF8 upwards
    // match no pattern and give 0, which fails below.
    size_t n = b < 0x80             ? 1
               : (b & 0xE0) == 0xC0 ? 2
               : (b & 0xF0) == 0xE0 ? 3
               : (b & 0xF8) == 0xF0 ? 4
                                    : 0;
    // This has to come before the inner loop, which reads s[i + 1] to s[i + n - 1] without
    // checking the end itself.
    if (n == 0 || i + n > s.size()) return false;
    // The mask strips the length bits from the lead byte: 0x1F for n = 2, 0x0F for 3 and 0x07 for
    // 4. ASCII is taken whole.
    uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    // Indexed by sequence length: the lowest code point that needs that many bytes. C0 80 decodes
    // to 0, which is below min[2] = 0x80, so it is refused as overlong. Entry 0 is just padding,
    // as n == 0 has already returned.
    const uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

// U+FFFD in UTF-8, expected wherever input has no character to give.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

struct CodePageCase {
  const char* name;
  int code_page;
  // Built from a plain literal, the view ends at the first zero byte; a case that holds one would
  // need its length given.
  std::string_view bytes;
  std::string_view utf8;
};

// Words in each code page, written out from the code pages' tables, and
// the bytes a code page leaves unassigned (U+FFFD, and the rest goes on).
const CodePageCase kCodePageCases[] = {
    {"thai_874", 874, "\xCA\xC7\xD1\xCA\xB4\xD5",  // สวัสดี
     "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8"
     "\xB5"},
    {"thai_874_euro", 874, "\x80", "\xE2\x82\xAC"},
    {"japanese_932", 932, "\x93\xFA\x96\x7B",
     "\xE6\x97\xA5\xE6\x9C\xAC"},                                  // 日本
    {"japanese_932_halfwidth_kana", 932, "\xB1", "\xEF\xBD\xB1"},  // ｱ
    {"japanese_932_nec_circled_one", 932, "\x87\x40", "\xE2\x91\xA0"},  // ①
    {"japanese_932_mixed_ascii", 932, "ID\x93\xFA:1", "ID\xE6\x97\xA5:1"},
    {"chinese_936", 936, "\xD6\xD0\xCE\xC4",
     "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
    {"korean_949", 949, "\xC7\xD1\xB1\xB9",
     "\xED\x95\x9C\xEA\xB5\xAD"},  // 한국
    {"chinese_950", 950, "\xA4\xA4\xA4\xE5",
     "\xE4\xB8\xAD\xE6\x96\x87"},                          // 中文
    {"central_europe_1250", 1250, "\xA3\xF3\x64\x9F\x8A",  // Łódź Š
     "\xC5\x81\xC3\xB3\x64\xC5\xBA\xC5\xA0"},
    {"cyrillic_1251", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2",  // Привет
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"western_1252", 1252, "caf\xE9 \x80\x99",
     "caf\xC3\xA9 \xE2\x82\xAC\xE2\x84\xA2"},
    {"greek_1253", 1253, "\xC5\xEB\xEB\xDC\xE4\xE1\xA2",  // ΕλλάδαΆ
     "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\xCE\x86"},
    {"turkish_1254", 1254, "\xDD\xF0\xFE\xFD",  // İğşı
     "\xC4\xB0\xC4\x9F\xC5\x9F\xC4\xB1"},
    {"hebrew_1255", 1255, "\xF9\xEC\xE5\xED",  // שלום
     "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
    {"arabic_1256", 1256, "\xD3\xE1\xC7\xE3",  // سلام
     "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
    {"baltic_1257", 1257, "\xC0\xFE", "\xC4\x84\xC5\xBE"},  // Ąž
    {"vietnamese_1258", 1258, "\xD0\xF0\xFD\xDD",           // ĐđưƯ
     "\xC4\x90\xC4\x91\xC6\xB0\xC6\xAF"},
    // The converter of a code page that composes characters must not keep
    // the last one back.
    {"vietnamese_1258_last_char", 1258, "a\xF0", "a\xC4\x91"},
    {"hebrew_1255_last_char", 1255, "a\xE0", "a\xD7\x90"},
    {"vietnamese_1258_before_unassigned", 1258, "\xF0\x81",
     "\xC4\x91\xEF\xBF\xBD"},

    {"unassigned_1252", 1252,
     "a\x81"
     "b",
     "a\xEF\xBF\xBD"
     "b"},
    {"unassigned_1253", 1253, "\xAA", kReplacement},
    {"unassigned_874", 874, "\xDB\xA1", "\xEF\xBF\xBD\xE0\xB8\x81"},
    {"cut_off_lead_byte_932", 932, "\x93\xFA\x93", "\xE6\x97\xA5\xEF\xBF\xBD"},
    {"cut_off_lead_byte_950", 950, "\xA4", kReplacement},
    {"empty", 932, "", ""},
};

TEST(CodePageTest, ConvertsWindowsCodePages) {
  for (const CodePageCase& c : kCodePageCases) {
    SCOPED_TRACE(c.name);
    // A new converter for each case, so one case cannot disturb the next; sharing a converter is
    // tested separately below.
    CodePage cp(c.code_page);
    EXPECT_EQ(cp.number(), c.code_page);
    std::string out = "<";  // Append appends: what was there stays
    cp.Append(AsBytes(c.bytes), &out);
    EXPECT_EQ(out, "<" + std::string(c.utf8));
  }
}

// One converter serves every value of a file: a cut-off character at the
// end of one value must not leak into the next.
TEST(CodePageTest, NoStateCarriesOverBetweenValues) {
  CodePage cp(932);
  std::string out;
  // 0x93 is a lead byte in code page 932 with nothing after it. Append has to finish it as U+FFFD
  // within this call instead of waiting for a second byte.
  cp.Append(AsBytes("\x93"), &out);
  cp.Append(AsBytes("\x96\x7B"), &out);
  // 0x96 0x7B is 本; joined to the 0x93 before it, it would be 0x93 0x96.
  EXPECT_EQ(out, std::string(kReplacement) + "\xE6\x9C\xAC");
}

// What the three high bytes turn into is left open, as it may differ by number. The test asks for
// well-formed UTF-8 with the ASCII on both sides still there.
TEST(CodePageTest, UnknownCodePageNeverFails) {
  for (int number : {0, -1, 1, 12345, 65535, 2147483647}) {
    SCOPED_TRACE(number);
    CodePage cp(number);
    std::string out;
    cp.Append(AsBytes("plain \x80\x81\xFF text"), &out);
    EXPECT_TRUE(IsUtf8(out)) << out;
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(out.rfind("plain ", 0), 0u);
    EXPECT_NE(out.find(" text"), std::string::npos);
  }
}

TEST(CodePageTest, EveryByteOfEveryCodePageGivesUtf8) {
  std::string all;
  // The counter is an int because an unsigned char would wrap at 255 and the loop would not end.
  // Zero is left out, which puts byte value b at index b - 1.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (int number : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254,
                     1255, 1256, 1257, 1258}) {
    SCOPED_TRACE(number);
    CodePage cp(number);
    std::string out;
    cp.Append(AsBytes(all), &out);
    EXPECT_TRUE(IsUtf8(out));
    // The first 0x7F bytes are the values 1 to 0x7F, which must come through unchanged in all of
    // these code pages. Later bytes are not compared, since in a double-byte page a lead byte
    // takes the next one with it.
    EXPECT_EQ(out.substr(0, 0x7F), all.substr(0, 0x7F));
  }
}

// A header other than 0 decides alone: 1253 beats sort order 0x0411, which by itself gives 932.
// With header 0 the sort order decides, and its high bits must not matter: 0x00010419 gives 1251
// just as 0x0419 does. An unknown or zero sort order falls back to 1252.
TEST(Jet3CodePageTest, HeaderFirstThenSortOrderThen1252) {
  struct Case {
    const char* name;
    uint16_t header;
    uint32_t sort_order;
    int expected;
  };
  const Case cases[] = {
      {"header_wins_over_sort_order", 1253, 0x0411, 1253},
      {"header_1252_with_greek_sort", 1252, 0x0408, 1252},
      {"general", 0, 0x0409, 1252},
      {"polish", 0, 0x0415, 1250},
      {"czech", 0, 0x0405, 1250},
      {"russian", 0, 0x0419, 1251},
      {"greek", 0, 0x0408, 1253},
      {"turkish", 0, 0x041F, 1254},
      {"hebrew", 0, 0x040D, 1255},
      {"arabic", 0, 0x0401, 1256},
      {"lithuanian", 0, 0x0427, 1257},
      {"vietnamese", 0, 0x042A, 1258},
      {"thai", 0, 0x041E, 874},
      {"japanese", 0, 0x0411, 932},
      {"chinese_prc", 0, 0x0804, 936},
      {"korean", 0, 0x0412, 949},
      {"chinese_taiwan", 0, 0x0404, 950},
      {"sort_version_in_high_bits", 0, 0x00010419, 1251},
      {"unknown_sort_order", 0, 0x7777, 1252},
      {"nothing_set", 0, 0, 1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Jet3CodePage(c.header, c.sort_order), c.expected);
  }
}

// Shared by the two tables of Jet 4 and UTF-16LE cases. Here zero bytes are common, so views that
// hold one are built with an explicit length; a plain literal would be cut at the first.
struct Utf16Case {
  const char* name;
  std::string_view bytes;
  std::string_view utf8;
};

// FF FE at the start marks compressed text: one byte per character until a 00, then UTF-16LE units
// until a unit's low byte is 00, which switches back. FF FE 61 00 3A 04 00 62 reads as a, then
// U+043A, then b. Two 00 in a row switch there and back and add nothing. A lone FF is too short
// for the mark, so it counts as plain text with an odd byte.
TEST(Jet4TextTest, CompressedAndPlainForms) {
  // Literals are split after \xFE where a hex digit follows, because a \x escape takes in as many
  // hex digits as it finds: "\xFEabc" would be one escape.
  const Utf16Case cases[] = {
      {"plain", std::string_view("a\0b\0", 4), "ab"},
      {"plain_cyrillic", "\x3A\x04", "\xD0\xBA"},
      {"compressed",
       "\xFF\xFE"
       "abc",
       "abc"},
      {"compressed_latin1",
       "\xFF\xFE"
       "caf\xE9",
       "caf\xC3\xA9"},
      {"compressed_empty", "\xFF\xFE", ""},
      {"switch_to_utf16_at_00",
       std::string_view("\xFF\xFE"
                        "ab\0\x3A\x04",
                        7),
       "ab\xD0\xBA"},
      {"switch_back_at_next_00",
       std::string_view("\xFF\xFE"
                        "a\0\x3A\x04\0"
                        "b",
                        8),
       "a\xD0\xBA"
       "b"},
      {"two_00_in_a_row",
       std::string_view("\xFF\xFE"
                        "a\0\0"
                        "b",
                        6),
       "ab"},
      {"starts_with_utf16", std::string_view("\xFF\xFE\0\x3A\x04\x3B\x04", 7),
       "\xD0\xBA\xD0\xBB"},
      {"surrogate_pair_in_utf16_run",
       std::string_view("\xFF\xFE\0\x3D\xD8\x01\xDE", 7), "\xF0\x9F\x98\x81"},
      {"odd_byte_in_utf16_run", std::string_view("\xFF\xFE\0\x41\0\x42", 6),
       "A\xEF\xBF\xBD"},
      {"lone_surrogate_in_utf16_run", std::string_view("\xFF\xFE\0\x3D\xD8", 5),
       kReplacement},
      {"one_byte_ff_is_plain_odd", "\xFF", kReplacement},
  };
  for (const Utf16Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    AppendJet4Text(AsBytes(c.bytes), &out);
    EXPECT_EQ(out, c.utf8);
  }
}

// A high and a low surrogate join into one character: 3D D8 01 DE is D83D DE01, so 0x10000 + (0x3D
// << 10) + 0x201 = U+1F601. A surrogate without its partner gives one U+FFFD and must not swallow
// the unit after it, so high, high, low is U+FFFD and then the pair. An odd last byte gives U+FFFD
// too.
TEST(Utf16LeTest, SurrogatesAndOddBytes) {
  const Utf16Case cases[] = {
      {"ascii", std::string_view("A\0", 2), "A"},
      {"bmp_edge", "\xFF\xFF", "\xEF\xBF\xBF"},
      {"pair", "\x3D\xD8\x01\xDE", "\xF0\x9F\x98\x81"},
      {"highest_pair", "\xFF\xDB\xFF\xDF", "\xF4\x8F\xBF\xBF"},
      {"lone_high_at_end", "\x3D\xD8", kReplacement},
      {"lone_low",
       std::string_view("\x01\xDE"
                        "A\0",
                        4),
       "\xEF\xBF\xBD"
       "A"},
      {"high_then_ascii",
       std::string_view("\x3D\xD8"
                        "A\0",
                        4),
       "\xEF\xBF\xBD"
       "A"},
      {"high_then_high_then_low", "\x3D\xD8\x3D\xD8\x01\xDE",
       "\xEF\xBF\xBD\xF0\x9F\x98\x81"},
      {"low_then_high", "\x01\xDE\x3D\xD8", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"odd_last_byte", std::string_view("A\0B", 3), "A\xEF\xBF\xBD"},
      {"nul_kept", std::string_view("\0\0", 2), std::string_view("\0", 1)},
  };
  for (const Utf16Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    AppendUtf16Le(AsBytes(c.bytes), &out);
    EXPECT_EQ(out, c.utf8);
    // A lone surrogate copied out as a three-byte sequence would be refused here, as IsUtf8
    // rejects D800 to DFFF.
    EXPECT_TRUE(IsUtf8(out));
  }
}

// Letters that differ from each neighbour, so that a character moved,
// doubled or dropped within a run shows.
std::string Filler(size_t n) {
  std::string s;
  // The letters repeat after 26, but neighbours still differ, because z is followed by a.
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// Widens ASCII to UTF-16LE by putting a zero high byte after each character. This holds for ASCII
// only; a byte of a longer UTF-8 sequence would become a character of its own.
std::string Utf16(std::string_view ascii) {
  std::string s;
  for (char c : ascii) {
    s.push_back(c);
    s.push_back('\0');
  }
  return s;
}

// An entry must leave the decoder in one-byte mode, because the rest of the run follows it
// directly. That is why the entries that enter UTF-16 end with a 00.
struct InsertCase {
  const char* name;
  std::string_view stored;  // what stands in the run
  std::string_view utf8;    // what it reads as
};

// Text is converted a word at a time where it is ASCII: one character that
// is not, at every position of runs up to five words long, must come out
// in its place with the run around it whole.
TEST(Jet4TextTest, OtherCharactersAtEveryPositionOfAnAsciiRun) {
  // In "ascii_units_between_00s" each letter has a zero high byte, which must not be taken for the
  // switch back; only the last 00, standing where a low byte would, is one.
  const InsertCase compressed[] = {
      {"latin1", "\xE9", "\xC3\xA9"},
      {"first_above_ascii", "\x80", "\xC2\x80"},
      {"last_ascii", "\x7F", "\x7F"},
      {"lowest_byte", "\x01", "\x01"},
      {"highest_byte", "\xFF", "\xC3\xBF"},
      {"utf16_between_00s", std::string_view("\0\x3A\x04\0", 4), "\xD0\xBA"},
      {"ascii_units_between_00s", std::string_view("\0x\0y\0z\0w\0v\0\0", 12),
       "xyzwv"},
  };
  for (const InsertCase& c : compressed) {
    for (size_t n = 0; n <= 40; ++n) {
      // k runs to n inclusive, so the character also stands after the last letter, and with n = 0
      // it stands alone. That makes 861 placements per case.
      for (size_t k = 0; k <= n; ++k) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(k) + " of " +
                     std::to_string(n));
        std::string text = Filler(n);
        // With n = 3, k = 1 and "latin1" this is FF FE 61 E9 62 63, which must read as "a",
        // U+00E9, "bc".
        std::string stored = "\xFF\xFE" + text.substr(0, k) +
                             std::string(c.stored) + text.substr(k);
        std::string out = "<";
        AppendJet4Text(AsBytes(stored), &out);
        EXPECT_EQ(out, "<" + text.substr(0, k) + std::string(c.utf8) +
                           text.substr(k));
      }
    }
  }
}

TEST(Utf16LeTest, OtherUnitsAtEveryPositionOfAnAsciiRun) {
  struct Case {
    const char* name;
    std::string_view stored;
    std::string_view utf8;
    // A unit whose low byte is 00 ends the UTF-16 part of compressed text.
    bool low_byte_00;
  };
  // "AA" is the single unit 0x4141. Neither byte has its top bit set, so a check for top bits
  // alone would take it for ASCII; the high byte must be zero as well. "fullwidth" has an ASCII
  // low byte under a high byte of FF.
  const Case units[] = {
      {"first_above_ascii", std::string_view("\x80\0", 2), "\xC2\x80", false},
      {"last_ascii", std::string_view("\x7F\0", 2), "\x7F", false},
      {"ascii_low_byte_high_byte_set", "AA", "\xE4\x85\x81", false},  // U+4141
      {"fullwidth", "\x41\xFF", "\xEF\xBD\x81", false},
      {"pair", "\x3D\xD8\x01\xDE", "\xF0\x9F\x98\x81", false},
      {"lone_high", "\x3D\xD8", kReplacement, false},
      {"nul", std::string_view("\0\0", 2), std::string_view("\0", 1), true},
      {"low_byte_00", std::string_view("\0\x01", 2), "\xC4\x80", true},
  };
  for (const Case& c : units) {
    for (size_t n = 0; n <= 40; ++n) {
      for (size_t k = 0; k <= n; ++k) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(k) + " of " +
                     std::to_string(n));
        std::string text = Filler(n);
        // k counts characters, not bytes: Utf16 doubles the letters on both sides, so the unit
        // stays aligned on two bytes.
        std::string stored = Utf16(text.substr(0, k)) + std::string(c.stored) +
                             Utf16(text.substr(k));
        std::string want =
            "<" + text.substr(0, k) + std::string(c.utf8) + text.substr(k);
        std::string out = "<";
        AppendUtf16Le(AsBytes(stored), &out);
        EXPECT_EQ(out, want);
        // After the 00 that switches back, the rest would be read as single bytes, so the expected
        // text would no longer hold.
        if (c.low_byte_00) continue;
        // The same units in the UTF-16 part of compressed text.
        out = "<";
        // The zero is added as a one-character string, since a literal "\xFF\xFE\0" would lose it
        // when joined.
        AppendJet4Text(AsBytes("\xFF\xFE" + std::string(1, '\0') + stored),
                       &out);
        EXPECT_EQ(out, want);
      }
    }
  }
}

TEST(CodePageTest, OtherBytesAtEveryPositionOfAnAsciiRun) {
  // One converter handles all 861 runs, so state kept from one call would show in a later one.
  CodePage cp(1252);
  for (size_t n = 0; n <= 40; ++n) {
    for (size_t k = 0; k <= n; ++k) {
      SCOPED_TRACE(std::to_string(k) + " of " + std::to_string(n));
      std::string text = Filler(n);
      std::string out = "<";
      cp.Append(AsBytes(text.substr(0, k) + "\xE9" + text.substr(k)), &out);
      EXPECT_EQ(out, "<" + text.substr(0, k) + "\xC3\xA9" + text.substr(k));
    }
  }
}

TEST(CaseFoldedTest, NamesMatchWithoutRegardToCase) {
  // The Greek pair ends in capital sigma on one side and final sigma on the other, and both must
  // fold alike. The sharp s is the same on both sides.
  const std::pair<std::string_view, std::string_view> same[] = {
      {"Customers", "CUSTOMERS"},   {"ΠΕΛΑΤΕΣ", "πελατες"},
      {"Сотрудники", "СОТРУДНИКИ"}, {"Größe", "GRÖßE"},
      {"教学管理", "教学管理"},
  };
  for (const auto& [a, b] : same) {
    SCOPED_TRACE(std::string(a));
    EXPECT_EQ(CaseFolded(a), CaseFolded(b));
  }
  EXPECT_NE(CaseFolded("Orders"), CaseFolded("Order"));
  // Compared as raw bytes, "Banana" would come first, since B is 0x42 and a is 0x61.
  EXPECT_LT(CaseFolded("apple"), CaseFolded("Banana"));
  // Stray and cut-off bytes stand for themselves instead of failing.
  EXPECT_EQ(CaseFolded("A\x80"), (std::u32string{U'a', 0x80}));
  // E6 opens a three-byte sequence that ends after two bytes, so both bytes stand as their own
  // values.
  EXPECT_EQ(CaseFolded("\xE6\x95"), (std::u32string{0xE6, 0x95}));
}

// The byte keys the table list sorts by must order and match names exactly
// as the code points do, whatever the names hold.
TEST(CaseFoldedTest, KeysOrderAsTheCodePointsDo) {
  // Besides ordinary names the list holds byte strings that are not valid UTF-8: a stray 0x80 and
  // 0xFF, a cut-off sequence, an encoded surrogate and a value above 0x10FFFF. The empty name and
  // "Order" before "Order Details" cover prefixes.
  const std::string_view names[] = {
      "Orders",
      "orders",
      "Order",
      "Order Details",
      "ÄPFEL",
      "apfel",
      "Zebra",
      "ΠΕΛΑΤΕΣ",
      "πελατες",
      "Сотрудники",
      "教学管理",
      "\xF0\x9F\x98\x80x",
      "A\x80",
      "A\xFF",
      "\xE6\x95",
      "\xED\xA0\x80",
      "\xF7\xBF\xBF\xBF",
      "",
      "a b",
      "a_b",
  };
  // compare promises only the sign of its result, so the two results are reduced to -1, 0 or 1
  // before they are matched.
  auto sign = [](int c) { return (c > 0) - (c < 0); };
  for (std::string_view a : names) {
    // Takes in both orders of a pair and each name against itself, 400 comparisons in all, so
    // equality is checked along with order.
    for (std::string_view b : names) {
      SCOPED_TRACE(std::string(a) + " / " + std::string(b));
      EXPECT_EQ(sign(CaseFoldedKey(a).compare(CaseFoldedKey(b))),
                sign(CaseFolded(a).compare(CaseFolded(b))));
    }
  }
}

}  // namespace
}  // namespace jet
