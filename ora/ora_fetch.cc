// ora_fetch.cc - the row walk of an executed cursor: array fetches of
// arraySize rows straight into the column buffers, served one row at a
// time, and the two accessors that read a column of the current row as
// text or as an integer.
#include <limits.h>
#include <math.h>
#include <string.h>

#include "ora/ora.h"
#include "ora/ora_internal.h"

using namespace oralayer;

namespace {

// True while a row of the cursor's batch is current: the cursor is
// described, its latest execution and fetch succeeded, a fetch has been
// made, and 0 <= rowIndex < rowsInBatch <= arraySize.  False before the
// first oraNext after an execution and after oraNext gave 0 or -1.
bool rowIsCurrent(int cursor) {
  return state[cursor] == CURSOR_DESCRIBED && executeFailed[cursor] == 0 &&
         fetchFailed[cursor] == 0 && fetchCount[cursor] > 0 && rowIndex[cursor] >= 0 &&
         rowIndex[cursor] < rowsInBatch[cursor] && rowsInBatch[cursor] <= arraySize[cursor] &&
         arraySize[cursor] <= DEFAULT_ARRAY_SIZE;
}

// Where the value of column `position` starts in the current row, and how
// many bytes its place has; null when no row is current or the position
// holds no defined column.
char *currentValue(int cursor, int position, int *size) {
  if (!rowIsCurrent(cursor) || position < 0 || position >= MAX_COLUMNS) return nullptr;
  OraColumn *record = columns[cursor][position];
  if (record == nullptr || record->buffer == nullptr) return nullptr;
  *size = record->size;
  return record->buffer + static_cast<long>(record->size) * rowIndex[cursor];
}

// Fetches the cursor's next batch into its (cleared) buffers.  Gives 1 when
// the batch has rows (the first is current), 0 when it has none, -1 when the
// fetch failed or the row count is unreadable or impossible for the batch
// (the walk is then over: fetchFailed is set).
int fetchBatch(int cursor) {
  columnCount = 0;
  OCIAttrGet(stmt[cursor], OCI_HTYPE_STMT, &columnCount, nullptr, OCI_ATTR_PARAM_COUNT, errhp);
  int count = static_cast<int>(columnCount);
  for (int i = 0; i < count && i < MAX_COLUMNS; ++i) {
    OraColumn *record = columns[cursor][i];
    if (record != nullptr && record->buffer != nullptr)
      memset(record->buffer, 0,
             static_cast<size_t>(record->size) * static_cast<size_t>(arraySize[cursor]));
  }

  sword status = OCIStmtFetch2(stmt[cursor], errhp, static_cast<ub4>(arraySize[cursor]),
                               OCI_FETCH_NEXT, 0, OCI_DEFAULT);
  if (status == OCI_NO_DATA) endOfData[cursor] = 1;
  if (status != OCI_SUCCESS && status != OCI_NO_DATA) {
    oraCheckError(errhp, status);
    oraDebug("oraNext():OCIStmtFetch2() error\n");
    fetchFailed[cursor] = 1;
    return -1;
  }

  ub4 rowCount = 0;
  sword countStatus = OCIAttrGet(stmt[cursor], OCI_HTYPE_STMT, &rowCount, nullptr,
                                 OCI_ATTR_ROW_COUNT, errhp);
  if (countStatus != OCI_SUCCESS) {
    oraCheckError(errhp, countStatus);
    fetchFailed[cursor] = 1;
    return -1;
  }
  long long batch = static_cast<long long>(rowCount) -
                    static_cast<long long>(rowsInBatch[cursor]) * fetchCount[cursor];
  if (batch < 0 || batch > arraySize[cursor]) {
    setCause("the fetch reported a row count its batch cannot hold");
    fetchFailed[cursor] = 1;
    return -1;
  }
  rowsInBatch[cursor] = static_cast<int>(batch);
  ++fetchCount[cursor];
  rowIndex[cursor] = 0;
  return rowsInBatch[cursor] > 0 ? 1 : 0;
}

}  // namespace

