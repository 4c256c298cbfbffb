// `opendb-cli convert FILE URL` against the real test servers: every
// corpus file converts, and on the Northwind copies the counts and sums
// each server computes equal those of the export of the same tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/corpus_manifest.h"
#include "support/temp_dir.h"
#include "support/test_servers.h"

namespace {

using test_support::Server;
using test_support::ServerDatabase;

std::string ShellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

struct CliRun {
  int status = -1;
  std::string err;
};

// `url` with its password taken out, and the password: the command gets
// it through the client's environment (PGPASSWORD, MYSQL_PWD), where ps
// does not show it.
std::pair<std::string, std::string> SplitPassword(const std::string& url) {
  size_t at = url.find('@');
  size_t colon = url.rfind(':', at);
  if (at == std::string::npos || colon < url.find("://") + 3) return {url, ""};
  return {url.substr(0, colon) + url.substr(at),
          url.substr(colon + 1, at - colon - 1)};
}

// Runs opendb-cli convert FILE URL ARGS with the URL's password in the
// environment and, for an encrypted file, OPENDB_PASSWORD.
CliRun Convert(Server server, const test_support::ScopedTempDir& tmp,
               const std::string& file, const std::string& file_password,
               const std::string& url, const std::string& args) {
  auto [bare, password] = SplitPassword(url);
  std::string env =
      server == Server::kPostgresql ? "PGPASSWORD=" : "MYSQL_PWD=";
  env += ShellQuoted(password);
  if (!file_password.empty()) {
    env += " OPENDB_PASSWORD=" + ShellQuoted(file_password);
  }
  std::string err = tmp.File("err.txt");
  std::string cmd = env + " " + ShellQuoted(OPENDB_CLI) + " convert --quiet " +
                    ShellQuoted(file) + " " + ShellQuoted(bare) + " " + args +
                    " >/dev/null 2>" + ShellQuoted(err);
  int raw = std::system(cmd.c_str());
  CliRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  r.err = text.str();
  return r;
}

// A place of its own for one converted file: on PostgreSQL a schema the
// command makes (--schema), on MySQL a database made here. Dropped when
// done.
class Place {
 public:
  Place(ServerDatabase& db, const std::string& name) : db_(db), name_(name) {
    if (db.server() == Server::kMysql) {
      db.Query("DROP DATABASE IF EXISTS \"" + name_ + "\"");
      db.Query("CREATE DATABASE \"" + name_ + "\" CHARACTER SET utf8mb4");
      url_ = db.url().substr(0, db.url().rfind('/') + 1) + name_;
    } else {
      db.Query("DROP SCHEMA IF EXISTS \"" + name_ + "\" CASCADE");
      url_ = db.url();
      args_ = "--schema " + ShellQuoted(name_);
    }
  }
  ~Place() {
    db_.Query(db_.server() == Server::kMysql
                  ? "DROP DATABASE \"" + name_ + "\""
                  : "DROP SCHEMA IF EXISTS \"" + name_ + "\" CASCADE");
  }
  const std::string& url() const { return url_; }
  const std::string& args() const { return args_; }
  // `table` there, qualified.
  std::string Table(const std::string& table) const {
    return "\"" + name_ + "\".\"" + table + "\"";
  }

 private:
  ServerDatabase& db_;
  std::string name_;
  std::string url_;
  std::string args_;
};

// Each test has the server, the corpus and a database of its own, or
// skips saying which is missing.
class ConvertServerTest : public ::testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    OPENDB_REQUIRE_SERVER(GetParam(), url);
    url_ = url;
    dir_ = test_support::CorpusDir();
    if (dir_.empty()) GTEST_SKIP() << "no corpus at " << OPENDB_CORPUS_DIR;
    db_ = std::make_unique<ServerDatabase>(GetParam(), url_);
    ASSERT_TRUE(db_->ok());
  }

  std::string url_;
  std::string dir_;
  std::unique_ptr<ServerDatabase> db_;
  test_support::ScopedTempDir tmp_;
};

TEST_P(ConvertServerTest, EveryCorpusFileConverts) {
  ServerDatabase& db = *db_;
  const std::string& dir = dir_;
  const test_support::ScopedTempDir& tmp = tmp_;
  int n = 0;
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(dir)) {
    SCOPED_TRACE(f.file);
    Place place(db, db.name() + "_" + std::to_string(++n));
    CliRun r = Convert(GetParam(), tmp, dir + "/" + f.file, f.password,
                       place.url(), place.args());
    // 3: a table that could not be read, or a query kept as text, is
    // named; the rest is converted.
    EXPECT_TRUE(r.status == 0 || r.status == 3) << r.status << ": " << r.err;
    if (r.status == 3) {
      EXPECT_FALSE(r.err.empty());
    }
  }
}

// RFC 4180 rows as the export writes them.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\r') {
      continue;
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      field.push_back(c);
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::vector<std::vector<std::string>> Export(
    const test_support::ScopedTempDir& tmp, const std::string& file,
    const std::string& table) {
  std::string out = tmp.File("export.csv");
  std::string cmd = ShellQuoted(OPENDB_CLI) + " export " + ShellQuoted(file) +
                    " " + ShellQuoted(table) + " >" + ShellQuoted(out);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return ReadCsv(text.str());
}

