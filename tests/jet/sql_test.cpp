// The query texts the engine accepts and the ones it refuses.
#include "jet/sql.h"

#include <gtest/gtest.h>

#include "jet/password.h"

namespace jet {
namespace {

// Each query must yield exactly the table name beside it. Keywords match in any case, whitespace
// may be missing around `*` and brackets, and one trailing `;` is allowed. Brackets are dropped
// but spaces inside them stay.
TEST(ParseSelectAllTest, AcceptedForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT * FROM [Customers]", "Customers"},
      {"select * from [Order Details];", "Order Details"},
      {"  SeLeCt\t*\nFrOm   Orders  ;  ", "Orders"},
      {"SELECT*FROM[a-b]", "a-b"},
      {"SELECT * FROM [Table]", "Table"},
      {"SELECT * FROM [教学 管理]", "教学 管理"},
      {"SELECT * FROM Größe", "Größe"},
  };
  for (const auto& [query, table] : cases) {
    SCOPED_TRACE(query);
    auto r = ParseSelectAll(query);
    ASSERT_TRUE(r.ok()) << r.error().ToString();
    EXPECT_EQ(*r, table);
  }
}

// The number tells how far parsing got: kErrInvalidSql when the first word is not SELECT,
// kErrSyntax once SELECT is seen but the rest does not fit. SELECTED counts as a different word.
TEST(ParseSelectAllTest, RefusedForms) {
  const std::pair<const char*, int> cases[] = {
      {"", kErrInvalidSql},
      {"DELETE FROM [x]", kErrInvalidSql},
      {"SELECTED * FROM x", kErrInvalidSql},
      {"SELECT a FROM x", kErrSyntax},
      {"SELECT * FROM", kErrSyntax},
      {"SELECT * FROM []", kErrSyntax},
      {"SELECT * FROM [x", kErrSyntax},
      {"SELECT * FROM [x] WHERE 1=1", kErrSyntax},
      {"SELECT * FROM [x]; DROP TABLE y", kErrSyntax},
      {"SELECT * FROM x;;", kErrSyntax},
      {"SELECT * FROMx", kErrSyntax},
  };
  for (const auto& [query, number] : cases) {
    SCOPED_TRACE(query);
    auto r = ParseSelectAll(query);
    // `*r` is streamed only when the assertion fails, which is when `r` holds a value.
    ASSERT_FALSE(r.ok()) << *r;
    EXPECT_EQ(r.error().number(), number);
  }
}

// An empty password and no password are different results: `PWD=` gives "" while a string without
// PWD gives nullopt. Only the first `=` after PWD separates, so `PWD =x=y` yields `x=y`.
TEST(ConnectPasswordTest, Forms) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"MS Access;PWD=secret", "secret"},
      {";pwd=secret", "secret"},
      {"PWD=secret", "secret"},
      {"MS Access;Pwd=Se cret;", "Se cret;"},  // the ';' is the password's
      {"MS Access;PWD=", ""},
      {"MS Access", std::nullopt},
      {"", std::nullopt},
      {";DATABASE=c:\\x.mdb", std::nullopt},
      {"MS Access; PWD =x=y", "x=y"},
  };
  for (const auto& [connect, password] : cases) {
    SCOPED_TRACE(connect);
    EXPECT_EQ(ConnectPassword(connect), password);
  }
}

}  // namespace
}  // namespace jet
