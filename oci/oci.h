/*
 * oci.h - the public interface of ketrand's own OCI client library.
 *
 * This header is the whole boundary between the access layer and the
 * database: the call interface's scalar types, opaque handles, the
 * constants the access layer uses, and seventeen calls with the signatures
 * and documented semantics of the vendor's Call Interface.  Behind it the
 * library is C++ and talks to a real engine (SQLite embedded, PostgreSQL
 * over libpq) chosen by the form of the connect identifier.
 *
 * The header is grouped by the file that implements each call:
 *   oci_handles.cc   OCIInitialize, OCIEnvInit, OCIHandleAlloc, OCIHandleFree
 *   oci_attrs.cc     OCIAttrSet, OCIAttrGet, OCIParamGet
 *   oci_session.cc   OCIServerAttach, OCIServerDetach, OCISessionBegin, OCISessionEnd
 *   oci_stmt.cc      OCIStmtPrepare, OCIStmtExecute, OCIDefineByPos, OCIStmtFetch2
 *   oci_describe.cc  OCIDescribeAny
 *   oci_error.cc     OCIErrorGet
 *
 * Nothing here throws; every call returns a status (sword).
 */
#ifndef KETRAND_OCI_OCI_H
#define KETRAND_OCI_OCI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Scalar types ------------------------------------------------------ */

typedef uint8_t ub1;
typedef int8_t sb1;
typedef uint16_t ub2;
typedef int16_t sb2;
typedef uint32_t ub4;
typedef int32_t sb4;
typedef int32_t sword;
typedef unsigned char text;
typedef unsigned char OraText;
typedef void dvoid;

/* ---- Opaque handles and descriptors ------------------------------------ */

typedef struct OCIEnv OCIEnv;           /* environment: parent of every other handle */
typedef struct OCIError OCIError;       /* error records of the latest failing call */
typedef struct OCIServer OCIServer;     /* an attached database */
typedef struct OCISvcCtx OCISvcCtx;     /* service context: server + session */
typedef struct OCISession OCISession;   /* user session (credentials) */
typedef struct OCIStmt OCIStmt;         /* one statement and its result */
typedef struct OCIDefine OCIDefine;     /* one output column definition */
typedef struct OCIParam OCIParam;       /* describe descriptor of one select-list column */
typedef struct OCISnapshot OCISnapshot; /* unused; always passed as null */
typedef struct OCIDescribe OCIDescribe; /* describe handle of OCIDescribeAny */

/* ---- Status codes (sword results) -------------------------------------- */

#define OCI_SUCCESS 0
#define OCI_SUCCESS_WITH_INFO 1
#define OCI_NEED_DATA 99
#define OCI_NO_DATA 100
#define OCI_ERROR (-1)
#define OCI_INVALID_HANDLE (-2)
#define OCI_STILL_EXECUTING (-3123)
#define OCI_CONTINUE (-24200)

/* ---- Modes ------------------------------------------------------------- */

#define OCI_DEFAULT 0x00000000u

/* ---- Handle and descriptor types --------------------------------------- */

#define OCI_HTYPE_ENV 1
#define OCI_HTYPE_ERROR 2
#define OCI_HTYPE_SVCCTX 3
#define OCI_HTYPE_STMT 4
#define OCI_HTYPE_DEFINE 6
#define OCI_HTYPE_DESCRIBE 7
#define OCI_HTYPE_SERVER 8
#define OCI_HTYPE_SESSION 9
#define OCI_DTYPE_PARAM 53

/* ---- Attributes --------------------------------------------------------
 * Numbers are shared between handle types, as the vendor's are; the handle
 * type decides which attribute is meant.  Widths as written by OCIAttrGet:
 *   describe (OCI_DTYPE_PARAM): DATA_SIZE ub2, DATA_TYPE ub2, NAME text* +
 *     ub4 length (not NUL-terminated), PRECISION sb2, SCALE sb1, IS_NULL ub1
 *   statement (OCI_HTYPE_STMT): ROW_COUNT ub4, PARAM_COUNT ub4
 *   set only: SERVER, SESSION (handles, on OCI_HTYPE_SVCCTX),
 *     USERNAME, PASSWORD (text + length, on OCI_HTYPE_SESSION)           */

#define OCI_ATTR_DATA_SIZE 1
#define OCI_ATTR_DATA_TYPE 2
#define OCI_ATTR_NAME 4
#define OCI_ATTR_PRECISION 5
#define OCI_ATTR_SCALE 6
#define OCI_ATTR_IS_NULL 7
#define OCI_ATTR_SERVER 6
#define OCI_ATTR_SESSION 7
#define OCI_ATTR_ROW_COUNT 9
#define OCI_ATTR_PARAM_COUNT 18
#define OCI_ATTR_USERNAME 22
#define OCI_ATTR_PASSWORD 23

/* ---- Other call arguments ---------------------------------------------- */

