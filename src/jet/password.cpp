// Database passwords: the connect text, and the check against the header.
#include "jet/password.h"

#include <algorithm>
#include <cctype>

namespace jet {

namespace {

// Returns a view into the caller's text, so nothing is copied; text that is all spaces comes back
// empty.
std::string_view TrimSpace(std::string_view s) {
  // The cast matters: isspace is undefined for a negative value, which a byte above 0x7F would be
  // where char is signed.
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

// Compares byte by byte with case folded, so "pwd" matches "PWD". Neither side is trimmed here:
// ValueStart trims the key it found first.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Where the value of the first part keyed `key` starts, or npos.
size_t ValueStart(std::string_view connect, std::string_view key) {
  size_t pos = 0;
  // A text ending in ';' leaves pos equal to the size, which substr still accepts as one last
  // empty part; after a part without a closing ';' pos is size + 1 and the loop ends.
  while (pos <= connect.size()) {
    size_t end = connect.find(';', pos);
    if (end == std::string_view::npos) end = connect.size();
    std::string_view part = connect.substr(pos, end - pos);
    size_t eq = part.find('=');
    // In "MS Access;PWD=a" the first part has no '=' and is passed over; the second starts at 10
    // with its '=' at 3, so the value starts at 14.
    if (eq != std::string_view::npos &&
        SameKey(TrimSpace(part.substr(0, eq)), key))
      return pos + eq + 1;
    pos = end + 1;
  }
  return std::string_view::npos;
}

// True when `text` begins with "KEY=": a word of ASCII letters, digits and
// '_', with spaces around it or between words, then '='. Anything else after
// a ';' in a stored password ("a;b", "a;;", "a;=b") stays the password's.
bool StartsWithKey(std::string_view text) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view key = TrimSpace(text.substr(0, eq));
  if (key.empty()) return false;
  for (char c : key) {
    bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                (c >= '0' && c <= '9') || c == '_' || c == ' ';
    if (!word) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ConnectValue(std::string_view connect,
                                        std::string_view key) {
  size_t start = ValueStart(connect, key);
  if (start == std::string_view::npos) return std::nullopt;
  // Without a later ';' find gives npos, and the oversized count is cut by substr to the rest of
  // the text.
  return std::string(connect.substr(start, connect.find(';', start) - start));
}

std::optional<std::string> ConnectPassword(std::string_view connect) {
  size_t start = ValueStart(connect, "PWD");
  if (start == std::string_view::npos) return std::nullopt;
  return std::string(connect.substr(start));
}

std::optional<std::string> StoredConnectPassword(std::string_view connect) {
  size_t start = ValueStart(connect, "PWD");
  if (start == std::string_view::npos) return std::nullopt;
  size_t end = connect.find(';', start);
  // With "PWD=a;b;DATABASE=y", the text after the first ';' has "b;DATABASE" before its '=', and
  // the ';' in it rules out a key. The next ';' is followed by "DATABASE=", so the value is "a;b".
  while (end != std::string_view::npos &&
         !StartsWithKey(connect.substr(end + 1)))
    end = connect.find(';', end + 1);
  return std::string(connect.substr(start, end - start));
}

namespace {

// The stored password as UTF-8, padding dropped.
std::string StoredPassword(const Header& h, const CodePage& code_page) {
  std::string out;
  if (h.format->jet3) {
    size_t n = 0;
    while (n < h.password_len && h.password[n] != 0) ++n;
    code_page.Append(
        Bytes(reinterpret_cast<const std::byte*>(h.password.data()), n), &out);
  } else {
    size_t n = 0;
    // Steps by whole UTF-16 units, since an ASCII character has one zero byte of its own: 41 00 42
    // 00 00 00 stops at n = 4. An odd last byte is not read.
    while (n + 1 < h.password_len &&
           (h.password[n] != 0 || h.password[n + 1] != 0))
      n += 2;
    AppendUtf16Le(
        Bytes(reinterpret_cast<const std::byte*>(h.password.data()), n), &out);
  }
  return out;
}

}  // namespace

bool HasStoredPassword(const Header& h) {
  for (size_t i = 0; i < h.password_len; ++i) {
    if (h.password[i] != 0) return true;
  }
  return false;
}

Status CheckPassword(const Header& h, const CodePage& code_page,
                     const std::optional<std::string>& given) {
  // A file without a password opens whatever was given.
  if (!HasStoredPassword(h)) return Status::Ok();
  if (!given || given->empty()) return Error::NotValidPassword();
  std::string stored = StoredPassword(h, code_page);
  // Compare in constant time over the longer length.
  size_t n = std::max(stored.size(), given->size());
  // The lengths must count by themselves: the loop pads the shorter text with zeros, so "ab" and
  // "ab" plus a zero byte would otherwise match.
  unsigned diff = stored.size() != given->size() ? 1u : 0u;
  for (size_t i = 0; i < n; ++i) {
    unsigned a = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0u;
    unsigned b =
        i < given->size() ? static_cast<unsigned char>((*given)[i]) : 0u;
    // Differences gather here without an early exit, so the place of the first mismatch does not
    // change the number of rounds.
    diff |= a ^ b;
  }
  std::fill(stored.begin(), stored.end(), '\0');
  if (diff != 0) return Error::NotValidPassword();
  return Status::Ok();
}

}  // namespace jet
