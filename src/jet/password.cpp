// Database passwords: the connect text, and the check against the header.
#include "jet/password.h"

#include <algorithm>
#include <cctype>

namespace jet {

std::optional<std::string> ConnectValue(std::string_view connect,
                                        std::string_view key) {
  size_t pos = 0;
  while (pos <= connect.size()) {
    size_t end = connect.find(';', pos);
    if (end == std::string_view::npos) end = connect.size();
    std::string_view part = connect.substr(pos, end - pos);
    size_t eq = part.find('=');
    if (eq != std::string_view::npos) {
      std::string_view k = part.substr(0, eq);
      while (!k.empty() && std::isspace(static_cast<unsigned char>(k.front())))
        k.remove_prefix(1);
      while (!k.empty() && std::isspace(static_cast<unsigned char>(k.back())))
        k.remove_suffix(1);
      if (k.size() == key.size()) {
        bool same = true;
        for (size_t i = 0; i < k.size(); ++i) {
          if (std::toupper(static_cast<unsigned char>(k[i])) !=
              std::toupper(static_cast<unsigned char>(key[i]))) {
            same = false;
            break;
          }
        }
        if (same) return std::string(part.substr(eq + 1));
      }
    }
    pos = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> ConnectPassword(std::string_view connect) {
  return ConnectValue(connect, "PWD");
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
  if (!HasStoredPassword(h)) return Status::Ok();
  if (!given || given->empty()) return Error::NotValidPassword();
  std::string stored = StoredPassword(h, code_page);
  // Compare in constant time over the longer length.
  size_t n = std::max(stored.size(), given->size());
  unsigned diff = stored.size() != given->size() ? 1u : 0u;
  for (size_t i = 0; i < n; ++i) {
    unsigned a = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0u;
    unsigned b =
        i < given->size() ? static_cast<unsigned char>((*given)[i]) : 0u;
    diff |= a ^ b;
  }
  std::fill(stored.begin(), stored.end(), '\0');
  if (diff != 0) return Error::NotValidPassword();
  return Status::Ok();
}

}  // namespace jet