#define OCI_CRED_RDBMS 1  /* OCISessionBegin: user name and password */
#define OCI_NTV_SYNTAX 1  /* OCIStmtPrepare: the server's native syntax */
#define OCI_FETCH_NEXT 2  /* OCIStmtFetch2: the rows after the last fetched */
#define OCI_OTYPE_NAME 1  /* OCIDescribeAny: the object is given by its name */
#define OCI_PTYPE_UNK 0   /* OCIDescribeAny: a table or a view, whichever it is */

/* ---- Data type codes ---------------------------------------------------
 * Describe reports a column's internal code; OCIDefineByPos takes the
 * external code the caller wants each value converted to.               */

#define SQLT_CHR 1          /* VARCHAR2: text, no terminator */
#define SQLT_NUM 2          /* NUMBER: the vendor's 22-byte decimal form */
#define SQLT_INT 3          /* signed binary integer, 1/2/4/8 bytes */
#define SQLT_FLT 4          /* binary floating point, 4 or 8 bytes */
#define SQLT_STR 5          /* NUL-terminated text */
#define SQLT_LNG 8          /* LONG: text */
#define SQLT_RID 11         /* ROWID */
#define SQLT_DAT 12         /* DATE: 7 bytes, century/year/month/day/h+1/m+1/s+1 */
#define SQLT_BIN 23         /* RAW: bytes */
#define SQLT_LBI 24         /* LONG RAW: bytes */
#define SQLT_UIN 68         /* unsigned binary integer */
#define SQLT_AFC 96         /* CHAR: blank-padded text */
#define SQLT_IBFLOAT 100    /* BINARY_FLOAT */
#define SQLT_IBDOUBLE 101   /* BINARY_DOUBLE */
#define SQLT_RDD 104        /* ROWID descriptor */
#define SQLT_CLOB 112       /* character LOB */
#define SQLT_BLOB 113       /* binary LOB */
#define SQLT_TIMESTAMP 187        /* TIMESTAMP */
#define SQLT_TIMESTAMP_TZ 188     /* TIMESTAMP WITH TIME ZONE */
#define SQLT_TIMESTAMP_LTZ 232    /* TIMESTAMP WITH LOCAL TIME ZONE */
#define SQLT_BOL 252              /* BOOLEAN */

/* ---- oci_handles.cc ---------------------------------------------------- */

/* Process-wide initialisation.  Callbacks must be null (custom memory
 * management is not offered): non-null ones give OCI_ERROR. */
sword OCIInitialize(ub4 mode, void *ctxp,
                    void *(*malocfp)(void *ctxp, size_t size),
                    void *(*ralocfp)(void *ctxp, void *memptr, size_t newsize),
                    void (*mfreefp)(void *ctxp, void *memptr));

/* Makes a new environment in *envp.  OCI_INVALID_HANDLE when envp is null,
 * OCI_ERROR when memory runs out (*envp null then). */
sword OCIEnvInit(OCIEnv **envp, ub4 mode, size_t xtramem_sz, void **usrmempp);

/* Allocates a handle of `type` (ERROR, SERVER, SVCCTX, SESSION, STMT) under
 * the environment `parenth` into *hndlpp.  OCI_INVALID_HANDLE for a null or
 * non-environment parent, a null hndlpp, or an unknown type; OCI_ERROR when
 * memory runs out.  *hndlpp is null after any failure. */
sword OCIHandleAlloc(const void *parenth, void **hndlpp, ub4 type,
                     size_t xtramem_sz, void **usrmempp);

/* Releases a handle and everything it owns (a statement's result and
 * defines, a server's connection).  OCI_INVALID_HANDLE for null, for a
 * handle of another type than `type`, or one already released. */
sword OCIHandleFree(void *hndlp, ub4 type);

/* ---- oci_attrs.cc ------------------------------------------------------ */

/* Sets an attribute of a handle: see the attribute list above.  A wrong
 * handle gives OCI_INVALID_HANDLE, an attribute the handle does not take
 * OCI_ERROR with a record in errhp. */
sword OCIAttrSet(void *trgthndlp, ub4 trghndltyp, void *attributep, ub4 size,
                 ub4 attrtype, OCIError *errhp);

/* Reads an attribute, writing exactly its own width at attributep and,
 * when sizep is not null, that width (for NAME: the name's length) at
 * *sizep.  Errors as for OCIAttrSet. */
sword OCIAttrGet(const void *trgthndlp, ub4 trghndltyp, void *attributep,
                 ub4 *sizep, ub4 attrtype, OCIError *errhp);

/* Gives the describe descriptor of select-list position `pos` (from 1) of
 * an executed statement.  OCI_ERROR (ORA-24334) for a position out of
 * range; the descriptor lives as long as the statement's result. */
sword OCIParamGet(const void *hndlp, ub4 htype, OCIError *errhp,
                  void **parmdpp, ub4 pos);

/* ---- oci_session.cc ---------------------------------------------------- */

