// galera_test.cc - ketrand end to end through a list of hosts against the
// three-node Galera cluster of galera_fixture.sh: every node answers; a
// refused, a silent, a stopped and a not-ready first host are passed over
// for the next; every host failing ends with each host's cause.  The tests
// change the nodes' states, so CTest runs them one at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/net.h"
#include "tests/report_text.h"
#include "tests/server_facts.h"
#include "tests/testutil.h"

namespace {

using reporttext::joined;
using reporttext::ketrand;
using reporttext::line;

const serverfacts::FactsFile& facts() {
  static const serverfacts::FactsFile f = serverfacts::read(KETRAND_GALERA_FACTS);
  return f;
}

#define GALERA_REQUIRE_CLUSTER()                                              \
  do {                                                                        \
    if (!facts().ready) GTEST_SKIP() << "Galera tests skipped: " << facts().reason; \
  } while (0)

const std::string kOrders = joined({
    line("ORDER_ID", true, "NUMBER(10)"),
    line("CUSTOMER_NAME", false, "VARCHAR2(40)"),
    line("AMOUNT", false, "NUMBER(12,2)"),
});

std::string node(int n) { return "127.0.0.1:" + facts()["port_" + std::to_string(n)]; }

// Runs the administrator's SQL on node n over its socket; the output.
std::string admin(int n, const std::string& sql) {
  testutil::RunResult r =
      testutil::run({facts()["client"], "--no-defaults", "--default-character-set=utf8mb4",
                     "-u" + facts()["socket_user"], "--socket=" + facts()["socket_" + std::to_string(n)],
                     "-N", "-e", sql});
  EXPECT_EQ(r.status, 0) << sql << ": " << r.err;
  return r.out;
}

// Runs galera_fixture.sh with the command and node.
void fixture(const char* command, int n) {
  testutil::RunResult r = testutil::run(
      {"/bin/bash", KETRAND_GALERA_FIXTURE, command, std::to_string(n), KETRAND_GALERA_STATE},
      {{}, false, "", false, 120});
  ASSERT_EQ(r.status, 0) << command << " " << n << ": " << r.err;
}

// Waits up to 30 s until node n's wsrep_ready reads `ready`.
bool waitReady(int n, const char* ready) {
  for (int i = 0; i < 300; ++i) {
    if (admin(n, "select variable_value from information_schema.global_status "
                 "where variable_name = 'WSREP_READY'") == std::string(ready) + "\n")
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// scott's connections node n's general log has recorded so far.
int logins(int n) {
  const std::string log = testutil::fileBytes(facts()["root"] + "/n" + std::to_string(n) +
                                              "/general.log");
  int count = 0;
  for (size_t at = log.find("Connect\tscott@"); at != std::string::npos;
       at = log.find("Connect\tscott@", at + 1))
    ++count;
  return count;
}

// Runs ketrand on ORDERS as scott through an alias for sid.
testutil::RunResult describe(const std::string& sid) {
  return reporttext::ketrandNamed(
      "cluster", sid, {"-l", "scott/" + facts()["scott_password"] + "@cluster", "orders"});
}

TEST(Galera, EveryNodeAndTheListAnswer) {
  GALERA_REQUIRE_CLUSTER();
  for (int n = 1; n <= 3; ++n) {
    testutil::RunResult r = describe("mysql://" + node(n) + "/shop");
    EXPECT_EQ(r.out, kOrders) << n;
    EXPECT_EQ(r.err, "") << n;
    EXPECT_EQ(r.status, 0) << n;
  }
  const int before = logins(1);
  testutil::RunResult r = describe("mariadb://" + node(1) + "," + node(2) + "," + node(3) + "/shop");
  EXPECT_EQ(r.out, kOrders);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(logins(1), before + 1) << "the first host that answers is the one used";
}

TEST(Galera, AFirstHostThatDoesNotAnswerIsPassedOver) {
  GALERA_REQUIRE_CLUSTER();
  faults::SilentListener silent;
  const std::string refused = "127.0.0.1:" + std::to_string(serverfacts::freePort());
  const struct {
    const char* what;
    std::string sid;
  } cases[] = {
      {"refused", "mysql://" + refused + "," + node(2) + "/shop"},
      {"silent", "mysql://127.0.0.1:" + std::to_string(silent.port()) + "," + node(2) +
                     "/shop?connect_timeout=2"},
  };
  for (const auto& c : cases) {
    const int before = logins(2);
    testutil::RunResult r = describe(c.sid);
    EXPECT_EQ(r.out, kOrders) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(logins(2), before + 1) << c.what;
  }
}

TEST(Galera, AStoppedNodeIsPassedOver) {
  GALERA_REQUIRE_CLUSTER();
  const std::string sid = "mysql://" + node(3) + "," + node(2) + "/shop";
  fixture("stop-node", 3);
  const int before = logins(2);
  testutil::RunResult r = describe(sid);
  EXPECT_EQ(r.out, kOrders);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(logins(2), before + 1);
  fixture("start-node", 3);
}

// A node that is up but takes no queries: one told to reject them, and one
// cut off from the others (non-primary, wsrep_ready OFF), whose catalog
// still answers but may be behind the cluster's.
TEST(Galera, ANodeUpButNotReadyIsPassedOver) {
  GALERA_REQUIRE_CLUSTER();
  const std::string sid = "mysql://" + node(1) + "," + node(2) + "/shop?connect_timeout=3";
  admin(1, "set global wsrep_reject_queries = ALL");
  int before = logins(2);
  testutil::RunResult r = describe(sid);
  EXPECT_EQ(r.out, kOrders) << "rejecting queries";
  EXPECT_EQ(r.status, 0) << "rejecting queries";
  EXPECT_EQ(logins(2), before + 1) << "rejecting queries";
  admin(1, "set global wsrep_reject_queries = NONE");

  admin(1, "set global wsrep_provider_options = 'gmcast.isolate=1'");
  ASSERT_TRUE(waitReady(1, "OFF"));
  before = logins(2);
  r = describe(sid);
  EXPECT_EQ(r.out, kOrders) << "non-primary";
  EXPECT_EQ(r.status, 0) << "non-primary";
  EXPECT_EQ(logins(2), before + 1) << "non-primary";
  admin(1, "set global wsrep_provider_options = 'gmcast.isolate=0'");
  EXPECT_TRUE(waitReady(1, "ON"));
}

TEST(Galera, EveryHostFailingNamesEachHostsCause) {
  GALERA_REQUIRE_CLUSTER();
  faults::SilentListener silent;
  const std::string refused = "127.0.0.1:" + std::to_string(serverfacts::freePort());
  const std::string quiet = "127.0.0.1:" + std::to_string(silent.port());
  testutil::RunResult r = describe("mysql://" + refused + "," + quiet + "/shop?connect_timeout=2");
  EXPECT_EQ(r.out, "account/password@SID is not correct\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(refused + ": ORA-12541"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(quiet + ": ORA-12170"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(facts()["scott_password"]), std::string::npos);
  // A wrong password ends the list at the first server that says so.
  const int second = logins(2);
  r = reporttext::ketrandNamed("cluster", "mysql://" + node(1) + "," + node(2) + "/shop",
                               {"-l", "scott/wrong@cluster", "orders"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ORA-01017"), std::string::npos) << r.err;
  EXPECT_EQ(logins(2), second) << "no second login after a refused password";
}

}  // namespace
