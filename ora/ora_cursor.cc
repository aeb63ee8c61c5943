// ora_cursor.cc - the cursor table: ten slots held as parallel arrays
// indexed by cursor number (state, statement handle, column records, fetch
// counters), the define and indicator arrays all cursors share, and the
// operations that take and give back slots and make and release a
// cursor's column records.
#include <string.h>

#include "ora/ora.h"
#include "ora/ora_internal.h"
#include "platform/winshim.h"

namespace oralayer {

int state[MAX_CURSORS];
OCIStmt *stmt[MAX_CURSORS];
OraColumn *columns[MAX_CURSORS][MAX_COLUMNS];
int arraySize[MAX_CURSORS];
int rowsInBatch[MAX_CURSORS];
int rowIndex[MAX_CURSORS];
int fetchCount[MAX_CURSORS];
int endOfData[MAX_CURSORS];
int fetchFailed[MAX_CURSORS];
int executeFailed[MAX_CURSORS];

OCIDefine *defineHandles[MAX_COLUMNS];
sb2 indicators[DEFAULT_ARRAY_SIZE];

bool validCursor(int cursor) { return cursor >= 0 && cursor < MAX_CURSORS; }

void resetCursorTable() {
  for (int cursor = 0; cursor < MAX_CURSORS; ++cursor) {
    state[cursor] = CURSOR_FREE;
    arraySize[cursor] = DEFAULT_ARRAY_SIZE;
    for (int i = 0; i < MAX_COLUMNS; ++i) columns[cursor][i] = nullptr;
  }
}

}  // namespace oralayer

using namespace oralayer;

namespace {

// Gives back record i of the cursor with its name and buffer; a null
// element is skipped.  The element and the record's pointers end null.
void releaseColumn(int cursor, int i) {
  OraColumn *record = columns[cursor][i];
  if (record == nullptr) return;
  if (record->name != nullptr) {
    GlobalFree(record->name);
    record->name = nullptr;
  }
  if (record->buffer != nullptr) {
    GlobalFree(record->buffer);
    record->buffer = nullptr;
  }
  GlobalFree(record);
  columns[cursor][i] = nullptr;
}

}  // namespace

namespace oralayer {

void releaseHeldColumns(int cursor) {
  if (!validCursor(cursor)) return;
  for (int i = 0; i < MAX_COLUMNS; ++i) releaseColumn(cursor, i);
}

}  // namespace oralayer

// Takes the lowest free slot, marks it CURSOR_OPEN at once and gives it a
// new statement handle.  Gives the cursor number (0 to 9); -1 when no slot
// is free (nothing changed) or the handle allocation failed (the slot stays
// taken, holding no handle: a handle OCI gave with a warning is released).
// On -1, oraErrorText names the cause.
int oraOpenCursor(void) {
  clearCause();
  int cursor = 0;
  while (cursor < MAX_CURSORS && state[cursor] != CURSOR_FREE) ++cursor;
  if (cursor == MAX_CURSORS) {
    oraDebug("oraOpenCursor(): Too many cursor open\n");
    setCause("all 10 cursors are taken");
    return -1;
  }
  state[cursor] = CURSOR_OPEN;
  void *handle = nullptr;
  sword status = OCIHandleAlloc(envhp, &handle, OCI_HTYPE_STMT, 0, nullptr);
  stmt[cursor] = static_cast<OCIStmt *>(handle);
  if (oraCheckError(errhp, status) != 0) {
    if (stmt[cursor] != nullptr) OCIHandleFree(stmt[cursor], OCI_HTYPE_STMT);
    stmt[cursor] = nullptr;
    oraDebug("oraOpenCursor():OCIHandleAlloc() error\n");
    return -1;
  }
  return cursor;
}

// Gives a taken slot back: releases its column records (those below the
// statement's column count when described, then any record the slot still
// holds, such as those a failed execution left), marks it free and releases
// its statement handle, nulling it.  Gives 0; -1 when the slot is not taken
// or the number names no slot (nothing changed), or when releasing the
// handle failed (the slot is free all the same).
int oraCloseCursor(int cursor) {
  if (!validCursor(cursor) || (state[cursor] & 1) == 0) {
    oraDebug("oraCloseCursor(): Cursor #%d is not openned\n", cursor);
    return -1;
  }
  if (state[cursor] == CURSOR_DESCRIBED) oraFreeColumns(cursor, oraColumnCount(cursor));
  releaseHeldColumns(cursor);
  state[cursor] = CURSOR_FREE;
  if (stmt[cursor] == nullptr) return 0;
  sword status = oraCheckError(errhp, OCIHandleFree(stmt[cursor], OCI_HTYPE_STMT));
  stmt[cursor] = nullptr;
  return status != 0 ? -1 : 0;
}

// The select-list column count OCI reports now for the cursor's statement;
// -1 when the read fails or the number names no slot.  Writes no line.
int oraColumnCount(int cursor) {
  if (!validCursor(cursor)) return -1;
  ub4 count = 0;
  if (OCIAttrGet(stmt[cursor], OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, errhp) !=
      OCI_SUCCESS)
    return -1;
  return static_cast<int>(count);
}

// Makes zero-filled records for the first `count` positions (at most
// MAX_COLUMNS), after releasing the records of a described cursor's previous
// execution and any other the slot still holds.  Gives 0; -1 when an
// allocation failed (that element is null, the ones before it hold
// zero-filled records) or the number names no slot.  The state is left as
// it is.
int oraAllocColumns(int cursor, int count) {
  if (!validCursor(cursor)) return -1;
  if (state[cursor] == CURSOR_DESCRIBED) oraFreeColumns(cursor, oraColumnCount(cursor));
  releaseHeldColumns(cursor);
  for (int i = 0; i < count && i < MAX_COLUMNS; ++i) {
    OraColumn *record = static_cast<OraColumn *>(GlobalAlloc(GMEM_FIXED, sizeof(OraColumn)));
    columns[cursor][i] = record;
    if (record == nullptr) return -1;
    memset(record, 0, sizeof(OraColumn));
  }
  return 0;
}

// Releases the records of the first `count` positions (at most
// MAX_COLUMNS) of a described cursor, with their names and buffers, nulling
// each element.  Does nothing for a cursor that is not described, a count of
// 0 or less, or a number that names no slot.
void oraFreeColumns(int cursor, int count) {
  if (!validCursor(cursor) || state[cursor] != CURSOR_DESCRIBED) return;
  for (int i = 0; i < count && i < MAX_COLUMNS; ++i) releaseColumn(cursor, i);
}
