// server_faults.cc - the fault drivers of server_faults.h: the runs of the
// built ketrand against an engine's test server and their judgements.
#include "tests/faults/server_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_counter.h"
#include "tests/faults/call_sweep.h"
#include "tests/faults/child.h"
#include "tests/faults/net.h"

namespace faults {

namespace {

const char kNotCorrect[] = "account/password@SID is not correct\n";

// Puts a plain run into the form judge() and describe() take. Nothing is armed inside the process
// in such a run, so `reported` is set here by hand.
Outcome asOutcome(const testutil::RunResult& r) {
  Outcome o;
  o.out = r.out;
  o.err = r.err;
  o.status = r.status;
  o.reported = true;
  return o;
}

// The login string is built by plain joining, so `options` must bring its own "?", as in
// "?connect_timeout=2". An empty `port` reaches the server directly; the proxy's port puts the
// proxy in between.
std::vector<std::string> wideArgs(const ServerEngine& e, const std::string& port,
                                  const std::string& options = "",
                                  const std::string& table = "wide_t") {
  return {"-h", "-l", "scott/" + e.scottPassword + "@" + e.sid(port) + options, table};
}

// A table name as the report and its messages show it.
std::string upper(std::string name) {
  // toupper is undefined for a negative char, hence the cast to unsigned char first.
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

}  // namespace

testutil::RunResult runKetrand(const ServerEngine& e, const std::vector<std::string>& args,
                               int timeoutSeconds) {
  std::vector<std::string> argv = {e.exe};
  argv.insert(argv.end(), args.begin(), args.end());
  testutil::RunOptions options;
  options.timeoutSeconds = timeoutSeconds;
  return testutil::run(argv, options);
}

void failedLoginsSayNotCorrect(const ServerEngine& e, const std::vector<LoginCase>& cases) {
  long runs = 0, failures = 0;
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    // The default kill time of 60 s applies, so a login that is merely too slow still finishes and
    // fails on its measured time.
    const testutil::RunResult r = runKetrand(e, {"-h", "-l", c.login, "orders"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    // Each cause has its line: the whole of it, or its start where the
    // rest is the client library's own words.
    const size_t dots = c.err.rfind("...");
    // Only an expected line that ends in "..." is compared by its start. For "ketrand: ORA-12170:
    // TNS:Connect timeout occurred..." the dots are at 48 and the size is 51, so the first 48
    // characters must match; dots elsewhere count as text. Both passwords of the engine must be
    // non-empty, since an empty string is found in any text and would fail every case.
    const bool causeOk =
        isCauseLine(r.err) && r.err.find(canary()) == std::string::npos &&
        r.err.find(e.scottPassword) == std::string::npos &&
        r.err.find(e.readerPassword) == std::string::npos &&
        (dots != std::string::npos && dots + 3 == c.err.size()
             ? r.err.compare(0, dots, c.err, 0, dots) == 0
             : r.err == c.err);
    // The combined verdict feeds the figure line; the separate expectations after it show which
    // part failed and let the remaining cases run.
    const bool ok = r.out == kNotCorrect && causeOk && r.status == 1 && seconds <= c.bound;
    if (!ok) ++failures;
    EXPECT_EQ(r.out, kNotCorrect);
    EXPECT_TRUE(causeOk) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_LE(seconds, c.bound);
  }
  figure(std::string(e.name) + " failed connections runs=" + std::to_string(runs) +
         " failures=" + std::to_string(failures));
}

void serverGoneAtEveryPoint(const ServerEngine& e, CutReports cutReports,
                            const std::string& table, long lines) {
  const std::string shown = upper(table);
  CutProxy proxy(std::atoi(e.port.c_str()));
  ASSERT_NE(proxy.port(), 0);
  const std::vector<std::string> args = wideArgs(e, std::to_string(proxy.port()), "", table);
  // Polls for up to 2 s (100 times 20 ms), because the proxy's count may still be zero when the
  // tool has already exited.
  auto serverBytes = [&proxy] {
    for (int i = 0; i < 100 && proxy.lastServerBytes() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return proxy.lastServerBytes();
  };
  // -1 means no cut: the reference run goes through the same proxy, so its byte count is the range
  // the cuts are spread over.
  proxy.cutAfter(-1);
  const testutil::RunResult reference = runKetrand(e, args);
  ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
  ASSERT_EQ(std::count(reference.out.begin(), reference.out.end(), '\n'), lines);
  const long total = serverBytes();
  ASSERT_GT(total, 0);

  const char* wanted = std::getenv("KETRAND_CUT_RUNS");
  // Unset, zero, negative or non-numeric values all fall back to 160.
  const long cuts = wanted != nullptr && std::atol(wanted) > 0 ? std::atol(wanted) : 160;
  // With 10000 bytes and 160 cuts the stride is 62, and the loop makes 162 runs. For a
  // conversation shorter than `cuts` the division gives 0, and the minimum of 1 keeps the loop
  // moving.
  const long stride = std::max(1L, total / cuts);
  long runs = 0, failures = 0, whole = 0, cut = 0, refused = 0;
  std::vector<std::string> messages;
  // Stops short of `total`, since a cut after the last byte would take nothing away.
  for (long at = 1; at < total; at += stride) {
    proxy.cutAfter(at);
    const Outcome o = asOutcome(runKetrand(e, args, 30));
    ++runs;
    const std::string why = judge(o, reference.out, shown, 2);
    // These tallies are separate from the verdict of judge(). `cut` takes whatever is neither a
    // failure message with status 1 nor the exact reference output, so it also counts output
    // nobody foresaw.
    if (o.status == 1 && isFailureMessage(o.out, shown)) ++refused;
    else if (o.out == reference.out) ++whole;
    else ++cut;
    if (!why.empty()) {
      ++failures;
      if (messages.size() < 5) messages.push_back("cut after " + std::to_string(at) + ": " + why);
    }
  }
  const std::string what = table == "wide_t" ? "" : " " + table;
  figure(std::string(e.name) + " server gone" + what + " bytes=" + std::to_string(total) +
         " stride=" + std::to_string(stride) + " runs=" + std::to_string(runs) + " (whole=" +
         std::to_string(whole) + " cut=" + std::to_string(cut) + " message=" +
         std::to_string(refused) + ") failures=" + std::to_string(failures));
  EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
  // AtLeastOnce demands a shortened report, as otherwise the sweep would not have shown that a cut
  // landed between batches.
  if (cutReports == CutReports::Never)
    EXPECT_EQ(cut, 0) << "a report was cut short";
  else
    EXPECT_GT(cut, 0) << "no cut fell between two fetch batches";
}

void serverSendsADamagedByte(const ServerEngine& e) {
  CutProxy proxy(std::atoi(e.port.c_str()));
  ASSERT_NE(proxy.port(), 0);
  const std::vector<std::string> args =
      wideArgs(e, std::to_string(proxy.port()), "?connect_timeout=2");
  proxy.cutAfter(-1);
  const testutil::RunResult reference = runKetrand(e, args);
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
  // Starts at 0, unlike the cuts: this is the position of a byte, not a number of bytes let
  // through.
  for (long at = 0; at < total; at += stride) {
    proxy.flipAt(at);
    const testutil::RunResult r = runKetrand(e, args, 20);
    ++runs;
    std::string why;
    // 137 is the status of a run ended by signal 9, here the kill after 20 s; it is counted as a
    // hang, not as a failure. Other runs are not compared with the reference, because a damaged
    // byte may change a value in the report unnoticed. What must hold is status 0 with nothing on
    // standard error, or status 1 with a cause line and either a failure message or the beginning
    // of a report, and output that ends on a whole line.
    if (r.status == 128 + 9) {
      ++hangs;
    } else if ((r.status != 0 && r.status != 1) ||
               (r.status == 0 ? !r.err.empty() : !isCauseLine(r.err)) ||
               (r.status == 1 && !isFailureMessage(r.out, "WIDE_T") &&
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
  figure(std::string(e.name) + " damaged byte bytes=" + std::to_string(total) + " stride=" +
         std::to_string(stride) + " runs=" + std::to_string(runs) + " hangs=" +
         std::to_string(hangs) + " failures=" + std::to_string(failures));
  EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
  EXPECT_EQ(hangs, 0);
}

void everyCallWithEveryFailingStatus(const ServerEngine& e) {
  const SweepTally t = sweepCalls(wideArgs(e, ""), "WIDE_T", e.scottPassword);
  figure(std::string("call sweep ") + e.name + " runs=" + std::to_string(t.runs) + " judged=" +
         std::to_string(t.judged) + " failures=" + std::to_string(t.failures));
  EXPECT_EQ(t.failures, 0) << ::testing::PrintToString(t.messages);
  // A sweep that judged no run would have no failures either, so this keeps it from passing empty.
  EXPECT_GT(t.judged, 0);
}

void everyEngineAllocationFailing(const ServerEngine& e) {
  const std::vector<std::string> args = wideArgs(e, "");
  // A default Arming makes nothing fail, which gives the whole report to compare with.
  const Outcome reference = runTool(args, Arming{});
  ASSERT_EQ(reference.status, 0) << reference.describe();
  ASSERT_EQ(std::count(reference.out.begin(), reference.out.end(), '\n'), 122);
  // First the nth allocation fails alone, which tests recovery while later ones succeed; then it
  // and all after it fail, so the error path itself has to manage without memory.
  for (bool sticky : {false, true}) {
    long runs = 0, failures = 0;
    std::vector<std::string> messages;
    const long sites = fault::sweep([&](long n) {
      Arming arming;
      arming.allocator = Allocator::New;
      arming.nth = n;
      arming.sticky = sticky;
      const Outcome o = runTool(args, arming);
      ++runs;
      std::string why = judge(o, reference.out, "WIDE_T", 2);
      // judge() also accepts a documented failure message, but a run in which no allocation failed
      // has no excuse for one and must match the reference.
      if (o.fired == 0 && why.empty() && o.out != reference.out) why = "not whole: " + o.describe();
      if (!why.empty()) {
        ++failures;
        if (messages.size() < 5) messages.push_back("n=" + std::to_string(n) + ": " + why);
      }
      // A run that did not report back cannot show that its fault never fired, so the sweep goes
      // on to the next n.
      return !(o.reported && o.fired == 0);  // a run that completed ends the sweep
    }, 100000);
    figure(std::string("allocation sweep new ") + e.name + (sticky ? " from-n-on" : " once") +
           " columns=120 sites=" + std::to_string(sites) + " runs=" + std::to_string(runs) +
           " failures=" + std::to_string(failures));
    EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
    // Zero sites would mean that no allocation was ever made to fail.
    EXPECT_GT(sites, 0);
  }
}

}  // namespace faults
