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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_counter.h"
#include "tests/faults/call_sweep.h"
#include "tests/faults/child.h"
#include "tests/faults/net.h"
#include "tests/postgres/pg_facts.h"
#include "tests/testutil.h"

namespace {

const char kNotCorrect[] = "account/password@SID is not correct\n";

testutil::RunResult ketrand(const std::vector<std::string>& args, int timeoutSeconds = 60) {
  std::vector<std::string> argv = {KETRAND_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  testutil::RunOptions options;
  options.timeoutSeconds = timeoutSeconds;
  return testutil::run(argv, options);
}

faults::Outcome asOutcome(const testutil::RunResult& r) {
  faults::Outcome o;
  o.out = r.out;
  o.err = r.err;
  o.status = r.status;
  o.reported = true;
  return o;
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
  struct Case {
    const char* what;
    std::string login;
    double bound;       // seconds
    std::string err;    // the whole line, or how it begins when it ends in "..."
  };
  const std::string denied = "ketrand: ORA-01017: invalid username/password; logon denied\n";
  const std::string timeout = "ketrand: ORA-12170: TNS:Connect timeout occurred...";
  const Case cases[] = {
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
  };
  long runs = 0, failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    const testutil::RunResult r = ketrand({"-h", "-l", c.login, "orders"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    // Each cause has its line: the whole of it, or its start where the
    // rest is libpq's own words.
    const size_t dots = c.err.rfind("...");
    const bool causeOk =
        faults::isCauseLine(r.err) && r.err.find(faults::canary()) == std::string::npos &&
        r.err.find(f.scottPassword) == std::string::npos &&
        (dots != std::string::npos && dots + 3 == c.err.size()
             ? r.err.compare(0, dots, c.err, 0, dots) == 0
             : r.err == c.err);
    const bool ok = r.out == kNotCorrect && causeOk && r.status == 1 && seconds <= c.bound;
    if (!ok) ++failures;
    EXPECT_EQ(r.out, kNotCorrect);
    EXPECT_TRUE(causeOk) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_LE(seconds, c.bound);
  }
  faults::figure("postgres failed connections runs=" + std::to_string(runs) +
                 " failures=" + std::to_string(failures));
}

TEST(PostgresFaults, ServerGoneAtEveryPointOfTheConversation) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  faults::CutProxy proxy(std::atoi(f.port.c_str()));
  ASSERT_NE(proxy.port(), 0);
  const std::vector<std::string> args = {
      "-h", "-l", "scott/" + f.scottPassword + "@" + pgtest::sid(std::to_string(proxy.port())),
      "wide_t"};
  auto serverBytes = [&proxy] {
    for (int i = 0; i < 100 && proxy.lastServerBytes() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return proxy.lastServerBytes();
  };
  proxy.cutAfter(-1);
  const testutil::RunResult reference = ketrand(args);
  ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
  ASSERT_EQ(std::count(reference.out.begin(), reference.out.end(), '\n'), 122);
  const long total = serverBytes();
  ASSERT_GT(total, 0);

  const char* wanted = std::getenv("KETRAND_CUT_RUNS");
  const long cuts = wanted != nullptr && std::atol(wanted) > 0 ? std::atol(wanted) : 160;
  const long stride = std::max(1L, total / cuts);
  long runs = 0, failures = 0, whole = 0, cut = 0, refused = 0;
  std::vector<std::string> messages;
  for (long at = 1; at < total; at += stride) {
    proxy.cutAfter(at);
    const faults::Outcome o = asOutcome(ketrand(args, 30));
    ++runs;
    const std::string why = faults::judge(o, reference.out, "WIDE_T", 2);
    if (o.status == 1 && faults::isFailureMessage(o.out, "WIDE_T")) ++refused;
    else if (o.out == reference.out) ++whole;
    else ++cut;
    if (!why.empty()) {
      ++failures;
      if (messages.size() < 5) messages.push_back("cut after " + std::to_string(at) + ": " + why);
    }
  }
  faults::figure("postgres server gone bytes=" + std::to_string(total) + " stride=" +
                 std::to_string(stride) + " runs=" + std::to_string(runs) + " (whole=" +
                 std::to_string(whole) + " cut=" + std::to_string(cut) + " message=" +
                 std::to_string(refused) + ") failures=" + std::to_string(failures));
  EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
  // The tool's describe is answered by the lean lookup, whose rows come in
  // one reply and are all read before the first line is printed: a cut
  // anywhere gives the whole report or a message, never part of a report.
  // (A cut between the fetch batches of a server cursor is the engine
  // tests' BackendEndedMidFetch.)
  EXPECT_EQ(cut, 0) << "a report was cut short";
}

// One byte of what the server sends damaged, at points across the whole
// conversation: whatever it turns into, the run must not crash and must
// end with a documented message or whole lines.  A damaged byte (in a
// message length, say) can make the client wait for bytes the server
// never sends: the engine's bounded wait for a reply (the connect timeout,
// 2 s here) must end such a run; one still running after 20 s is a hang.
TEST(PostgresFaults, ServerSendsADamagedByte) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  faults::CutProxy proxy(std::atoi(f.port.c_str()));
  ASSERT_NE(proxy.port(), 0);
  const std::vector<std::string> args = {
      "-h", "-l",
      "scott/" + f.scottPassword + "@" + pgtest::sid(std::to_string(proxy.port())) +
          "?connect_timeout=2",
      "wide_t"};
  proxy.cutAfter(-1);
  const testutil::RunResult reference = ketrand(args);
  ASSERT_EQ(reference.status, 0) << reference.out;
  long total = 0;
  for (int i = 0; i < 100 && (total = proxy.lastServerBytes()) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(total, 0);
  const char* wanted = std::getenv("KETRAND_DAMAGE_RUNS");
  const long points = wanted != nullptr && std::atol(wanted) > 0 ? std::atol(wanted) : 40;
  const long stride = std::max(1L, total / points);
  long runs = 0, failures = 0, hangs = 0;
  std::vector<std::string> messages;
  for (long at = 0; at < total; at += stride) {
    proxy.flipAt(at);
    const testutil::RunResult r = ketrand(args, 20);
    ++runs;
    std::string why;
    if (r.status == 128 + 9) {
      ++hangs;
    } else if ((r.status != 0 && r.status != 1) ||
               (r.status == 0 ? !r.err.empty() : !faults::isCauseLine(r.err)) ||
               (r.status == 1 && !faults::isFailureMessage(r.out, "WIDE_T") &&
                r.out.rfind("Table Name", 0) != 0) ||
               (!r.out.empty() && r.out.back() != '\n')) {
      why = asOutcome(r).describe();
    }
    if (!why.empty()) {
      ++failures;
      if (messages.size() < 5) messages.push_back("byte " + std::to_string(at) + ": " + why);
    }
  }
  proxy.flipAt(-1);
  faults::figure("postgres damaged byte bytes=" + std::to_string(total) + " stride=" +
                 std::to_string(stride) + " runs=" + std::to_string(runs) + " hangs=" +
                 std::to_string(hangs) + " failures=" + std::to_string(failures));
  EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
  EXPECT_EQ(hangs, 0);
}

// Every OCI call of a PostgreSQL describe across three fetch batches
// failing with each failing status, as on SQLite.
TEST(PostgresFaults, EveryCallWithEveryFailingStatus) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  const std::vector<std::string> args = {
      "-h", "-l", "scott/" + f.scottPassword + "@" + pgtest::sid(), "wide_t"};
  const faults::SweepTally t = faults::sweepCalls(args, "WIDE_T", f.scottPassword);
  faults::figure("call sweep postgres runs=" + std::to_string(t.runs) + " judged=" +
                 std::to_string(t.judged) + " failures=" + std::to_string(t.failures));
  EXPECT_EQ(t.failures, 0) << ::testing::PrintToString(t.messages);
  EXPECT_GT(t.judged, 0);
}

// The engine's own allocations (operator new) failing one by one, and
// from n on, on a PostgreSQL describe across three fetch batches.
TEST(PostgresFaults, EveryEngineAllocationFailing) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  const std::vector<std::string> args = {
      "-h", "-l", "scott/" + f.scottPassword + "@" + pgtest::sid(), "wide_t"};
  const faults::Outcome reference = faults::runTool(args, faults::Arming{});
  ASSERT_EQ(reference.status, 0) << reference.describe();
  ASSERT_EQ(std::count(reference.out.begin(), reference.out.end(), '\n'), 122);
  for (bool sticky : {false, true}) {
    long runs = 0, failures = 0;
    std::vector<std::string> messages;
    const long sites = fault::sweep([&](long n) {
      faults::Arming arming;
      arming.allocator = faults::Allocator::New;
      arming.nth = n;
      arming.sticky = sticky;
      const faults::Outcome o = faults::runTool(args, arming);
      ++runs;
      std::string why = faults::judge(o, reference.out, "WIDE_T", 2);
      if (o.fired == 0 && why.empty() && o.out != reference.out) why = "not whole: " + o.describe();
      if (!why.empty()) {
        ++failures;
        if (messages.size() < 5) messages.push_back("n=" + std::to_string(n) + ": " + why);
      }
      return !(o.reported && o.fired == 0);  // a run that completed ends the sweep
    }, 100000);
    faults::figure(std::string("allocation sweep new postgres") + (sticky ? " from-n-on" : " once") +
                   " columns=120 sites=" + std::to_string(sites) + " runs=" + std::to_string(runs) +
                   " failures=" + std::to_string(failures));
    EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
    EXPECT_GT(sites, 0);
  }
}

}  // namespace
