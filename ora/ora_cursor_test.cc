// ora_cursor_test.cc - tests of the cursor table: the ten slots, reuse of
// the lowest free one, failed statement handle allocations, closing, the
// column records, and cursor numbers that name no slot.
#include <limits.h>

#include <string>

#include "ora/ora_test_fixture.h"

namespace oratest {
namespace {

using oralayer::columns;
using oralayer::state;
using oralayer::stmt;

// Ten slots, handed out lowest first; an eleventh open changes nothing; a
// closed slot is the next one given, even with higher ones free.
TEST_F(OraTest, TenSlotsAndReuseOfTheLowestFree) {
  for (int expected = 0; expected < MAX_CURSORS; ++expected) {
    EXPECT_EQ(expected, oraOpenCursor());
    EXPECT_EQ(CURSOR_OPEN, state[expected]);
    EXPECT_NE(nullptr, stmt[expected]);
  }
  oraDebugOn();
  int result = 0;
  EXPECT_EQ("oraOpenCursor(): Too many cursor open\n",
            stderrOf([&] { result = oraOpenCursor(); }));
  oraDebugOff();
  EXPECT_EQ(-1, result);

  EXPECT_EQ(0, oraCloseCursor(7));
  EXPECT_EQ(0, oraCloseCursor(3));
  EXPECT_EQ(3, oraOpenCursor());
  EXPECT_EQ(7, oraOpenCursor());
  EXPECT_EQ(-1, oraOpenCursor());
  for (int c = 0; c < MAX_CURSORS; ++c) EXPECT_EQ(0, oraCloseCursor(c));
  EXPECT_EQ(0, oraOpenCursor());
}

// A statement handle allocation that fails (an error, or a warning with a
// handle) gives -1 and leaves the slot taken but holding no handle; ten of
// them use up the table.  The disconnect later closes them without
// releasing any handle twice.
TEST_F(OraTest, FailingHandleAllocationsTakeSlots) {
  const sword statuses[] = {OCI_ERROR, OCI_SUCCESS_WITH_INFO, OCI_INVALID_HANDLE};
  for (sword status : statuses) {
    SCOPED_TRACE(status);
    ASSERT_EQ(0, oraGetConnection(account().c_str()));
    ociFaultClear();
    ociFaultArm("OCIHandleAlloc", 1, status, 1);
    for (int c = 0; c < MAX_CURSORS; ++c) {
      oraDebugOn();
      int result = 0;
      std::string err = stderrOf([&] { result = oraOpenCursor(); });
      oraDebugOff();
      EXPECT_EQ(-1, result);
      EXPECT_EQ(CURSOR_OPEN, state[c]);
      EXPECT_EQ(nullptr, stmt[c]);
      const std::string tail = "oraOpenCursor():OCIHandleAlloc() error\n";
      ASSERT_GE(err.size(), tail.size());
      EXPECT_EQ(tail, err.substr(err.size() - tail.size()));
      EXPECT_EQ(0u, err.find("Error - "));
    }
    // A warning comes with a handle: each such handle was released at once.
    EXPECT_EQ(status == OCI_SUCCESS_WITH_INFO ? MAX_CURSORS : 0, ociFaultCalls("OCIHandleFree"));
    ociFaultClear();
    EXPECT_EQ(-1, oraOpenCursor());  // no slot left
    EXPECT_EQ(0, ociFaultCalls("OCIHandleAlloc"));
    EXPECT_EQ(0, oraDisconnect());
    for (int c = 0; c < MAX_CURSORS; ++c) EXPECT_EQ(CURSOR_FREE, state[c]);
    // Only the server, service-context and error handles were released.
    EXPECT_EQ(3, ociFaultCalls("OCIHandleFree"));
  }
  ASSERT_EQ(0, oraGetConnection(account().c_str()));
}

// Closing: a free slot or a second close gives -1 with its line; an open,
// never described cursor releases only its statement handle; a failing
// handle release gives -1 and still frees the slot, and the handle is
// never released again.
TEST_F(OraTest, ClosingCursors) {
  oraDebugOn();
  EXPECT_EQ("oraCloseCursor(): Cursor #4 is not openned\n",
            stderrOf([] { EXPECT_EQ(-1, oraCloseCursor(4)); }));
  oraDebugOff();

  int cursor = oraOpenCursor();
  ociFaultClear();
  EXPECT_EQ(0, oraCloseCursor(cursor));
  EXPECT_EQ(1, ociFaultCalls("OCIHandleFree"));
  EXPECT_EQ(nullptr, stmt[cursor]);
  oraDebugOn();
  EXPECT_EQ("oraCloseCursor(): Cursor #0 is not openned\n",
            stderrOf([&] { EXPECT_EQ(-1, oraCloseCursor(cursor)); }));
  oraDebugOff();
  EXPECT_EQ(1, ociFaultCalls("OCIHandleFree"));

  cursor = openAndRun("select c, v from two");
  ociFaultClear();
  ociFaultArm("OCIHandleFree", 1, OCI_ERROR, 0);
  EXPECT_EQ(-1, oraCloseCursor(cursor));
  EXPECT_EQ(CURSOR_FREE, state[cursor]);
  EXPECT_EQ(nullptr, stmt[cursor]);
  EXPECT_EQ(0, liveBlocks());
  ociFaultClear();
  EXPECT_EQ(-1, oraCloseCursor(cursor));
  EXPECT_EQ(0, ociFaultCalls("OCIHandleFree"));
}

// Closing a described cursor gives back each record with its name and
// buffer and nulls its element.
TEST_F(OraTest, ClosingADescribedCursorReleasesItsRecords) {
  int cursor = openAndRun("select c, v from two");
  EXPECT_EQ(6, liveBlocks());  // two records, two names, two buffers
  EXPECT_EQ(0, oraCloseCursor(cursor));
  EXPECT_EQ(0, liveBlocks());
  for (int i = 0; i < MAX_COLUMNS; ++i) EXPECT_EQ(nullptr, columns[cursor][i]);
}

// oraAllocColumns: zero-filled records for at most 250 positions; a count
// of 0 on a described cursor releases the old records and makes none.
TEST_F(OraTest, AllocatingColumnRecords) {
  struct Case {
    int count;
    int records;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {250, 250}, {300, 250}};
  int cursor = oraOpenCursor();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(0, oraAllocColumns(cursor, c.count));
    EXPECT_EQ(c.records, liveBlocks());
    for (int i = 0; i < MAX_COLUMNS; ++i) {
      if (i < c.records) {
        ASSERT_NE(nullptr, columns[cursor][i]);
        const OraColumn &r = *columns[cursor][i];
        EXPECT_TRUE(r.name == nullptr && r.buffer == nullptr && r.type == 0 && r.size == 0 &&
                    r.nullable == 0 && r.precision == 0 && r.scale == 0);
      } else {
        EXPECT_EQ(nullptr, columns[cursor][i]);
      }
    }
    // The open cursor is not described: a close gives the records back.
    EXPECT_EQ(0, oraCloseCursor(cursor));
    EXPECT_EQ(0, liveBlocks());
    cursor = oraOpenCursor();
  }

