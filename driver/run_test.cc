// run_test.cc - tests of the run's failure paths that a real database does
// not take on demand: a cursor that cannot be had, a query that cannot be
// executed, a fetch that fails before or after some lines, a session that
// begins only with a warning; each with its message, its line on standard
// error and its status, and after each the -l value and the password gone
// from the driver's and the access layer's buffers.  Each run happens in a
// child process of its own (the access layer keeps one connection per
// process), with a fault armed beneath it in our OCI library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "oci/oci_fault.h"
#include "tests/faults/child.h"
#include "tests/testutil.h"

namespace {

struct Fault {
  const char* function;  // null: no fault
  int nth;
  sword status;
};

// Runs the tool over args in a child (faults::runTool) with `fault` armed.
faults::Outcome runWithFault(const std::vector<std::string>& args, const Fault& fault) {
  faults::Arming arming;
  arming.function = fault.function;
  arming.callNth = fault.nth;
  arming.status = fault.status;
  return faults::runTool(args, arming);
}

TEST(RunKetrand, FailuresBeneathTheReport) {
  testutil::TempDir dir;
  const std::string db = dir.file("t.db");
  ASSERT_LT(db.size(), 64u) << "set TMPDIR to a shorter folder: the SID holds 63 bytes";
  std::string sql = "CREATE TABLE wide (";
  std::string first50;
  for (int i = 1; i <= 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "C%03d", i);
    sql += std::string(i > 1 ? ", " : "") + name + " DATE";
    if (i <= 50) first50 += std::string(name) + "                      DATE(7)\n";
  }
  sql += ");\n";
  testutil::makeSqliteDb(db, sql);
  const std::string account = "scott/tiger@" + db;
  const std::string header =
      "Table Name       Nullable Type (size)\n"
      "---------------- -------- --------------\n";

  struct Case {
    const char* label;
    Fault fault;
    std::string out;
    int status;
    std::string err;
  };
  const std::string injected = "ketrand: ORA-20000: injected fault\n";
  const Case cases[] = {
      {"no fault: the whole report", {nullptr, 0, 0}, "", 0, ""},
      {"session begins with a warning", {"OCISessionBegin", 1, OCI_SUCCESS_WITH_INFO},
       "account/password@SID is not correct\n", 1, "ketrand: ORA-24347: injected warning\n"},
      {"session refused", {"OCISessionBegin", 1, OCI_ERROR},
       "account/password@SID is not correct\n", 1, injected},
      {"session answers an invalid handle", {"OCISessionBegin", 1, OCI_INVALID_HANDLE},
       "account/password@SID is not correct\n", 1, "ketrand: OCI_INVALID_HANDLE\n"},
      // Four handles come before the statement's: error, server, service
      // context, session.  A handle allocation has no error handle to
      // hold a record.
      {"no statement handle", {"OCIHandleAlloc", 5, OCI_ERROR},
       "oci error: can't open cursor\n", 1, "ketrand: OCI_ERROR without an error record\n"},
      {"prepare fails", {"OCIStmtPrepare", 1, OCI_ERROR}, "table 'WIDE' does not exist\n", 1,
       injected},
      {"execute fails", {"OCIStmtExecute", 1, OCI_ERROR}, "table 'WIDE' does not exist\n", 1,
       injected},
      {"define answers no data", {"OCIDefineByPos", 3, OCI_NO_DATA},
       "table 'WIDE' does not exist\n", 1, "ketrand: OCI_NO_DATA\n"},
      // A failed fetch ends the run with 1; the lines before it stay.
      {"first fetch fails", {"OCIStmtFetch2", 1, OCI_ERROR}, header, 1, injected},
      {"second fetch fails", {"OCIStmtFetch2", 2, OCI_ERROR}, header + first50, 1, injected},
      {"second fetch gives a warning", {"OCIStmtFetch2", 2, OCI_SUCCESS_WITH_INFO},
       header + first50, 1, "ketrand: ORA-24347: injected warning\n"},
      // Attribute reads at execution: the column count, four for each of
      // the six select-list columns and two more for each of its three
      // numbers; then at the first fetch the column count and the row count.
      {"row count unreadable", {"OCIAttrGet", 1 + 6 * 4 + 3 * 2 + 2, OCI_INVALID_HANDLE}, header,
       1,
       "ketrand: OCI_INVALID_HANDLE\n"},
      // An early "no data" is the end of the rows as far as anyone can tell.
      {"second fetch answers no data", {"OCIStmtFetch2", 2, OCI_NO_DATA}, header + first50, 0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const faults::Outcome o = runWithFault({"-h", "-l", account, "Wide"}, c.fault);
    if (c.fault.function == nullptr) {
      // The whole report: header and 120 lines.
      EXPECT_EQ(o.out.compare(0, header.size() + first50.size(), header + first50), 0);
      EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 122);
    } else {
      EXPECT_EQ(o.out, c.out);
    }
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
    EXPECT_FALSE(o.secretKept) << "the -l value or the password stayed in a buffer";
  }
}

}  // namespace
