// Running opendb-cli as a user would, for tests of its output and status.
#ifndef OPENDB_TESTS_SUPPORT_RUN_CLI_H_
#define OPENDB_TESTS_SUPPORT_RUN_CLI_H_

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/slurp.h"
#include "support/temp_dir.h"

namespace test_support {

struct CliRun {
  int status;  // the exit status; -1 when the program did not exit
  std::string out;
  std::string err;
};

// Runs `program` with `args` (shell words, quoted by the caller), standard
// input empty, its output kept in files of `dir`.
inline CliRun RunCli(const std::string& program, const std::string& args,
                     const ScopedTempDir& dir) {
  const std::string out = dir.File("cli-out"), err = dir.File("cli-err");
  const std::string cmd =
      program + " " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

}  // namespace test_support

#endif  // OPENDB_TESTS_SUPPORT_RUN_CLI_H_
