// The URLs `opendb-cli convert` takes for a server: a MySQL/MariaDB URL
// read into its parts (libpq reads PostgreSQL's itself), and the password
// kept out of every message.
#ifndef OPENDB_CLI_SERVER_URL_H_
#define OPENDB_CLI_SERVER_URL_H_

#include <optional>
#include <string>
#include <string_view>

#include "jet/error.h"

namespace cli {

// mysql://[USER[:PASSWORD]@][HOST][:PORT]/DATABASE[?socket=PATH]
// (mariadb:// the same). Every part is percent-decoded; a HOST that
// decodes to an absolute path ("%2Frun%2Fmysqld%2Fmysqld.sock") is the
// server's Unix socket, as is the socket parameter. Parts left out are
// left to the client library's option files and defaults.
struct MysqlUrl {
  std::string user;
  std::optional<std::string> password;
  std::string host;
  unsigned port = 0;
  std::string socket;
  std::string database;
};

// Fails on a malformed URL (bad percent escape, port, parameter, no
// database) with a message that quotes no part of it but a parameter's
// name.
jet::Result<MysqlUrl> ParseMysqlUrl(std::string_view url);

// `message` with the password of `url` (in its user part or a password=
// parameter, as written and percent-decoded) replaced by "***" wherever it
// appears: a client library's error may
// quote the text it could not read.
std::string HidePassword(std::string message, std::string_view url);

// Overwrites the password of a server URL (postgresql://, postgres://,
// mysql://, mariadb://; in its user part or a password= parameter) in
// `arg` with as many 'x's, in place: a password
// given on the command line leaves what ps shows of it from then on, as
// the mysql client does. Anything else is left as it is.
void BlankUrlPassword(char* arg);

// %XX decoded; nullopt for a '%' not followed by two hex digits.
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace cli

#endif  // OPENDB_CLI_SERVER_URL_H_
