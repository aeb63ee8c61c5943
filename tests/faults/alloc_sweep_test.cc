// alloc_sweep_test.cc - the describe run with the nth allocation failing,
// for every n from 1 until a run completes, once with that one failure
// and once with every allocation from the nth on failing: GlobalAlloc
// (the column records, names and buffers), SQLite's own allocator and
// operator new (our OCI library).  Each run must end with one of the
// tool's failure messages and status 1, with a report cut after whole
// fetch batches and status 0, or with the full report; never with a
// crash, a leak or a block left.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/fault_counter.h"
#include "tests/faults/child.h"
#include "tests/testutil.h"

namespace {

using faults::Allocator;

struct SweepCase {
  Allocator allocator;
  int columns;
};

const char* allocatorName(Allocator a) {
  switch (a) {
    case Allocator::Global: return "GlobalAlloc";
    case Allocator::Sqlite: return "sqlite";
    case Allocator::New: return "new";
    case Allocator::None: break;
  }
  return "none";
}

// How a case is named in the test list.
void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << allocatorName(c.allocator) << " at " << c.columns << " columns";
}

// A database with one table WIDE of `columns` columns of mixed types.
std::string makeWideDb(const testutil::TempDir& dir, int columns) {
  const std::string db = dir.file("w.db");
  static const char* const types[] = {"NUMBER(10)", "VARCHAR2(40)", "DATE", "NUMBER(12,2)",
                                      "CHAR(3)", "NUMBER", "NUMBER(5,-2)", "TEXT"};
  std::string sql = "CREATE TABLE wide (";
  for (int i = 0; i < columns; ++i) {
    sql += (i > 0 ? ", c" : "c") + std::to_string(i) + " " + types[i % 8];
    if (i % 3 == 0) sql += " NOT NULL";
  }
  sql += "); CREATE TABLE other (x INTEGER);";
  testutil::makeSqliteDb(db, sql);
  return db;
}

class AllocSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(AllocSweep, EveryAllocationSite) {
  const SweepCase& c = GetParam();
  testutil::TempDir dir;
  const std::string db = makeWideDb(dir, c.columns);
  ASSERT_LT(db.size(), 64u) << "set TMPDIR to a shorter folder: the SID holds 63 bytes";
  const std::vector<std::string> args = {"-h", "-l", "scott/" + faults::canary() + "@" + db, "Wide"};

  const faults::Outcome reference = faults::runTool(args, faults::Arming{});
  ASSERT_EQ(reference.status, 0) << reference.describe();
  ASSERT_EQ(reference.err, "");
  long lines = 0;
  for (char ch : reference.out) lines += ch == '\n' ? 1 : 0;
  ASSERT_EQ(lines, c.columns + 2) << reference.out;

  for (bool sticky : {false, true}) {
    long runs = 0, failures = 0, whole = 0, cut = 0, refused = 0;
    std::vector<std::string> messages;
    const long sites = fault::sweep([&](long n) {
      faults::Arming arming;
      arming.allocator = c.allocator;
      arming.nth = n;
      arming.sticky = sticky;
      const faults::Outcome o = faults::runTool(args, arming);
      ++runs;
      std::string why = faults::judge(o, reference.out, "WIDE", 2);
      if (o.fired == 0 && why.empty() && o.out != reference.out)
        why = "no allocation failed, yet the report is not whole: " + o.describe();
      if (o.status == 1 && faults::isFailureMessage(o.out, "WIDE")) ++refused;
      else if (o.out == reference.out) ++whole;
      else ++cut;
      if (!why.empty()) {
        ++failures;
        if (messages.size() < 5) messages.push_back("n=" + std::to_string(n) + ": " + why);
      }
      return !(o.reported && o.fired == 0);  // a run that completed ends the sweep
    });
    faults::figure(std::string("allocation sweep ") + allocatorName(c.allocator) +
                   (sticky ? " from-n-on" : " once") + " columns=" + std::to_string(c.columns) +
                   " sites=" + std::to_string(sites) + " runs=" + std::to_string(runs) +
                   " (whole=" + std::to_string(whole) + " cut=" + std::to_string(cut) +
                   " message=" + std::to_string(refused) + ")" +
                   " failures=" + std::to_string(failures));
    EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
    EXPECT_GT(sites, 0) << "the hook never fired: nothing was swept";
  }
}

std::vector<SweepCase> sweepCases() {
  std::vector<SweepCase> cases;
  for (Allocator a : {Allocator::Global, Allocator::Sqlite, Allocator::New})
    for (int columns : {1, 49, 50, 51, 120, 250}) cases.push_back({a, columns});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Describe, AllocSweep, ::testing::ValuesIn(sweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& p) {
                           return std::string(allocatorName(p.param.allocator)) + "_" +
                                  std::to_string(p.param.columns);
                         });

}  // namespace
