// opendb-cli extract: attachments and OLE objects' files written under a
// directory.
#include "cli/extract_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "cli/session.h"
#include "jet/attachment.h"
#include "jet/dao_index.h"
#include "jet/file_signature.h"
#include "jet/ole_object.h"
#include "jet/text.h"
#include "jet/value.h"

namespace cli {
namespace {

// Copies after the first stop at this one; a name taken this often is no
// accident.
constexpr int kMaxCopies = 1000;
// An extension longer than this is no extension worth keeping when a name
// is cut.
constexpr size_t kMaxExtensionBytes = 16;

// Drops control characters (C0, DEL and C1, the last as UTF-8 C2 80-9F) and
// NULs.
std::string WithoutControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // The byte is compared as unsigned: as a signed char, UTF-8 bytes from 80 up would be negative
    // and every accented letter would be dropped here.
    if (c < 0x20 || c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < s.size()) {
      auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// The extension's start (its dot), or npos when the name has none worth
// keeping.
size_t ExtensionAt(std::string_view name) {
  size_t dot = name.rfind('.');
  // A dot in first place starts a hidden name, not an extension. The length tested counts the dot,
  // so at most 15 characters may follow it.
  if (dot == std::string_view::npos || dot == 0 ||
      name.size() - dot > kMaxExtensionBytes) {
    return std::string_view::npos;
  }
  return dot;
}

// Trims, then cuts to kMaxNameBytes on a UTF-8 character boundary.
std::string Finish(std::string s, std::string_view fallback) {
  // Dots and spaces go from both ends, so " ..a.txt. " becomes "a.txt". A name of nothing else,
  // "." and ".." among them, becomes the fallback, which is returned as given, neither trimmed nor
  // cut.
  size_t begin = s.find_first_not_of(". ");
  if (begin == std::string::npos) return std::string(fallback);
  size_t end = s.find_last_not_of(". ");
  s = s.substr(begin, end + 1 - begin);
  if (s.size() > kMaxNameBytes) {
    size_t dot = ExtensionAt(s);
    std::string ext = dot == std::string::npos ? "" : s.substr(dot);
    // The extension's bytes come off the stem's share, so a long name keeps its type and the whole
    // still fits kMaxNameBytes.
    size_t cut = kMaxNameBytes - ext.size();
    // s[cut] is the first byte to be dropped. If it continues a character, that character
    // straddles the cut, so step back to its lead byte and drop it whole. With C3 A9 and the cut
    // at A9, one step back drops both bytes.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    s = s.substr(0, cut) + ext;
  }
  return s;
}

// The code comes in as an argument, so it is read before the string work here can change errno.
std::string Errno(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

// Keeps what follows the last slash, backslash or colon, so "C:\docs\a.txt" gives "a.txt" on any
// system. "docs/" leaves nothing and gives the fallback.
std::string SafeFileName(std::string_view name, std::string_view fallback) {
  size_t cut = name.find_last_of("/\\:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  return Finish(WithoutControls(name), fallback);
}

// Unlike SafeFileName this keeps the whole text: "a/b" becomes "a_b", not "b". Different texts can
// therefore give the same component.
std::string SafeComponent(std::string_view text, std::string_view fallback) {
  std::string s = WithoutControls(text);
  for (char& c : s) {
    if (c == '/' || c == '\\') c = '_';
  }
  return Finish(std::move(s), fallback);
}

std::optional<SafeDirectory> SafeDirectory::Open(const std::string& path,
                                                 std::string* error) {
  std::error_code ec;
  // A directory that already exists is no error here, so extracting again into the same place
  // works.
  std::filesystem::create_directories(path, ec);
  if (ec) {
    *error = path + ": " + ec.message();
    return std::nullopt;
  }
  // The root may itself be reached through a symbolic link, as the user named it. Only what lies
  // below it is opened with O_NOFOLLOW.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = Errno(path, errno);
    return std::nullopt;
  }
  return SafeDirectory(fd);
}

// The source is left with -1, which the destructor skips, so each descriptor has one owner and is
// closed once.
SafeDirectory::SafeDirectory(SafeDirectory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

SafeDirectory& SafeDirectory::operator=(SafeDirectory&& other) noexcept {
  // Without this test, assigning an object to itself would close the descriptor it goes on
  // holding.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SafeDirectory::~SafeDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<SafeDirectory> SafeDirectory::Sub(const std::string& name,
                                                std::string* error) const {
  // Whatever already has the name passes as EEXIST. The open below decides whether it is a real
  // directory.
  if (::mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = Errno(name, errno);
    return std::nullopt;
  }
  // Opening relative to fd_ keeps the lookup inside the directory already held, even if its path
  // is renamed meanwhile. O_NOFOLLOW refuses a link planted under this name.
  int fd = ::openat(fd_, name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = errno == ELOOP || errno == ENOTDIR
                 ? name + ": a symbolic link or no directory, not followed"
                 : Errno(name, errno);
    return std::nullopt;
  }
  return SafeDirectory(fd);
}

std::optional<std::string> SafeDirectory::WriteNew(
    const std::string& name, std::span<const std::byte> data,
    std::string* error) const {
  // With no extension dot is npos, so substr makes the whole name the stem. If "photo.jpg" is
  // taken the next try is "photo (2).jpg".
  const size_t dot = ExtensionAt(name);
  const std::string stem = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  for (int copy = 1; copy <= kMaxCopies; ++copy) {
    std::string candidate =
        copy == 1 ? name : stem + " (" + std::to_string(copy) + ")" + ext;
    // O_EXCL makes the test for an existing name and the creation one step, so no file is
    // overwritten, and even a dangling link counts as taken.
    int fd =
        ::openat(fd_, candidate.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *error = Errno(candidate, errno);
      return std::nullopt;
    }
    size_t done = 0;
    // write may take only part of the data, so the loop goes on from done. A result of 0 is
    // reported as EIO, since retrying it could loop forever. Empty data skips the loop and leaves
    // an empty file.
    while (done < data.size()) {
      ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        *error = Errno(candidate, n < 0 ? errno : EIO);
        ::close(fd);
        ::unlinkat(fd_, candidate.c_str(), 0);
        return std::nullopt;
      }
      done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so the file counts as written after
    // this succeeds and is removed otherwise.
    if (::close(fd) != 0) {
      *error = Errno(candidate, errno);
      ::unlinkat(fd_, candidate.c_str(), 0);
      return std::nullopt;
    }
    // The name really used, which callers must print instead of the one they asked for.
    return candidate;
  }
  *error = name + ": " + std::to_string(kMaxCopies) + " files of that name";
  return std::nullopt;
}

// The caller owns the descriptor returned and must close it. An existing name is an error here,
// with no numbered copies tried.
std::optional<int> SafeDirectory::CreateExclusive(const std::string& name,
                                                  std::string* error) const {
  int fd = ::openat(fd_, name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = Errno(name, errno);
    return std::nullopt;
  }
  return fd;
}

// A link is looked at itself, not its target, so a dangling one counts as held.
bool SafeDirectory::Holds(const std::string& name) const {
  struct stat st;
  return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SafeDirectory::Rename(const std::string& from, const std::string& to,
                           bool replace, std::string* error) const {
  // RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the rename,
  // which covers a file that appeared after Holds was asked. With no flags the target is replaced.
  const unsigned flags = replace ? 0u : RENAME_NOREPLACE;
  if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), flags) != 0) {
    *error = Errno(to, errno);
    return false;
  }
  return true;
}

// The result is ignored: this clears up after a failure that the caller reports itself.
void SafeDirectory::Remove(const std::string& name) const {
  ::unlinkat(fd_, name.c_str(), 0);
}

namespace {

// One table's extraction: its directories are made as files need them.
class TableExtract {
 public:
  // Holds references to everything but the names, so the database, root, table and streams must
  // outlive it. ExtractFiles uses it as a temporary within one statement.
  TableExtract(jet::Database& db, const SafeDirectory& root,
               const std::string& root_path, const jet::TableDef& table,
               std::ostream& log, std::ostream& errors)
      : db_(db),
        root_(root),
        table_(table),
        dir_name_(SafeComponent(table.Name(), "table")),
        path_(root_path + "/" + dir_name_),
        log_(log),
        errors_(errors) {}

  // False when anything could not be read or written.
  bool Run();

 private:
  // The primary key's fields, or none (rows are then numbered).
  std::vector<std::string> PrimaryKey() const;
  std::string RowKey(const std::vector<std::string>& key,
                     const jet::Recordset& rs, int64_t row) const;
  bool WriteValue(const std::string& row_key, const jet::Field& field,
                  const jet::Binary& value, int64_t row);
  bool WriteAttachments(const std::string& row_key, const jet::Field& field,
                        const jet::Attachments& files, int64_t row);
  // Writes `data` as `name` in ROW/FIELD/, making the directories, and
  // prints its line.
  bool Put(const std::string& row_key, const jet::Field& field,
           const std::string& name, jet::Bytes data,
           const std::string& description, int64_t row);
  // Returns false so that callers can report and return in one statement. Row 0 means the failure
  // belongs to the table and no row is printed.
  bool Fail(int64_t row, const std::string& field, const std::string& what) {
    errors_ << "opendb-cli: " << ErrText()(table_.Name());
    if (row > 0) errors_ << " row " << row;
    if (!field.empty()) errors_ << " " << ErrText()(field);
    errors_ << ": " << ErrText()(what) << "\n";
    return false;
  }

  jet::Database& db_;
  const SafeDirectory& root_;
  const jet::TableDef& table_;
  // Must stay declared before path_, whose initializer reads it: members are initialized in the
  // order of declaration.
  std::string dir_name_;
  std::string path_;
  // Empty until the first Put, so a table with nothing to extract leaves no directory behind.
  std::optional<SafeDirectory> dir_;
  std::ostream& log_;
  std::ostream& errors_;
};

std::vector<std::string> TableExtract::PrimaryKey() const {
  auto indexes = table_.Indexes();
  // Unreadable indexes are treated like a missing key: rows are numbered and the extraction goes
  // on.
  if (!indexes.ok()) return {};
  for (const jet::Index& index : *indexes) {
    if (!index.Primary()) continue;
    std::vector<std::string> names;
    for (const jet::IndexField& f : index.Fields()) names.push_back(f.name);
    return names;
  }
  return {};
}

// Joins the key's values with underscores: 7 and "A/B" give "7_A_B". Keys that come out alike
// share a directory, where WriteNew keeps their files apart.
std::string TableExtract::RowKey(const std::vector<std::string>& key,
                                 const jet::Recordset& rs, int64_t row) const {
  const std::string number = std::to_string(row);
  std::string text;
  for (const std::string& name : key) {
    const jet::Field* found = nullptr;
    for (const jet::Field& f : rs.Fields()) {
      if (f.Name() == name) found = &f;
    }
    // One missing or Null part drops the whole key for the row number, as the remaining parts
    // might not tell rows apart.
    if (found == nullptr || jet::IsNull(found->Value())) return number;
    if (!text.empty()) text += '_';
    text += jet::FormatValue(found->Value());
  }
  return key.empty() ? number : SafeComponent(text, number);
}

bool TableExtract::WriteValue(const std::string& row_key,
                              const jet::Field& field, const jet::Binary& value,
                              int64_t row) {
  jet::Bytes bytes(reinterpret_cast<const std::byte*>(value.bytes.data()),
                   value.bytes.size());
  jet::Result<jet::OleObject> ole = jet::ReadOleObject(bytes);
  // An error here ends this value only. An object in which no file is found is not an error: found
  // is false, and the content is still written, with the reason in its line.
  if (!ole.ok()) return Fail(row, field.Name(), ole.error().ToString());
  const std::string field_dir = SafeComponent(field.Name(), "field");
  const jet::ContentInfo& info = jet::ContentInfoOf(ole->kind);
  const std::string plain = field_dir + "." + info.extension;
  // The object's own file name is used only when a file was found in it. Otherwise the file is
  // called after its field and content, as in "Photo.jpg" for a field Photo holding a JPEG whose
  // listed extension is jpg.
  const std::string name = ole->found && !ole->file_name.empty()
                               ? SafeFileName(ole->file_name, plain)
                               : plain;
  // The stored name may hold line breaks and control characters: the line
  // names the file by the name it was given.
  if (!ole->file_name.empty()) ole->file_name = name;
  std::string description = jet::DescribeOleObject(*ole);
  if (description.empty()) {
    description = std::string(info.description) + ", " +
                  jet::SizeText(ole->content.size());
  }
  if (!ole->found) description += " (kept raw: " + ole->reason + ")";

  return Put(row_key, field, name, ole->content, description, row);
}

bool TableExtract::WriteAttachments(const std::string& row_key,
                                    const jet::Field& field,
                                    const jet::Attachments& files,
                                    int64_t row) {
  const std::string field_dir = SafeComponent(field.Name(), "field");
  bool ok = true;
  for (const jet::File& file : files.files) {
    jet::Result<std::vector<uint8_t>> bytes = jet::AttachmentFileBytes(file);
    // A damaged attachment is reported and skipped, and the row's other files are still written.
    if (!bytes.ok()) {
      ok = Fail(row, field.Name(), bytes.error().ToString());
      continue;
    }
    jet::Bytes data(reinterpret_cast<const std::byte*>(bytes->data()),
                    bytes->size());
    const jet::ContentKind kind = jet::IdentifyContent(data);
    // The stored type is the extension Access recorded; a file without a
    // name is called after its field.
    std::string ext = SafeFileName(file.type, "");
    // A type no extension is that long: the content's own is used instead,
    // so the fallback name stays within the length names are cut to.
    if (ext.empty() || ext.size() >= kMaxExtensionBytes) {
      ext = jet::ContentInfoOf(kind).extension;
    }
    const std::string name = SafeFileName(file.name, field_dir + "." + ext);
    // This object is filled only to be described, so that attachments and OLE objects get their
    // log text from the same function.
    jet::OleObject content;
    content.found = true;
    content.kind = kind;
    content.image = jet::ReadImageSize(kind, data);
    content.content = data;
    const std::string description = jet::DescribeOleObject(content);
    // Put stands left of && so that it runs even after an earlier failure. The other way round,
    // one bad file would stop the rest from being written.
    ok = Put(row_key, field, name, data, description, row) && ok;
  }
  return ok;
}

bool TableExtract::Put(const std::string& row_key, const jet::Field& field,
                       const std::string& name, jet::Bytes data,
                       const std::string& description, int64_t row) {
  const std::string field_dir = SafeComponent(field.Name(), "field");
  std::string error;
  if (!dir_) {
    dir_ = root_.Sub(dir_name_, &error);
    if (!dir_) return Fail(row, field.Name(), error);
  }
  // Each step runs only if the one before it succeeded, so error still holds the first failure's
  // text when written is tested.
  std::optional<SafeDirectory> key_dir = dir_->Sub(row_key, &error);
  std::optional<SafeDirectory> leaf;
  if (key_dir) leaf = key_dir->Sub(field_dir, &error);
  std::optional<std::string> written;
  if (leaf) written = leaf->WriteNew(name, data, &error);
  if (!written) return Fail(row, field.Name(), error);
  // Class names and types come from the file: shown escaped, like names.
  log_ << OutText()(path_ + "/" + row_key + "/" + field_dir + "/" + *written)
       << "\t" << OutText()(description) << "\n";
  return true;
}

// Goes through the rows once, handing each filled binary or attachment field to WriteValue or
// WriteAttachments, which both end in Put. A failed value makes the result false but does not stop
// the loop.
bool TableExtract::Run() {
  auto fields = table_.Fields();
  if (!fields.ok()) return Fail(0, "", fields.error().ToString());
  bool any = false;
  for (const jet::Field& f : *fields) {
    any = any || f.TypeInfo().decoding == jet::Decoding::kLongBinary ||
          f.Type() == jet::kTypeComplex;
  }
  // A table whose field types can hold no files is done without being opened, and counts as a
  // success.
  if (!any) return true;
  const std::vector<std::string> key = PrimaryKey();
  auto opened = db_.OpenTable(table_.Name());
  if (!opened.ok()) return Fail(0, "", opened.error().ToString());
  std::shared_ptr<jet::Recordset> rs = std::move(opened).value();
  bool ok = true;
  // Rows count from 1 and include those without files, so a number used as a directory name is the
  // row's place in reading order.
  for (int64_t row = 1; !rs->Eof(); ++row) {
    // Made when the first filled field needs it and then shared, so all files of a row land under
    // one directory.
    std::string row_key;
    for (const jet::Field& f : rs->Fields()) {
      // The complex type also covers values that are not attachments. Those fail this test and,
      // unless stored as long binary, are passed over below.
      if (const auto* files = std::get_if<jet::Attachments>(&f.Value())) {
        if (files->files.empty()) continue;
        if (row_key.empty()) row_key = RowKey(key, *rs, row);
        ok = WriteAttachments(row_key, f, *files, row) && ok;
        continue;
      }
      if (f.TypeInfo().decoding != jet::Decoding::kLongBinary) continue;
      const auto* bin = std::get_if<jet::Binary>(&f.Value());
      if (bin == nullptr || bin->bytes.empty()) continue;
      if (row_key.empty()) row_key = RowKey(key, *rs, row);
      ok = WriteValue(row_key, f, *bin, row) && ok;
    }
    jet::Status moved = rs->MoveNext();
    if (!moved.ok()) {
      // The move failed on the way to the next row, hence row + 1. Without a current row to go on
      // from, the table ends here, and files already written stay.
      ok = Fail(row + 1, "", moved.error().ToString());
      break;
    }
  }
  rs->Close();
  return ok;
}

}  // namespace

int ExtractFiles(jet::Database& db, const std::vector<std::string>& tables,
                 const std::string& out_dir, std::ostream& log,
                 std::ostream& errors) {
  std::string error;
  std::optional<SafeDirectory> root = SafeDirectory::Open(out_dir, &error);
  if (!root) {
    errors << "opendb-cli: " << ErrText()(error) << "\n";
    return kExitFailed;
  }
  std::vector<const jet::TableDef*> chosen;
  bool ok = true;
  if (tables.empty()) {
    // A linked table's objects are its source's: extract that file.
    for (const jet::TableDef& t : db.TableDefs()) {
      // Linked tables are left out only of this default choice. One named in tables is still
      // looked up and extracted.
      if (!t.IsSystem() && !t.IsLinked()) chosen.push_back(&t);
    }
  }
  for (const std::string& name : tables) {
    const jet::TableDef* found = nullptr;
    for (const jet::TableDef& t : db.TableDefs()) {
      // Names match without regard to case, so "orders" finds Orders.
      if (jet::CaseFolded(t.Name()) == jet::CaseFolded(name)) found = &t;
    }
    if (found == nullptr) {
      errors << "opendb-cli: "
             << ErrText()(jet::Error::TableNotFound(name).ToString()) << "\n";
      // An unknown name spoils the exit code, but the other tables are still extracted.
      ok = false;
      continue;
    }
    chosen.push_back(found);
  }
  for (const jet::TableDef* t : chosen) {
    // Run comes before && so that each chosen table is tried whatever happened to the ones before
    // it.
    ok = TableExtract(db, *root, out_dir, *t, log, errors).Run() && ok;
  }
  // Any failure gives kExitFailed, even when other files were written: there is no partial code
  // here as there is in ExportAllTables.
  return ok ? kExitOk : kExitFailed;
}

}  // namespace cli
