/*
 * ora_internal.h - the access layer's process-wide state, shared by its five
 * files: the connection handles, the cursor table (parallel arrays indexed
 * by cursor number), the shared define and indicator arrays, and the
 * working storage of execution and fetch.  Nothing outside ora/ includes
 * this header except the layer's own tests, which read the state to check
 * what an operation left behind.
 */
#ifndef KETRAND_ORA_ORA_INTERNAL_H
#define KETRAND_ORA_ORA_INTERNAL_H

#include "ora/ora.h"

namespace oralayer {

/* ---- Status check (ora_diag.cc) ---------------------------------------- */

enum { ERROR_TEXT_SIZE = 1024 };
extern char errorText[ERROR_TEXT_SIZE]; /* text of the latest OCI error record */
/* The cause oraErrorText gives: the latest failure's record text, status
 * name or the layer's own words. */
extern char causeText[ERROR_TEXT_SIZE];

/* Empties causeText; each operation that can fail calls it when it starts. */
void clearCause();

/* Puts `text` (cut to fit) into causeText. */
void setCause(const char *text);

/* The sink for what a database server sends beside its replies (notices,
 * warnings; oci_messages.h): each message is one diagnostic line, written
 * only while the diagnostic switch is on. */
void serverMessage(const char *text, size_t length);

/* ---- Connection (ora_conn.cc) ------------------------------------------ */

extern OCIEnv *envhp;
extern OCIError *errhp;
extern OCIServer *srvhp;
extern OCISvcCtx *svchp;
extern OCISession *seshp;
extern int sessionOpen; /* 1 from a begun session until it is ended */

enum { CREDENTIAL_SIZE = 64 }; /* bytes of each credential buffer, NUL included */
extern char userName[CREDENTIAL_SIZE];
extern char password[CREDENTIAL_SIZE];
extern char sid[CREDENTIAL_SIZE];

/* ---- Cursor table (ora_cursor.cc) -------------------------------------- */

extern int state[MAX_CURSORS];
extern OCIStmt *stmt[MAX_CURSORS];
extern OraColumn *columns[MAX_CURSORS][MAX_COLUMNS];
extern int arraySize[MAX_CURSORS];
extern int rowsInBatch[MAX_CURSORS];
extern int rowIndex[MAX_CURSORS];
extern int fetchCount[MAX_CURSORS];
extern int endOfData[MAX_CURSORS];
/* 1 after a fetch of the current walk failed or gave an impossible row
 * count; cleared by the next successful execution. */
extern int fetchFailed[MAX_CURSORS];
/* 1 after the latest execution of the cursor failed; cleared by the next
 * successful one. */
extern int executeFailed[MAX_CURSORS];

extern OCIDefine *defineHandles[MAX_COLUMNS];
extern sb2 indicators[DEFAULT_ARRAY_SIZE];

/* True for a number that names a slot of the table (0 to 9). */
bool validCursor(int cursor);

/* Marks every slot free with DEFAULT_ARRAY_SIZE rows per fetch and no
 * column records; releases nothing. */
void resetCursorTable();

/* Gives back every column record the slot still holds, at any position,
 * with its name and buffer, leaving each element null.  Every non-null
 * element is a live record of this slot alone, so this never frees twice. */
void releaseHeldColumns(int cursor);

/* ---- Execution working storage (ora_exec.cc) --------------------------- */

enum { STATEMENT_TEXT_SIZE = 16384 };
extern char statementText[STATEMENT_TEXT_SIZE];
extern ub4 columnCount; /* select-list count of the latest execute or fetch */
extern OCIParam *parameter;
extern text *namePointer;
extern ub4 nameLength;

}  // namespace oralayer

#endif /* KETRAND_ORA_ORA_INTERNAL_H */
