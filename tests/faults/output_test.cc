// output_test.cc - the built ketrand with standard output closed or full
// (/dev/full), for each kind of text it prints: the usage text, a failure
// message, a report larger than the output buffer.  Each must end with
// status 1 and one line on standard error; nothing may crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faults/child.h"
#include "tests/testutil.h"

namespace {

TEST(UnwritableOutput, ClosedOrFullGivesStatusOne) {
  testutil::TempDir dir;
  const std::string db = dir.file("w.db");
  std::string sql = "CREATE TABLE wide (";
  for (int i = 0; i < 250; ++i) sql += (i > 0 ? ", c" : "c") + std::to_string(i) + " DATE";
  sql += ");";
  testutil::makeSqliteDb(db, sql);
  const std::string account = "scott/tiger@" + db;
  struct Case {
    const char* label;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"usage text", {"-help"}},
      {"connection message", {"-l", "scott/tiger@" + dir.file("missing.db"), "wide"}},
      {"header only", {"-h", "-l", account, "nosuch"}},
      {"a report of 250 lines", {"-h", "-l", account, "wide"}},
      {"a report of 250 names", {"-t", "-l", account, "wide"}},
  };
  long runs = 0, failures = 0;
  for (const Case& c : cases) {
    for (bool closed : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (closed ? ", closed" : ", full"));
      std::vector<std::string> argv = {KETRAND_EXE};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      testutil::RunOptions options;
      if (closed)
        options.closeStdout = true;
      else
        options.stdoutPath = "/dev/full";
      const testutil::RunResult r = testutil::run(argv, options);
      ++runs;
      bool ok = r.status == 1 && r.err.rfind("ketrand: ", 0) == 0 && !r.err.empty() &&
                r.err.find('\n') == r.err.size() - 1;
      if (!ok) ++failures;
      EXPECT_TRUE(ok) << "status " << r.status << ", err=[" << r.err << "]";
    }
  }
  faults::figure("unwritable output runs=" + std::to_string(runs) +
                 " failures=" + std::to_string(failures));
}

}  // namespace
