// my_facts.h - what the MariaDB tests know about the test servers that
// my_fixture.sh started: ports, socket, passwords, the server logs, and a
// small administrator connection for looking behind the engine's back.
#ifndef KETRAND_TESTS_MARIADB_MY_FACTS_H
#define KETRAND_TESTS_MARIADB_MY_FACTS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server_facts.h"

namespace mytest {

// The shared facts (server_facts.h), and the socket and the two logs.
struct Facts : serverfacts::ServerFacts {
  std::string socket, generalLog, errorLog;
  // The server that offers TLS, and its certificate (its own authority);
  // empty when the fixture could not make one.
  std::string tlsPort, tlsCa;
};

// The facts file the fixture wrote for this build, read once.  Not ready
// (with the reason) when the file is missing or says the server binaries
// are not installed.
const Facts& facts();

// "mysql://127.0.0.1:<port>/<database>" for the main server, or for
// `port` when given.
std::string sid(const std::string& port = "", const std::string& database = "");

// Runs `sql` (one statement) as the administrator on the main server (or
// on `port`), after `setup` statements when given, and returns the rows,
// each a vector of values ("-" for NULL).  A failure fails the calling
// test and gives no rows; with `error` given it goes there instead.
using Rows = std::vector<std::vector<std::string>>;
Rows admin(const std::string& sql, const std::string& port = "",
           const std::vector<std::string>& setup = {}, std::string* error = nullptr);

// The general log and the error log of the main server, whole.
std::string serverLogs();

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int freePort();

}  // namespace mytest

// Skips the calling test, saying why, when there is no test server.
#define MY_REQUIRE_SERVER()                                                        \
  do {                                                                             \
    if (!mytest::facts().ready)                                                    \
      GTEST_SKIP() << "MariaDB tests skipped: " << mytest::facts().reason;         \
  } while (0)

#endif  // KETRAND_TESTS_MARIADB_MY_FACTS_H
