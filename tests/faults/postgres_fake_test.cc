// postgres_fake_test.cc - the built ketrand against stand-in PostgreSQL
// servers on loopback doing what a real one cannot be made to do: ask for
// the password in the clear or as MD5, with TLS and without, and trickle
// their bytes at the login or in the reply to a statement.  Each run ends
// with the connection message or a cause line and status 1, without the
// password having gone where the login may not send it, and within the
// connect timeout and a margin.
#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/faults/pg_fake.h"
#include "tests/testutil.h"

namespace {

using faults::PgFake;
using faults::PgFakeMode;

const char kNotCorrect[] = "account/password@SID is not correct\n";

// A password made for this run, which no stand-in may get.
std::string password() {
  std::random_device random;
  char text[33];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
  return text;
}

struct Outcome {
  testutil::RunResult result;
  double seconds = 0;
};

// ketrand describing orders at the stand-in, with the query parameters
// `params` (a SID is at most 63 bytes) and the environment `env` over the
// test's; killed after 30 s.
Outcome describeAt(const PgFake& fake, const std::string& secret, const std::string& params,
                   const std::vector<std::string>& env = {}) {
  testutil::RunOptions options;
  options.timeoutSeconds = 30;
  // Nothing of the test's own environment chooses the TLS mode.
  options.env = {"PGSSLMODE", "PGREQUIREAUTH", "PGCHANNELBINDING", "PGSERVICE", "PGSERVICEFILE"};
  options.env.insert(options.env.end(), env.begin(), env.end());
  const std::string login =
      "scott/" + secret + "@//127.0.0.1:" + std::to_string(fake.port()) + "/s?" + params;
  const auto start = std::chrono::steady_clock::now();
  Outcome r;
  r.result = testutil::run({KETRAND_EXE, "-l", login, "orders"}, options);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// A server that asks for the password in the clear or as MD5 never gets
// it: refused by require_auth with libpq 16 and later, by demanding
// channel binding under TLS with an older one.  Without TLS an older
// libpq cannot refuse (README): those rows count only from libpq 16 on.
// The TLS demand counts wherever libpq takes it from: the identifier, the
// environment or a service file.  A list the identifier widens for an old
// server lets MD5 through.
TEST(PostgresFake, NoPasswordForAServerThatAsksForItInTheClearOrAsMd5) {
  const bool requireAuth = PQlibVersion() >= 160000;
  testutil::TempDir dir;
  const std::string services = dir.file("services");
  std::ofstream(services) << "[tls]\nsslmode=require\n";
  struct Case {
    const char* what;
    PgFakeMode mode;
    bool tls;
    const char* params;
    bool refusedWithoutRequireAuth;  // also by a libpq older than 16
    bool answered;                   // the login answers the request
    std::vector<std::string> env;
  } cases[] = {
      {"cleartext under sslmode=require", PgFakeMode::AsksCleartext, true, "sslmode=require", true,
       false},
      {"MD5 under sslmode=require", PgFakeMode::AsksMd5, true, "sslmode=require", true, false},
      {"cleartext under the environment's PGSSLMODE=require", PgFakeMode::AsksCleartext, true,
       "", true, false, {"PGSSLMODE=require"}},
      {"cleartext under a service file's sslmode=require", PgFakeMode::AsksCleartext, true,
       "service=tls", true, false, {"PGSERVICEFILE=" + services}},
      {"cleartext under sslmode=prefer over TLS", PgFakeMode::AsksCleartext, true,
       "sslmode=prefer", false, false},
      {"cleartext without TLS", PgFakeMode::AsksCleartext, false, "sslmode=disable", false, false},
      {"MD5 without TLS", PgFakeMode::AsksMd5, false, "sslmode=prefer", false, false},
      {"MD5 under sslmode=require, allowed by require_auth", PgFakeMode::AsksMd5, true,
       "sslmode=require&require_auth=md5", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!requireAuth && !c.refusedWithoutRequireAuth && !c.answered) continue;
    PgFake fake(c.mode, c.tls);
    ASSERT_NE(fake.port(), 0);
    const std::string secret = password();
    const Outcome r = describeAt(fake, secret, c.params, c.env);
    EXPECT_EQ(r.result.out, kNotCorrect);
    EXPECT_EQ(r.result.err.rfind("ketrand: ORA-", 0), 0u) << r.result.err;
    EXPECT_EQ(r.result.err.find('\n'), r.result.err.size() - 1) << r.result.err;
    EXPECT_EQ(r.result.err.find(secret), std::string::npos) << r.result.err;
    EXPECT_EQ(r.result.status, 1);
    EXPECT_EQ(c.tls ? fake.tlsLogins() : fake.plainLogins(), 1) << "the stand-in was reached";
    EXPECT_EQ(fake.gotPassword(), c.answered);
    EXPECT_EQ(fake.received().find(secret), std::string::npos);
    EXPECT_LE(r.seconds, 10 + 3.0);
  }
}

// A server that sends its bytes one every 200 ms, never a whole message,
// holds the tool no longer than the connect timeout (2 s here) and a
// margin: at the login and in the reply to the describe's first statement.
TEST(PostgresFake, ATricklingServerHoldsTheToolNoLongerThanTheConnectTimeout) {
  struct Case {
    const char* what;
    PgFakeMode mode;
    const char* out;    // standard output, whole
    const char* cause;  // how the cause line begins
  } cases[] = {
      {"at the login", PgFakeMode::TricklesAtLogin, kNotCorrect,
       "ketrand: ORA-12170: TNS:Connect timeout occurred"},
      {"in a reply", PgFakeMode::TricklesAtQuery, "table 'ORDERS' does not exist\n",
       "ketrand: ORA-03113: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PgFake fake(c.mode, false);
    ASSERT_NE(fake.port(), 0);
    const Outcome r = describeAt(fake, password(), "sslmode=disable&connect_timeout=2");
    EXPECT_EQ(fake.plainLogins(), 1);
    EXPECT_EQ(r.result.out, c.out);
    EXPECT_EQ(r.result.err.rfind(c.cause, 0), 0u) << r.result.err;
    EXPECT_EQ(r.result.err.find('\n'), r.result.err.size() - 1) << r.result.err;
    EXPECT_EQ(r.result.status, 1);
    EXPECT_LE(r.seconds, 2 + 3.0);
  }
}

// A row that says it is 2 GB long, its bytes coming as fast as the tool
// takes them: libpq would keep it whole, so the process's own memory
// bound ends the run with a message, not the system with no memory left.
TEST(PostgresFake, AHugeMessageEndsWithinTheMemoryBound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory leaves the process without its memory bound";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer's shadow memory leaves the process without its memory bound";
#endif
#endif
  PgFake fake(PgFakeMode::FloodsAtQuery, false);
  ASSERT_NE(fake.port(), 0);
  const Outcome r = describeAt(fake, password(), "sslmode=disable&connect_timeout=10");
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 1100L * 1024) << "peak memory of a run, KiB";
  EXPECT_EQ(r.result.out, "table 'ORDERS' does not exist\n");
  EXPECT_EQ(r.result.err.rfind("ketrand: ORA-", 0), 0u) << r.result.err;
  EXPECT_EQ(r.result.status, 1);
}

}  // namespace