// Makes the cursor's next row current.  Gives 1 for a row, 0 when there are
// no more (every later call gives 0 without fetching), -1 when the cursor is
// not described or the number names no slot (with its line), or when the
// cursor's latest execution failed or a fetch of this walk failed (no row is
// ever current then).  A row index at or beyond the batch is never current.
// A call that fetches empties oraErrorText first and, on -1, leaves the
// fetch's cause there; a -1 for a walk that failed before leaves that
// earlier cause.
int oraNext(int cursor) {
  if (!validCursor(cursor) || state[cursor] != CURSOR_DESCRIBED) {
    oraDebug("oraNext(): Cursor#%d is not openned\n", cursor);
    setCause("the cursor holds no executed query");
    return -1;
  }
  if (executeFailed[cursor] != 0 || fetchFailed[cursor] != 0) return -1;
  if (arraySize[cursor] < 1 || arraySize[cursor] > DEFAULT_ARRAY_SIZE) return -1;
  if (rowIndex[cursor] < INT_MAX) ++rowIndex[cursor];
  if (rowIndex[cursor] < rowsInBatch[cursor]) return 1;
  if (endOfData[cursor] == 1) return 0;
  clearCause();
  return fetchBatch(cursor);
}

// The address of column `position`'s text in the current row, inside the
// column's buffer (refilled at the next fetch, released at the next
// execution or close); the text always ends with a NUL inside the buffer,
// whatever the column's type.  A column defined as text (SQLT_STR) is read
// in its row's place, which holds its NUL.  Any other form (raw CHAR, DATE,
// RAW, BLOB bytes, a binary number) has no terminator of its own: its
// row's `size` bytes are copied to the text place behind the rows and a
// NUL put after them (a value holding a 0 byte reads as text up to it).
// The text place serves the latest call for the column.  Null when the
// cursor is not described or the number names no slot (with its line),
// when no row is current, or when the position holds no defined column.
char *oraGetString(int cursor, int position) {
  if (!validCursor(cursor) || state[cursor] != CURSOR_DESCRIBED) {
    oraDebug("oraGetString(): Cursor#%d is not openned\n", cursor);
    return nullptr;
  }
  int size = 0;
  char *place = currentValue(cursor, position, &size);
  if (place == nullptr) return nullptr;
  OraColumn *record = columns[cursor][position];
  if (record->type == SQLT_STR && size > 0) {
    place[size - 1] = '\0';  // where OCI's NUL is at the latest
    return place;
  }
  char *terminated = record->buffer + static_cast<long>(size) * arraySize[cursor];
  if (size > 0) memmove(terminated, place, static_cast<size_t>(size));
  terminated[size] = '\0';
  return terminated;
}

// Column `position`'s value in the current row, truncated toward zero; a
// value beyond the range of int gives INT_MIN or INT_MAX, NaN gives 0.  A
// place of 8 bytes or more is read as a double (numbers are defined so,
// and every int arrives exactly), one of 4 to 7 bytes as a single-precision
// float.  0 when the cursor is not described or the number names no slot
// (with its line), when no row is current, or when the position holds no
// defined column of at least 4 bytes.
int oraGetValue(int cursor, int position) {
  if (!validCursor(cursor) || state[cursor] != CURSOR_DESCRIBED) {
    oraDebug("oraGetValue(): Cursor#%d is not openned\n", cursor);
    return 0;
  }
  int size = 0;
  const char *place = currentValue(cursor, position, &size);
  if (place == nullptr || size < 4) return 0;
  double value = 0.0;
  if (size >= 8) {
    memcpy(&value, place, sizeof value);
  } else {
    float single = 0.0f;
    memcpy(&single, place, sizeof single);
    value = single;
  }
  if (isnan(value)) return 0;
  if (value >= 2147483648.0) return INT_MAX;
  if (value <= -2147483649.0) return INT_MIN;
  return static_cast<int>(value);
}
