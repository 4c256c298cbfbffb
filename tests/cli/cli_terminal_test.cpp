// opendb-cli on a pseudo-terminal: names escaped for a terminal and exact
// elsewhere, and the password prompt's terminal mode put back however the
// prompt ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fixture/jet_protect.h"
#include "fixture/jet_writer.h"
#include "support/slurp.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Where one of the program's standard streams goes.
enum class To { kTerminal, kFile };

struct Streams {
  To in = To::kFile;  // kFile: /dev/null
  To out = To::kTerminal;
  To err = To::kTerminal;
};

using test_support::Slurp;

// opendb-cli started on a new pseudo-terminal, which is its controlling
// terminal, so that ^C typed on it is SIGINT. The terminal passes output on
// unchanged (no CR before LF). The test keeps the terminal's other end open,
// so its mode can be read after the program has ended.
class TerminalRun {
 public:
  // `ignored`: a signal the program starts with ignored (as under nohup).
  TerminalRun(const std::vector<std::string>& args, Streams streams,
              const std::string& out_file, const std::string& err_file,
              int ignored = 0) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    termios mode{};
    tcgetattr(slave_, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave_, TCSANOW, &mode);
    std::vector<std::string> argv_text = {OPENDB_CLI};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      int null_in = open("/dev/null", O_RDONLY);
      int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(streams.in == To::kTerminal ? slave_ : null_in, STDIN_FILENO);
      dup2(streams.out == To::kTerminal ? slave_ : out, STDOUT_FILENO);
      dup2(streams.err == To::kTerminal ? slave_ : err, STDERR_FILENO);
      // No core file from SIGQUIT.
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      unsetenv("OPENDB_PASSWORD");
      if (ignored != 0) signal(ignored, SIG_IGN);
      execv(argv[0], argv.data());
      _exit(127);
    }
    pid_ = pid;
  }
  ~TerminalRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // What the program has written to the terminal so far.
  const std::string& shown() const { return shown_; }

  // Reads the terminal until it has shown `text`; false after 10 s or
  // when the program ends first.
  bool WaitFor(std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (shown_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || Ended()) return false;
      ReadFor(50);
    }
    return true;
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  bool Echoes() const {
    termios mode{};
    tcgetattr(slave_, &mode);
    return (mode.c_lflag & ECHO) != 0;
  }
  // Reads the terminal until the program ends; its wait status, or -1
  // after 10 s.
  int Finish() {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!Ended()) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      ReadFor(50);
    }
    while (ReadFor(0)) {
    }
    return status_;
  }

 private:
  // Appends what the terminal has within `ms` milliseconds; false if none.
  bool ReadFor(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || (p.revents & POLLIN) == 0) return false;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    shown_.append(buf, static_cast<size_t>(n));
    return true;
  }
  bool Ended() {
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string shown_;
};

class CliTerminalTest : public ::testing::Test {
 protected:
  struct Result {
    int status;  // exit status, or -1 when not a normal exit
    std::string terminal, out, err;
  };
  Result Run(const std::vector<std::string>& args, Streams streams) {
    std::string out = dir_.File("out"), err = dir_.File("err");
    TerminalRun run(args, streams, out, err);
    EXPECT_TRUE(run.started());
    int raw = run.Finish();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, run.shown(), Slurp(out),
            Slurp(err)};
  }

  test_support::ScopedTempDir dir_;
};

// A name that would retitle the window, one that would turn the text red,
// and a field name with BEL and the 8-bit CSI.
constexpr char kTable[] = "T\x1b]0;owned\x07";
constexpr char kShownTable[] = "T\\x1b]0;owned\\x07";
constexpr char kField[] =
    "F\x07\xC2\x9B"
    "2J";
constexpr char kShownField[] = "F\\x07\\u009b2J";
constexpr char kValue[] = "v\x1b[31mred";

