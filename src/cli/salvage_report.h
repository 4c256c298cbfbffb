// --salvage: what a salvage read left out, told on standard error.
#ifndef OPENDB_CLI_SALVAGE_REPORT_H_
#define OPENDB_CLI_SALVAGE_REPORT_H_

#include <cstddef>
#include <ostream>
#include <string>

#include "jet/salvage.h"

namespace cli {

// Writes one line a report, "opendb-cli: FILE: salvage: table 'T', page N,
// row R: REASON" (no row for a whole page), and counts them.
class SalvageReportStream : public jet::SalvageSink {
 public:
  SalvageReportStream(std::ostream& out, std::string file)
      : out_(&out), file_(std::move(file)) {}
  void Report(jet::SalvageReport report) override;
  size_t count() const { return count_; }

 private:
  std::ostream* out_;
  std::string file_;
  size_t count_ = 0;
};

// The program's one stream, to standard error; it lives until the program
// ends, as a database opened with it must. Made on the first call with the
// file's name.
SalvageReportStream& SalvageReports(const std::string& file);
// Reports written so far; 0 when the stream was never made.
size_t SalvageReportCount();

}  // namespace cli

#endif  // OPENDB_CLI_SALVAGE_REPORT_H_
