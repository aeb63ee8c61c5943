/*
 * ketrand.cc - owns the run of the tool: the usage text, the connection,
 * the describe query on one cursor, the column report and its header,
 * the three failure messages, the cause line on standard error and the
 * exit status.  The command line itself is read by parseArguments
 * (args.cc) and the width of a name is measured in display.cc; main
 * (main.cc) only hands over to runKetrand.
 */
#include "driver/ketrand.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "driver/args.h"
#include "driver/display.h"
#include "ora/ora.h"
#include "platform/winshim.h"

/* Width of the name field of a report line, in terminal columns. */
#define NAME_FIELD_WIDTH 16

/* errno of the first write to standard output that failed; 0 while every
 * write has gone through. */
static int outputErrno = 0;

/* 1 when standard output is a terminal: control bytes of names and types
 * are then shown escaped.  Set at the start of each run. */
static int escapeOutput = 0;

/*
 * printf to standard output.  Remembers the errno of the first failed
 * write so that the end of the run can say why the output was lost.  A
 * write has failed when printf says so or the stream's error flag is up:
 * Windows' C runtime counts the characters of a line whose write failed
 * as written.
 */
static void out(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

static void out(const char *format, ...) {
  va_list args;
  va_start(args, format);
  errno = 0;
  int written = vprintf(format, args);
  va_end(args);
  if ((written < 0 || ferror(stdout)) && outputErrno == 0) outputErrno = errno != 0 ? errno : EIO;
}

/*
 * Ends the run with status: flushes standard output and, when any of it
 * could not be written, prints one line on standard error and returns 1
 * instead.  Otherwise returns status unchanged.
 */
static int finish(int status) {
  errno = 0;
  if (fflush(stdout) != 0 && outputErrno == 0) outputErrno = errno != 0 ? errno : EIO;
  if (ferror(stdout) && outputErrno == 0) outputErrno = EIO;
  if (outputErrno == 0) return status;
  fprintf(stderr, "ketrand: cannot write output: %s\n", strerror(outputErrno));
  return 1;
}

/*
 * Makes sure descriptors 1 and 2 are taken before anything is opened.  A
 * closed one gets the null device (/dev/null; NUL on Windows) opened
 * read-only in its place: a write to it still fails, as it would have, but
 * no database file or server socket opened later can land on it and
 * receive the report.
 */
static void holdStandardDescriptors(void) {
  for (int fd = 1; fd <= 2; ++fd) {
#ifdef _WIN32
    // No system handle behind the descriptor: -1 when it was closed, -2
    // when the process was started without one.
    intptr_t handle = _get_osfhandle(fd);
    if (handle != -1 && handle != -2) continue;
    int held = _open("NUL", _O_RDONLY);
    if (held >= 0 && held != fd) {
      _dup2(held, fd);
      _close(held);
    }
#else
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
#endif
  }
}

/* 1 from the login attempt on: the access layer may hold a connection. */
static int loginTried = 0;

/*
 * Ends the run with status after a login was tried: finish (the report and
 * the status as they are), then the access layer's logoff, which closes
 * every cursor and ends the session with the protocol's own goodbye, or
 * after a failed login releases what the attempt left.  The goodbye prints
 * nothing, and its failure does not change the status.
 */
static int endRun(int status) {
  int result = finish(status);
  if (loginTried != 0) {
    loginTried = 0;
    if (oraDisconnect() != 0) oraFreeHandles();
  }
  return result;
}

/* Prints the usage text on standard output. */
static void printUsage(void) {
  out("\n%s\n\n", "ketrand - Oracle database table description query");
  out("usage: ketrand [-l accout/password@SID] [-t] [-help] table\n");
  out("    -l: specify account, password and Oracle SID\n");
  out("    -h: header option\n");
  out("    -t: print only table name\n");
  out(" -help: print usage\n");
}

/* Prints the two header lines over the report, in the form fullMode
 * chooses ("-t": the name column only). */
static void printHeader(void) {
  if (fullMode) {
    out("Table Name       Nullable Type (size)\n");
    out("---------------- -------- --------------\n");
  } else {
    out("Table Name\n");
    out("----------------\n");
  }
}

/* The text at position of the cursor's current row; empty text where the
 * layer has none to give. */
static const char *textAt(int cursor, int position) {
  const char *value = oraGetString(cursor, position);
  return value != nullptr ? value : "";
}

/*
 * Writes n bytes to standard output in one write, with out's record of the
 * first failed write.
 */
static void putBytes(const char *bytes, size_t n) {
  errno = 0;
  size_t written = fwrite(bytes, 1, n, stdout);
  if ((written != n || ferror(stdout)) && outputErrno == 0) outputErrno = errno != 0 ? errno : EIO;
}

/* The report line being built: printColumn puts its parts in by hand and
 * writes it whole, as formatting it with printf cost a wide table more than
 * fetching its rows did.  A line longer than the buffer goes out in several
 * writes. */
static char lineText[4096];
static size_t lineUsed = 0;

/* Writes what the line holds so far and empties it. */
static void lineFlush(void) {
  if (lineUsed > 0) putBytes(lineText, lineUsed);
  lineUsed = 0;
}

/* Adds n bytes to the line. */
static void lineAdd(const char *bytes, size_t n) {
  if (n <= sizeof lineText - lineUsed) {
    memcpy(lineText + lineUsed, bytes, n);
    lineUsed += n;
    return;
  }
  while (n > 0) {
    if (lineUsed == sizeof lineText) lineFlush();
    size_t room = sizeof lineText - lineUsed;
    size_t part = n < room ? n : room;
    memcpy(lineText + lineUsed, bytes, part);
    lineUsed += part;
    bytes += part;
    n -= part;
  }
}

/* Adds count blanks to the line (none for count <= 0). */
static void lineBlanks(int count) {
  static const char blanks[] = "                ";
  while (count > 0) {
    const int most = static_cast<int>(sizeof blanks - 1);
    int part = count < most ? count : most;
    lineAdd(blanks, static_cast<size_t>(part));
    count -= part;
  }
}

/* Adds value to the line; while escapeOutput is set, each control byte in
 * its escaped form. */
static void lineAddText(const char *value) {
  if (escapeOutput == 0) {
    lineAdd(value, strlen(value));
    return;
  }
  const char *run = value;
  const char *p = value;
  for (; *p != '\0'; ++p) {
    if (isControlByte(static_cast<unsigned char>(*p)) == 0) continue;
    char escaped[ESCAPED_BYTE_SIZE];
    int length = escapeControlByte(static_cast<unsigned char>(*p), escaped);
    lineAdd(run, static_cast<size_t>(p - run));
    lineAdd(escaped, static_cast<size_t>(length));
    run = p + 1;
  }
  lineAdd(run, static_cast<size_t>(p - run));
}

/* Writes value in decimal, as "%d" prints it, so that it ends just before
 * end; gives where it starts. */
static char *decimalBefore(char *end, int value) {
  unsigned int magnitude =
      value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
  do {
    *--end = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0u);
  if (value < 0) *--end = '-';
  return end;
}

/* Adds the size field and the line's end to the line: "(length)\n", or
 * with a scale that is not 0 "(precision,scale)\n". */
static void lineSize(int first, int hasSecond, int second) {
  char field[32];
  char *end = field + sizeof field;
  *--end = '\n';
  *--end = ')';
  if (hasSecond) {
    end = decimalBefore(end, second);
    *--end = ',';
  }
  end = decimalBefore(end, first);
  *--end = '(';
  lineAdd(end, static_cast<size_t>(field + sizeof field - end));
}

/* The blanks that fill the name out to NAME_FIELD_WIDTH columns as it is
 * shown; 0 for a name that fills the field or more. */
static int namePadding(const char *name) {
  int width = displayWidth(name, escapeOutput);
  return width < NAME_FIELD_WIDTH ? NAME_FIELD_WIDTH - width : 0;
}

/*
 * Prints the report line of the cursor's current row: the name in a field
 * of 16 columns, then (full mode) the "NOT NULL" marker in a field of 8
 * and the type with its length, or for NUMBER its precision and scale.
 * The field is counted in the columns the name takes on a terminal (UTF-8
 * characters, wide ones as two), so ASCII names get "%-16s".  The line
 * goes out in one write (one longer than lineText in several), its bytes
 * those "%s%*s %-8s %s(%d)\n" would give.
 */
static void printColumn(int cursor) {
  const char *name = textAt(cursor, 0);
  int padding = namePadding(name);
  lineUsed = 0;
  lineAddText(name);
  lineBlanks(padding);
  if (fullMode) {
    if (strcmp(textAt(cursor, 1), "Y") == 0)
      lineBlanks(10);
    else
      lineAdd(" NOT NULL ", 10);
    const char *type = textAt(cursor, 2);
    lineAddText(type);
    if (strcmp(type, "NUMBER") != 0) {
      lineSize(oraGetValue(cursor, 3), 0, 0);
    } else {
      int precision = oraGetValue(cursor, 4);
      int scale = oraGetValue(cursor, 5);
      lineSize(precision, scale != 0, scale);
    }
  } else {
    lineAdd("\n", 1);
  }
  lineFlush();
}

/*
 * Writes the one standard-error line that names why the run failed:
 * "ketrand: ", what (may be empty) and the cause the access layer gives
 * for its latest failure, each control byte escaped, so the line is one
 * line and sets nothing on a terminal.  Standard output is flushed first,
 * so the lines keep their order when both streams go to one file.
 */
static void sayCause(const char *what) {
  errno = 0;
  if (fflush(stdout) != 0 && outputErrno == 0) outputErrno = errno != 0 ? errno : EIO;
  const char *cause = oraErrorText();
  if (cause == nullptr || cause[0] == '\0') cause = "no cause was recorded";
  char line[16 + 4 * (TABLE_NAME_SIZE + 64) + 4 * 1024];
  size_t used = 0;
  for (const char *p = "ketrand: "; *p != '\0'; ++p) line[used++] = *p;
  const char *parts[2] = {what, cause};
  for (const char *part : parts) {
    for (const char *p = part; *p != '\0' && used + ESCAPED_BYTE_SIZE + 1 < sizeof line; ++p)
      used += static_cast<size_t>(escapeControlByte(static_cast<unsigned char>(*p), line + used));
  }
  line[used++] = '\n';
  line[used] = '\0';
  fputs(line, stderr);
}

/* Contract in ketrand.h: the stages of a run, each failure ending it. */
int runKetrand(int argc, char **argv) {
  char tableName[TABLE_NAME_SIZE];
  char queryText[QUERY_TEXT_SIZE];

  holdStandardDescriptors();
  escapeOutput = isatty(1) ? 1 : 0;
  if (parseArguments(argc, argv, tableName, queryText) != 0) {
    SecureZeroMemory(accountBuffer, sizeof accountBuffer);  /* no login will use it */
    printUsage();
    return finish(1);
  }
  loginTried = 1;
  int connected = oraGetConnection(accountString);
  /* The login attempt is over: the -l value, password and all, leaves
   * memory whatever its outcome. */
  SecureZeroMemory(accountBuffer, sizeof accountBuffer);
  if (connected != 0) {
    out("account/password@SID is not correct\n");
    sayCause("");
    return endRun(1);
  }
  int cursor = oraOpenCursor();
  if (cursor < 0) {
    out("oci error: can't open cursor\n");
    sayCause("");
    return endRun(1);
  }
  if (oraExecuteQuery(cursor, "%s", queryText) != 0) {
    out("table '%s' does not exist\n", tableName);
    sayCause("");
    oraCloseCursor(cursor);
    return endRun(1);
  }
  if (headerWanted) printHeader();
  int more;
  long lines = 0;
  while ((more = oraNext(cursor)) > 0) {
    printColumn(cursor);
    ++lines;
  }
  if (more < 0) {
    sayCause("");
    oraCloseCursor(cursor);
    return endRun(1);
  }
  oraCloseCursor(cursor);
  // An empty report for a table that is there: say why its columns are
  // missing.  The report and the status stay those of an empty report.
  // An answer of -2 (the question could not be answered) says nothing.
  if (lines == 0 && oraDescribeObject(tableName) == -1) {
    char what[TABLE_NAME_SIZE + 64];
    snprintf(what, sizeof what, "table '%s' exists, but its columns cannot be read: ", tableName);
    sayCause(what);
  }
  return endRun(0);
}
