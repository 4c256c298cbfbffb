// Asking for the database password on the terminal, with echo off.
#include "cli/password_prompt.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <optional>

namespace cli {
namespace {

// The signals that end the program while it waits for the answer, from the
// terminal (^C, ^\, hang-up) or from another process.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The mode to put back, read by the handler: written before the handler is
// installed and not changed while it is.
termios saved_mode;

// Puts the terminal's mode back, then lets the signal end the program with
// its default action. Only async-signal-safe calls: tcsetattr, write,
// raise.
void RestoreAndRaise(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
  // The prompt has no line end; the shell's own prompt starts on a new line.
  if (write(STDERR_FILENO, "\n", 1) < 0) {
  }
  // SA_RESETHAND has put back the default action and SA_NODEFER lets the
  // signal through at once.
  raise(signal_number);
}

// The handlers for kEndingSignals while the prompt waits, and the actions
// they replaced, put back when it is done.
class SignalGuard {
 public:
  SignalGuard() {
    struct sigaction restore {};
    restore.sa_handler = RestoreAndRaise;
    sigemptyset(&restore.sa_mask);
    restore.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      int s = kEndingSignals[i];
      if (sigaction(s, nullptr, &old_[i]) != 0) continue;
      // Ignored (nohup, a background job): it would not end the program.
      if (old_[i].sa_handler == SIG_IGN) continue;
      installed_[i] = sigaction(s, &restore, nullptr) == 0;
    }
  }
  ~SignalGuard() {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      if (installed_[i]) sigaction(kEndingSignals[i], &old_[i], nullptr);
    }
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  struct sigaction old_[std::size(kEndingSignals)]{};
  bool installed_[std::size(kEndingSignals)] = {};
};

// Appends `c` to `line`, wiping the old buffer when it has to grow so that
// no copy of the password is left behind in freed memory.
void AppendSecret(std::string& line, char c) {
  if (line.size() == line.capacity()) {
    std::string bigger;
    bigger.reserve(line.capacity() * 2);
    bigger = line;
    std::fill(line.begin(), line.end(), '\0');
    line.swap(bigger);
  }
  line += c;
}

// One line of standard input, read a byte at a time so that nothing past
// the line end is taken from the terminal.
std::optional<std::string> ReadLine() {
  std::string line;
  line.reserve(256);
  for (;;) {
    char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fill(line.begin(), line.end(), '\0');
      return std::nullopt;
    }
    if (n == 0) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    if (c == '\n') return line;
    AppendSecret(line, c);
  }
}

}  // namespace

std::optional<std::string> AskPassword() {
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  // Without the terminal's mode there is nothing to turn off or put back.
  const bool silence = tcgetattr(STDIN_FILENO, &saved_mode) == 0;
  std::optional<std::string> answer;
  {
    std::optional<SignalGuard> guard;
    if (silence) {
      guard.emplace();
      termios silent = saved_mode;
      silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    // Written once echo is off, so whoever sees the prompt may type.
    constexpr char kPrompt[] = "Password: ";
    if (write(STDERR_FILENO, kPrompt, sizeof kPrompt - 1) < 0) {
    }
    answer = ReadLine();
    if (silence) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
  }
  if (write(STDERR_FILENO, "\n", 1) < 0) {
  }
  if (answer && !answer->empty() && answer->back() == '\r') answer->pop_back();
  return answer;
}

}  // namespace cli
