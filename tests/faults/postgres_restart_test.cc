// postgres_restart_test.cc - the main PostgreSQL test server restarted
// between two runs of ketrand: each run is a fresh process with a fresh
// connection, so both give the whole report.  Runs alone (RUN_SERIAL):
// the restart would break any test running beside it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/faults/child.h"
#include "tests/postgres/pg_facts.h"
#include "tests/testutil.h"

namespace {

testutil::RunResult ketrand(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {KETRAND_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::run(argv);
}

TEST(PostgresRestart, ServerRestartedBetweenRuns) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  const std::vector<std::string> args = {"-h", "-l", "scott/" + f.scottPassword + "@" + pgtest::sid(),
                                         "orders"};
  const testutil::RunResult before = ketrand(args);
  ASSERT_EQ(before.status, 0) << before.out << before.err;
  ASSERT_NE(before.out.find("ORDER_ID"), std::string::npos);

  const std::string data = f.root + "/main";
  const std::string owner = geteuid() == 0 ? "runuser -u postgres -- " : "";
  const std::string restart = owner + "'" + f.bindir + "/pg_ctl' restart -D '" + data +
                              "' -m fast -w -t 60 -l '" + data + "/server.log' >/dev/null 2>&1";
  ASSERT_EQ(std::system(restart.c_str()), 0) << restart;

  const testutil::RunResult after = ketrand(args);
  EXPECT_EQ(after.out, before.out);
  EXPECT_EQ(after.err, "");
  EXPECT_EQ(after.status, 0);
  faults::figure(std::string("postgres restart between runs runs=2 failures=") +
                 (after.out == before.out && after.status == 0 ? "0" : "1"));
}

}  // namespace