  oraCloseCursor(cursor);
  cursor = openAndRun("select c, v from two");
  EXPECT_EQ(0, oraAllocColumns(cursor, 0));
  EXPECT_EQ(0, liveBlocks());
  EXPECT_EQ(nullptr, columns[cursor][0]);
  EXPECT_EQ(CURSOR_DESCRIBED, state[cursor]);
}

// oraFreeColumns only acts on a described cursor, and only below the count.
TEST_F(OraTest, FreeingColumnRecords) {
  int cursor = openAndRun("select c, v from two");
  oraFreeColumns(cursor, 1);
  EXPECT_EQ(nullptr, columns[cursor][0]);
  EXPECT_NE(nullptr, columns[cursor][1]);
  EXPECT_EQ(3, liveBlocks());
  oraFreeColumns(cursor, -1);
  EXPECT_EQ(3, liveBlocks());
  oraFreeColumns(cursor, 1000);
  EXPECT_EQ(0, liveBlocks());

  int open = oraOpenCursor();
  ASSERT_EQ(0, oraAllocColumns(open, 2));
  oraFreeColumns(open, 2);  // not described: nothing released
  EXPECT_EQ(2, liveBlocks());
  EXPECT_EQ(0, oraCloseCursor(open));
  EXPECT_EQ(0, liveBlocks());
}

// The column count is the one of the statement the handle holds now.
TEST_F(OraTest, ColumnCount) {
  int cursor = openAndRun("select c, v from two");
  EXPECT_EQ(2, oraColumnCount(cursor));
  EXPECT_EQ(0, oraExecuteQuery(cursor, "%s", "select * from kinds"));
  EXPECT_EQ(5, oraColumnCount(cursor));
  ociFaultArm("OCIAttrGet", 1, OCI_ERROR, 0);
  oraDebugOn();
  EXPECT_EQ("", stderrOf([&] { EXPECT_EQ(-1, oraColumnCount(cursor)); }));
  oraDebugOff();
}

// Numbers that name no slot fail like a free slot, and touch nothing.
TEST_F(OraTest, CursorNumbersOutsideTheTable) {
  int cursor = openAndRun("select c, v from two");
  ASSERT_EQ(1, oraNext(cursor));
  const int numbers[] = {-1, MAX_CURSORS, 11, INT_MAX, INT_MIN};
  for (int number : numbers) {
    SCOPED_TRACE(number);
    oraDebugOn();
    std::string err = stderrOf([&] {
      EXPECT_EQ(-1, oraCloseCursor(number));
      EXPECT_EQ(-1, oraExecuteQuery(number, "%s", "select 1"));
      EXPECT_EQ(-1, oraNext(number));
      EXPECT_EQ(nullptr, oraGetString(number, 0));
      EXPECT_EQ(0, oraGetValue(number, 1));
    });
    oraDebugOff();
    const std::string n = std::to_string(number);
    EXPECT_EQ("oraCloseCursor(): Cursor #" + n + " is not openned\n" +
                  "oraExecuteQuery(): Cursor#" + n + " is not openned\n" +
                  "oraNext(): Cursor#" + n + " is not openned\n" + "oraGetString(): Cursor#" +
                  n + " is not openned\n" + "oraGetValue(): Cursor#" + n + " is not openned\n",
              err);
    EXPECT_EQ(-1, oraColumnCount(number));
    EXPECT_EQ(-1, oraAllocColumns(number, 3));
    oraFreeColumns(number, 3);
  }
  EXPECT_EQ(6, liveBlocks());
  EXPECT_STREQ("abc", oraGetString(cursor, 0));
  EXPECT_EQ(42, oraGetValue(cursor, 1));
}

}  // namespace
}  // namespace oratest
