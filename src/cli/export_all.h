// opendb-cli export --all: every table to its own file in one directory,
// with file names from the table names made safe and kept apart.
#ifndef OPENDB_CLI_EXPORT_ALL_H_
#define OPENDB_CLI_EXPORT_ALL_H_

#include <ostream>
#include <string>
#include <vector>

#include "cli/export.h"
#include "jet/dao.h"

namespace cli {

// How each table's file is written.
struct ExportAllOptions {
  ExportFormat format = ExportFormat::kCsv;
  ExportOrder order = ExportOrder::kPhysical;
  CsvOptions csv;
  OleForm ole = OleForm::kStored;
  JsonOptions json;
  bool force = false;  // replace files that are there
};

// The file name for each of `tables`, in that order: the name made one
// safe component (cli/extract_command.h: no path separators, no control
// characters, no leading dots) with `extension` added; a name that would
// be equal to an earlier one without regard to case, as it would be on a
// file system that ignores case, or after characters were replaced, gets
// " (2)", " (3)" ... before the extension.
std::vector<std::string> ExportFileNames(const std::vector<std::string>& tables,
                                         const std::string& extension);

// Writes every user table of `db` (linked ones through their source) to a
// file in `out_dir` (made when missing), named by ExportFileNames with
// ".csv" or ".jsonl". Files already there are refused before any is
// written, each named on `errors`, unless `o.force`. A file is written
// under a temporary name and renamed when whole; no symbolic link in
// `out_dir` is followed. Each file written is a line on `log` (its path, a
// tab, the table's name); a table that cannot be read is named with its
// error on `errors` and leaves no file. Returns kExitOk, kExitPartial when
// some tables failed, kExitFailed when none could be written.
int ExportAllTables(jet::Database& db, const std::string& file,
                    const std::string& out_dir, const ExportAllOptions& o,
                    std::ostream& log, std::ostream& errors);

}  // namespace cli

#endif  // OPENDB_CLI_EXPORT_ALL_H_
