// postgres_login_test.cc - what a login asks of libpq: the methods it may
// answer, by libpq version, identifier and sslmode.  (The pinned settings
// are tested against the server, in tests/postgres.)
#include "oci/postgres/postgres_login.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace pg = oci::pg;

TEST(PostgresLogin, AuthenticationKeywordsByLibraryVersion) {
  struct Case {
    int version;
    const char* list;
    const char* sslmode;
    const char* requireAuth;
    const char* channelBinding;
  } cases[] = {
      // libpq 16 and later refuse every method but the ones allowed.
      {160000, "", "", "scram-sha-256", ""},
      {170004, "", "require", "scram-sha-256", ""},
      {160002, "scram-sha-256,md5", "verify-full", "scram-sha-256,md5", ""},
      {180000, "gss", "", "gss", ""},
      // Older ones only by demanding channel binding, which needs TLS.
      {150006, "", "require", "", "require"},
      {150006, "", "verify-ca", "", "require"},
      {140010, "", "verify-full", "", "require"},
      {150006, "scram-sha-256", "verify-full", "", "require"},
      {150006, "", "", "", ""},
      {150006, "", "prefer", "", ""},
      {150006, "", "allow", "", ""},
      {150006, "", "disable", "", ""},
      // A list widened for an old server allows what channel binding
      // would refuse.
      {150006, "scram-sha-256,md5", "require", "", ""},
      {150006, "md5", "verify-full", "", ""},
      // A library that cannot be asked its version.
      {0, "", "require", "", "require"},
  };
  for (const Case& c : cases) {
    const pg::AuthKeywords k = pg::authKeywords(c.version, c.list, c.sslmode);
    EXPECT_EQ(k.requireAuth, c.requireAuth) << c.version << " " << c.list << " " << c.sslmode;
    EXPECT_EQ(k.channelBinding, c.channelBinding) << c.version << " " << c.list << " " << c.sslmode;
  }
}

}  // namespace
