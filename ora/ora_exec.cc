// ora_exec.cc - statement execution on a cursor: formats the statement
// text, prepares and executes it, then describes each of the first
// MAX_COLUMNS select-list columns into a column record, gives it a fetch
// buffer for arraySize rows (and a text place behind them, see
// oraGetString) and defines that buffer to OCI.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ora/ora.h"
#include "ora/ora_internal.h"
#include "platform/winshim.h"

namespace oralayer {

char statementText[STATEMENT_TEXT_SIZE];
ub4 columnCount = 0;
OCIParam *parameter = nullptr;
text *namePointer = nullptr;
ub4 nameLength = 0;

}  // namespace oralayer

using namespace oralayer;

namespace {

// Reads one attribute of the current column's describe descriptor into
// `into`; the status is not looked at (the record is zero-filled, so a
// failed read leaves the field 0).
void readColumnAttribute(void *into, ub4 attribute) {
  OCIAttrGet(parameter, OCI_DTYPE_PARAM, into, nullptr, attribute, errhp);
}

// Describes, buffers and defines select-list column i (position i + 1) of
// the cursor into its record.  Gives 0, or the execution's result code for
// a failure: -5 name copy, -6 buffer allocation, -7 define.
int describeAndDefine(int cursor, int i) {
  OraColumn *record = columns[cursor][i];
  ub4 position = static_cast<ub4>(i) + 1;

  void *descriptor = nullptr;
  OCIParamGet(stmt[cursor], OCI_HTYPE_STMT, errhp, &descriptor, position);
  parameter = static_cast<OCIParam *>(descriptor);

  readColumnAttribute(&record->type, OCI_ATTR_DATA_TYPE);

  // The name pointer is cleared before the read, so a read that fails
  // gives an empty name rather than the text of an earlier column.
  namePointer = nullptr;
  nameLength = 0;
  sword nameStatus = OCIAttrGet(parameter, OCI_DTYPE_PARAM, &namePointer, &nameLength,
                                OCI_ATTR_NAME, errhp);
  if (nameStatus != OCI_SUCCESS || namePointer == nullptr) {
    namePointer = nullptr;
    nameLength = 0;
  }
  record->name = oraCopyName(namePointer, static_cast<int>(nameLength));
  if (record->name == nullptr) {
    oraDebug("oraExecuteQuery(): system error - can't get enough memory\n");
    setCause("out of memory for a column name");
    return -5;
  }

  readColumnAttribute(&record->size, OCI_ATTR_DATA_SIZE);
  readColumnAttribute(&record->nullable, OCI_ATTR_IS_NULL);

  // Numbers arrive as 8-byte doubles, which hold every int exactly (a
  // length, precision or scale over the whole int range).
  int defineType = record->type;
  int defineSize = record->size;
  switch (record->type) {
    case SQLT_NUM:
      readColumnAttribute(&record->precision, OCI_ATTR_PRECISION);
      readColumnAttribute(&record->scale, OCI_ATTR_SCALE);
      record->size = 8;
      defineType = SQLT_FLT;
      defineSize = 8;
      break;
    case SQLT_CHR:
    case SQLT_STR:
      record->type = SQLT_STR;
      record->size = record->size + 1;
      defineType = SQLT_STR;
      defineSize = record->size;
      break;
    case SQLT_INT:
    case SQLT_FLT:
      record->size = 8;
      defineType = SQLT_FLT;
      defineSize = 8;
      break;
    case SQLT_LNG:
      record->size = 4;
      defineSize = 4;
      break;
    default:
      break;
  }

  // The rows, then the text place where oraGetString terminates a value
  // whose defined form is not NUL-terminated text (size + 1 bytes).
  record->buffer = static_cast<char *>(GlobalAlloc(
      GMEM_FIXED, static_cast<SIZE_T>(record->size) * static_cast<SIZE_T>(arraySize[cursor]) +
                      static_cast<SIZE_T>(record->size) + 1));
  if (record->buffer == nullptr) {
    oraDebug("oraExecuteQuery(): system error - can't allocate memory cloumn[%d:%s], size[%d]\n",
             i, record->name, record->size);
    setCause("out of memory for a column's fetch buffer");
    return -6;
  }

  // The element may still hold the define of another statement, or of one
  // released since: OCI would take a non-null handle there for one to
  // reuse.  Only a null element asks for this statement's define at the
  // position, so none is handed over.
  defineHandles[i] = nullptr;
  if (oraCheckError(errhp, OCIDefineByPos(stmt[cursor], &defineHandles[i], errhp, position,
                                          record->buffer, defineSize,
                                          static_cast<ub2>(defineType), indicators, nullptr,
                                          nullptr, OCI_DEFAULT)) != 0) {
    oraDebug("oraExecuteQuery():OCIDefineByPos() error\n");
    return -7;
  }
  return 0;
}

// Formats the statement into the whole of statementText.  Gives 0, or -1
// when the text does not fit (statementText is then left empty: a cut
// statement is never kept, let alone prepared).
int formatStatement(const char *format, va_list args)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 0)))
#endif
    ;

