// Reading MySQL URLs and keeping passwords out of messages.
#include "cli/server_url.h"

#include <gtest/gtest.h>

namespace {

// A part the URL leaves out comes back as an empty string, or 0 for the port. The password is
// optional because its absence differs from an empty one: "u@" gives nullopt and "u:@" gives "". A
// host that decodes to a path is stored as the socket and leaves the host empty, while a socket
// parameter leaves the host, here localhost, as given.
TEST(ParseMysqlUrl, ReadsEachPart) {
  struct Case {
    const char* url;
    const char* user;
    std::optional<std::string> password;
    const char* host;
    unsigned port;
    const char* socket;
    const char* database;
  };
  const Case cases[] = {
      {"mysql://u:p@db.example:3307/shop", "u", "p", "db.example", 3307, "",
       "shop"},
      {"mariadb://u@localhost/shop", "u", std::nullopt, "localhost", 0, "",
       "shop"},
      {"mysql:///shop", "", std::nullopt, "", 0, "", "shop"},
      // Percent escapes in every part; ':' and '@' inside the password.
      {"mysql://us%40er:p%3Aa%40ss%25@h/my%20db", "us@er", "p:a@ss%", "h", 0,
       "", "my db"},
      {"mysql://u:@h/d", "u", "", "h", 0, "", "d"},
      {"mysql://u:p@%2Frun%2Fmysqld%2Fmysqld.sock/d", "u", "p", "", 0,
       "/run/mysqld/mysqld.sock", "d"},
      {"mysql://u@localhost/d?socket=%2Ftmp%2Fmy.sock", "u", std::nullopt,
       "localhost", 0, "/tmp/my.sock", "d"},
      {"mysql://u@[::1]:3306/d", "u", std::nullopt, "::1", 3306, "", "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto parsed = cli::ParseMysqlUrl(c.url);
    // ASSERT rather than EXPECT, since the lines below read through the result; a URL that fails
    // to parse ends the whole test, with later cases not run.
    ASSERT_TRUE(parsed.ok()) << parsed.error().description();
    EXPECT_EQ(parsed->user, c.user);
    EXPECT_EQ(parsed->password, c.password);
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
    EXPECT_EQ(parsed->socket, c.socket);
    EXPECT_EQ(parsed->database, c.database);
  }
}

// Both passwords used here, "secret" and "sec%zzret", begin with "sec", so one search finds the
// password in a message even if only its beginning was quoted.
TEST(ParseMysqlUrl, RefusesMalformedUrlsWithoutQuotingThem) {
  struct Case {
    const char* url;
    // A piece of the expected message, not all of it, so the wording around it can change.
    const char* why;
  };
  const Case cases[] = {
      {"postgresql://u:secret@h/d", "does not begin with mysql://"},
      {"mysql://u:secret@h", "names no database"},
      {"mysql://u:secret@h/", "names no database"},
      {"mysql://u:secret@h:0/d", "port"},
      {"mysql://u:secret@h:99999/d", "port"},
      {"mysql://u:secret@h:33a/d", "port"},
      {"mysql://u:sec%zzret@h/d", "percent escape in the password"},
      {"mysql://u:secret@h/d/e", "holds a '/'"},
      {"mysql://u:secret@h/d?ssl=1", "unknown parameter 'ssl'"},
      {"mysql://u:secret@h/d#frag", "fragment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto parsed = cli::ParseMysqlUrl(c.url);
    ASSERT_FALSE(parsed.ok());
    const std::string& message = parsed.error().description();
    EXPECT_NE(message.find(c.why), std::string::npos) << message;
    EXPECT_EQ(message.find("sec"), std::string::npos) << message;
  }
}

// Each occurrence goes, in either spelling: for "p%40ss" both that text and its decoded "p@ss"
// become ***. The password may also come from a query parameter, and a URL without one, or text
// that is no URL, leaves the message unchanged.
TEST(HidePassword, TakesOutThePasswordAsWrittenAndDecoded) {
  struct Case {
    const char* message;
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"bad token p%40ss and p@ss", "postgresql://u:p%40ss@h/d",
       "bad token *** and ***"},
      {"no password here", "postgresql://u@h/d", "no password here"},
      {"x hunter2 y hunter2", "mysql://root:hunter2@%2Fs/d", "x *** y ***"},
      {"nothing", "not a url", "nothing"},
      {"p=abc9 q", "postgresql://h/d?sslmode=disable&password=abc9", "p=*** q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(cli::HidePassword(c.message, c.url), c.want);
  }
}

// One x replaces each byte as written, not as decoded, so the argument keeps its length:
// "s%40cret" is eight bytes and gives eight x's. The password runs from the first ':' after the
// user to the '@', which makes "p:w" three x's.
TEST(BlankUrlPassword, OverwritesOnlyAServerUrlsPassword) {
  struct Case {
    const char* arg;
    const char* want;
  };
  const Case cases[] = {
      {"postgresql://u:s%40cret@h/d", "postgresql://u:xxxxxxxx@h/d"},
      {"postgres://u:pw@%2Ftmp%2Fs/d?x=1", "postgres://u:xx@%2Ftmp%2Fs/d?x=1"},
      {"mysql://u:p:w@h:3306/d", "mysql://u:xxx@h:3306/d"},
      {"mariadb://u:@h/d", "mariadb://u:@h/d"},
      {"mysql://u@h/d", "mysql://u@h/d"},
      {"out.sqlite", "out.sqlite"},
      {"postgresql:///d?password=abc&user=u",
       "postgresql:///d?password=xxx&user=u"},
      {"file://u:pw@h/d", "file://u:pw@h/d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    // The function writes into the characters it is given, so it gets a writable, null-terminated
    // copy rather than the literal.
    std::string arg = c.arg;
    cli::BlankUrlPassword(arg.data());
    EXPECT_EQ(arg, c.want);
  }
}

}  // namespace