TEST_F(CliTerminalTest, NamesAreEscapedOnATerminalAndExactElsewhere) {
  fixture::Table t;
  t.name = kTable;
  t.columns = {{kField, fixture::kText, 20}};
  t.rows = {{std::string(kValue)}};
  fixture::Database db;
  db.tables.push_back(t);
  const std::string path = dir_.File("names.mdb");
  fixture::WriteFile(db, path);
  const std::string missing = "N\x1b[2J";
  const std::string gone = dir_.File("gone\x1b[H.mdb");
  const std::string not_found =
      "opendb-cli: " + path +
      ": The database engine cannot find the input table or query "
      "'";
  const std::string not_found_end =
      "'. Make sure it exists and that its name is spelled correctly. "
      "(3078)\n";

  struct Case {
    const char* name;
    std::vector<std::string> args;
    Streams streams;
    int status;
    std::string terminal, out, err;
  };
  const Streams out_on_terminal{To::kFile, To::kTerminal, To::kFile};
  const Streams err_on_terminal{To::kFile, To::kFile, To::kTerminal};
  const Streams neither{To::kFile, To::kFile, To::kFile};
  const std::string field_line = std::string("  ") + kField + "\tText\t10\n";
  const std::string shown_field_line =
      std::string("  ") + kShownField + "\tText\t10\n";
  const Case cases[] = {
      {"tables",
       {"tables", path},
       out_on_terminal,
       0,
       std::string(kShownTable) + "\n",
       "",
       ""},
      {"tables_to_a_file",
       {"tables", path},
       neither,
       0,
       "",
       std::string(kTable) + "\n",
       ""},
      {"schema",
       {"schema", path},
       out_on_terminal,
       0,
       kShownTable + std::string("\n") + shown_field_line,
       "",
       ""},
      {"schema_to_a_file",
       {"schema", path},
       neither,
       0,
       "",
       kTable + std::string("\n") + field_line,
       ""},
      // The data and its header are written as they are, terminal or not.
      {"export",
       {"export", path, kTable},
       out_on_terminal,
       0,
       std::string(kField) + "\r\n" + kValue + "\r\n",
       "",
       ""},
      {"missing_table",
       {"export", path, missing},
       err_on_terminal,
       1,
       not_found + "N\\x1b[2J" + not_found_end,
       "",
       ""},
      {"missing_table_to_a_file",
       {"export", path, missing},
       neither,
       1,
       "",
       "",
       not_found + missing + not_found_end},
      {"missing_file",
       {"info", gone},
       err_on_terminal,
       1,
       "opendb-cli: " + dir_.File("gone\\x1b[H.mdb") +
           ": Could not find file '" + dir_.File("gone\\x1b[H.mdb") +
           "'. (3024)\n",
       "",
       ""},
      {"unknown_option",
       {"--\x1b[5m"},
       err_on_terminal,
       2,
       "opendb-cli: unknown option '--\\x1b[5m'\n"
       "Try 'opendb-cli --help'.\n",
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Run(c.args, c.streams);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.terminal, c.terminal);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CliTerminalTest, TreeNamesAreEscapedOnATerminal) {
  fixture::Table t;
  t.name = kTable;
  t.columns = {{kField, fixture::kLong}};
  fixture::Database db;
  db.tables.push_back(t);
  const std::string path = dir_.File("tree.mdb");
  fixture::WriteFile(db, path);
  Result r = Run({"tree", path}, {To::kFile, To::kTerminal, To::kFile});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.terminal.starts_with(std::string("Table\n  ") + kShownTable +
                                     "\n    " + kShownField +
                                     "\n      Jenis=Long Integer\n"
                                     "      Ukuran=4\n"
                                     "System\n"))
      << r.terminal;
  Result exact = Run({"tree", path}, {To::kFile, To::kFile, To::kFile});
  EXPECT_TRUE(exact.out.starts_with(std::string("Table\n  ") + kTable +
                                    "\n    " + kField + "\n"))
      << exact.out;
}

