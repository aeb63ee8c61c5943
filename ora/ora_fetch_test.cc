// ora_fetch_test.cc - tests of the row walk and the value accessors: the
// batches of the array fetch, the end of the walk, failed fetches, NULLs,
// the float-to-int reading, and the accessors when no row is current.
#include <limits.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "ora/ora_test_fixture.h"

namespace oratest {
namespace {

// Results of 0, 20, 50, 100 and 120 rows: each row served once and in
// order, the fetch calls the batches need and no more, and 0 for ever after
// the end without another fetch.
TEST_F(OraTest, FetchTable) {
  struct Case {
    int rows;
    int fetches;
  };
  const Case cases[] = {{0, 1}, {20, 1}, {50, 2}, {100, 3}, {120, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rows);
    int cursor = openAndRun("select i from n where i <= " + std::to_string(c.rows) +
                            " order by i");
    ociFaultClear();
    int served = 0;
    int result = 0;
    while ((result = oraNext(cursor)) == 1) {
      ++served;
      ASSERT_EQ(served, oraGetValue(cursor, 0));
      ASSERT_LT(oralayer::rowIndex[cursor], DEFAULT_ARRAY_SIZE);
    }
    EXPECT_EQ(0, result);
    EXPECT_EQ(c.rows, served);
    EXPECT_EQ(c.fetches, ociFaultCalls("OCIStmtFetch2"));
    for (int again = 0; again < 3; ++again) EXPECT_EQ(0, oraNext(cursor));
    EXPECT_EQ(c.fetches, ociFaultCalls("OCIStmtFetch2"));
    EXPECT_EQ(nullptr, oraGetString(cursor, 0));
    EXPECT_EQ(0, oraCloseCursor(cursor));
  }
}

// A fetch that does not give OCI_SUCCESS or OCI_NO_DATA ends the walk with
// -1 and its two lines; no row of the batch is served, and every later call
// gives -1 without fetching again.
TEST_F(OraTest, FailingFetches) {
  struct Case {
    const char *name;
    int nth;  // which fetch fails
    sword status;
    int rowsBefore;
  };
  const Case cases[] = {
      {"warning at the first fetch", 1, OCI_SUCCESS_WITH_INFO, 0},
      {"error at the second fetch", 2, OCI_ERROR, 50},
      {"invalid handle at the third fetch", 3, OCI_INVALID_HANDLE, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int cursor = openAndRun("select i from n order by i");
    ociFaultClear();
    ociFaultArm("OCIStmtFetch2", c.nth, c.status, 0);
    int served = 0;
    while (served < c.rowsBefore && oraNext(cursor) == 1) ++served;
    EXPECT_EQ(c.rowsBefore, served);
    oraDebugOn();
    int result = 0;
    std::string err = stderrOf([&] { result = oraNext(cursor); });
    oraDebugOff();
    EXPECT_EQ(-1, result);
    std::string statusLine = c.status == OCI_SUCCESS_WITH_INFO ? "Error - OCI_SUCCESS_WITH_INFO\n"
                             : c.status == OCI_ERROR
                                 ? "Error - " + std::string(oralayer::errorText) + "\n"
                                 : "Error - OCI_INVALID_HANDLE\n";
    EXPECT_EQ(statusLine + "oraNext():OCIStmtFetch2() error\n", err);
    EXPECT_EQ(nullptr, oraGetString(cursor, 0));
    EXPECT_EQ(0, oraGetValue(cursor, 0));
    ociFaultClear();
    EXPECT_EQ(-1, oraNext(cursor));
    EXPECT_EQ(-1, oraNext(cursor));
    EXPECT_EQ(0, ociFaultCalls("OCIStmtFetch2"));
    EXPECT_EQ(nullptr, oraGetString(cursor, 0));
    EXPECT_EQ(0, oraCloseCursor(cursor));
    EXPECT_EQ(0, liveBlocks());
  }
}

// A row count that cannot be read, or that claims more rows than a batch
// holds, never makes a row beyond the batch current.
TEST_F(OraTest, ImpossibleRowCounts) {
  int cursor = openAndRun("select i from n order by i");
  // The reads of a fetch: column count, then the row count.
  ociFaultArm("OCIAttrGet", 2, OCI_ERROR, 0);
  EXPECT_EQ(-1, oraNext(cursor));
  EXPECT_EQ(nullptr, oraGetString(cursor, 0));
  ociFaultClear();
  EXPECT_EQ(-1, oraNext(cursor));

  // A walk whose counters say the previous batch held more rows than it
  // can: the next batch's count comes out negative.
  EXPECT_EQ(0, oraExecuteQuery(cursor, nullptr));
  ASSERT_EQ(1, oraNext(cursor));
  oralayer::rowIndex[cursor] = DEFAULT_ARRAY_SIZE;
  oralayer::rowsInBatch[cursor] = DEFAULT_ARRAY_SIZE;
  oralayer::fetchCount[cursor] = 5;
  EXPECT_EQ(-1, oraNext(cursor));
  EXPECT_EQ(nullptr, oraGetString(cursor, 0));
}

// The accessors before the first oraNext, on an open cursor that was never
// executed, and after the end.
TEST_F(OraTest, AccessorsWithoutACurrentRow) {
  int open = oraOpenCursor();
  oraDebugOn();
  std::string err = stderrOf([&] {
    EXPECT_EQ(-1, oraNext(open));
    EXPECT_EQ(nullptr, oraGetString(open, 0));
    EXPECT_EQ(0, oraGetValue(open, 0));
  });
  oraDebugOff();
  EXPECT_EQ("oraNext(): Cursor#0 is not openned\n"
            "oraGetString(): Cursor#0 is not openned\n"
            "oraGetValue(): Cursor#0 is not openned\n",
            err);

  int cursor = openAndRun("select c, v from two");
  oraDebugOn();
  err = stderrOf([&] {
    EXPECT_EQ(nullptr, oraGetString(cursor, 0));
    EXPECT_EQ(0, oraGetValue(cursor, 1));
  });
  oraDebugOff();
  EXPECT_EQ("", err);
  ASSERT_EQ(1, oraNext(cursor));
  EXPECT_STREQ("abc", oraGetString(cursor, 0));
  EXPECT_EQ(42, oraGetValue(cursor, 1));
  // Positions with no defined column.
  EXPECT_EQ(nullptr, oraGetString(cursor, 2));
  EXPECT_EQ(0, oraGetValue(cursor, -1));
  EXPECT_EQ(0, oraNext(cursor));
  EXPECT_EQ(nullptr, oraGetString(cursor, 0));
  EXPECT_EQ(0, oraGetValue(cursor, 1));
}

// NULLs read as the empty text and as 0, also where an earlier batch left
// other bytes in the same row of the buffers.
TEST_F(OraTest, NullsReadAsEmptyAndZero) {
  int cursor = openAndRun("select c, v from two union all select c, v from nulls");
  ASSERT_EQ(1, oraNext(cursor));
  EXPECT_STREQ("abc", oraGetString(cursor, 0));
  ASSERT_EQ(1, oraNext(cursor));
  EXPECT_STREQ("", oraGetString(cursor, 0));
  EXPECT_EQ(0, oraGetValue(cursor, 1));

  // 51 rows: row 0 of the second batch is a NULL over the first batch's row 0.
  EXPECT_EQ(0, oraExecuteQuery(cursor, "%s",
                               "select * from (select c, v from two union all select 'x', i "
                               "from n where i < 50) union all select c, v from nulls"));
  int served = 0;
  while (served < 50 && oraNext(cursor) == 1) ++served;
  ASSERT_EQ(50, served);
  ASSERT_EQ(1, oraNext(cursor));
  EXPECT_STREQ("", oraGetString(cursor, 0));
  EXPECT_EQ(0, oraGetValue(cursor, 1));
  EXPECT_EQ(0, oraNext(cursor));
}

// Numbers read through a double, exact over the whole range of int (a
// single-precision float gave 1000000000 for 999999999), truncated toward
// zero and clamped to the range of int.
TEST_F(OraTest, ValuesAsIntegers) {
  struct Case {
    int key;
    int value;
  };
  const Case cases[] = {
      {1, 7},          {2, -7},           {3, 2},          {4, 0},
      {5, 16777216},   {6, -16777216},    {7, INT_MAX},    {8, INT_MIN},
      {9, 2147483520}, {10, 0},           {11, 999999999}, {12, 123456789},
      {13, INT_MAX},   {14, INT_MIN},     {15, INT_MAX},   {16, INT_MIN},
      {17, 16777217},  {18, INT_MIN},
  };
  int cursor = openAndRun("select v from vals order by k");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(1, oraNext(cursor));
    EXPECT_EQ(c.value, oraGetValue(cursor, 0));
  }
  EXPECT_EQ(0, oraNext(cursor));
}

// Double bit patterns the engine cannot produce, written into the current
// row's place: NaN gives 0, the infinities and the boundaries clamp.
TEST_F(OraTest, FloatEdgesClamp) {
  struct Case {
    double value;
    int expected;
  };
  const Case cases[] = {
      {NAN, 0},
      {-NAN, 0},
      {INFINITY, INT_MAX},
      {-INFINITY, INT_MIN},
      {2147483648.0, INT_MAX},
      {2147483647.999, INT_MAX},
      {-2147483648.0, INT_MIN},
      {-2147483648.999, INT_MIN},
      {-2147483649.0, INT_MIN},
      {1e300, INT_MAX},
      {-1e300, INT_MIN},
      {-0.9, 0},
  };
  int cursor = openAndRun("select v from two");
  ASSERT_EQ(1, oraNext(cursor));
  const OraColumn *record = oralayer::columns[cursor][0];
  char *place = record->buffer + record->size * oralayer::rowIndex[cursor];
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    memcpy(place, &c.value, sizeof c.value);
    EXPECT_EQ(c.expected, oraGetValue(cursor, 0));
  }
}

// Every value handed out as text ends with a NUL inside its column's
// buffer, whatever form the column is defined in: 60 rows (a whole batch
// and part of the next) whose values fill their places to the last byte,
// read with strlen as a caller would (AddressSanitizer catches a read past
// the buffer).
class WholePlaces : public OraTest {
 protected:
  std::string schema() const override {
    return "CREATE TABLE full(c CHAR(16), v VARCHAR2(16), d DATE, r RAW(4), b BLOB, l LONG,"
           "  n NUMBER, i INTEGER, nc NCHAR(2));"
           "WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < 60)"
           "  INSERT INTO full SELECT 'abcdefghijklmnop', 'ABCDEFGHIJKLMNOP',"
           "  '2024-02-29 10:20:30', x'41424344',"
           "  CAST(replace(hex(zeroblob(2000)), '0', 'b') AS BLOB), 'long', x, x, 'xy' FROM k;";
  }
};

TEST_F(WholePlaces, TextEndsInsideTheBufferForEveryType) {
  int cursor = openAndRun("select c, v, d, r, b, l, n, i, nc from full");
  const int count = 9;
  // The text forms with a known spelling; the binary ones (a DATE's seven
  // bytes, a float) are only checked to end in place.
  const std::string expected[count] = {"abcdefghijklmnop", "ABCDEFGHIJKLMNOP", "", "ABCD",
                                       std::string(4000, 'b'), "long", "", "", ""};
  int row = 0;
  while (oraNext(cursor) == 1) {
    ++row;
    for (int p = 0; p < count; ++p) {
      SCOPED_TRACE("row " + std::to_string(row) + ", position " + std::to_string(p));
      const OraColumn *record = oralayer::columns[cursor][p];
      ASSERT_NE(nullptr, record);
      const char *text = oraGetString(cursor, p);
      ASSERT_NE(nullptr, text);
      const char *end = record->buffer + record->size * DEFAULT_ARRAY_SIZE + record->size + 1;
      ASSERT_GE(text, record->buffer);
      ASSERT_LT(text, end);
      ASSERT_NE(nullptr, memchr(text, '\0', static_cast<size_t>(end - text)));
      const std::string got(text, strlen(text));
      if (!expected[p].empty()) {
        EXPECT_EQ(expected[p], got);
      }
    }
    EXPECT_EQ(row, oraGetValue(cursor, 6));
  }
  EXPECT_EQ(60, row);
}

}  // namespace
}  // namespace oratest
