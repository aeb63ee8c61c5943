// ora_diag_test.cc - tests of the status check, the diagnostic switch and
// its lines, and the levelled log lines.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "oci/engine.h"
#include "ora/ora_test_fixture.h"

namespace oratest {
namespace {

using oralayer::errhp;
using oralayer::errorText;

// Everything a process sees at start, checked in a process of its own (the
// threadsafe death-test style runs the test body in a newly started copy of
// this program, not a fork of one that has already run other tests).
TEST(OraProcessStart, SwitchLevelBuffersAndTableStartEmpty) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = oraGetLogLevel() == 0 && strcmp(oraGetSid(), "") == 0 &&
                  strcmp(oraGetUser(), "") == 0 && errorText[0] == '\0' &&
                  oraLogTag() == nullptr;
        for (int c = 0; c < MAX_CURSORS; ++c) ok = ok && oralayer::state[c] == CURSOR_FREE;
        // The switch is off: a diagnostic line writes nothing, so the death
        // test's stderr pattern below must not see it.
        oraDebug("SHOULD-NOT-APPEAR\n");
        fputs("checked\n", stderr);
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^checked\n$");
}

TEST_F(OraTest, ResultsOfTheSwitchAndLevelOperations) {
  EXPECT_EQ(1, oraDebugOn());
  EXPECT_EQ(0, oraDebugOff());
  EXPECT_EQ(7, oraSetLogLevel(7));
  EXPECT_EQ(7, oraGetLogLevel());
  EXPECT_EQ(-2, oraSetLogLevel(-2));
  EXPECT_EQ(-2, oraGetLogLevel());
  oraSetLogLevel(0);
}

// Each known status gives its line, or none, and comes back unchanged.
TEST_F(OraTest, StatusLinesWithTheSwitchOnAndOff) {
  struct Case {
    sword status;
    const char *line;
  };
  const Case cases[] = {
      {OCI_SUCCESS, ""},
      {OCI_SUCCESS_WITH_INFO, "Error - OCI_SUCCESS_WITH_INFO\n"},
      {OCI_NEED_DATA, "Error - OCI_NEED_DATA\n"},
      {OCI_NO_DATA, "Error - OCI_NODATA\n"},
      {OCI_INVALID_HANDLE, "Error - OCI_INVALID_HANDLE\n"},
      {OCI_STILL_EXECUTING, "Error - OCI_STILL_EXECUTE\n"},
      {OCI_CONTINUE, "Error - OCI_CONTINUE\n"},
      {2, ""},
      {-5, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    sword result = 0;
    oraDebugOn();
    EXPECT_EQ(c.line, stderrOf([&] { result = oraCheckError(errhp, c.status); }));
    EXPECT_EQ(c.status, result);
    oraDebugOff();
    EXPECT_EQ("", stderrOf([&] { result = oraCheckError(errhp, c.status); }));
    EXPECT_EQ(c.status, result);
  }
}

// OCI_ERROR fetches the error record whether or not the switch is on; the
// line carries its text.
TEST_F(OraTest, ErrorStatusFetchesTheRecordAlsoWithTheSwitchOff) {
  int cursor = oraOpenCursor();
  memset(errorText, 0, sizeof errorText);
  EXPECT_EQ("", stderrOf([&] {
              EXPECT_EQ(-3, oraExecuteQuery(cursor, "%s", "select * from no_such_table"));
            }));
  std::string recorded = errorText;
  EXPECT_EQ(0u, recorded.find("ORA-00942")) << recorded;

  oraDebugOn();
  std::string err = stderrOf(
      [&] { EXPECT_EQ(-3, oraExecuteQuery(cursor, "%s", "select * from no_such_table")); });
  EXPECT_EQ("Error - " + std::string(errorText) + "\n" +
                "oraExecuteQuery(): OCIStmtExecute() error\n",
            err);
}

// The failure lines of the operations: written only while the switch is
// on, each exactly as it stands.
TEST_F(OraTest, OperationLinesFollowTheSwitch) {
  struct Case {
    const char *name;
    std::function<void()> action;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"close free slot", [] { oraCloseCursor(5); },
       "oraCloseCursor(): Cursor #5 is not openned\n"},
      {"execute free slot", [] { oraExecuteQuery(6, "%s", "select 1"); },
       "oraExecuteQuery(): Cursor#6 is not openned\n"},
      {"next on free slot", [] { oraNext(7); }, "oraNext(): Cursor#7 is not openned\n"},
      {"string on free slot", [] { oraGetString(8, 0); },
       "oraGetString(): Cursor#8 is not openned\n"},
      {"value on free slot", [] { oraGetValue(9, 0); },
       "oraGetValue(): Cursor#9 is not openned\n"},
      {"percent sign in a column name",
       [] {
         int cursor = oraOpenCursor();
         platformAllocFailAt(3, 0);  // record, name, then the buffer
         oraExecuteQuery(cursor, "%s", "select * from pct");
         platformAllocFailAt(0, 0);
         oraCloseCursor(cursor);
       },
       "oraExecuteQuery(): system error - can't allocate memory cloumn[0:x%s%d], size[6]\n"},
      {"percent signs in the arguments", [] { oraDebug("%s|%d\n", "100%d %s", 5); },
       "100%d %s|5\n"},
      // What a server sends beside its replies, as an engine hands it on
      // to the sink the connection set.
      {"a server message",
       [] {
         const char text[] = "WARNING:  100%s done\nDETAIL:  more\n";
         oci::serverMessage(text, sizeof text - 1);
       },
       "WARNING:  100%s done\nDETAIL:  more\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    oraDebugOn();
    EXPECT_EQ(c.line, stderrOf(c.action));
    oraDebugOff();
    EXPECT_EQ("", stderrOf(c.action));
  }
}

// A line that formats to more than 1023 characters is cut there and so
// loses its newline; one of exactly 1023 keeps everything.
TEST_F(OraTest, LongLinesAreCutAt1023Characters) {
  struct Case {
    size_t textLength;  // characters before the newline
    std::string expected;
  };
  const Case cases[] = {
      {1022, std::string(1022, 'a') + "\n"},
      {1023, std::string(1023, 'a')},
      {3000, std::string(1023, 'a')},
  };
  oraSetLogLevel(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.textLength);
    std::string text(c.textLength, 'a');
    oraDebugOn();
    EXPECT_EQ(c.expected, stderrOf([&] { oraDebug("%s\n", text.c_str()); }));
    oraDebugOff();
    // The log line's tag part (": ") counts against the same limit.
    EXPECT_EQ((": " + c.expected).substr(0, 1023),
              stderrOf([&] { oraLog(0, "%s\n", text.c_str()); }));
  }
}

// oraLog writes when the level is at most logLevel, whatever the switch.
TEST_F(OraTest, LogLevels) {
  struct Case {
    int logLevel;
    int level;
    bool written;
  };
  const Case cases[] = {
      {0, 0, true},  {0, -3, true}, {0, 1, false},  {3, 1, true},   {3, 3, true},
      {3, 4, false}, {-1, 0, false}, {-1, -1, true}, {-1, -2, true},
  };
  oraDebugOff();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "logLevel " << c.logLevel << " level " << c.level);
    oraSetLogLevel(c.logLevel);
    std::string expected = c.written ? ": line 5 of 100%\n" : "";
    EXPECT_EQ(expected, stderrOf([&] { oraLog(c.level, "line %d of %s\n", 5, "100%"); }));
  }
  oraSetLogLevel(0);
}

}  // namespace
}  // namespace oratest
