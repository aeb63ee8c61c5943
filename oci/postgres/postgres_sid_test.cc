// postgres_sid_test.cc - connect identifiers: the forms accepted and the
// URI made of them, and that no refusal echoes a secret.
#include "oci/postgres/postgres_sid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using oci::ErrorRecord;
namespace pg = oci::pg;

TEST(PostgresSid, AcceptedFormsGiveTheUriForLibpq) {
  struct Case {
    const char* sid;
    const char* uri;
    bool timeout;
    const char* options;
    const char* sslmode = "";
    const char* requireAuth = "";
  } cases[] = {
      {"postgresql://dbhost:5432/shop", "postgresql://dbhost:5432/shop", false, ""},
      {"postgres://dbhost/shop", "postgres://dbhost/shop", false, ""},
      {"//dbhost:5432/shop", "postgresql://dbhost:5432/shop", false, ""},
      {"//127.0.0.1/shop", "postgresql://127.0.0.1/shop", false, ""},
      {"postgresql://h/db?connect_timeout=2&sslmode=disable", "postgresql://h/db?connect_timeout=2&sslmode=disable",
       true, "", "disable"},
      {"postgresql://h/db?options=-c%20work_mem%3D8MB", "postgresql://h/db?options=-c%20work_mem%3D8MB", false,
       "-c work_mem=8MB"},
      {"postgresql://[::1]:5433/db", "postgresql://[::1]:5433/db", false, ""},
      // An '@' after the first '/' is part of the database name, not credentials.
      {"postgresql://h/a@b", "postgresql://h/a@b", false, ""},
      {"postgresql://h/db?sslmode=verify-full", "postgresql://h/db?sslmode=verify-full", false, "",
       "verify-full"},
      // require_auth is the engine's to hand on: taken out of the URI,
      // wherever it stands, the last one counting.
      {"postgresql://h/db?require_auth=md5", "postgresql://h/db", false, "", "", "md5"},
      {"postgresql://h/db?sslmode=require&require_auth=scram-sha-256%2Cmd5&connect_timeout=3",
       "postgresql://h/db?sslmode=require&connect_timeout=3", true, "", "require",
       "scram-sha-256,md5"},
      {"//h/db?require_auth=gss&require_auth=none,scram-sha-256", "postgresql://h/db", false, "",
       "", "none,scram-sha-256"},
  };
  for (const Case& c : cases) {
    pg::SidParts parts;
    ErrorRecord err;
    ASSERT_TRUE(pg::readSid(c.sid, parts, err)) << c.sid << ": " << err.message;
    EXPECT_EQ(parts.uri, c.uri) << c.sid;
    EXPECT_EQ(parts.connectTimeoutSet, c.timeout) << c.sid;
    EXPECT_EQ(parts.options, c.options) << c.sid;
    EXPECT_EQ(parts.sslmode, c.sslmode) << c.sid;
    EXPECT_EQ(parts.requireAuth, c.requireAuth) << c.sid;
  }
}

TEST(PostgresSid, SeveralHostsAndTheRoleSought) {
  using Hosts = std::vector<std::vector<std::string>>;
  const struct {
    const char* sid;
    Hosts hosts;  // host, hostaddr, port each
    pg::Role role;
  } cases[] = {
      {"postgresql://db1:5432/shop", {}, pg::Role::Any},
      {"postgresql://db1:5432,db2:5433/shop", {{"db1", "", "5432"}, {"db2", "", "5433"}},
       pg::Role::Any},
      {"postgresql://db1,db2/shop?port=6000&target_session_attrs=standby",
       {{"db1", "", "6000"}, {"db2", "", "6000"}}, pg::Role::Standby},
      {"//db1:6,[::1]:7/shop?target_session_attrs=read-write", {{"db1", "", "6"}, {"::1", "", "7"}},
       pg::Role::Primary},
      {"postgresql:///shop?host=a,b&hostaddr=127.0.0.1,127.0.0.2&target_session_attrs=prefer-standby",
       {{"a", "127.0.0.1", ""}, {"b", "127.0.0.2", ""}}, pg::Role::PreferStandby},
      {"postgresql://db1/shop?target_session_attrs=primary", {}, pg::Role::Primary},
      {"postgresql://db1/shop?target_session_attrs=read-only", {}, pg::Role::Standby},
      {"postgresql://db1/shop?target_session_attrs=any", {}, pg::Role::Any},
  };
  for (const auto& c : cases) {
    pg::SidParts parts;
    ErrorRecord err;
    ASSERT_TRUE(pg::readSid(c.sid, parts, err)) << c.sid << ": " << err.message;
    Hosts got;
    for (const pg::HostEntry& e : parts.hosts) got.push_back({e.host, e.hostaddr, e.port});
    EXPECT_EQ(got, c.hosts) << c.sid;
    EXPECT_EQ(parts.role, c.role) << c.sid;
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
      // No require_auth that lets the password itself go, or that turns
      // the list into one of methods refused.
      "postgresql://dbhost/shop?require_auth=password",
      "postgresql://dbhost/shop?require_auth=scram-sha-256,password",
      "postgresql://dbhost/shop?require_auth=%70assword",
      "postgresql://dbhost/shop?require_auth=!password",
      "postgresql://dbhost/shop?require_auth=!md5",
      "postgresql://dbhost/shop?require_auth=creds",
      "postgresql://dbhost/shop?require_auth=",
      "postgresql://dbhost/shop?require_auth=md5,,none",
      "postgresql://dbhost/shop?require_auth=md5,md5",
      "postgresql://dbhost/shop?require_auth=MD5",
      "postgresql://dbhost/shop?require_auth=md5%00password",
      "postgresql://dbhost/shop?require_auth=md5%2",
      "/dbhost/shop",
      "",
      "postgresql://dbhost/shop?target_session_attrs=writable",
      "postgresql://dbhost/shop?target_session_attrs=Standby",
      "postgresql://dbhost:1,dbhost2:2,dbhost3/shop?port=1,2",
      "postgresql:///shop?host=a,b&hostaddr=127.0.0.1",
      "postgresql://dbhost:1,dbhost2/shop",
      "postgresql://dbhost:1,,dbhost2:1/shop",
  };
  for (const char* sid : cases) {
    pg::SidParts parts;
    ErrorRecord err;
    EXPECT_FALSE(pg::readSid(sid, parts, err)) << sid;
    EXPECT_EQ(err.code, 12154) << sid;
    EXPECT_EQ(err.message.rfind("ORA-12154: ", 0), 0u) << err.message;
    EXPECT_EQ(err.message.find("Secr3tPw"), std::string::npos) << err.message;
    EXPECT_EQ(err.message.find("dbhost"), std::string::npos) << err.message;
  }
}

}  // namespace
