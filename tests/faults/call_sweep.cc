// call_sweep.cc - the OCI call sweep shared by the SQLite and PostgreSQL
// fault tests; see call_sweep.h.
#include "tests/faults/call_sweep.h"

#include <gtest/gtest.h>

#include "tests/faults/child.h"

namespace faults {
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

// The first `lines` lines of report (all of it when it has fewer).
std::string firstLines(const std::string& report, int lines) {
  size_t at = 0;
  for (int i = 0; i < lines && at != std::string::npos; ++i) {
    at = report.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? report : report.substr(0, at);
}

}  // namespace

SweepTally sweepCalls(const std::vector<std::string>& args, const std::string& upperTable,
                      const std::string& secret) {
  const Outcome reference = runTool(args, Arming{});
  EXPECT_EQ(reference.status, 0) << reference.describe();
  if (reference.status != 0) return SweepTally{};
  const std::string notCorrect = "account/password@SID is not correct\n";
  const std::string noCursor = "oci error: can't open cursor\n";
  const std::string noTable = "table '" + upperTable + "' does not exist\n";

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
    // A failed fetch (status 1), or a result that ends early (status 0),
    // keeps the lines of the batches before it: the header and 50 lines
    // per batch.
    if (fn == "OCIStmtFetch2")
      return *e = {firstLines(reference.out, 2 + 50 * (nth - 1)), status == OCI_NO_DATA ? 0 : 1},
             true;
    return false;
  };

  SweepTally t;
  // Once as the tool runs, once with the layer's diagnostic lines on: they
  // may then fill standard error, but never with the password.
  for (bool debug : {false, true})
  for (int f = 0; f < OCI_FAULT_FUNCTIONS; ++f) {
    const std::string fn = ociFaultFunctions[f];
    for (int nth = 1; nth <= reference.ociCalls[f]; ++nth) {
      for (sword status : kStatuses) {
        Arming arming;
        arming.function = ociFaultFunctions[f];
        arming.callNth = nth;
        arming.status = status;
        arming.debugOn = debug;
        const Outcome o = runTool(args, arming);
        ++t.runs;
        const std::string where = fn + " call " + std::to_string(nth) + " " + statusName(status) +
                                  (debug ? " (diagnostics on)" : "");
        // Diagnostics may fill standard error, never with the password;
        // without them a run that fails says why in one line, and only then.
        const bool errOk =
            o.err.find(secret) == std::string::npos &&
            (debug || (o.status == 1 ? isCauseLine(o.err) : o.err.empty()));
        std::string why;
        Expect e;
        if (expected(fn, nth, status, &e)) {
          ++t.judged;
          if (o.signal != 0 || o.leaks != 0 || o.globalLive != 0 || o.out != e.out ||
              o.status != e.status || !errOk)
            why = o.describe();
        } else {
          // An ignored call: any end judge() accepts, a report cut short
          // included.
          why = judge(o, reference.out, upperTable, 2, 50, !debug);
          if (why.empty() && !errOk) why = o.describe();
        }
        if (o.out.find(secret) != std::string::npos) why += " (the password came out)";
        if (o.fired == 0) why += " (the hook did not fire)";
        if (!why.empty()) {
          ++t.failures;
          if (t.messages.size() < 8) t.messages.push_back(where + ": " + why);
        }
      }
    }
  }
  return t;
}

}  // namespace faults
