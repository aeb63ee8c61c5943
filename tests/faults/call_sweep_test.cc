// call_sweep_test.cc - every OCI call of a describe run answering each
// failing status in turn (OCI_ERROR, OCI_SUCCESS_WITH_INFO,
// OCI_INVALID_HANDLE, OCI_NO_DATA).  A judged call must give the message
// and status its stage documents; a call whose status the tool ignores
// may change what is printed, but the run must still end with a
// documented message or whole report lines, no crash, no leak.  The same
// again with the layer's diagnostic lines switched on: the password must
// appear in none of them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/faults/child.h"
#include "tests/testutil.h"

namespace {

const sword kStatuses[] = {OCI_ERROR, OCI_SUCCESS_WITH_INFO, OCI_INVALID_HANDLE, OCI_NO_DATA};

const char* statusName(sword s) {
  switch (s) {
    case OCI_ERROR: return "OCI_ERROR";
    case OCI_SUCCESS_WITH_INFO: return "OCI_SUCCESS_WITH_INFO";
    case OCI_INVALID_HANDLE: return "OCI_INVALID_HANDLE";
    case OCI_NO_DATA: return "OCI_NO_DATA";
    default: return "?";
  }
}

// Runs with fewer lines than the report: the header and the first
// `rows` report lines of the reference.
std::string firstLines(const std::string& report, int lines) {
  size_t at = 0;
  for (int i = 0; i < lines && at != std::string::npos; ++i) {
    at = report.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? report : report.substr(0, at);
}

TEST(CallSweep, EveryJudgedCallWithEveryFailingStatus) {
  testutil::TempDir dir;
  const std::string db = dir.file("w.db");
  ASSERT_LT(db.size(), 64u) << "set TMPDIR to a shorter folder: the SID holds 63 bytes";
  std::string sql = "CREATE TABLE wide (";
  for (int i = 0; i < 120; ++i)
    sql += (i > 0 ? ", c" : "c") + std::to_string(i) + (i % 2 ? " NUMBER(8,2)" : " VARCHAR2(9)");
  sql += ");";
  testutil::makeSqliteDb(db, sql);
  const std::vector<std::string> args = {"-h", "-l", "scott/" + faults::canary() + "@" + db, "wide"};
  const faults::Outcome reference = faults::runTool(args, faults::Arming{});
  ASSERT_EQ(reference.status, 0) << reference.describe();
  const std::string notCorrect = "account/password@SID is not correct\n";
  const std::string noCursor = "oci error: can't open cursor\n";
  const std::string noTable = "table 'WIDE' does not exist\n";

  // The judged calls and what each failing status of theirs must give.
  // OCIHandleAlloc's fifth call is the statement's: the four before it
  // make the error, server, service-context and session handles.
  struct Expect {
    std::string out;
    int status;
  };
  auto expected = [&](const std::string& fn, int nth, sword status, Expect* e) {
    if (fn == "OCISessionBegin") return *e = {notCorrect, 1}, true;
    if (fn == "OCIHandleAlloc" && nth == 5) return *e = {noCursor, 1}, true;
    if (fn == "OCIStmtPrepare" || fn == "OCIDefineByPos") return *e = {noTable, 1}, true;
    // OCI_NO_DATA is an accepted answer of the execution.
    if (fn == "OCIStmtExecute" && status != OCI_NO_DATA) return *e = {noTable, 1}, true;
    // A failed fetch, or a result that ends early, keeps the lines of the
    // batches before it: the header and 50 lines per batch.
    if (fn == "OCIStmtFetch2") return *e = {firstLines(reference.out, 2 + 50 * (nth - 1)), 0}, true;
    return false;
  };

  long runs = 0, judged = 0, failures = 0;
  std::vector<std::string> messages;
  // Once as the tool runs, once with the layer's diagnostic lines on: they
  // may then fill standard error, but never with the password.
  for (bool debug : {false, true})
  for (int f = 0; f < faults::kOciFunctions; ++f) {
    const std::string fn = faults::kOciNames[f];
    for (int nth = 1; nth <= reference.ociCalls[f]; ++nth) {
      for (sword status : kStatuses) {
        faults::Arming arming;
        arming.function = faults::kOciNames[f];
        arming.callNth = nth;
        arming.status = status;
        arming.debugOn = debug;
        const faults::Outcome o = faults::runTool(args, arming);
        ++runs;
        const std::string where = fn + " call " + std::to_string(nth) + " " + statusName(status) +
                                  (debug ? " (diagnostics on)" : "");
        const bool errOk = debug ? o.err.find(faults::canary()) == std::string::npos : o.err.empty();
        std::string why;
        Expect e;
        if (expected(fn, nth, status, &e)) {
          ++judged;
          if (o.signal != 0 || o.leaks != 0 || o.globalLive != 0 || o.out != e.out ||
              o.status != e.status || !errOk)
            why = o.describe();
        } else if (o.signal != 0 || !o.reported || o.leaks != 0 || !errOk ||
                   (o.status != 0 && o.status != 1) ||
                   (o.status == 1 && !faults::isFailureMessage(o.out, "WIDE")) ||
                   (!o.out.empty() && o.out.back() != '\n')) {
          why = o.describe();
        }
        if (o.out.find(faults::canary()) != std::string::npos) why += " (the password came out)";
        if (o.fired == 0) why += " (the hook did not fire)";
        if (!why.empty()) {
          ++failures;
          if (messages.size() < 8) messages.push_back(where + ": " + why);
        }
      }
    }
  }
  faults::figure("call sweep runs=" + std::to_string(runs) + " judged=" + std::to_string(judged) +
                 " failures=" + std::to_string(failures));
  EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
  EXPECT_GT(judged, 0);
}

}  // namespace
