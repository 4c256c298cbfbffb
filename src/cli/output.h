// Standard output and standard error for the commands: every write checked.
#ifndef OPENDB_CLI_OUTPUT_H_
#define OPENDB_CLI_OUTPUT_H_

#include <cstddef>
#include <streambuf>
#include <string>

namespace cli {

// A stream buffer that writes to a file descriptor and remembers the first
// failed write: its errno stays readable, and every write after it fails at
// once, so a command whose output is gone (a full disk, a closed pipe) stops
// at its next check instead of formatting the rest for nobody.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // 0 until a write fails, then that write's errno.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes `n` bytes whole, retrying short writes and EINTR.
  bool WriteAll(const char* s, size_t n);
  bool Drain();

  int fd_;
  int error_ = 0;
  char buffer_[64 * 1024];
};

// Routes std::cout and std::cerr through DescriptorBuffers on descriptors 1
// and 2. Call once, first thing in main.
void InstallCheckedOutput();

// The errno of standard output's first failed write, after flushing
// std::cout; 0 when everything written so far has gone out.
int StandardOutputError();

// Ends the program after standard output failed with `error`: quietly with
// status 141 (128 + SIGPIPE, what a shell reports for a program a closed pipe
// ended) for EPIPE, which only reaches us when SIGPIPE is ignored; otherwise
// with "opendb-cli: write error: REASON" on standard error and status 1.
[[noreturn]] void ExitOnOutputError(int error);

}  // namespace cli

#endif  // OPENDB_CLI_OUTPUT_H_