int formatStatement(const char *format, va_list args) {
  int length = vsnprintf(statementText, sizeof statementText, format, args);
  if (length < 0 || length >= static_cast<int>(sizeof statementText)) {
    statementText[0] = '\0';
    return -1;
  }
  return 0;
}

// The body of oraExecuteQuery once the open test has passed.
int execute(int cursor, const char *format, va_list args)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 0)))
#endif
    ;

int execute(int cursor, const char *format, va_list args) {
  if (format != nullptr) {
    if (formatStatement(format, args) != 0) {
      oraDebug("oraExecuteQuery():OCIStmtPrepare() error\n");
      setCause("the statement is longer than 16383 bytes");
      return -2;
    }
    if (oraCheckError(errhp, OCIStmtPrepare(stmt[cursor], errhp,
                                            reinterpret_cast<const OraText *>(statementText),
                                            static_cast<ub4>(strlen(statementText)),
                                            OCI_NTV_SYNTAX, OCI_DEFAULT)) != 0) {
      oraDebug("oraExecuteQuery():OCIStmtPrepare() error\n");
      return -2;
    }
  }

  sword status =
      OCIStmtExecute(svchp, stmt[cursor], errhp, 0, 0, nullptr, nullptr, OCI_DEFAULT);
  if (status != OCI_SUCCESS && status != OCI_NO_DATA) {
    oraCheckError(errhp, status);
    oraDebug("oraExecuteQuery(): OCIStmtExecute() error\n");
    return -3;
  }

  columnCount = 0;
  OCIAttrGet(stmt[cursor], OCI_HTYPE_STMT, &columnCount, nullptr, OCI_ATTR_PARAM_COUNT, errhp);
  int count = static_cast<int>(columnCount);

  if (oraAllocColumns(cursor, count) != 0) {
    oraDebug("oraExecuteQuery(): system error - can't get enough memory\n");
    setCause("out of memory for the column records");
    return -4;
  }
  state[cursor] = CURSOR_DESCRIBED;

  for (int i = 0; i < count && i < MAX_COLUMNS; ++i) {
    int result = describeAndDefine(cursor, i);
    if (result != 0) return result;
  }

  rowsInBatch[cursor] = 0;
  rowIndex[cursor] = 0;
  fetchCount[cursor] = 0;
  endOfData[cursor] = 0;
  return 0;
}

}  // namespace

// Runs a statement on a taken cursor.  With a format, formats it and the
// arguments (printf style) into statementText and prepares that; with a
// null format executes again what the cursor's handle holds.  Then executes
// and describes and defines the first MAX_COLUMNS select-list columns.
// Gives 0, ready for oraNext; -1 the slot is free or the number names no
// slot; -2 the text does not fit in 16383 characters or the prepare
// failed; -3 the execute gave neither OCI_SUCCESS nor OCI_NO_DATA; -4 a
// record allocation failed; -5 a name copy failed; -6 a buffer allocation
// failed; -7 a define failed.  From -4 on a described cursor stays
// described.  After any failure the cursor serves no row until it has been
// executed successfully again.  On any failure oraErrorText names the
// cause.
int oraExecuteQuery(int cursor, const char *format, ...) {
  clearCause();
  if (!validCursor(cursor) || (state[cursor] & 1) == 0) {
    oraDebug("oraExecuteQuery(): Cursor#%d is not openned\n", cursor);
    setCause("the cursor is not open");
    return -1;
  }
  va_list args;
  va_start(args, format);
  int result = execute(cursor, format, args);
  va_end(args);
  executeFailed[cursor] = result != 0 ? 1 : 0;
  if (result == 0) fetchFailed[cursor] = 0;
  return result;
}

// A new NUL-terminated copy of the first `length` bytes at `name`, from
// GlobalAlloc (GMEM_FIXED), owned by the caller.  A length of 0 gives a
// block holding only the NUL (name may then be null).  Gives null when the
// allocation fails, for a negative length, or for a null name with a
// positive length.
char *oraCopyName(const text *name, int length) {
  if (length < 0 || (name == nullptr && length > 0)) return nullptr;
  char *copy = static_cast<char *>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(length) + 1));
  if (copy == nullptr) return nullptr;
  if (length > 0) memcpy(copy, name, static_cast<size_t>(length));
  copy[length] = '\0';
  return copy;
}
