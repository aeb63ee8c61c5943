// postgres_libpq.cc - owns the loading of libpq.  The PostgreSQL engine
// calls the libpq functions it uses by their own names; they land here
// and are handed on to the library, which is opened on the first call.
// So a run that only reads SQLite files never maps libpq, nor the TLS,
// Kerberos and LDAP libraries it brings along, whose loading and
// start-up code would otherwise cost every run several milliseconds.
//
// The library is bound lazily, as a linked one would be.  Each function
// resolves its counterpart once.  When the library cannot be opened
// (pqLibraryAvailable says so before any connection is tried), each
// answers as libpq does when it has no memory left: a null result, a bad
// connection status, a fatal result status.
#include "oci/postgres/postgres_libpq.h"

#include "platform/library.h"

namespace oci {

namespace {

// The library's handle, opened on first use; null when it cannot be.
void* library() {
  static void* const handle = platform::openLibrary(KETRAND_LIBPQ_SONAME);
  return handle;
}

// The library's own definition of `name`, or null.
template <typename Function>
Function* resolve(const char* name) {
  return reinterpret_cast<Function*>(platform::findFunction(library(), name));
}

}  // namespace

bool pqLibraryAvailable() { return library() != nullptr; }

const char* pqLibraryName() { return KETRAND_LIBPQ_SONAME; }

const char* pqLibraryPackage() { return KETRAND_LIBPQ_PACKAGE; }

namespace {

bool usePipeline = true;

// Looked up by name with signatures of our own, so that headers older
// than the library (without the pipeline declarations) build too.
PqPipeline findPipeline() {
  PqPipeline p = {resolve<int(PGconn*)>("PQenterPipelineMode"),
                  resolve<int(PGconn*)>("PQexitPipelineMode"),
                  resolve<int(PGconn*)>("PQpipelineSync")};
  return p;
}

}  // namespace

const PqPipeline* pqPipeline() {
  static const PqPipeline calls = findPipeline();
  if (!usePipeline || calls.enter == nullptr || calls.exit == nullptr || calls.sync == nullptr)
    return nullptr;
  return &calls;
}

void pqUsePipeline(bool use) { usePipeline = use; }

}  // namespace oci

