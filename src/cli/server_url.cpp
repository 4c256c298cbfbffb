// The URLs `opendb-cli convert` takes for a server: a MySQL/MariaDB URL
// read into its parts, and the password kept out of every message.
#include "cli/server_url.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace cli {
namespace {

// Reads a MySQL or MariaDB URL into its parts, and blots out passwords in URLs and messages. The
// parser splits at the delimiters first and percent-decodes each piece afterwards, returning an
// error at the first piece it cannot read. The password functions do not use the parser: they scan
// the raw text, so they also work on URLs it refuses, PostgreSQL ones included. One overwrites the
// bytes in place, so the URL must be parsed or copied before that call.
jet::Error BadUrl(std::string_view why) {
  return jet::Error(jet::kErrCannotOpen,
                    "the MySQL URL could not be read: " + std::string(why));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The part between "//" and the first '/', '?' or '#' after it.
std::string_view Authority(std::string_view url) {
  size_t start = url.find("://");
  if (start == std::string_view::npos) return {};
  url.remove_prefix(start + 3);
  return url.substr(0, url.find_first_of("/?#"));
}

// The password as written in the authority: after the user's ':' and
// before the last '@'.
std::optional<std::string_view> RawPassword(std::string_view authority) {
  // The last '@' ends the user part and the first ':' within it starts the password, so
  // "u:a:b@c@h" yields "a:b@c". "u:@h" yields an empty password, not nullopt.
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view userinfo = authority.substr(0, at);
  size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return userinfo.substr(colon + 1);
}

// Every password `url` holds as written: the authority's, and the value
// of each password= parameter (libpq takes one there too).
std::vector<std::string_view> RawPasswords(std::string_view url) {
  // The views point into `url` itself; BlankUrlPassword relies on this to find the bytes to
  // overwrite.
  std::vector<std::string_view> out;
  if (auto raw = RawPassword(Authority(url))) out.push_back(*raw);
  size_t query = url.find('?');
  if (query == std::string_view::npos) return out;
  std::string_view rest = url.substr(query + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest.remove_prefix(amp == std::string_view::npos ? rest.size() : amp + 1);
    if (pair.starts_with("password=")) out.push_back(pair.substr(9));
  }
  return out;
}

void ReplaceAll(std::string* text, std::string_view what) {
  // An empty search text would match at every position and the loop would never end.
  if (what.empty()) return;
  // The search resumes after the three stars just written, so a password that is itself "*" does
  // not match its own replacement again.
  for (size_t at = text->find(what); at != std::string::npos;
       at = text->find(what, at + 3)) {
    text->replace(at, what.size(), "***");
  }
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape needs two more characters, so a text ending in "%4" fails. "%41" gives 4 * 16 + 1
    // = 65, the letter A.
    if (text.size() - i < 3) return std::nullopt;
    int hi = HexDigit(text[i + 1]);
    int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

jet::Result<MysqlUrl> ParseMysqlUrl(std::string_view url) {
  std::string_view rest;
  for (std::string_view scheme : {"mysql://", "mariadb://"}) {
    if (url.starts_with(scheme)) rest = url.substr(scheme.size());
  }
  if (rest.empty()) return BadUrl("it does not begin with mysql://");
  if (rest.find('#') != std::string_view::npos) {
    return BadUrl("it has a fragment (#), which names nothing here");
  }
  MysqlUrl out;
  size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);

  // Splitting before decoding lets a user name or password hold a delimiter in escaped form: "%3A"
  // in the user name does not start the password.
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    size_t colon = userinfo.find(':');
    auto user = PercentDecode(userinfo.substr(0, colon));
    if (!user) return BadUrl("bad percent escape in the user name");
    out.user = *user;
    if (colon != std::string_view::npos) {
      auto password = PercentDecode(userinfo.substr(colon + 1));
      if (!password) return BadUrl("bad percent escape in the password");
      out.password = *password;
    }
  }
  // HOST[:PORT]; a bracketed IPv6 address keeps its colons.
  std::string_view host = authority;
  // A colon with a ']' after it lies inside an IPv6 address. "[::1]" therefore has no port, while
  // "[::1]:3307" gives port 3307.
  size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos &&
      authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    unsigned value = 0;
    auto [p, ec] =
        std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is not a digit, so "33x" is caught by `p`
    // falling short of the end, and an overflowing number by `ec`.
    if (port.empty() || ec != std::errc() || p != port.data() + port.size() ||
        value == 0 || value > 65535) {
      return BadUrl("the port is not a number from 1 to 65535");
    }
    out.port = value;
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  auto decoded_host = PercentDecode(host);
  if (!decoded_host) return BadUrl("bad percent escape in the host");
  // A plain '/' would have ended the authority, so a socket path can only arrive here escaped:
  // "%2Ftmp%2Fs" becomes the socket "/tmp/s".
  if (decoded_host->starts_with('/')) {
    out.socket = *decoded_host;
  } else {
    out.host = *decoded_host;
  }

  std::string_view path = rest.substr(0, rest.find('?'));
  std::string_view query =
      path.size() < rest.size() ? rest.substr(path.size() + 1) : "";
  if (path.starts_with('/')) path.remove_prefix(1);
  auto database = PercentDecode(path);
  if (!database) return BadUrl("bad percent escape in the database name");
  if (database->empty())
    return BadUrl("it names no database (mysql://.../DATABASE)");
  // Checked after decoding, so both "a/b" and "a%2Fb" are refused.
  if (database->find('/') != std::string::npos) {
    return BadUrl("the database name holds a '/'");
  }
  out.database = *database;

  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    auto value =
        PercentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (!value) return BadUrl("bad percent escape in a parameter");
    // A socket given here replaces one taken from the host, and a later socket= replaces an
    // earlier one.
    if (key == "socket") {
      out.socket = *value;
    } else {
      return BadUrl("unknown parameter '" + std::string(key) +
                    "' (socket= is the one it takes)");
    }
  }
  return out;
}

void BlankUrlPassword(char* arg) {
  std::string_view url(arg);
  bool server = false;
  for (std::string_view scheme :
       {"postgresql://", "postgres://", "mysql://", "mariadb://"}) {
    server = server || url.starts_with(scheme);
  }
  if (!server) return;
  for (std::string_view raw : RawPasswords(url)) {
    // The length stays the same, so the views still to come keep pointing at the right bytes.
    std::fill_n(arg + (raw.data() - url.data()), raw.size(), 'x');
  }
}

std::string HidePassword(std::string message, std::string_view url) {
  for (std::string_view raw : RawPasswords(url)) {
    // A message may quote the password in either form, so "p%40q" is looked for as "p@q" and as
    // written. If it does not decode, only the written form is replaced.
    if (auto decoded = PercentDecode(raw)) ReplaceAll(&message, *decoded);
    ReplaceAll(&message, raw);
  }
  return message;
}

}  // namespace cli