// A number's text ("32.38", "-5", at most four decimals) in
// ten-thousandths.
int64_t Scaled(const std::string& text) {
  bool negative = !text.empty() && text[0] == '-';
  int64_t whole = 0;
  int64_t fraction = 0;
  int digits = 0;
  bool point = false;
  for (char c : text.substr(negative ? 1 : 0)) {
    if (c == '.') {
      point = true;
    } else if (point) {
      fraction = fraction * 10 + (c - '0');
      ++digits;
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  for (; digits < 4; ++digits) fraction *= 10;
  int64_t v = whole * 10000 + fraction;
  return negative ? -v : v;
}

// A number of 10^-digits units as decimal text: (6494269, 2) "64942.69".
std::string Decimal(int64_t scaled, int digits) {
  std::string sign = scaled < 0 ? "-" : "";
  uint64_t mag = scaled < 0 ? static_cast<uint64_t>(-scaled)
                            : static_cast<uint64_t>(scaled);
  uint64_t unit = 1;
  for (int i = 0; i < digits; ++i) unit *= 10;
  std::string frac = std::to_string(mag % unit);
  frac.insert(0, static_cast<size_t>(digits) - frac.size(), '0');
  return sign + std::to_string(mag / unit) + "." + frac;
}

size_t ColumnOf(const std::vector<std::string>& header,
                std::initializer_list<const char*> names) {
  for (const char* name : names) {
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return i;
    }
  }
  ADD_FAILURE() << "no column " << *names.begin();
  return 0;
}

// A decimal's text without the zeros that only its scale adds:
// "2942.0000" and "2942" alike are "2942", "68137.50" is "68137.5".
std::string Plain(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Orders: their count and the sum of the freight; order lines: their
// count, the sum of the quantities, of the prices and of price times
// quantity, each computed by the server and from the export.
TEST_P(ConvertServerTest, NorthwindSumsEqualTheExport) {
  ServerDatabase& db = *db_;
  const std::string& dir = dir_;
  const test_support::ScopedTempDir& tmp = tmp_;
  int checked = 0;
  for (const char* name :
       {"gabriellogue-northwind__Northwind.mdb", "hjgode-kbfakt__Northwind.mdb",
        "statdata-northwind__Northwind.mdb",
        "netkawai-datagridview__Northwind.accdb"}) {
    SCOPED_TRACE(name);
    const std::string file = dir + "/" + name;
    if (!std::filesystem::exists(file)) continue;
    Place place(db, db.name() + "_" + std::to_string(++checked));
    CliRun r = Convert(GetParam(), tmp, file, "", place.url(), place.args());
    ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;

    auto orders = Export(tmp, file, "Orders");
    ASSERT_GT(orders.size(), 1u);
    size_t freight = ColumnOf(orders[0], {"Freight", "Shipping Fee"});
    int64_t freight_sum = 0;
    for (size_t i = 1; i < orders.size(); ++i) {
      freight_sum += Scaled(orders[i][freight]);
    }
    auto lines = Export(tmp, file, "Order Details");
    ASSERT_GT(lines.size(), 1u);
    size_t quantity = ColumnOf(lines[0], {"Quantity"});
    size_t price = ColumnOf(lines[0], {"UnitPrice", "Unit Price"});
    int64_t quantities = 0;
    int64_t prices = 0;
    int64_t amounts = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      // Quantity is an Integer, or a Decimal in later copies.
      int64_t q = Scaled(lines[i][quantity]);
      quantities += q;
      prices += Scaled(lines[i][price]);
      amounts += Scaled(lines[i][price]) * q;
    }
    const std::string o = place.Table("Orders");
    const std::string d = place.Table("Order Details");
    const std::string fq = "\"" + orders[0][freight] + "\"";
    const std::string qq = "\"" + lines[0][quantity] + "\"";
    const std::string pq = "\"" + lines[0][price] + "\"";
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM " + o),
              std::to_string(orders.size() - 1));
    EXPECT_EQ(Plain(db.Value("SELECT SUM(" + fq + ") FROM " + o)),
              Plain(Decimal(freight_sum, 4)));
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM " + d),
              std::to_string(lines.size() - 1));
    EXPECT_EQ(Plain(db.Value("SELECT SUM(" + qq + ") FROM " + d)),
              Plain(Decimal(quantities, 4)));
    EXPECT_EQ(Plain(db.Value("SELECT SUM(" + pq + ") FROM " + d)),
              Plain(Decimal(prices, 4)));
    EXPECT_EQ(Plain(db.Value("SELECT SUM(" + pq + " * " + qq + ") FROM " + d)),
              Plain(Decimal(amounts, 8)));
  }
  if (checked == 0) GTEST_SKIP() << "no Northwind copy in the corpus";
}

TEST_P(ConvertServerTest, WrongPasswordIsNamedButNotShown) {
  const std::string& dir = dir_;
  const test_support::ScopedTempDir& tmp = tmp_;
  auto [bare, password] = SplitPassword(url_);
  std::string wrong = bare.substr(0, bare.find('@')) + ":Wr0ngS3cret" +
                      bare.substr(bare.find('@'));
  CliRun r =
      Convert(GetParam(), tmp, dir + "/gabriellogue-northwind__Northwind.mdb",
              "", wrong, "");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("could not connect to"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Wr0ngS3cret"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Servers, ConvertServerTest,
                         ::testing::Values(Server::kPostgresql, Server::kMysql),
                         [](const auto& info) {
                           return std::string(
                               test_support::ServerName(info.param));
                         });

}  // namespace
