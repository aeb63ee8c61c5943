// ora_test_fixture.h - the fixture every access-layer test starts from: a
// SQLite database file with a few known tables, a fresh connection to it,
// the fault hooks disarmed and the diagnostic switch off; at the end the
// hooks are disarmed again and the connection is closed.
#ifndef KETRAND_ORA_ORA_TEST_FIXTURE_H
#define KETRAND_ORA_ORA_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "oci/oci_fault.h"
#include "ora/ora.h"
#include "ora/ora_internal.h"
#include "platform/winshim.h"
#include "tests/testutil.h"

namespace oratest {

// The tables of the standard fixture database:
//   n(i NUMBER)               the integers 1 to 120
//   kinds(...)                one row, a column of each declared type
//   vals(k INTEGER, v NUMBER) numbers to read back with oraGetValue
//   nulls(c VARCHAR2(8), v NUMBER)  one row of NULLs
//   pct("x%s%d" VARCHAR2(5))  a column name holding percent signs
//   two(c VARCHAR2(30), v NUMBER)   one row: ('abc', 42)
inline const char *standardSchema() {
  return "CREATE TABLE n(i NUMBER);"
         "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 120)"
         "  INSERT INTO n SELECT x FROM r;"
         "CREATE TABLE kinds(c VARCHAR2(30), num NUMBER(8,2), d DATE, l LONG, f CHAR(4));"
         "INSERT INTO kinds VALUES('hello', 12.5, '2024-02-29 10:20:30', 'long text', 'ab');"
         "CREATE TABLE vals(k INTEGER, v NUMBER);"
         "INSERT INTO vals VALUES(1, 7.9), (2, -7.9), (3, 2.5), (4, 0.4), (5, 16777216),"
         "  (6, -16777216), (7, 3e9), (8, -3e9), (9, 2147483520), (10, 0), (11, 999999999),"
         "  (12, 123456789), (13, 2147483647), (14, -2147483648), (15, 2147483647.9),"
         "  (16, -2147483648.9), (17, 16777217), (18, -2147483649);"
         "CREATE TABLE nulls(c VARCHAR2(8), v NUMBER);"
         "INSERT INTO nulls VALUES(NULL, NULL);"
         "CREATE TABLE pct(\"x%s%d\" VARCHAR2(5));"
         "INSERT INTO pct VALUES('p');"
         "CREATE TABLE two(c VARCHAR2(30), v NUMBER);"
         "INSERT INTO two VALUES('abc', 42);";
}

class OraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbPath = dir.file("fixture.db");
    testutil::makeSqliteDb(dbPath, schema());
    ociFaultClear();
    platformAllocFailAt(0, 0);
    oraDebugOff();
    ASSERT_EQ(0, oraGetConnection(account().c_str()));
    liveAtStart = platformAllocLive();
  }

  void TearDown() override {
    ociFaultClear();
    platformAllocFailAt(0, 0);
    oraDebugOff();
    oraDisconnect();
  }

  // The SQL the fixture database is made from.
  virtual std::string schema() const { return standardSchema(); }

  std::string account() const { return "scott/tiger@" + dbPath; }

  // Blocks from GlobalAlloc made since the connection and not given back.
  long liveBlocks() const { return platformAllocLive() - liveAtStart; }

  // Opens a cursor and executes `sql` on it; fails the test on any error.
  int openAndRun(const std::string &sql) {
    int cursor = oraOpenCursor();
    EXPECT_GE(cursor, 0);
    EXPECT_EQ(0, oraExecuteQuery(cursor, "%s", sql.c_str()));
    return cursor;
  }

  testutil::TempDir dir;
  std::string dbPath;
  long liveAtStart = 0;
};

// Standard error written while `action` runs.
template <typename Action>
std::string stderrOf(Action action) {
  testing::internal::CaptureStderr();
  action();
  return testing::internal::GetCapturedStderr();
}

}  // namespace oratest

#endif  // KETRAND_ORA_ORA_TEST_FIXTURE_H
