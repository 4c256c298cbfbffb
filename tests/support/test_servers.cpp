// The PostgreSQL and MariaDB servers scripts/with-servers.sh starts for the
// tests.
#include "support/test_servers.h"

#include <libpq-fe.h>
#include <mysql.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/server_url.h"

namespace test_support {

// Gives a test its own schema (PostgreSQL) or database (MySQL) on a server found through
// environment variables, and returns query answers as text rows. ServerUrl finds the server or
// says why there is none. The ServerDatabase constructor then connects, creates the namespace and
// makes it current, setting connection_ only once every step has succeeded. Query and Value send
// SQL through the Connection interface, which hides the two client libraries, and the destructor
// drops the namespace. Setup and query errors become gtest failures rather than exceptions.
const char* ServerName(Server server) {
  return server == Server::kPostgresql ? "PostgreSQL" : "MySQL";
}

// A variable that is set but empty counts as unset. `why` is written only when the result is "",
// and must then point to a string.
std::string ServerUrl(Server server, std::string* why) {
  const bool pg = server == Server::kPostgresql;
  const char* url =
      std::getenv(pg ? "OPENDB_TEST_POSTGRESQL_URL" : "OPENDB_TEST_MYSQL_URL");
  if (url != nullptr && *url != '\0') return url;
  const char* error = std::getenv(pg ? "OPENDB_TEST_POSTGRESQL_ERROR"
                                     : "OPENDB_TEST_MYSQL_ERROR");
  *why = std::string("no ") + ServerName(server) + " test server: " +
         (error != nullptr && *error != '\0'
              ? std::string(error)
              : std::string("the tests run without scripts/with-servers.sh, "
                            "which starts one"));
  return "";
}

// Only the exact text "true" counts; "1" or "TRUE" gives false.
bool ServerRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

class ServerDatabase::Connection {
 public:
  // Virtual, so that destroying a connection through this base still closes the client library's
  // handle.
  virtual ~Connection() = default;
  // The answer's rows, or nullopt with `error` set.
  virtual std::optional<std::vector<TextRow>> Run(const std::string& sql,
                                                  std::string* error) = 0;
};

namespace {

// Owns the handle it is given and closes it when destroyed.
class PgConnection : public ServerDatabase::Connection {
 public:
  explicit PgConnection(PGconn* c) : c_(c) {}
  ~PgConnection() override { PQfinish(c_); }
  std::optional<std::vector<TextRow>> Run(const std::string& sql,
                                          std::string* error) override {
    PGresult* r = PQexec(c_, sql.c_str());
    ExecStatusType s = PQresultStatus(r);
    // A statement without rows ends as PGRES_COMMAND_OK and gives an empty list, not nullopt. The
    // error text belongs to the result, so it is copied before PQclear.
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
      *error = PQresultErrorMessage(r);
      PQclear(r);
      return std::nullopt;
    }
    std::vector<TextRow> rows;
    for (int i = 0; i < PQntuples(r); ++i) {
      TextRow row;
      for (int j = 0; j < PQnfields(r); ++j) {
        // PQgetvalue gives an empty string for a null too, so only this check keeps the two apart.
        if (PQgetisnull(r, i, j)) {
          row.push_back(std::nullopt);
        } else {
          row.push_back(std::string(PQgetvalue(r, i, j),
                                    static_cast<size_t>(PQgetlength(r, i, j))));
        }
      }
      rows.push_back(std::move(row));
    }
    PQclear(r);
    return rows;
  }

 private:
  PGconn* c_;
};

class MyConnection : public ServerDatabase::Connection {
 public:
  explicit MyConnection(MYSQL* c) : c_(c) {}
  ~MyConnection() override { mysql_close(c_); }
  std::optional<std::vector<TextRow>> Run(const std::string& sql,
                                          std::string* error) override {
    if (mysql_real_query(c_, sql.data(), sql.size()) != 0) {
      *error = mysql_error(c_);
      return std::nullopt;
    }
    std::vector<TextRow> rows;
    MYSQL_RES* res = mysql_store_result(c_);
    if (res == nullptr) return rows;
    unsigned n = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
      // The lengths hold only for the row just fetched, so they are asked for again each time.
      // With them, values containing zero bytes are copied whole.
      unsigned long* lengths = mysql_fetch_lengths(res);
      TextRow out;
      for (unsigned j = 0; j < n; ++j) {
        if (row[j] == nullptr) {
          out.push_back(std::nullopt);
        } else {
          out.push_back(std::string(row[j], lengths[j]));
        }
      }
      rows.push_back(std::move(out));
    }
    mysql_free_result(res);
    return rows;
  }

