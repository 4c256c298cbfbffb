// opendb-cli export --all: every table to its own file in one directory.
#include "cli/export_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <streambuf>

#include "cli/extract_command.h"
#include "cli/options.h"
#include "cli/session.h"
#include "jet/text.h"

namespace cli {
namespace {

// Copies of one name stop here; a database with this many tables of one
// name is no accident.
constexpr int kMaxCopies = 1000;

// An output stream's buffer over a file descriptor it owns, remembering
// the first write error.
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + kSize); }
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  ~FileBuffer() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // Writes what is held and closes the file; the first error, 0 when none.
  int Close() {
    Flush();
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  static constexpr size_t kSize = 1 << 16;

  bool Flush() {
    const char* p = pbase();
    while (error_ == 0 && p < pptr()) {
      ssize_t n = ::write(fd_, p, static_cast<size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        break;
      }
      p += n;
    }
    setp(buffer_, buffer_ + kSize);
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  char buffer_[kSize];
};

// "NAME (n)" with the extension after the number.
std::string Numbered(const std::string& stem, int copy,
                     const std::string& extension) {
  if (copy == 1) return stem + extension;
  return stem + " (" + std::to_string(copy) + ")" + extension;
}

}  // namespace

std::vector<std::string> ExportFileNames(const std::vector<std::string>& tables,
                                         const std::string& extension) {
  std::vector<std::string> names;
  std::set<std::u32string> taken;  // names as a case-blind file system sees
  for (const std::string& table : tables) {
    const std::string stem = SafeComponent(table, "table");
    std::string name;
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
      name = Numbered(stem, copy, extension);
      if (taken.insert(jet::CaseFolded(name)).second) break;
    }
    names.push_back(std::move(name));
  }
  return names;
}

int ExportAllTables(jet::Database& db, const std::string& file,
                    const std::string& out_dir, const ExportAllOptions& o,
                    std::ostream& log, std::ostream& errors) {
  auto fail = [&](const std::string& part, const std::string& what) {
    errors << "opendb-cli: " << ErrText()(file) << ": ";
    if (!part.empty()) errors << ErrText()(part) << ": ";
    errors << ErrText()(what) << "\n";
  };
  std::string error;
  std::optional<SafeDirectory> dir = SafeDirectory::Open(out_dir, &error);
  if (!dir) {
    fail("", error);
    return kExitFailed;
  }
  std::vector<std::string> tables;
  for (const jet::TableDef& t : db.TableDefs()) {
    if (!t.IsSystem()) tables.push_back(t.Name());
  }
  const std::vector<std::string> names = ExportFileNames(
      tables, o.format == ExportFormat::kCsv ? ".csv" : ".jsonl");

  // Nothing is written when something would be replaced unasked: half a
  // directory of new files among old ones helps no one.
  if (!o.force) {
    bool clash = false;
    for (const std::string& name : names) {
      if (!dir->Holds(name)) continue;
      errors << "opendb-cli: " << ErrText()(out_dir + "/" + name)
             << ": already exists; give --force to replace it\n";
      clash = true;
    }
    if (clash) return kExitFailed;
  }

  size_t written = 0;
  const std::string temporary_prefix =
      ".opendb-export-" + std::to_string(::getpid()) + "-";
  for (size_t i = 0; i < tables.size(); ++i) {
    const std::string& name = names[i];
    const std::string temporary = temporary_prefix + std::to_string(i);
    std::optional<int> fd = dir->CreateExclusive(temporary, &error);
    if (!fd) {
      fail(tables[i], error);
      continue;
    }
    FileBuffer buffer(*fd);
    std::ostream out(&buffer);
    jet::Status s = ExportTable(db, tables[i], o.format, out, o.order, o.csv,
                                o.ole, o.json);
    const int write_error = buffer.Close();
    if (!s.ok() || write_error != 0) {
      dir->Remove(temporary);
      if (!s.ok()) {
        fail(tables[i], s.error().description() + " (" +
                            std::to_string(s.error().number()) +
                            "); no file written");
      } else {
        fail(tables[i], name + ": " + std::strerror(write_error));
      }
      continue;
    }
    if (!dir->Rename(temporary, name, o.force, &error)) {
      dir->Remove(temporary);
      fail(tables[i], error);
      continue;
    }
    log << OutText()(out_dir + "/" + name) << "\t" << OutText()(tables[i])
        << "\n";
    ++written;
  }
  if (written == tables.size()) return kExitOk;
  return written > 0 ? kExitPartial : kExitFailed;
}

}  // namespace cli
