// --salvage: what a salvage read left out, told on standard error.
#include "cli/salvage_report.h"

#include <iostream>
#include <memory>

#include "cli/session.h"

namespace cli {
namespace {

// Holds the program's one salvage stream in a function-local static, null until SalvageReports
// makes it; each report is counted and printed through it. Asking for the count doesn't create the
// stream.
std::unique_ptr<SalvageReportStream>& TheStream() {
  static std::unique_ptr<SalvageReportStream> stream;
  return stream;
}

}  // namespace

void SalvageReportStream::Report(jet::SalvageReport report) {
  ++count_;
  *out_ << "opendb-cli: " << ErrText()(file_) << ": salvage: table '"
        << ErrText()(report.table) << "', page " << report.page;
  if (report.row != jet::SalvageReport::kWholePage) {
    *out_ << ", row " << report.row;
  }
  *out_ << ": " << ErrText()(report.reason) << "\n";
}

SalvageReportStream& SalvageReports(const std::string& file) {
  std::unique_ptr<SalvageReportStream>& stream = TheStream();
  // Only the first call's file name is kept: a later call with another name gets the same stream.
  if (stream == nullptr) {
    stream = std::make_unique<SalvageReportStream>(std::cerr, file);
  }
  return *stream;
}

size_t SalvageReportCount() {
  return TheStream() == nullptr ? 0 : TheStream()->count();
}

}  // namespace cli
