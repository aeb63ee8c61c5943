// secrecy_mariadb_test.cc - a canary password on the MariaDB paths: an
// account made for the test logs in with it (a report from "-l" and from
// the environment, over TCP and the socket), and it is given as the wrong
// password of another account; each run also once in a child with the
// access layer's diagnostic lines on.  The password must appear in no
// output, no diagnostic line and no line of the server's general or error
// log.  And the passwords of every account in play through logins that
// succeed and fail.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faults/child.h"
#include "tests/mariadb/my_facts.h"
#include "tests/secrecy/server_passwords.h"
#include "tests/testutil.h"

namespace {

class MariadbSecrecy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mytest::facts().ready) GTEST_SKIP() << "MariaDB tests skipped: " << mytest::facts().reason;
    account_ = "canary_" + std::to_string(getpid());
    // The account is made with the general log off for that session, so
    // that the password does not reach the log by the test's own hand.
    std::string error;
    for (const char* host : {"'127.0.0.1'", "localhost"}) {
      mytest::admin("GRANT SELECT ON shop.orders TO " + account_ + "@" + host, "",
                    {"SET SESSION sql_log_off = 1",
                     "CREATE USER " + account_ + "@" + host + " IDENTIFIED BY '" +
                         faults::canary() + "'"},
                    &error);
      ASSERT_EQ(error, "") << "cannot make the test account";
    }
  }
  void TearDown() override {
    if (!account_.empty() && mytest::facts().ready) {
      mytest::admin("DROP USER IF EXISTS " + account_ + "@'127.0.0.1', " + account_ + "@localhost");
    }
  }
  std::string account_;
};

TEST_F(MariadbSecrecy, CanaryPasswordInNoOutputAndNoLogLine) {
  const std::string pw = faults::canary();
  const std::string sid = mytest::sid();
  std::vector<secrecy::CanaryRun> cases =
      secrecy::canaryRuns(account_, sid, mytest::sid("", "nosuchdb"));
  const std::string socketSid = "mysql:///shop?socket=" + mytest::facts().socket;
  if (socketSid.size() <= 63) {
    cases.push_back({"login over the socket", {"-l", account_ + "/" + pw + "@" + socketSid, "orders"},
                     {}, true});
  }
  long runs = 0, failures = 0;
  secrecy::expectCanaryInNoOutput(cases, runs, failures);
  const std::string log = mytest::serverLogs();
  EXPECT_NE(log.find(account_), std::string::npos) << "the server log shows no login of the account";
  EXPECT_NE(log.find("Access denied for user 'scott'"), std::string::npos);
  EXPECT_EQ(log.find(pw), std::string::npos) << "the password is in the server log";
  if (log.find(pw) != std::string::npos) ++failures;
  faults::figure("secrecy mariadb runs=" + std::to_string(runs) +
                 " failures=" + std::to_string(failures));
}

// The passwords of every account in play (the test accounts', the
// administrator's, wrong ones, one written into the SID) through logins
// that succeed and fail, in both report forms: none in any output, none in
// any line of the server's logs - which do hold the logins, the failed
// ones and the describe, so that their silence means something.
TEST(MariadbPasswords, InNoOutputAndNoServerLogLine) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  const std::string wrong = "Wr0ng-" + f.readerPassword.substr(2, 12);
  const secrecy::ServerLogins logins = {mytest::sid(), mytest::sid("", "nosuchdb"), f.scottPassword,
                                        f.readerPassword, f.adminPassword, wrong};
  secrecy::expectNoSecretInAnyOutput(logins);
  const std::string log = mytest::serverLogs();
  // The logs are meaningful: they hold the connections, the statements and
  // the failed logins.
  EXPECT_NE(log.find("scott@127.0.0.1 on shop"), std::string::npos);
  EXPECT_NE(log.find("Access denied for user 'scott'@'127.0.0.1'"), std::string::npos);
  EXPECT_NE(log.find("information_schema.COLUMNS"), std::string::npos);
  secrecy::expectNoSecretInLog(log, logins);
}

}  // namespace
