/*
 * ketrand.cc - owns the run of the tool: the usage text, the connection,
 * the describe query on one cursor, the column report and its header,
 * the three failure messages and the exit status.  The command line
 * itself is read by parseArguments (args.cc); main (main.cc) only hands
 * over to runKetrand.
 */
#include "driver/ketrand.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "driver/args.h"
#include "ora/ora.h"

/* errno of the first write to standard output that failed; 0 while every
 * write has gone through. */
static int outputErrno = 0;

/*
 * printf to standard output.  Remembers the errno of the first failed
 * write so that the end of the run can say why the output was lost.
 */
static void out(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

static void out(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int written = vprintf(format, args);
  va_end(args);
  if (written < 0 && outputErrno == 0) outputErrno = errno != 0 ? errno : EIO;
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
 * closed one gets /dev/null opened read-only in its place: a write to it
 * still fails, as it would have, but no database file or server socket
 * opened later can land on it and receive the report.
 */
static void holdStandardDescriptors(void) {
  for (int fd = 1; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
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
 * Prints the report line of the cursor's current row: the name in a field
 * of 16, then (full mode) the "NOT NULL" marker in a field of 8 and the
 * type with its length, or for NUMBER its precision and scale.  The line
 * goes out in one formatted write.
 */
static void printColumn(int cursor) {
  const char *name = textAt(cursor, 0);
  if (!fullMode) {
    out("%-16s\n", name);
    return;
  }
  const char *marker = strcmp(textAt(cursor, 1), "Y") == 0 ? "" : "NOT NULL";
  const char *type = textAt(cursor, 2);
  if (strcmp(type, "NUMBER") != 0) {
    out("%-16s %-8s %s(%d)\n", name, marker, type, oraGetValue(cursor, 3));
    return;
  }
  int precision = oraGetValue(cursor, 4);
  int scale = oraGetValue(cursor, 5);
  if (scale != 0)
    out("%-16s %-8s %s(%d,%d)\n", name, marker, type, precision, scale);
  else
    out("%-16s %-8s %s(%d)\n", name, marker, type, precision);
}

/* Contract in ketrand.h: the stages of a run, each failure ending it. */
int runKetrand(int argc, char **argv) {
  char tableName[TABLE_NAME_SIZE];
  char queryText[QUERY_TEXT_SIZE];

  holdStandardDescriptors();
  if (parseArguments(argc, argv, tableName, queryText) != 0) {
    printUsage();
    return finish(1);
  }
  if (oraGetConnection(accountString) != 0) {
    out("account/password@SID is not correct\n");
    return finish(1);
  }
  int cursor = oraOpenCursor();
  if (cursor < 0) {
    out("oci error: can't open cursor\n");
    return finish(1);
  }
  if (oraExecuteQuery(cursor, "%s", queryText) != 0) {
    out("table '%s' does not exist\n", tableName);
    oraCloseCursor(cursor);
    return finish(1);
  }
  if (headerWanted) printHeader();
  while (oraNext(cursor) > 0) printColumn(cursor);
  oraCloseCursor(cursor);
  return finish(0);
}
