// The PostgreSQL and MariaDB servers scripts/with-servers.sh starts for the
// tests: their URLs, a database of each test's own on them, and queries
// whose answers come back as text.
#ifndef OPENDB_TESTS_SUPPORT_TEST_SERVERS_H_
#define OPENDB_TESTS_SUPPORT_TEST_SERVERS_H_

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace test_support {

enum class Server { kPostgresql, kMysql };

const char* ServerName(Server server);
// The name in test listings: "PostgreSQL", not "4-byte object".
inline void PrintTo(Server server, std::ostream* os) {
  *os << ServerName(server);
}

// The test server's URL (OPENDB_TEST_POSTGRESQL_URL, OPENDB_TEST_MYSQL_URL);
// empty with `why` set when there is none: with-servers.sh could not start
// it (its reason) or the tests run without it.
std::string ServerUrl(Server server, std::string* why);

// True when CI=true: a test that needs a server fails instead of skipping.
bool ServerRequired();

// In a test body: the server's URL into `url`, or the test skips (fails
// when ServerRequired()) saying why.
#define OPENDB_REQUIRE_SERVER(server, url)                         \
  std::string url;                                                 \
  do {                                                             \
    std::string opendb_why_;                                       \
    url = ::test_support::ServerUrl(server, &opendb_why_);         \
    if (url.empty()) {                                             \
      if (::test_support::ServerRequired()) FAIL() << opendb_why_; \
      GTEST_SKIP() << opendb_why_;                                 \
    }                                                              \
  } while (0)

// One row of a query's answer: each column's text, nullopt for NULL.
using TextRow = std::vector<std::optional<std::string>>;

// A place of the running test's own on a server, dropped with everything
// in it at the end: on PostgreSQL a schema in the test database, on MySQL
// a database. Named after the test and the process, so tests may run side
// by side, and made afresh when a crashed run left one behind.
class ServerDatabase {
 public:
  // Fails the test (ADD_FAILURE) when the server refuses; ok() is then
  // false.
  ServerDatabase(Server server, const std::string& url);
  ~ServerDatabase();
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;

  bool ok() const { return connection_ != nullptr; }
  Server server() const { return server_; }
  // Its name: the schema (PostgreSQL) or database (MySQL).
  const std::string& name() const { return name_; }
  // The URL a target is opened with: on MySQL the one naming this
  // database; on PostgreSQL the server's, with name() as the schema.
  const std::string& url() const { return url_; }

  // Runs `sql` there (PostgreSQL with the schema first in the search
  // path, MySQL with ANSI_QUOTES, so "name" is an identifier in both); the
  // rows of its answer, or ADD_FAILURE and nothing.
  std::vector<TextRow> Query(const std::string& sql);
  // The first column of the first row, or "NULL".
  std::string Value(const std::string& sql);

  class Connection;  // one server's client, in the .cpp

 private:
  Server server_;
  std::string name_;
  std::string url_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace test_support

#endif  // OPENDB_TESTS_SUPPORT_TEST_SERVERS_H_
