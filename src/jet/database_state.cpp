// Where a linked table's source file is looked for, and its opening.
#include "jet/database_state.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "jet/data_page.h"
#include "jet/password.h"

namespace jet {

bool NameEquals(std::string_view a, std::string_view b) {
  return a == b || CaseFolded(a) == CaseFolded(b);
}

namespace {

// The file name at the end of a path written on Windows or here.
std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A path that names a drive ("C:\data") or a server ("\\host\share"),
// or starts at the root of the current drive: none of these is here.
bool IsWindowsAbsolute(std::string_view path) {
  if (!path.empty() && path[0] == '\\') return true;
  return path.size() >= 2 && path[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(path[0]));
}

// The files a link whose stored path is `stored` may name, in the order
// they are tried. A relative stored path is taken from `directory`, the
// linking database's own, never from the current directory; an empty
// `directory` (a database held in memory without a name) has nothing
// beside it.
std::vector<std::string> LinkCandidates(const std::string& stored,
                                        const std::filesystem::path& directory,
                                        LinkPolicy policy) {
  std::vector<std::filesystem::path> paths;
  if (policy == LinkPolicy::kStored && !stored.empty()) {
    if (stored[0] == '/') {
      paths.emplace_back(stored);
    } else if (!IsWindowsAbsolute(stored) && !directory.empty()) {
      std::string relative = stored;
      std::replace(relative.begin(), relative.end(), '\\', '/');
      paths.push_back(directory / relative);
    }
  }
  std::string base = BaseName(stored);
  if (!directory.empty() && !base.empty() && base != "." && base != "..") {
    paths.push_back(directory / base);
  }
  std::vector<std::string> candidates;
  for (const std::filesystem::path& p : paths) {
    std::string c = p.lexically_normal().string();
    if (std::find(candidates.begin(), candidates.end(), c) == candidates.end())
      candidates.push_back(std::move(c));
  }
  return candidates;
}

// The kind of source a connect text names ("Excel 8.0" in "Excel 8.0;
// HDR=YES;DATABASE=..."), empty for an Access link. Only a first part
// without '=' is a kind: in "PWD=secret;DATABASE=..." the first part is a
// password and must never reach a message.
std::string SourceKind(std::string_view connect) {
  std::string_view kind = connect.substr(0, connect.find(';'));
  if (kind.find('=') != std::string_view::npos) return "";
  while (!kind.empty() && std::isspace(static_cast<unsigned char>(kind[0])))
    kind.remove_prefix(1);
  while (!kind.empty() && std::isspace(static_cast<unsigned char>(kind.back())))
    kind.remove_suffix(1);
  return std::string(kind);
}

// The DSN an ODBC connect text names, or nullopt when it names none or the
// value could not be a DSN (ODBC forbids these characters in one), so that
// a crafted "DSN=PWD=secret" shows nothing of the text.
std::optional<std::string> DsnName(std::string_view connect) {
  std::optional<std::string> dsn = ConnectValue(connect, "DSN");
  if (!dsn || dsn->empty()) return std::nullopt;
  for (char c : *dsn) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("[]{}(),;?*=!@\\").find(c) != std::string_view::npos)
      return std::nullopt;
  }
  return dsn;
}

}  // namespace

const std::vector<uint32_t>& DatabaseState::DataPagesOwnedBy(
    uint32_t tdef) const {
  if (!owned_pages) {
    owned_pages.emplace();
    const uint32_t count = pages->page_count();
    constexpr uint32_t kReleaseRun = 64;
    for (uint32_t n = 1; n < count; ++n) {
      if (n % kReleaseRun == 0) pages->Release(n - kReleaseRun, kReleaseRun);
      Result<Page> page = pages->Read(n);
      if (!page.ok() || page->size() < 8 || page->kind() != kDataPage) continue;
      const uint32_t owner = DecodeU32Le(page->bytes.data() + 4);
      (*owned_pages)[owner].push_back(n);
    }
  }
  static const std::vector<uint32_t> kNone;
  auto it = owned_pages->find(tdef);
  return it == owned_pages->end() ? kNone : it->second;
}

Result<std::pair<std::shared_ptr<Database>, std::string>>
DatabaseState::LinkedSource(size_t index) const {
  const CatalogEntry& e = catalog[index];
  if (settings.links == LinkPolicy::kNone) {
    return Error(kErrCannotOpen, "Could not open the source of table '" +
                                     e.name + "': links are not followed.");
  }
  if (e.type == kObjOdbcTable) {
    return Error(
        kErrOdbcFailed,
        "ODBC--connection to '" + DsnName(e.connect).value_or(e.name) +
            "' failed: table '" + e.name +
            "' is linked through ODBC, which this program cannot read.");
  }
  std::string kind = SourceKind(e.connect);
  if (!kind.empty() && !NameEquals(kind, "MS Access")) {
    return Error(kErrNoIsam, "Could not find installable ISAM: table '" +
                                 e.name + "' is linked to a '" + kind +
                                 "' source, which this program cannot read.");
  }
  // A file linked to itself, or files linked round a ring, would be
  // opened again at every step; real links are never this deep.
  constexpr int kMaxLinkDepth = 8;
  if (link_depth >= kMaxLinkDepth) {
    return Error(kErrCannotOpen,
                 "Could not open the source of table '" + e.name +
                     "': its links lead back to a file already open.");
  }
  std::string stored = e.database;
  if (stored.empty()) stored = ConnectValue(e.connect, "DATABASE").value_or("");
  std::string connect;
  if (auto pwd = StoredConnectPassword(e.connect)) connect = ";PWD=" + *pwd;

  std::vector<std::string> candidates =
      LinkCandidates(stored, directory, settings.links);
  const Error* failure = nullptr;
  for (const std::string& candidate : candidates) {
    auto key = std::make_pair(candidate, connect);
    auto it = sources.find(key);
    if (it == sources.end()) {
      it = sources.emplace(key, OpenSource(candidate, connect)).first;
    }
    if (it->second.ok()) return std::make_pair(*it->second, e.foreign_name);
    // A file that is there but fails says more than one that is not.
    if (failure == nullptr && it->second.error().number() != kErrFileNotFound) {
      failure = &it->second.error();
    }
  }
  if (failure != nullptr) return *failure;
  if (settings.links == LinkPolicy::kBeside && !candidates.empty())
    return Error::FileNotFound(candidates.back());
  return Error::FileNotFound(stored);
}

}  // namespace jet
