// Settings an open takes beyond DAO's arguments.
#ifndef OPENDB_JET_OPEN_SETTINGS_H_
#define OPENDB_JET_OPEN_SETTINGS_H_

#include "jet/salvage.h"

namespace jet {

// Which linked tables an open follows. kStored tries the path the link
// stores, then the file of that name beside the database; kBeside only the
// file beside the database; kNone follows no link (files from strangers).
enum class LinkPolicy { kStored, kBeside, kNone };

// Settings an open takes beyond DAO's arguments.
struct OpenSettings {
  // Code page for Jet 3 text; 0 means the one the file states.
  int code_page = 0;
  LinkPolicy links = LinkPolicy::kStored;
  // Salvage: a damaged row or page is left out and reported to
  // `salvage_reports` (when given), and reading goes on with the next; a
  // usage map keeps the pages that exist of those it marks. Off, the
  // first damage fails the read.
  bool salvage = false;
  SalvageSink* salvage_reports = nullptr;  // must outlive the database
  // Threads that decode a table's rows read in stored order (OpenTable):
  // 1 reads them on the caller's thread; 0 takes one a processor, at most
  // 8. Rows, values and errors come out the same and in the same order
  // whatever the number. Salvage reads, encrypted files, files read
  // without a map and tables of fewer than `scan_min_pages` pages are read
  // on one thread. Workers take `scan_run_pages` pages at a time.
  int scan_threads = 1;
  uint32_t scan_min_pages = 64;
  uint32_t scan_run_pages = 16;
};

}  // namespace jet

#endif  // OPENDB_JET_OPEN_SETTINGS_H_
