// secrecy_postgres_test.cc - a canary password on the PostgreSQL paths:
// an account made for the test logs in with it (a report from "-l" and
// from the environment), and it is given as the wrong password of
// another account; each run also once in a child with the access
// layer's diagnostic lines on.  The password must appear in no output,
// no diagnostic line and no line of the server's log.  And the passwords
// of every account in play through logins that succeed and fail.
#include <unistd.h>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "tests/faults/child.h"
#include "tests/postgres/pg_facts.h"
#include "tests/secrecy/server_passwords.h"
#include "tests/testutil.h"

namespace {

class PostgresSecrecy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pgtest::facts().ready) GTEST_SKIP() << "PostgreSQL tests skipped: " << pgtest::facts().reason;
    role_ = "canary_" + std::to_string(getpid());
    // The account is made over a connection with statement logging off,
    // so that the password does not reach the log by the test's own hand.
    const pgtest::Facts& f = pgtest::facts();
    const std::string uri = pgtest::sid();
    const char* keys[] = {"dbname", "user", "password", "options", nullptr};
    const char* values[] = {uri.c_str(), f.adminUser.c_str(), f.adminPassword.c_str(),
                            "-c log_statement=none", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    PGresult* r = PQexec(conn, ("CREATE ROLE " + role_ + " LOGIN PASSWORD '" + faults::canary() +
                                "'; GRANT SELECT ON orders TO " + role_).c_str());
    const bool made = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(conn);
    ASSERT_TRUE(made) << "cannot make the test account";
  }
  void TearDown() override {
    if (!role_.empty()) pgtest::admin("DROP OWNED BY " + role_ + "; DROP ROLE " + role_);
  }
  std::string role_;
};

TEST_F(PostgresSecrecy, CanaryPasswordInNoOutputAndNoLogLine) {
  const std::string pw = faults::canary();
  const std::string sid = pgtest::sid();
  const std::vector<secrecy::CanaryRun> cases =
      secrecy::canaryRuns(role_, sid, pgtest::sid("", "nosuchdb"));
  long runs = 0, failures = 0;
  secrecy::expectCanaryInNoOutput(cases, runs, failures);
  const std::string log = pgtest::serverLog();
  EXPECT_NE(log.find(role_), std::string::npos) << "the server log shows no login of the account";
  EXPECT_EQ(log.find(pw), std::string::npos) << "the password is in the server log";
  if (log.find(pw) != std::string::npos) ++failures;
  faults::figure("secrecy postgres runs=" + std::to_string(runs) +
                 " failures=" + std::to_string(failures));
}

// The passwords of every account in play (the test accounts', the
// administrator's, wrong ones, one written into the SID) through logins
// that succeed and fail, in both report forms: none in any output, none in
// any line of the server's log - which does hold the logins and the
// describe, so that its silence means something.
TEST(PostgresPasswords, InNoOutputAndNoServerLogLine) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  const std::string wrong = "Wr0ng-" + f.scottPassword.substr(2, 12);
  const secrecy::ServerLogins logins = {pgtest::sid(), pgtest::sid("", "nosuchdb"), f.scottPassword,
                                        f.readerPassword, f.adminPassword, wrong};
  secrecy::expectNoSecretInAnyOutput(logins);
  const std::string log = pgtest::serverLog();
  // The log is meaningful: it holds the connections and statements.
  EXPECT_NE(log.find("connection authorized: user=scott database=shop application_name=ketrand"),
            std::string::npos);
  EXPECT_NE(log.find("password authentication failed for user \"scott\""), std::string::npos);
  // Either form of the describe (the dictionary view, the lean lookup)
  // reads pg_attribute.
  EXPECT_NE(log.find("pg_catalog.pg_attribute"), std::string::npos);
  secrecy::expectNoSecretInLog(log, logins);
}

}  // namespace
