// Escaping control characters for a terminal, and when a stream is one.
#include "cli/terminal_text.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace cli {
namespace {

TEST(EscapeControlsTest, ControlsAndBrokenUtf8AreEscaped) {
  struct Case {
    const char* name;
    // A std::string rather than a pointer, so that the "nul" case can carry its zero byte and the
    // "b" after it.
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "Orders 2024", "Orders 2024"},
      {"empty", "", ""},
      {"title_sequence", "A\x1b]0;owned\x07Z", "A\\x1b]0;owned\\x07Z"},
      {"clear_screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {"nul", std::string("a\0b", 3), "a\\x00b"},
      {"line_controls", "a\tb\nc\rd\be", "a\\x09b\\x0ac\\x0dd\\x08e"},
      {"c0_edges", "\x01\x1f \x7f~", "\\x01\\x1f \\x7f~"},
      {"backslash_kept", "C:\\x1b", "C:\\x1b"},
      // C1 controls as characters: U+0080, U+009B (CSI), U+009F.
      {"c1",
       "a\xC2\x80"
       "b\xC2\x9B"
       "c\xC2\x9F",
       "a\\u0080b\\u009bc\\u009f"},
      {"after_c1", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},  // NBSP, é
      {"wide", "\xE2\x82\xAC\xE5\xAF\x86\xF0\x9F\x94\x91\xF4\x8F\xBF\xBF",
       "\xE2\x82\xAC\xE5\xAF\x86\xF0\x9F\x94\x91\xF4\x8F\xBF\xBF"},
      // Bytes outside well-formed UTF-8, one escape each.
      {"lone_csi_byte",
       "a\x9B"
       "1m",
       "a\\x9b1m"},
      {"overlong_esc", "\xC0\x9B", "\\xc0\\x9b"},
      {"overlong_slash", "\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
      {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"past_max", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"cut_short_at_end", "x\xE2\x82", "x\\xe2\\x82"},
      {"cut_short_by_esc", "\xE2\x82\x1b[0m", "\\xe2\\x82\\x1b[0m"},
      {"high_bytes", "\xFE\xFF\xF8", "\\xfe\\xff\\xf8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeControls(c.text), c.shown);
  }
}

// The flag alone decides: false returns the text byte for byte, true passes it through the
// escaping.
TEST(StreamTextTest, EscapesOnlyForATerminal) {
  const std::string name = "A\x1b[31mZ";
  EXPECT_EQ(StreamText(false)(name), name);
  EXPECT_EQ(StreamText(true)(name), "A\\x1b[31mZ");

  // A pipe is an open, valid descriptor that is not a terminal.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_FALSE(StreamText::ForDescriptor(pipe_ends[1]).terminal());
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  // A pseudo-terminal gives a real terminal descriptor even when the test itself runs without one,
  // as in an automated build.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(StreamText::ForDescriptor(slave).terminal());
  close(master);
  close(slave);
}

}  // namespace
}  // namespace cli
