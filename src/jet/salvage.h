// Salvage reading: what was skipped to read the rest of a damaged file.
#ifndef OPENDB_JET_SALVAGE_H_
#define OPENDB_JET_SALVAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

// One part of a table left out of a salvage read.
struct SalvageReport {
  static constexpr int kWholePage = -1;

  std::string table;
  uint32_t page = 0;
  int row = kWholePage;  // the slot on `page`, or the whole page
  std::string reason;    // the damage, as the engine describes it

  bool operator==(const SalvageReport&) const = default;
};

// Where a salvage read tells what it skipped. Reports come in the order
// the damage is met, from the thread that reads.
class SalvageSink {
 public:
  virtual ~SalvageSink() = default;
  virtual void Report(SalvageReport report) = 0;
};

// A sink that keeps every report.
class SalvageLog : public SalvageSink {
 public:
  void Report(SalvageReport report) override {
    reports.push_back(std::move(report));
  }
  std::vector<SalvageReport> reports;
};

}  // namespace jet

#endif  // OPENDB_JET_SALVAGE_H_
