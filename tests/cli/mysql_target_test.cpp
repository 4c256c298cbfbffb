// Opening the MySQL target where no server is needed to see it fail.
#include "cli/mysql_target.h"

#include <gtest/gtest.h>

#include "cli/postgresql_target.h"

namespace {

TEST(OpenMysqlTarget, SchemaIsTheUrlsDatabase) {
  cli::TargetOptions options;
  options.schema = "sales";
  auto target = cli::OpenMysqlTarget("mysql://u:pw@localhost/shop", options);
  ASSERT_FALSE(target.ok());
  EXPECT_EQ(target.error().number(), jet::kErrUnsupported);
  EXPECT_NE(target.error().description().find("--schema is for PostgreSQL"),
            std::string::npos);
}

// No server at the socket: the client library's reason, without the
// password, from either target.
TEST(OpenServerTargets, NoServerIsNamedWithoutThePassword) {
  struct Case {
    const char* url;
    bool postgresql;
    const char* says;
  };
  const Case cases[] = {
      {"mysql://u:Zq9secret@%2Fnonexistent%2Fmy.sock/d", false,
       "could not connect to MySQL: "},
      {"postgresql://u:Zq9secret@%2Fnonexistent/d", true,
       "could not connect to PostgreSQL: "},
      {"postgresql://u:Zq9secret@h/d?bogus=1", true,
       "the PostgreSQL URL could not be read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto target = c.postgresql ? cli::OpenPostgresqlTarget(c.url, {})
                               : cli::OpenMysqlTarget(c.url, {});
    ASSERT_FALSE(target.ok());
    const std::string& message = target.error().description();
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(message.find("Zq9"), std::string::npos) << message;
  }
}

}  // namespace