// Every way the password prompt can end puts echo back. The file's
// password holds ';', which the prompt's answer keeps.
TEST_F(CliTerminalTest, PromptPutsTheTerminalModeBack) {
  fixture::Table t;
  t.name = "People";
  t.columns = {{"Id", fixture::kLong}};
  fixture::Database db;
  db.tables.push_back(t);
  fixture::Image image = fixture::BuildImage(db);
  fixture::SetPassword(image, "a;b");
  const std::string path = dir_.File("locked.mdb");
  fixture::WriteImage(image, path);
  const std::string wrong =
      "opendb-cli: " + path + ": Not a valid password. (3031)\n";

  struct Case {
    const char* name;
    const char* typed;  // or nullptr
    int signal_sent;    // or 0
    int ended_by;       // the signal that ends the program, or 0
    int status;         // when it exits
    std::string after_prompt;
    int ignored = 0;  // a signal ignored from the start
  };
  const Case cases[] = {
      {"interrupt_key", "\x03", 0, SIGINT, 0, "\n"},
      {"quit_key", "\x1c", 0, SIGQUIT, 0, "\n"},
      {"sigint", nullptr, SIGINT, SIGINT, 0, "\n"},
      {"sigterm", nullptr, SIGTERM, SIGTERM, 0, "\n"},
      {"sighup", nullptr, SIGHUP, SIGHUP, 0, "\n"},
      {"end_of_input", "\x04", 0, 0, 1, "\n" + wrong},
      {"wrong", "a\n", 0, 0, 1, "\n" + wrong},
      {"right", "a;b\n", 0, 0, 0, "\nPeople\n"},
      {"right_then_end_of_input", "a;b\x04\x04", 0, 0, 0, "\nPeople\n"},
      // An ignored signal stays ignored: the answer is still read.
      {"sighup_ignored", "a;b\n", SIGHUP, 0, 0, "\nPeople\n", SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun run({"tables", path},
                    {To::kTerminal, To::kTerminal, To::kTerminal},
                    dir_.File("out"), dir_.File("err"), c.ignored);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor("Password: ")) << run.shown();
    EXPECT_FALSE(run.Echoes());
    if (c.signal_sent) kill(run.pid(), c.signal_sent);
    if (c.typed) run.Type(c.typed);
    int raw = run.Finish();
    if (c.ended_by) {
      ASSERT_TRUE(WIFSIGNALED(raw)) << raw;
      EXPECT_EQ(WTERMSIG(raw), c.ended_by);
    } else {
      ASSERT_TRUE(WIFEXITED(raw)) << raw;
      EXPECT_EQ(WEXITSTATUS(raw), c.status);
    }
    EXPECT_TRUE(run.Echoes());
    EXPECT_EQ(run.shown(), "Password: " + c.after_prompt);
  }
}

// convert's progress line: redrawn on standard error when that is a
// terminal, and never with --quiet or when it is a file.
TEST_F(CliTerminalTest, ConvertShowsProgressOnlyOnATerminal) {
  fixture::Table t;
  t.name = "T";
  t.columns = {{"Id", fixture::kLong}};
  t.rows = {{int32_t{1}}, {int32_t{2}}, {int32_t{3}}};
  fixture::Database db;
  db.tables.push_back(t);
  const std::string path = dir_.File("rows.mdb");
  fixture::WriteFile(db, path);
  Streams on_terminal;
  Streams to_file;
  to_file.err = To::kFile;
  struct Case {
    const char* name;
    std::vector<std::string> options;
    Streams streams;
    bool progress;
  };
  const Case cases[] = {
      {"terminal", {}, on_terminal, true},
      {"quiet", {"--quiet"}, on_terminal, false},
      {"file", {}, to_file, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"convert", path,
                                     dir_.File(std::string(c.name) + ".db")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = Run(args, c.streams);
    EXPECT_EQ(r.status, 0) << r.terminal << r.err;
    EXPECT_EQ(r.err, "");
    if (c.progress) {
      EXPECT_NE(r.terminal.find("\r\x1b[Ktables 1/1, T: 3/3 rows, "),
                std::string::npos)
          << r.terminal;
      // The line is cleared before the program ends.
      EXPECT_TRUE(r.terminal.ends_with("\r\x1b[K")) << r.terminal;
    } else {
      EXPECT_EQ(r.terminal, "");
    }
  }
}

}  // namespace