/* Attaches the server handle to the database named by dblink (not
 * NUL-terminated; dblink_len bytes).  The form of the name picks the
 * engine: "postgresql://...", "postgres://..." or "//host[:port]/db" is
 * PostgreSQL, anything else the path of a SQLite database file.  A failure
 * gives OCI_ERROR with a record, and is remembered on the server handle so
 * that a later OCISessionBegin on it fails with the same record. */
sword OCIServerAttach(OCIServer *srvhp, OCIError *errhp, const OraText *dblink,
                      sb4 dblink_len, ub4 mode);

/* Detaches the server; its sessions end.  OCI_ERROR when not attached. */
sword OCIServerDetach(OCIServer *srvhp, OCIError *errhp, ub4 mode);

/* Begins a session on the service context's server with the session
 * handle's USERNAME and PASSWORD (credt OCI_CRED_RDBMS).  OCI_ERROR with a
 * record naming the cause when the server is not attached or the engine
 * refuses the login ("ORA-01017: invalid username/password; logon
 * denied"). */
sword OCISessionBegin(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp,
                      ub4 credt, ub4 mode);

/* Ends the session.  OCI_ERROR when it was not begun. */
sword OCISessionEnd(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp,
                    ub4 mode);

/* ---- oci_stmt.cc ------------------------------------------------------- */

/* Associates statement text (stmt_len bytes, copied) with the handle; any
 * earlier result and defines of the handle are dropped.  Nothing is sent
 * to the database here. */
sword OCIStmtPrepare(OCIStmt *stmtp, OCIError *errhp, const OraText *stmt,
                     ub4 stmt_len, ub4 language, ub4 mode);

/* Executes the prepared statement in the session of svchp.  With iters 0
 * on a query: the statement runs and its select list is described; no row
 * is fetched.  OCI_ERROR with the engine's record on failure. */
sword OCIStmtExecute(OCISvcCtx *svchp, OCIStmt *stmtp, OCIError *errhp,
                     ub4 iters, ub4 rowoff, const OCISnapshot *snap_in,
                     OCISnapshot *snap_out, ub4 mode);

/* Defines the output place of select-list position `position` (from 1):
 * row r of an array fetch lands at valuep + r * value_sz, converted to
 * `dty`; its indicator (when indp is not null, an sb2 array) is -1 for a
 * NULL, 0 for a whole value, the value's full length when it was cut.
 * *defnpp receives the define handle, owned by the statement. */
sword OCIDefineByPos(OCIStmt *stmtp, OCIDefine **defnpp, OCIError *errhp,
                     ub4 position, void *valuep, sb4 value_sz, ub2 dty,
                     void *indp, ub2 *rlenp, ub2 *rcodep, ub4 mode);

/* Array fetch of up to nrows rows (orientation OCI_FETCH_NEXT).
 * OCI_SUCCESS when all nrows were delivered; OCI_NO_DATA when the result
 * ended, with the last rows (possibly none) delivered; OCI_ATTR_ROW_COUNT
 * counts the rows fetched since execution.  A NULL leaves the value's
 * bytes untouched and sets its indicator to -1.  A value longer than its
 * place is cut to fit and the fetch returns OCI_SUCCESS_WITH_INFO with an
 * ORA-01406 record. */
sword OCIStmtFetch2(OCIStmt *stmtp, OCIError *errhp, ub4 nrows,
                    ub2 orientation, sb4 scrollOffset, ub4 mode);

/* ---- oci_describe.cc --------------------------------------------------- */

/* Describes the table or view named by objnm_len bytes at objptr
 * (objptr_typ OCI_OTYPE_NAME, objtyp OCI_PTYPE_UNK), looked up under the
 * name the dictionary gives it, in every schema it lists; dschp is a
 * describe handle.  OCI_SUCCESS when such an object exists and its columns
 * can be read; OCI_ERROR with ORA-04043 when none exists, with the
 * database's reason (ORA-04063, ORA-01031) when every one of that name
 * exists but cannot be read, and with the failure's record when the
 * question could not be answered (ORA-01012 without a session, ORA-24300
 * for another objptr_typ or objtyp, ORA-01009 for a null name with a
 * length).  OCI_INVALID_HANDLE for a bad handle. */
sword OCIDescribeAny(OCISvcCtx *svchp, OCIError *errhp, void *objptr, ub4 objnm_len,
                     ub1 objptr_typ, ub1 info_level, ub1 objtyp, OCIDescribe *dschp);

/* ---- oci_error.cc ------------------------------------------------------ */

/* Copies error record `recordno` (from 1) of an error handle into bufp, at
 * most bufsiz bytes with the NUL, and its code into *errcodep.  OCI_NO_DATA
 * when there is no such record; OCI_INVALID_HANDLE for a bad handle. */
sword OCIErrorGet(void *hndlp, ub4 recordno, OraText *sqlstate, sb4 *errcodep,
                  OraText *bufp, ub4 bufsiz, ub4 type);

#ifdef __cplusplus
}
#endif

#endif /* KETRAND_OCI_OCI_H */
