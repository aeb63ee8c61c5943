// pg_facts.h - what the PostgreSQL tests know about the test servers that
// pg_fixture.sh started: ports, passwords, the server log, and a small
// administrator connection for looking behind the engine's back.
#ifndef KETRAND_TESTS_POSTGRES_PG_FACTS_H
#define KETRAND_TESTS_POSTGRES_PG_FACTS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server_facts.h"

namespace pgtest {

// The shared facts (server_facts.h), and the standby's port, the log and
// the server binaries' folder.
struct Facts : serverfacts::ServerFacts {
  std::string standbyPort, log, bindir;
};

// The facts file the fixture wrote for this build, read once.  Not ready
// (with the reason) when the file is missing or says the server binaries
// are not installed.
const Facts& facts();

// "postgresql://127.0.0.1:<port>/<database>" for the main server, or for
// `port` when given.
std::string sid(const std::string& port = "", const std::string& database = "");

// Runs `sql` as the administrator on the main server (or on `port`), in
// the shop database (or in `database`) and returns the rows, each a vector
// of values ("" for NULL).  A failure fails the calling test and gives no
// rows.
std::vector<std::vector<std::string>> admin(const std::string& sql, const std::string& port = "",
                                            const std::string& database = "");

// The whole server log of the main server.
std::string serverLog();

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int freePort();

}  // namespace pgtest

// Skips the calling test, saying why, when there is no test server.
#define PG_REQUIRE_SERVER()                                                        \
  do {                                                                             \
    if (!pgtest::facts().ready)                                                    \
      GTEST_SKIP() << "PostgreSQL tests skipped: " << pgtest::facts().reason;      \
  } while (0)

#endif  // KETRAND_TESTS_POSTGRES_PG_FACTS_H
