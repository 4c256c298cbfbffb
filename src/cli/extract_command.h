// opendb-cli extract: every attachment and every OLE object's file written
// under a directory, with names from the database made safe to use there.
#ifndef OPENDB_CLI_EXTRACT_COMMAND_H_
#define OPENDB_CLI_EXTRACT_COMMAND_H_

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/dao.h"

namespace cli {

// Longest name the extraction writes, in bytes, before " (n)" is added.
inline constexpr size_t kMaxNameBytes = 200;

// A file name from the database as one name inside a directory: the part
// after the last '/', '\' or ':', without control characters (C0, DEL, C1)
// and NULs, without leading dots and spaces or trailing dots and spaces,
// cut to kMaxNameBytes on a character boundary keeping a short extension.
// `fallback` when nothing is left ("", "." and ".." included).
std::string SafeFileName(std::string_view name, std::string_view fallback);

// The same for a name that is one level of the tree (a table, a field, a
// row's key): path separators become '_' instead of cutting the name.
std::string SafeComponent(std::string_view text, std::string_view fallback);

// A directory held open, in which names are made and opened one level at a
// time without following symbolic links, so nothing is written outside it.
class SafeDirectory {
 public:
  // Opens `path`, making it (and its parents) when it is missing. The
  // directory itself may be reached through a link: it is the caller's.
  static std::optional<SafeDirectory> Open(const std::string& path,
                                           std::string* error);
  SafeDirectory(SafeDirectory&& other) noexcept;
  SafeDirectory& operator=(SafeDirectory&& other) noexcept;
  SafeDirectory(const SafeDirectory&) = delete;
  SafeDirectory& operator=(const SafeDirectory&) = delete;
  ~SafeDirectory();

  // The directory `name` (one safe component) inside this one, made when
  // missing; fails when it is a symbolic link or no directory.
  std::optional<SafeDirectory> Sub(const std::string& name,
                                   std::string* error) const;
  // Writes `data` to a new file: `name`, or "stem (2).ext", "stem (3).ext"
  // ... when that is taken (exclusive create, links not followed). Returns
  // the name used; nothing, with `error` set, on failure.
  std::optional<std::string> WriteNew(const std::string& name,
                                      std::span<const std::byte> data,
                                      std::string* error) const;

  // A new file `name` opened for writing (exclusive create, links not
  // followed): its descriptor, which the caller closes; nothing, with
  // `error` set, on failure.
  std::optional<int> CreateExclusive(const std::string& name,
                                     std::string* error) const;
  // Whether anything (a file, a directory, a link) is called `name` here.
  bool Holds(const std::string& name) const;
  // Renames `from` to `to`, both in this directory; unless `replace`,
  // fails when `to` is taken. A link at `to` is replaced, not followed.
  bool Rename(const std::string& from, const std::string& to, bool replace,
              std::string* error) const;
  void Remove(const std::string& name) const;

 private:
  explicit SafeDirectory(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Writes every file of the attachment fields and the content of every OLE
// Object value of `tables` (every local user table when empty) under
// `out_dir`/TABLE/ROW/FIELD/NAME: ROW is the primary key's values joined by
// '_' when the table has one, else the row's number from 1; NAME the
// attachment's or a package's file name, else FIELD with the extension
// Access recorded or the content's. Each file written is a line on `log` (its
// path, a tab, what it holds); each failure a line on `errors`. Returns 0 when
// every value was written, 1 otherwise.
int ExtractFiles(jet::Database& db, const std::vector<std::string>& tables,
                 const std::string& out_dir, std::ostream& log,
                 std::ostream& errors);

}  // namespace cli

#endif  // OPENDB_CLI_EXTRACT_COMMAND_H_
