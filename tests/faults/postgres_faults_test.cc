// postgres_faults_test.cc - the built ketrand against PostgreSQL servers
// that fail: every failing login (a wrong account or password, a missing
// database, a refused port, an unknown host, credentials in the
// identifier, a listener that never answers: each the connection message
// and status 1 within its bound), and a server that goes away
// at every point of the conversation, login and fetch batches included
// (a proxy cuts the connection after n bytes from the server): each run
// ends with a documented message or the whole report, never a crash
// or a hang.  And every OCI call failing with each failing status, and
// the engine's own allocations failing one by one.
#include <gtest/gtest.h>

#include <string>

#include "tests/faults/child.h"
#include "tests/faults/net.h"
#include "tests/faults/server_faults.h"
#include "tests/postgres/pg_facts.h"

namespace {

faults::ServerEngine engine() {
  const pgtest::Facts& f = pgtest::facts();
  faults::ServerEngine e;
  e.name = "postgres";
  e.exe = KETRAND_EXE;
  e.port = f.port;
  e.scottPassword = f.scottPassword;
  e.readerPassword = f.readerPassword;
  e.sid = [](const std::string& port) { return pgtest::sid(port); };
  return e;
}

// Every failing login - refused by the server, by the system, by the tool
// itself, or met with silence - ends with the connection message, one
// line on standard error naming its cause (never the password) and
// status 1, within its bound: 5 s for a refusal that comes at once, the
// connect timeout in force plus a second for a listener that never answers.
TEST(PostgresFaults, FailedLoginsSayNotCorrectWithinTheirBound) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  faults::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  const std::string refused = std::to_string(pgtest::freePort());
  const std::string scott = "scott/" + f.scottPassword + "@";
  const std::string denied = "ketrand: ORA-01017: invalid username/password; logon denied\n";
  const std::string timeout = "ketrand: ORA-12170: TNS:Connect timeout occurred...";
  faults::failedLoginsSayNotCorrect(engine(), {
      {"wrong password", "scott/wrong-" + f.readerPassword + "@" + pgtest::sid(), 5, denied},
      {"unknown account", "nobody/" + f.scottPassword + "@" + pgtest::sid(), 5, denied},
      {"empty password", "scott/@" + pgtest::sid(), 5,
       "ketrand: ORA-01005: null password given; logon denied\n"},
      {"unknown database", scott + pgtest::sid("", "nosuchdb"), 5,
       "ketrand: ORA-12514: TNS:listener does not currently know of service requested in "
       "connect descriptor: ..."},
      {"refused port", scott + pgtest::sid(refused), 5, "ketrand: ORA-12541: TNS:no listener: ..."},
      {"unknown host", scott + "postgresql://nosuchhost.invalid/shop", 5,
       "ketrand: ORA-12545: Connect failed because target host or object does not exist: ..."},
      {"a server without TLS under sslmode=require", scott + pgtest::sid() + "?sslmode=require", 5,
       "ketrand: ORA-12560: TNS:protocol adapter error: ..."},
      {"credentials in the identifier",
       scott + "postgresql://scott:x@127.0.0.1:" + f.port + "/shop", 5,
       "ketrand: ORA-12154: TNS:could not resolve the connect identifier specified..."},
      {"silent listener",
       scott + "postgresql://127.0.0.1:" + std::to_string(silent.port()) + "/shop?connect_timeout=2",
       2 + 1.0, timeout},
      {"silent listener, easy-connect form",
       scott + "//127.0.0.1:" + std::to_string(silent.port()) + "/shop", 10 + 1.0, timeout},
  });
}

// The tool's describe is answered by the lean lookup, whose rows come in
// one reply and are all read before the first line is printed: a cut
// anywhere gives the whole report or a message, never part of a report.
// (A cut between the fetch batches of a server cursor is the engine
// tests' BackendEndedMidFetch.)
TEST(PostgresFaults, ServerGoneAtEveryPointOfTheConversation) {
  PG_REQUIRE_SERVER();
  faults::serverGoneAtEveryPoint(engine(), faults::CutReports::Never);
}

// The same for TYPES_T, whose types outside the type table are named by
// the lean lookup's second query: a cut in either query's reply, or
// between them, gives the message, never part of the report.
TEST(PostgresFaults, ServerGoneAtEveryPointOfATwoQueryLookup) {
  PG_REQUIRE_SERVER();
  faults::serverGoneAtEveryPoint(engine(), faults::CutReports::Never, "types_t", 30);
}

// A damaged byte (in a message length, say) can make the client wait for
// bytes the server never sends: the engine's bounded wait for a reply
// (the connect timeout, 2 s here) must end such a run.
TEST(PostgresFaults, ServerSendsADamagedByte) {
  PG_REQUIRE_SERVER();
  faults::serverSendsADamagedByte(engine());
}

// As on SQLite.
TEST(PostgresFaults, EveryCallWithEveryFailingStatus) {
  PG_REQUIRE_SERVER();
  faults::everyCallWithEveryFailingStatus(engine());
}

TEST(PostgresFaults, EveryEngineAllocationFailing) {
  PG_REQUIRE_SERVER();
  faults::everyEngineAllocationFailing(engine());
}

}  // namespace