 private:
  MYSQL* c_;
};

// The test's name as an identifier: letters, digits and '_', lower case,
// short enough for either server, the process id after it.
std::string NameForTest() {
  const ::testing::TestInfo* info =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string raw = info != nullptr ? std::string(info->test_suite_name()) +
                                          "_" + info->name()
                                    : "test";
  // With the prefix, the name stops at 40 characters, leaving room for '_' and the process id.
  // "ScanTest" and "Reads" in process 123 give "t_scantest_reads_123". No quote character can get
  // in, so the SQL below can quote the name without escaping.
  std::string name = "t_";
  for (char c : raw) {
    if (name.size() >= 40) break;
    bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      word = true;
    }
    name.push_back(word ? c : '_');
  }
  return name + "_" + std::to_string(getpid());
}

}  // namespace

ServerDatabase::ServerDatabase(Server server, const std::string& url)
    : server_(server), name_(NameForTest()), url_(url) {
  std::string error;
  if (server == Server::kPostgresql) {
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      ADD_FAILURE() << "PostgreSQL: " << PQerrorMessage(c);
      // A failed connection still has a handle to free, and its message must be read first.
      PQfinish(c);
      return;
    }
    auto conn = std::make_unique<PgConnection>(c);
    // The drop clears a leftover schema of the same name, with its notice silenced by the first
    // statement. Setting search_path last makes unqualified table names land in the new schema.
    for (const std::string& sql : std::vector<std::string>{
             "SET client_min_messages = warning",
             "DROP SCHEMA IF EXISTS \"" + name_ + "\" CASCADE",
             "CREATE SCHEMA \"" + name_ + "\"",
             "SET search_path TO \"" + name_ + "\""}) {
      if (!conn->Run(sql, &error)) {
        ADD_FAILURE() << "PostgreSQL: " << error;
        return;
      }
    }
    connection_ = std::move(conn);
    return;
  }
  auto parts = cli::ParseMysqlUrl(url);
  if (!parts.ok()) {
    ADD_FAILURE() << parts.error().description();
    return;
  }
  MYSQL* c = mysql_init(nullptr);
  // Must come before connecting, when the option takes effect.
  mysql_optionsv(c, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(c, "localhost", parts->user.c_str(),
                         parts->password ? parts->password->c_str() : nullptr,
                         nullptr, 0, parts->socket.c_str(), 0) == nullptr) {
    ADD_FAILURE() << "MySQL: " << mysql_error(c);
    mysql_close(c);
    return;
  }
  auto conn = std::make_unique<MyConnection>(c);
  // Names are in backticks because double quotes delimit identifiers only after the last statement
  // adds ANSI_QUOTES to the session's existing modes.
  for (const std::string& sql : std::vector<std::string>{
           "DROP DATABASE IF EXISTS `" + name_ + "`",
           "CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4",
           "USE `" + name_ + "`",
           "SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')"}) {
    if (!conn->Run(sql, &error)) {
      ADD_FAILURE() << "MySQL: " << error;
      return;
    }
  }
  // Swaps what follows the last '/' for the new database: ".../old" becomes ".../t_x_12". For
  // PostgreSQL url_ stays as given.
  url_ = url.substr(0, url.rfind('/') + 1) + name_;
  connection_ = std::move(conn);
}

// Without a connection there is nothing to drop through. An error from the drop is ignored.
ServerDatabase::~ServerDatabase() {
  if (connection_ == nullptr) return;
  std::string error;
  (void)connection_->Run(server_ == Server::kPostgresql
                             ? "DROP SCHEMA \"" + name_ + "\" CASCADE"
                             : "DROP DATABASE `" + name_ + "`",
                         &error);
}

// After a failed setup this returns no rows without a second failure, since the constructor has
// already reported one.
std::vector<TextRow> ServerDatabase::Query(const std::string& sql) {
  if (connection_ == nullptr) return {};
  std::string error;
  auto rows = connection_->Run(sql, &error);
  if (!rows) {
    ADD_FAILURE() << ServerName(server_) << ": " << error << "\n  in " << sql;
    return {};
  }
  return *rows;
}

// The first cell of the first row. No rows, an SQL null and a failed query all give "NULL".
std::string ServerDatabase::Value(const std::string& sql) {
  std::vector<TextRow> rows = Query(sql);
  if (rows.empty() || rows[0].empty() || !rows[0][0]) return "NULL";
  return *rows[0][0];
}

}  // namespace test_support
