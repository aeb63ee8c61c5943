// postgres_sid_test.cc - connect identifiers: the forms accepted and the
// URI made of them, and that no refusal echoes a secret.
#include "oci/postgres/postgres_sid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oci::ErrorRecord;
namespace pg = oci::pg;

TEST(PostgresSid, AcceptedFormsGiveTheUriForLibpq) {
  struct Case {
    const char* sid;
    const char* uri;
    bool timeout;
    const char* options;
  } cases[] = {
      {"postgresql://dbhost:5432/shop", "postgresql://dbhost:5432/shop", false, ""},
      {"postgres://dbhost/shop", "postgres://dbhost/shop", false, ""},
      {"//dbhost:5432/shop", "postgresql://dbhost:5432/shop", false, ""},
      {"//127.0.0.1/shop", "postgresql://127.0.0.1/shop", false, ""},
      {"postgresql://h/db?connect_timeout=2&sslmode=disable", "postgresql://h/db?connect_timeout=2&sslmode=disable",
       true, ""},
      {"postgresql://h/db?options=-c%20work_mem%3D8MB", "postgresql://h/db?options=-c%20work_mem%3D8MB", false,
       "-c work_mem=8MB"},
      {"postgresql://[::1]:5433/db", "postgresql://[::1]:5433/db", false, ""},
      // An '@' after the first '/' is part of the database name, not credentials.
      {"postgresql://h/a@b", "postgresql://h/a@b", false, ""},
  };
  for (const Case& c : cases) {
    std::string uri, options;
    bool timeout = false;
    ErrorRecord err;
    ASSERT_TRUE(pg::readSid(c.sid, uri, timeout, options, err)) << c.sid << ": " << err.message;
    EXPECT_EQ(uri, c.uri) << c.sid;
    EXPECT_EQ(timeout, c.timeout) << c.sid;
    EXPECT_EQ(options, c.options) << c.sid;
  }
}

TEST(PostgresSid, CredentialsAndOtherFormsAreRefusedWithoutEcho) {
  const char* cases[] = {
      "postgresql://scott:Secr3tPw@dbhost/shop",
      "postgresql://scott@dbhost/shop",
      "postgres://:Secr3tPw@dbhost/shop",
      "//scott:Secr3tPw@dbhost:5432/shop",
      "postgresql://dbhost/shop?password=Secr3tPw",
      "postgresql://dbhost/shop?user=scott",
      "postgresql://dbhost/shop?%70assword=Secr3tPw",
      "postgresql://dbhost?x=Secr3tPw@other",  // libpq would read "dbhost?x=..." as a user
      "postgresql://dbhost/shop?Secr3tPw",      // not a valid URI
      "postgresql://dbhost/shop?nosuchkey=Secr3tPw",
      "postgresqlx://dbhost/shop",
      "/dbhost/shop",
      "",
  };
  for (const char* sid : cases) {
    std::string uri, options;
    bool timeout = false;
    ErrorRecord err;
    EXPECT_FALSE(pg::readSid(sid, uri, timeout, options, err)) << sid;
    EXPECT_EQ(err.code, 12154) << sid;
    EXPECT_EQ(err.message.rfind("ORA-12154: ", 0), 0u) << err.message;
    EXPECT_EQ(err.message.find("Secr3tPw"), std::string::npos) << err.message;
    EXPECT_EQ(err.message.find("dbhost"), std::string::npos) << err.message;
  }
}

}  // namespace
