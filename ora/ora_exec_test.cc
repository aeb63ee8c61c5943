// ora_exec_test.cc - tests of statement execution: formatting and the
// whole statement text, prepare and execute statuses, re-execution with a
// null format, the describe and define step's type table, every allocation
// failure of an execution, the name copy, and wide select lists.
#include <string.h>

#include <string>
#include <vector>

#include "ora/ora_test_fixture.h"
#include "platform/fault_counter.h"

namespace oratest {
namespace {

using oralayer::columns;
using oralayer::state;

// Rows that oraNext serves for the cursor, each read with oraGetValue from
// position 0, until it gives something other than 1.
std::vector<int> walkValues(int cursor) {
  std::vector<int> values;
  while (oraNext(cursor) == 1) values.push_back(oraGetValue(cursor, 0));
  return values;
}

std::vector<int> oneTo(int n) {
  std::vector<int> values;
  for (int i = 1; i <= n; ++i) values.push_back(i);
  return values;
}

TEST_F(OraTest, ExecutingAFreeSlotFails) {
  oraDebugOn();
  EXPECT_EQ("oraExecuteQuery(): Cursor#2 is not openned\n",
            stderrOf([] { EXPECT_EQ(-1, oraExecuteQuery(2, "%s", "select i from n")); }));
  oraDebugOff();
  EXPECT_EQ(CURSOR_FREE, state[2]);
}

// The format's conversions take the arguments; a text passed through "%s"
// is prepared as it stands, percent signs included.
TEST_F(OraTest, FormattingTheStatement) {
  int cursor = oraOpenCursor();
  EXPECT_EQ(0, oraExecuteQuery(cursor, "select i from n where i <= %d and %s", 3, "i > 1"));
  EXPECT_EQ(std::vector<int>({2, 3}), walkValues(cursor));
  EXPECT_STREQ("select i from n where i <= 3 and i > 1", oralayer::statementText);

  EXPECT_EQ(0, oraExecuteQuery(cursor, "%s", "select '10%d%s' as p from n where i = 1"));
  ASSERT_EQ(1, oraNext(cursor));
  EXPECT_STREQ("10%d%s", oraGetString(cursor, 0));
}

// A statement text is never cut: every text up to 16383 characters is
// prepared whole; a longer one is not prepared at all (-2).
TEST_F(OraTest, StatementTextIsNeverCut) {
  std::string conditions = "select i from n where 1 = 1";
  while (conditions.size() < 5000) conditions += " and 1 = 1";
  conditions += " and i < 3";  // decides the result: lost if the text were cut

  std::string padded = "select i from n where i < 4";
  padded += std::string(16383 - padded.size(), ' ');

  struct Case {
    std::string name;
    std::string text;
    int result;
    std::vector<int> rows;
  };
  const std::vector<Case> cases = {
      {"5000 characters", conditions, 0, {1, 2}},
      {"16383 characters", padded, 0, {1, 2, 3}},
      {"16384 characters", padded + " ", -2, {}},
      {"20000 characters", padded + std::string(3617, ' '), -2, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int cursor = oraOpenCursor();
    ociFaultClear();
    oraDebugOn();
    int result = 0;
    std::string err = stderrOf([&] { result = oraExecuteQuery(cursor, "%s", c.text.c_str()); });
    oraDebugOff();
    EXPECT_EQ(c.result, result);
    if (c.result == 0) {
      EXPECT_EQ("", err);
      EXPECT_EQ(c.text, oralayer::statementText);
      EXPECT_EQ(c.rows, walkValues(cursor));
    } else {
      EXPECT_EQ("oraExecuteQuery():OCIStmtPrepare() error\n", err);
      EXPECT_EQ(0, ociFaultCalls("OCIStmtPrepare"));
      EXPECT_STREQ("", oralayer::statementText);
      EXPECT_EQ(CURSOR_OPEN, state[cursor]);
    }
    EXPECT_EQ(0, oraCloseCursor(cursor));
  }
}

// With a null format the statement the handle holds runs again: the old
// records are released, new ones made, the walk starts over.
TEST_F(OraTest, ReexecutionWithANullFormat) {
  int cursor = openAndRun("select i from n where i <= 60");
  long live = liveBlocks();
  EXPECT_EQ(1, oraNext(cursor));
  EXPECT_EQ(1, oraNext(cursor));
  EXPECT_EQ(2, oraGetValue(cursor, 0));

  // Another cursor formats a statement of its own in between.
  int other = openAndRun("select c from two");
  long liveWithOther = liveBlocks();

  ociFaultClear();
  EXPECT_EQ(0, oraExecuteQuery(cursor, nullptr));
  EXPECT_EQ(0, ociFaultCalls("OCIStmtPrepare"));
  EXPECT_EQ(1, ociFaultCalls("OCIStmtExecute"));
  EXPECT_STREQ("select c from two", oralayer::statementText);
  EXPECT_EQ(liveWithOther, liveBlocks());
  EXPECT_EQ(0, oralayer::rowsInBatch[cursor]);
  EXPECT_EQ(0, oralayer::rowIndex[cursor]);
  EXPECT_EQ(0, oralayer::fetchCount[cursor]);
  EXPECT_EQ(0, oralayer::endOfData[cursor]);
  EXPECT_EQ(oneTo(60), walkValues(cursor));

  EXPECT_EQ(0, oraCloseCursor(other));
  EXPECT_EQ(live, liveBlocks());

  // A cursor that never prepared a statement has nothing to execute.
  int fresh = oraOpenCursor();
  EXPECT_EQ(-3, oraExecuteQuery(fresh, nullptr));
  EXPECT_EQ(CURSOR_OPEN, state[fresh]);
}

// Execute statuses: only OCI_SUCCESS and OCI_NO_DATA go on.
TEST_F(OraTest, ExecuteStatuses) {
  struct Case {
    sword status;
    int result;
    std::string lines;  // with the switch on
  };
  const Case cases[] = {
      {OCI_SUCCESS_WITH_INFO, -3,
       "Error - OCI_SUCCESS_WITH_INFO\noraExecuteQuery(): OCIStmtExecute() error\n"},
      {OCI_NEED_DATA, -3, "Error - OCI_NEED_DATA\noraExecuteQuery(): OCIStmtExecute() error\n"},
      {OCI_INVALID_HANDLE, -3,
       "Error - OCI_INVALID_HANDLE\noraExecuteQuery(): OCIStmtExecute() error\n"},
      {OCI_NO_DATA, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    int cursor = oraOpenCursor();
    ociFaultArm("OCIStmtExecute", 1, c.status, 0);
    oraDebugOn();
    int result = 0;
    std::string err =
        stderrOf([&] { result = oraExecuteQuery(cursor, "%s", "select c, v from two"); });
    oraDebugOff();
    ociFaultClear();
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.lines, err);
    EXPECT_EQ(c.result == 0 ? CURSOR_DESCRIBED : CURSOR_OPEN, state[cursor]);
    EXPECT_EQ(0, oraCloseCursor(cursor));
    EXPECT_EQ(0, liveBlocks());
  }
}

// A failing prepare or execute on a described cursor keeps its records, but
// the cursor serves no row until it has been executed successfully again.
TEST_F(OraTest, FailedReexecutionEndsTheWalk) {
  struct Case {
    const char *function;
    int result;
  };
  const Case cases[] = {{"OCIStmtPrepare", -2}, {"OCIStmtExecute", -3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    int cursor = openAndRun("select i from n");
    long live = liveBlocks();
    ASSERT_EQ(1, oraNext(cursor));
    ociFaultArm(c.function, 1, OCI_ERROR, 0);
    EXPECT_EQ(c.result, oraExecuteQuery(cursor, "%s", "select i from n"));
    ociFaultClear();
    EXPECT_EQ(CURSOR_DESCRIBED, state[cursor]);
    EXPECT_EQ(live, liveBlocks());
    EXPECT_EQ(-1, oraNext(cursor));
    EXPECT_EQ(nullptr, oraGetString(cursor, 0));
    EXPECT_EQ(0, oraGetValue(cursor, 0));
    EXPECT_EQ(0, ociFaultCalls("OCIStmtFetch2"));
    EXPECT_EQ(0, oraExecuteQuery(cursor, "%s", "select i from n where i <= 2"));
    EXPECT_EQ(std::vector<int>({1, 2}), walkValues(cursor));
    EXPECT_EQ(0, oraCloseCursor(cursor));
    EXPECT_EQ(0, liveBlocks());
  }
}

// The type table of the define step, on real columns.
TEST_F(OraTest, DescribeAndDefineTypeTable) {
  int cursor = openAndRun("select c, num, d, l, f from kinds");
  struct Case {
    const char *name;
    int type;
    int size;
  };
  const Case cases[] = {
      {"c", SQLT_STR, 31},  // VARCHAR2(30): text with its NUL
      {"num", SQLT_NUM, 8}, // fetched as an 8-byte double
      {"d", SQLT_DAT, 7},   // its own external form and size
      {"l", SQLT_LNG, 4},   // a 4-byte place per row
      {"f", SQLT_AFC, 4},   // any other code: as described
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(cases[i].name);
    const OraColumn *r = columns[cursor][i];
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ(cases[i].name, r->name);
    EXPECT_EQ(cases[i].type, r->type);
    EXPECT_EQ(cases[i].size, r->size);
    EXPECT_NE(nullptr, r->buffer);
  }
  EXPECT_EQ(8, columns[cursor][1]->precision);
  EXPECT_EQ(2, columns[cursor][1]->scale);
  EXPECT_NE(0, columns[cursor][0]->nullable);

  // The values arrive in the defined forms.
  EXPECT_EQ(0, oraExecuteQuery(cursor, "%s", "select c, num, d from kinds"));
  ASSERT_EQ(1, oraNext(cursor));
  EXPECT_STREQ("hello", oraGetString(cursor, 0));
  EXPECT_EQ(12, oraGetValue(cursor, 1));  // 12.5 truncated
  const unsigned char date[7] = {120, 124, 2, 29, 11, 21, 31};
  EXPECT_EQ(0, memcmp(date, oraGetString(cursor, 2), 7));
  EXPECT_EQ(0, oraNext(cursor));

  // A value longer than its 4-byte LONG place ends the walk with -1.
  EXPECT_EQ(0, oraExecuteQuery(cursor, "%s", "select l from kinds"));
  EXPECT_EQ(-1, oraNext(cursor));
  EXPECT_EQ(nullptr, oraGetString(cursor, 0));
}

// Every allocation of an execution failed in turn, on a fresh cursor and on
// one described before: the documented result, state and line for each, no
// row served, and nothing left behind once the cursor is closed.
TEST_F(OraTest, EveryAllocationFailureOfAnExecution) {
  // "select c, v from two" allocates: record 0, record 1, name 0,
  // buffer 0, name 1, buffer 1.
  struct Case {
    int result;
    const char *line;
  };
  const Case cases[] = {
      {-4, "oraExecuteQuery(): system error - can't get enough memory\n"},
      {-4, "oraExecuteQuery(): system error - can't get enough memory\n"},
      {-5, "oraExecuteQuery(): system error - can't get enough memory\n"},
      {-6, "oraExecuteQuery(): system error - can't allocate memory cloumn[0:c], size[31]\n"},
      {-5, "oraExecuteQuery(): system error - can't get enough memory\n"},
      {-6, "oraExecuteQuery(): system error - can't allocate memory cloumn[1:v], size[8]\n"},
      {0, ""},
  };
  for (int describedBefore = 0; describedBefore < 2; ++describedBefore) {
    const long sites = fault::sweep([&](long nth) {
      SCOPED_TRACE(testing::Message() << "allocation " << nth << " fails, described before: "
                                      << describedBefore);
      const Case &c = cases[nth - 1];
      int cursor = describedBefore ? openAndRun("select c, v from two") : oraOpenCursor();
      int before = state[cursor];
      platformAllocFailAt(nth, 0);
      oraDebugOn();
      int result = 0;
      std::string err = stderrOf([&] { result = oraExecuteQuery(cursor, "%s", "select c, v from two"); });
      oraDebugOff();
      platformAllocFailAt(0, 0);
      EXPECT_EQ(c.result, result);
      EXPECT_EQ(c.line, err);
      EXPECT_EQ(c.result == -4 ? before : CURSOR_DESCRIBED, state[cursor]);
      if (c.result == -5) {
        EXPECT_EQ(nullptr, columns[cursor][nth == 3 ? 0 : 1]->name);
      }
      if (c.result == -6) {
        const OraColumn *r = columns[cursor][nth == 4 ? 0 : 1];
        EXPECT_EQ(nullptr, r->buffer);
        EXPECT_EQ(nth == 4 ? SQLT_STR : SQLT_NUM, r->type);
      }
      if (c.result != 0) {
        EXPECT_EQ(-1, oraNext(cursor));
        EXPECT_EQ(nullptr, oraGetString(cursor, 0));
      } else {
        EXPECT_EQ(1, oraNext(cursor));
        EXPECT_STREQ("abc", oraGetString(cursor, 0));
        EXPECT_EQ(42, oraGetValue(cursor, 1));
      }
      EXPECT_EQ(0, oraCloseCursor(cursor));
      EXPECT_EQ(0, liveBlocks());
      return result != 0;  // the execution that got through swept the last site
    }, 7);
    EXPECT_EQ(6, sites) << "the execution never succeeded, described before: " << describedBefore;
  }
}

// A failing define: -7, described, the records up to it complete.
TEST_F(OraTest, DefineFailure) {
  int cursor = oraOpenCursor();
  ociFaultArm("OCIDefineByPos", 2, OCI_ERROR, 0);
  oraDebugOn();
  int result = 0;
  std::string err = stderrOf([&] { result = oraExecuteQuery(cursor, "%s", "select c, v from two"); });
  oraDebugOff();
  EXPECT_EQ(-7, result);
  EXPECT_EQ("Error - " + std::string(oralayer::errorText) + "\n" +
                "oraExecuteQuery():OCIDefineByPos() error\n",
            err);
  EXPECT_EQ(CURSOR_DESCRIBED, state[cursor]);
  EXPECT_NE(nullptr, columns[cursor][1]->buffer);
  EXPECT_EQ(6, liveBlocks());
  EXPECT_EQ(-1, oraNext(cursor));
  EXPECT_EQ(0, oraCloseCursor(cursor));
  EXPECT_EQ(0, liveBlocks());
}

// A failing name read gives the record an empty name, never the text of an
// earlier column; a failing column count read leaves a described cursor
// with no records.
TEST_F(OraTest, FailingDescribeReads) {
  int cursor = oraOpenCursor();
  // Attribute reads of "select c, v from two": column count, then per
  // column type, name, size, nulls; so the second name is read 7th.
  ociFaultArm("OCIAttrGet", 7, OCI_ERROR, 0);
  EXPECT_EQ(0, oraExecuteQuery(cursor, "%s", "select c, v from two"));
  ociFaultClear();
  EXPECT_STREQ("c", columns[cursor][0]->name);
  EXPECT_STREQ("", columns[cursor][1]->name);
  ASSERT_EQ(1, oraNext(cursor));
  EXPECT_EQ(42, oraGetValue(cursor, 1));

  ociFaultArm("OCIAttrGet", 1, OCI_ERROR, 0);
  EXPECT_EQ(0, oraExecuteQuery(cursor, "%s", "select c, v from two"));
  ociFaultClear();
  EXPECT_EQ(CURSOR_DESCRIBED, state[cursor]);
  EXPECT_EQ(nullptr, columns[cursor][0]);
  EXPECT_EQ(0, liveBlocks());
  EXPECT_EQ(0, oralayer::rowsInBatch[cursor]);
  EXPECT_EQ(0, oralayer::fetchCount[cursor]);
}

// A define element that still holds another define (here the statement's
// own define of the next position, as a released handle's reused address
// would) is never handed to OCI: both columns stay bound and read right.
TEST_F(OraTest, StaleDefineHandlesAreNotHandedOver) {
  int cursor = openAndRun("select c, v from two");
  oralayer::defineHandles[0] = oralayer::defineHandles[1];
  EXPECT_EQ(0, oraExecuteQuery(cursor, nullptr));
  ASSERT_EQ(1, oraNext(cursor));
  EXPECT_STREQ("abc", oraGetString(cursor, 0));
  EXPECT_EQ(42, oraGetValue(cursor, 1));
}

TEST_F(OraTest, CopyName) {
  struct Case {
    const char *text;
    int length;
    const char *copy;  // null: no block
  };
  const Case cases[] = {
      {"ABC", 3, "ABC"}, {"ABCDEF", 2, "AB"}, {"", 0, ""}, {nullptr, 0, ""},
      {"ABC", -1, nullptr}, {nullptr, 4, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    long live = platformAllocLive();
    char *copy = oraCopyName(reinterpret_cast<const text *>(c.text), c.length);
    if (c.copy == nullptr) {
      EXPECT_EQ(nullptr, copy);
      EXPECT_EQ(live, platformAllocLive());
    } else {
      ASSERT_NE(nullptr, copy);
      EXPECT_STREQ(c.copy, copy);
      GlobalFree(copy);
    }
  }
  platformAllocFailAt(1, 0);
  EXPECT_EQ(nullptr, oraCopyName(reinterpret_cast<const text *>("X"), 1));
  platformAllocFailAt(0, 0);
}

// 300 select-list columns: the first 250 described and defined, the rest
// left out.
class OraWideTest : public OraTest {
 protected:
  std::string schema() const override {
    std::string create = "CREATE TABLE wide(";
    std::string insert = "INSERT INTO wide VALUES(";
    for (int i = 1; i <= 300; ++i) {
      create += (i > 1 ? ", c" : "c") + std::to_string(i) + " VARCHAR2(4)";
      insert += (i > 1 ? ", 'v" : "'v") + std::to_string(i) + "'";
    }
    return create + ");" + insert + ");";
  }
};

TEST_F(OraWideTest, ThreeHundredColumns) {
  int cursor = oraOpenCursor();
  ociFaultClear();
  EXPECT_EQ(0, oraExecuteQuery(cursor, "%s", "select * from wide"));
  EXPECT_EQ(MAX_COLUMNS, ociFaultCalls("OCIDefineByPos"));
  EXPECT_EQ(MAX_COLUMNS, ociFaultCalls("OCIParamGet"));
  EXPECT_EQ(3 * MAX_COLUMNS, liveBlocks());
  EXPECT_STREQ("c250", columns[cursor][MAX_COLUMNS - 1]->name);
  EXPECT_EQ(300, oraColumnCount(cursor));
  ASSERT_EQ(1, oraNext(cursor));
  EXPECT_STREQ("v1", oraGetString(cursor, 0));
  EXPECT_STREQ("v250", oraGetString(cursor, MAX_COLUMNS - 1));
  EXPECT_EQ(nullptr, oraGetString(cursor, MAX_COLUMNS));
  EXPECT_EQ(nullptr, oraGetString(cursor, -1));
  EXPECT_EQ(0, oraNext(cursor));
  EXPECT_EQ(0, oraCloseCursor(cursor));
  EXPECT_EQ(0, liveBlocks());
}

}  // namespace
}  // namespace oratest
