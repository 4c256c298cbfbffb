// "Save table as CSV…": the shown table written to a file the user picks,
// as the command line's export writes it.
#ifndef OPENDB_CONTENTS_SAVE_TABLE_H_
#define OPENDB_CONTENTS_SAVE_TABLE_H_

#include <string>

#include "jet/dao.h"
#include "schema/views.h"

namespace contents {

// The modal save dialog.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // The path chosen for a file first named `suggested`; empty on Cancel.
  virtual std::string AskSavePath(const std::string& suggested) = 0;
};

// A modal yes/no question.
class Confirm {
 public:
  virtual ~Confirm() = default;
  // True for yes.
  virtual bool Ask(const std::string& question) = 0;
};

// `table` + ".csv", with the characters that would make it a path or an
// awkward file name (slashes, colons, control characters) as "_".
std::string SuggestedCsvName(const std::string& table);

// Asks for a path and writes every row of `table` of `db` there as CSV
// (the same bytes as `opendb-cli export --format csv`). A path that names an
// existing file is replaced only once the user agrees. A failure to write
// the file, or of the engine while it is written, is shown through `alert`;
// rows written before an engine failure stay in the file.
void SaveTableAsCsv(jet::Database& db, const std::string& table,
                    SaveDialog& dialog, Confirm& confirm, schema::Alert& alert);

}  // namespace contents

#endif  // OPENDB_CONTENTS_SAVE_TABLE_H_
