// postgres_hosts_test.cc - ketrand end to end through a list of hosts,
// against the fixture's primary and its hot standby: a describe on the
// standby; a refused and a silent first host passed over; the role that
// target_session_attrs asks for, judged by the server (every ketrand
// session being read-only); every host failing with each host's cause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faults/net.h"
#include "tests/faults/pg_fake.h"
#include "tests/postgres/pg_facts.h"
#include "tests/report_text.h"
#include "tests/testutil.h"

namespace {

using reporttext::joined;
using reporttext::line;

const std::string kOrders = joined({
    line("ORDER_ID", true, "NUMBER(10)"),
    line("CUSTOMER_NAME", false, "VARCHAR2(40)"),
    line("AMOUNT", false, "NUMBER(12,2)"),
    line("QUANTITY", false, "NUMBER(0)"),
    line("CREATED", true, "DATE(7)"),
    "DELIVERY_INSTRUCTIONS          VARCHAR2(200)\n",
});

std::string primary() { return "127.0.0.1:" + pgtest::facts().port; }
std::string standby() { return "127.0.0.1:" + pgtest::facts().standbyPort; }

// The logins of lister (scott's password, an account no other test uses)
// that the primary's (or the standby's) log records so far.
int logins(bool onStandby) {
  const std::string log = testutil::fileBytes(
      onStandby ? pgtest::facts().root + "/standby/server.log" : pgtest::facts().log);
  int count = 0;
  for (size_t at = log.find("connection authorized: user=lister");
       at != std::string::npos; at = log.find("connection authorized: user=lister", at + 1))
    ++count;
  return count;
}

testutil::RunResult describe(const std::string& sid, const std::string& password = "",
                             const std::vector<std::string>& env = {}) {
  testutil::RunOptions options;
  options.env = env;
  return reporttext::ketrandNamed(
      "cluster", sid,
      {"-l", "lister/" + (password.empty() ? pgtest::facts().scottPassword : password) + "@cluster",
       "orders"},
      options);
}

TEST(PostgresHosts, TheFirstServerWithTheRoleAskedForAnswers) {
  PG_REQUIRE_SERVER();
  const std::string both = primary() + "," + standby();
  const std::string reversed = standby() + "," + primary();
  const struct {
    const char* what;
    std::string sid;
    bool onStandby;  // which server must have answered
  } cases[] = {
      {"the standby alone", "postgresql://" + standby() + "/shop", true},
      {"any: the first", "postgresql://" + reversed + "/shop", true},
      {"read-write", "postgresql://" + reversed + "/shop?target_session_attrs=read-write", false},
      {"primary", "postgresql://" + reversed + "/shop?target_session_attrs=primary", false},
      {"read-only", "postgresql://" + both + "/shop?target_session_attrs=read-only", true},
      {"standby", "postgresql://" + both + "/shop?target_session_attrs=standby", true},
      {"prefer-standby", "postgresql://" + both + "/shop?target_session_attrs=prefer-standby",
       true},
      {"prefer-standby without one",
       "postgresql://" + primary() + "/shop?target_session_attrs=prefer-standby", false},
      {"primary alone, read-write",
       "postgresql://" + primary() + "/shop?target_session_attrs=read-write", false},
  };
  for (const auto& c : cases) {
    const int before = logins(c.onStandby);
    testutil::RunResult r = describe(c.sid);
    EXPECT_EQ(r.out, kOrders) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(logins(c.onStandby), before + 1) << c.what;
  }
}

TEST(PostgresHosts, AFirstHostThatDoesNotAnswerIsPassedOver) {
  PG_REQUIRE_SERVER();
  faults::SilentListener silent;
  const std::string refused = "127.0.0.1:" + std::to_string(pgtest::freePort());
  const std::string quiet = "127.0.0.1:" + std::to_string(silent.port());
  const struct {
    const char* what;
    std::string sid;
  } cases[] = {
      {"refused", "postgresql://" + refused + "," + standby() + "/shop"},
      {"silent", "postgresql://" + quiet + "," + standby() + "/shop?connect_timeout=2"},
      {"silent, then refused",
       "postgresql://" + quiet + "," + refused + "," + standby() + "/shop?connect_timeout=2"},
  };
  for (const auto& c : cases) {
    const int before = logins(true);
    testutil::RunResult r = describe(c.sid);
    EXPECT_EQ(r.out, kOrders) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(logins(true), before + 1) << c.what;
  }
}

TEST(PostgresHosts, EveryHostFailingNamesEachHostsCause) {
  PG_REQUIRE_SERVER();
  faults::SilentListener silent;
  const std::string refused = "127.0.0.1:" + std::to_string(pgtest::freePort());
  const std::string quiet = "127.0.0.1:" + std::to_string(silent.port());
  testutil::RunResult r =
      describe("postgresql://" + refused + "," + quiet + "/shop?connect_timeout=2");
  EXPECT_EQ(r.out, "account/password@SID is not correct\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(refused + ": ORA-12541"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(quiet + ": ORA-12170"), std::string::npos) << r.err;

  // No server of the role asked for: each says what it is.
  r = describe("postgresql://" + standby() + "/shop?target_session_attrs=primary");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ORA-12514"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the server is a standby"), std::string::npos) << r.err;
  r = describe("postgresql://" + primary() + "," + refused + "/shop?target_session_attrs=standby");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(primary() + ": ORA-12514"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(refused + ": ORA-12541"), std::string::npos) << r.err;