// One forwarding definition per libpq function the engine uses: the
// declaration in libpq-fe.h fixes the signature, so a mismatch does not
// compile.
#define KETRAND_PQ_FORWARD(ret, name, params, args, unavailable)       \
  extern "C" ret name params {                                        \
    static auto* const real = oci::resolve<decltype(name)>(#name);    \
    if (real == nullptr) return unavailable;                          \
    return real args;                                                 \
  }
#define KETRAND_PQ_FORWARD_VOID(name, params, args)                   \
  extern "C" void name params {                                       \
    static auto* const real = oci::resolve<decltype(name)>(#name);    \
    if (real != nullptr) real args;                                   \
  }

KETRAND_PQ_FORWARD(PGconn*, PQconnectStartParams,
                   (const char* const* keywords, const char* const* values, int expand_dbname),
                   (keywords, values, expand_dbname), nullptr)
KETRAND_PQ_FORWARD(PostgresPollingStatusType, PQconnectPoll, (PGconn * conn), (conn),
                   PGRES_POLLING_FAILED)
KETRAND_PQ_FORWARD(PQnoticeProcessor, PQsetNoticeProcessor,
                   (PGconn * conn, PQnoticeProcessor proc, void* arg), (conn, proc, arg), nullptr)
KETRAND_PQ_FORWARD(char*, PQhost, (const PGconn* conn), (conn), nullptr)
KETRAND_PQ_FORWARD(char*, PQport, (const PGconn* conn), (conn), nullptr)
KETRAND_PQ_FORWARD_VOID(PQfinish, (PGconn * conn), (conn))
KETRAND_PQ_FORWARD(ConnStatusType, PQstatus, (const PGconn* conn), (conn), CONNECTION_BAD)
KETRAND_PQ_FORWARD(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn),
                   PQTRANS_UNKNOWN)
KETRAND_PQ_FORWARD(const char*, PQparameterStatus, (const PGconn* conn, const char* paramName),
                   (conn, paramName), nullptr)
KETRAND_PQ_FORWARD(char*, PQerrorMessage, (const PGconn* conn), (conn),
                   const_cast<char*>("out of memory\n"))
KETRAND_PQ_FORWARD(int, PQconnectionNeedsPassword, (const PGconn* conn), (conn), 0)
KETRAND_PQ_FORWARD(int, PQconnectionUsedPassword, (const PGconn* conn), (conn), 0)
KETRAND_PQ_FORWARD(char*, PQpass, (const PGconn* conn), (conn), nullptr)
KETRAND_PQ_FORWARD(PQconninfoOption*, PQconninfoParse, (const char* conninfo, char** errmsg),
                   (conninfo, errmsg), nullptr)
KETRAND_PQ_FORWARD_VOID(PQconninfoFree, (PQconninfoOption * connOptions), (connOptions))
KETRAND_PQ_FORWARD_VOID(PQfreemem, (void* ptr), (ptr))
KETRAND_PQ_FORWARD(int, PQsendQuery, (PGconn * conn, const char* query), (conn, query), 0)
KETRAND_PQ_FORWARD(int, PQsendQueryParams,
                   (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
                    const char* const* paramValues, const int* paramLengths,
                    const int* paramFormats, int resultFormat),
                   (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                    resultFormat),
                   0)
KETRAND_PQ_FORWARD(int, PQsendDescribePortal, (PGconn * conn, const char* portal),
                   (conn, portal), 0)
KETRAND_PQ_FORWARD(int, PQsetnonblocking, (PGconn * conn, int arg), (conn, arg), -1)
KETRAND_PQ_FORWARD(int, PQflush, (PGconn * conn), (conn), -1)
KETRAND_PQ_FORWARD(int, PQlibVersion, (void), (), 0)
KETRAND_PQ_FORWARD(int, PQconsumeInput, (PGconn * conn), (conn), 0)
KETRAND_PQ_FORWARD(int, PQisBusy, (PGconn * conn), (conn), 0)
KETRAND_PQ_FORWARD(int, PQsocket, (const PGconn* conn), (conn), -1)
KETRAND_PQ_FORWARD(PGresult*, PQgetResult, (PGconn * conn), (conn), nullptr)
KETRAND_PQ_FORWARD(PQconninfoOption*, PQconninfo, (PGconn * conn), (conn), nullptr)
KETRAND_PQ_FORWARD_VOID(PQclear, (PGresult * res), (res))
KETRAND_PQ_FORWARD(ExecStatusType, PQresultStatus, (const PGresult* res), (res),
                   PGRES_FATAL_ERROR)
KETRAND_PQ_FORWARD(char*, PQresultErrorField, (const PGresult* res, int fieldcode),
                   (res, fieldcode), nullptr)
KETRAND_PQ_FORWARD(int, PQntuples, (const PGresult* res), (res), 0)
KETRAND_PQ_FORWARD(int, PQnfields, (const PGresult* res), (res), 0)
KETRAND_PQ_FORWARD(char*, PQfname, (const PGresult* res, int field_num), (res, field_num),
                   nullptr)
KETRAND_PQ_FORWARD(Oid, PQftype, (const PGresult* res, int field_num), (res, field_num), 0)
KETRAND_PQ_FORWARD(int, PQfmod, (const PGresult* res, int field_num), (res, field_num), -1)
KETRAND_PQ_FORWARD(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num),
                   (res, tup_num, field_num), nullptr)
KETRAND_PQ_FORWARD(int, PQgetlength, (const PGresult* res, int tup_num, int field_num),
                   (res, tup_num, field_num), 0)
KETRAND_PQ_FORWARD(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num),
                   (res, tup_num, field_num), 1)
