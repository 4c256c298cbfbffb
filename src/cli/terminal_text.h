// Names on a terminal: control characters from a file shown as escapes.
#ifndef OPENDB_CLI_TERMINAL_TEXT_H_
#define OPENDB_CLI_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace cli {

// `text` (UTF-8) with each character a terminal would act on written as an
// escape, so that a name in a hostile file cannot move the cursor, retitle
// the window or rewrite what is shown: C0 controls and DEL as \xHH
// ("\x1b", "\x0a"), C1 controls U+0080-U+009F as \uHHHH ("\u009b"), and each
// byte outside well-formed UTF-8 as \xHH, since a terminal in an 8-bit
// character set takes 0x80-0x9F as C1 controls. All else is kept as it is,
// a backslash too: this is for reading, not for reading back.
std::string EscapeControls(std::string_view text);

// Text bound for one output stream: escaped when the stream is a terminal,
// exact for a file or a pipe, where scripts need the names' own bytes.
class StreamText {
 public:
  explicit StreamText(bool terminal = false) : terminal_(terminal) {}
  // For the stream on file descriptor `fd`: a terminal when isatty says so.
  static StreamText ForDescriptor(int fd);

  bool terminal() const { return terminal_; }
  std::string operator()(std::string_view text) const {
    return terminal_ ? EscapeControls(text) : std::string(text);
  }

 private:
  bool terminal_;
};

}  // namespace cli

#endif  // OPENDB_CLI_TERMINAL_TEXT_H_
