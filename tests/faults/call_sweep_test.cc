// call_sweep_test.cc - every OCI call of a describe run answering each
// failing status in turn (OCI_ERROR, OCI_SUCCESS_WITH_INFO,
// OCI_INVALID_HANDLE, OCI_NO_DATA).  A judged call must give the message
// and status its stage documents; a call whose status the tool ignores
// may change what is printed, but the run must still end with a
// documented message or whole report lines, no crash, no leak.  The same
// again with the layer's diagnostic lines switched on: the password must
// appear in none of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faults/call_sweep.h"
#include "tests/faults/child.h"
#include "tests/testutil.h"

namespace {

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
  const faults::SweepTally t = faults::sweepCalls(args, "WIDE", faults::canary());
  faults::figure("call sweep sqlite runs=" + std::to_string(t.runs) + " judged=" +
                 std::to_string(t.judged) + " failures=" + std::to_string(t.failures));
  EXPECT_EQ(t.failures, 0) << ::testing::PrintToString(t.messages);
  EXPECT_GT(t.judged, 0);
}

}  // namespace
