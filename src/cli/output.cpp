// Standard output and standard error for the commands: every write checked.
#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace cli {

// Collects output in a fixed buffer and writes it to a descriptor, keeping the first error. Small
// writes are copied in; a full buffer, a flush or a large write leads through Drain to WriteAll,
// which does nothing more once error_ is set. InstallCheckedOutput puts two such buffers under the
// standard streams, and StandardOutputError flushes before it reports.
DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

DescriptorBuffer::~DescriptorBuffer() { Drain(); }

bool DescriptorBuffer::WriteAll(const char* s, size_t n) {
  if (error_ != 0) return false;
  while (n > 0) {
    ssize_t w = ::write(fd_, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (w == 0) {  // no progress and no reason: call it a full device
      error_ = ENOSPC;
      return false;
    }
    s += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool DescriptorBuffer::Drain() {
  size_t n = static_cast<size_t>(pptr() - pbase());
  // Emptied before the write, so bytes that fail to go out are dropped, not tried again.
  setp(buffer_, buffer_ + sizeof buffer_);
  return WriteAll(buffer_, n);
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  // Only a flush was asked for; any value other than eof means success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n) {
  if (error_ != 0) return 0;
  auto size = static_cast<size_t>(n);
  auto room = static_cast<size_t>(epptr() - pptr());
  if (size <= room) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  // A large write goes out directly after what is buffered.
  if (!Drain() || !WriteAll(s, size)) return 0;
  return n;
}

int DescriptorBuffer::sync() { return Drain() ? 0 : -1; }

namespace {

DescriptorBuffer& OutBuffer() {
  // Never deleted, because std::cout may still be flushed while the program's static objects are
  // destroyed.
  static DescriptorBuffer* buffer = new DescriptorBuffer(STDOUT_FILENO);
  return *buffer;
}

DescriptorBuffer& ErrBuffer() {
  static DescriptorBuffer* buffer = new DescriptorBuffer(STDERR_FILENO);
  return *buffer;
}

}  // namespace

void InstallCheckedOutput() {
  std::ios::sync_with_stdio(false);
  std::cout.rdbuf(&OutBuffer());
  std::cerr.rdbuf(&ErrBuffer());
  std::cerr.setf(std::ios::unitbuf);
}

int StandardOutputError() {
  // Without this, a failure of bytes still buffered would go unnoticed.
  std::cout.flush();
  return OutBuffer().error();
}

void ExitOnOutputError(int error) {
  if (error == EPIPE) std::_Exit(128 + SIGPIPE);
  // unitbuf sends this out at once, which matters because _Exit flushes nothing.
  std::cerr << "opendb-cli: write error: " << std::strerror(error) << '\n';
  std::_Exit(1);
}

}  // namespace cli