  // A refused password ends the list at the first server that says so.
  const int onStandby = logins(true);
  r = describe("postgresql://" + primary() + "," + standby() + "/shop", "wrong");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ORA-01017"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(standby()), std::string::npos) << r.err;
  EXPECT_EQ(logins(true), onStandby);
  EXPECT_EQ(r.err.find(pgtest::facts().scottPassword), std::string::npos);
}

}  // namespace

namespace {

// The servers and the role may come from the environment or a service
// file as libpq reads them; the engine judges those too.
TEST(PostgresHosts, ServersAndRoleFromTheEnvironmentOrAServiceFile) {
  PG_REQUIRE_SERVER();
  faults::SilentListener silent;
  const std::string quiet = std::to_string(silent.port());
  // PGHOST/PGPORT: a silent first host is passed over for the standby.
  int before = logins(true);
  testutil::RunResult r =
      describe("postgresql:///shop?connect_timeout=2", "",
               {"PGHOST=127.0.0.1,127.0.0.1", "PGPORT=" + quiet + "," + pgtest::facts().standbyPort});
  EXPECT_EQ(r.out, kOrders) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(logins(true), before + 1);
  // PGTARGETSESSIONATTRS and a service file's target_session_attrs ask
  // for a primary: the standby alone is refused for it.
  r = describe("postgresql://" + standby() + "/shop", "", {"PGTARGETSESSIONATTRS=primary"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("the server is a standby"), std::string::npos) << r.err;
  testutil::TempDir dir;
  const std::string services = dir.file("pg_service.conf");
  std::FILE* f = std::fopen(services.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "[prim]\nhost=127.0.0.1\nport=%s\ntarget_session_attrs=primary\n",
               pgtest::facts().standbyPort.c_str());
  std::fclose(f);
  r = describe("postgresql:///shop?service=prim", "", {"PGSERVICEFILE=" + services});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("the server is a standby"), std::string::npos) << r.err;
  // A service file's list of hosts, the first silent.
  f = std::fopen(services.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "[two]\nhost=127.0.0.1,127.0.0.1\nport=%s,%s\nconnect_timeout=2\n",
               quiet.c_str(), pgtest::facts().standbyPort.c_str());
  std::fclose(f);
  before = logins(true);
  r = describe("postgresql:///shop?service=two", "", {"PGSERVICEFILE=" + services});
  EXPECT_EQ(r.out, kOrders) << r.err;
  EXPECT_EQ(logins(true), before + 1);
}

// A server that was given the password and refused the login ends the
// list, whatever the words of its refusal; a list with an empty item is
// refused.
TEST(PostgresHosts, AfterARefusalNoOtherServerGetsThePassword) {
  PG_REQUIRE_SERVER();
  faults::PgFake fake(faults::PgFakeMode::AsksMd5, false);
  ASSERT_NE(fake.port(), 0);
  fake.refuseWith("Passwort-Authentifizierung f\xc3\xbcr Benutzer \xc2\xbbscott\xc2\xab fehlgeschlagen");
  const int before = logins(true);
  testutil::RunResult r =
      describe("postgresql://127.0.0.1:" + std::to_string(fake.port()) + "," + standby() + "/shop");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fake.gotPassword());
  EXPECT_EQ(logins(true), before) << r.err;
  EXPECT_EQ(r.err.find(standby()), std::string::npos) << r.err;

  // An empty item of a list is refused before anything is sent, never
  // taken for the identifier's whole list again.
  faults::SilentListener silent;
  r = describe("postgresql://127.0.0.1:" + std::to_string(silent.port()) + ",,127.0.0.1:1/shop");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("leave an item empty"), std::string::npos) << r.err;
  EXPECT_FALSE(silent.waitForClient(0));
}

}  // namespace
