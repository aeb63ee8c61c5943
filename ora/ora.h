/*
 * ora.h - the access layer: one database connection per process, a fixed
 * table of ten cursors, printf-style statement execution with automatic
 * describe and define, array fetch of 50 rows, and value accessors.
 *
 * Grouped by the file that implements each operation:
 *   ora_diag.cc    status check and the diagnostic and log channels
 *   ora_conn.cc    connection and session
 *   ora_cursor.cc  cursor table and column records
 *   ora_exec.cc    statement execution and column definition
 *   ora_fetch.cc   row fetch and value access
 *   ora_describe.cc  whether a named table or view exists and can be read
 *
 * Every operation returns an integer result code (or, for the accessors,
 * a pointer or value); nothing throws.  The layer is process-wide static
 * state: neither reentrant nor safe to call from two threads.
 */
#ifndef KETRAND_ORA_ORA_H
#define KETRAND_ORA_ORA_H

#include "oci/oci.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Limits, fixed at build time --------------------------------------- */

#define MAX_CURSORS 10         /* slots in the cursor table */
#define MAX_COLUMNS 250        /* column records per cursor; defineHandles */
#define DEFAULT_ARRAY_SIZE 50  /* rows per array fetch; indicators */

/* ---- Cursor states: bit 0 marks a taken slot --------------------------- */

#define CURSOR_FREE 0
#define CURSOR_OPEN 1
#define CURSOR_DESCRIBED 17

/* ---- One select-list column of an executed statement ------------------- */

typedef struct OraColumn {
  char *name;    /* owned NUL-terminated copy of the column's name */
  int type;      /* SQLT code the column is defined with */
  int nullable;  /* non-zero when the column admits nulls */
  int size;      /* bytes per row in buffer */
  int precision; /* NUMBER columns only */
  int scale;     /* NUMBER columns only */
  char *buffer;  /* size x arraySize bytes, row r at buffer + r * size; then
                    size + 1 bytes where oraGetString ends a value's text */
} OraColumn;

/* ---- ora_diag.cc -------------------------------------------------------- */

sword oraCheckError(OCIError *errhp, sword status);
void oraDebug(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int oraDebugOn(void);
int oraDebugOff(void);
int oraSetLogLevel(int level);
int oraGetLogLevel(void);
void oraLog(int level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
const char *oraLogTag(void);
const char *oraErrorText(void);

/* ---- ora_conn.cc -------------------------------------------------------- */

int oraGetConnection(const char *accountString);
int oraDisconnect(void);
int oraFreeHandles(void);
char *oraGetSid(void);
char *oraGetUser(void);

/* ---- ora_cursor.cc ------------------------------------------------------ */

int oraOpenCursor(void);
int oraCloseCursor(int cursor);
int oraColumnCount(int cursor);
int oraAllocColumns(int cursor, int count);
void oraFreeColumns(int cursor, int count);

/* ---- ora_exec.cc -------------------------------------------------------- */

int oraExecuteQuery(int cursor, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
char *oraCopyName(const text *name, int length);

/* ---- ora_fetch.cc ------------------------------------------------------- */

int oraNext(int cursor);
char *oraGetString(int cursor, int position);
int oraGetValue(int cursor, int position);

/* ---- ora_describe.cc ---------------------------------------------------- */

int oraDescribeObject(const char *name);

#ifdef __cplusplus
}
#endif

#endif /* KETRAND_ORA_ORA_H */
