// postgres_engine.cc - the PostgreSQL engine beneath our OCI calls: a
// libpq connection made at login from the connect identifier and the
// account's credentials, read-only sessions, and queries read through
// server-side cursors batch by batch.
//
// Every statement runs inside a read-only transaction that the engine
// opens; a query becomes a server cursor (DECLARE ... CURSOR) in that
// transaction, so that several cursors interleave on the one connection
// and a result of any size is walked in bounded memory.  When the last
// cursor closes the transaction ends.  A statement that fails while other
// cursors are open is fenced off by a savepoint, so they carry on.
// Other statements (SHOW, EXPLAIN, SET) run at once and keep their whole
// result.  Text passes unchanged: no client encoding is forced.
//
// A statement that reads all_tab_columns is parsed with the search path
// "pg_catalog, pg_temp", so that every operator, function, type and
// collation in it, the caller's condition on the view included, is
// pg_catalog's: nothing another role created can run inside a lookup,
// whatever the session's search path holds.  Every other statement
// resolves its names through the session's own search path.
#include "oci/postgres/postgres_libpq.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "oci/engine.h"
#include "oci/oci_catalog.h"
#include "oci/oci_messages.h"
#include "oci/oci_hosts.h"
#include "oci/oci_text.h"
#include "oci/postgres/postgres_dictionary.h"
#include "oci/postgres/postgres_errors.h"
#include "oci/postgres/postgres_login.h"
#include "oci/postgres/postgres_lookup.h"
#include "oci/postgres/postgres_sid.h"
#include "oci/postgres/postgres_types.h"

namespace oci {
namespace {

// Rows asked of the server per FETCH.
constexpr int kBatchRows = 256;

// The connection, shared by a session and every cursor it made, so that
// a cursor may outlive its session.
struct Connection {
  PGconn* conn = nullptr;
  int bytesPerChar = 4;
  // Counts the engine's transactions; a cursor belongs to one of them and
  // is gone once it has ended.
  unsigned transaction = 0;
  bool inTransaction = false;
  int openCursors = 0;  // server cursors open in the current transaction
  unsigned nextCursor = 0;
  // How long a reply may take, from its statement's sending to its last
  // byte, however the server spaces the bytes: the connection's
  // connect_timeout (at least 2 s, as libpq has it; 0 waits without end,
  // as the identifier then asked for).
  int replyTimeoutMs = 10000;
  // While pinned, the search path is the dictionary's (pinSearchPath) and
  // sessionSearchPath holds the session's own, to be set back before the
  // caller's next statement of transaction pinnedIn.
  bool pathPinned = false;
  unsigned pinnedIn = 0;
  std::string sessionSearchPath;

  // The goodbye: PQfinish sends the protocol's Terminate message, the
  // socket made non-blocking first so that a server that reads nothing
  // more cannot hold the caller on a full send buffer.
  ~Connection() {
    if (conn == nullptr) return;
    PQsetnonblocking(conn, 1);
    PQfinish(conn);
  }
  bool lost() const { return conn == nullptr || PQstatus(conn) != CONNECTION_OK; }
};

// What awaitSocket waits for.
enum class Await { Read, Write, ReadOrWrite };

// Waits at most timeoutMs (without end for -1) for the socket to have
// bytes to read, room to write, or either.  Gives a positive count when
// it has, 0 when the time ran out, and a negative one when the wait
// failed (errno EINTR: interrupted).  poll, or on Windows WSAPoll.
int awaitSocket(int socket, Await what, int timeoutMs) {
#ifdef _WIN32
  const short read = POLLRDNORM, write = POLLWRNORM;
#else
  const short read = POLLIN, write = POLLOUT;
#endif
  const short events = what == Await::Read    ? read
                       : what == Await::Write ? write
                                              : static_cast<short>(read | write);
#ifdef _WIN32
  WSAPOLLFD p = {static_cast<SOCKET>(socket), events, 0};
  return WSAPoll(&p, 1, timeoutMs);
#else
  pollfd p = {socket, events, 0};
  return poll(&p, 1, timeoutMs);
#endif
}

// The moment by which a whole reply (or a whole connection attempt) must
// be in; endless when the identifier asked for connect_timeout=0.
struct Deadline {
  struct timespec at = {0, 0};
  bool endless = true;
};

// A deadline timeoutMs from now (endless for 0).
Deadline deadlineIn(int timeoutMs) {
  Deadline d;
  if (timeoutMs <= 0) return d;
  d.endless = false;
  clock_gettime(CLOCK_MONOTONIC, &d.at);
  d.at.tv_sec += timeoutMs / 1000;
  d.at.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (d.at.tv_nsec >= 1000000000L) {
    d.at.tv_sec += 1;
    d.at.tv_nsec -= 1000000000L;
  }
  return d;
}

// Milliseconds left before d: -1 for an endless one, 0 once it has passed.
int msLeft(const Deadline& d) {
  if (d.endless) return -1;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long left = (d.at.tv_sec - now.tv_sec) * 1000LL +
                         (d.at.tv_nsec - now.tv_nsec + 999999L) / 1000000LL;
  if (left <= 0) return 0;
  return left > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(left);
}

// Closes a connection whose server did not keep to its deadline, or
// whose stream can no longer be trusted: lost() then says so.
void drop(Connection& c) {
  if (c.conn != nullptr) PQfinish(c.conn);
  c.conn = nullptr;
}

// Sends what libpq holds of the statements given to it (the connection is
// non-blocking, so a send never waits), waiting for the socket before the
// deadline.  False when the connection was closed on the way: the server
// did not take it all in time.  A send that failed gives true: the result
// (PQgetResult) then reports libpq's own words for it.
bool flushed(Connection& c, const Deadline& d) {
  for (;;) {
    const int r = PQflush(c.conn);
    if (r <= 0) return true;
    const int left = msLeft(d);
    if (left == 0) break;
    // libpq asks to be handed what the server sends meanwhile: a server
    // may answer before it has read all that is sent.
    const int n = awaitSocket(PQsocket(c.conn), Await::ReadOrWrite, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (PQconsumeInput(c.conn) == 0) break;
  }
  drop(c);
  return false;
}

// The connection's next result (PQgetResult's null at the end of one
// statement's results), waiting for it no later than `d`: a server that
// trickles its reply byte by byte, or a stream that no longer parses (a
// damaged length), would otherwise keep the client waiting without end.
// Past the deadline the connection is closed (lost() then says so) and
// the result is null.
PGresult* nextResult(Connection& c, const Deadline& d) {
  if (c.conn == nullptr || !flushed(c, d)) return nullptr;
  while (PQisBusy(c.conn)) {
    const int left = msLeft(d);
    const int n = left == 0 ? 0 : awaitSocket(PQsocket(c.conn), Await::Read, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      drop(c);
      return nullptr;
    }
    if (PQconsumeInput(c.conn) == 0) break;  // PQgetResult reports the failure
  }
  return PQgetResult(c.conn);
}

// Collects the reply to one statement, as PQexec would (an error result is
// kept over the results after it, else the last one), the whole reply
// within the connection's reply timeout from now, as nextResult says.
// Null when the connection was closed for that, or when `sent` says the
// statement could not be sent.
PGresult* awaitReply(Connection& c, int sent) {
  if (sent == 0) return nullptr;
  const Deadline d = deadlineIn(c.replyTimeoutMs);
  PGresult* kept = nullptr;
  for (;;) {
    PGresult* r = nextResult(c, d);
    if (c.conn == nullptr) {
      PQclear(kept);
      return nullptr;
    }
    if (r == nullptr) return kept;
    if (kept != nullptr && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
      PQclear(r);
      continue;
    }
    PQclear(kept);
    kept = r;
  }
}

// One statement text (several statements allowed) in the simple protocol.
PGresult* exec(Connection& c, const char* sql) {
  return awaitReply(c, c.conn != nullptr ? PQsendQuery(c.conn, sql) : 0);
}

// One statement in the extended protocol, results as text.
PGresult* execOne(Connection& c, const char* sql) {
  return awaitReply(c, c.conn != nullptr ? PQsendQueryParams(c.conn, sql, 0, nullptr, nullptr,
                                                             nullptr, nullptr, 0)
                                         : 0);
}

// The description of an open server cursor.
PGresult* describePortal(Connection& c, const char* name) {
  return awaitReply(c, c.conn != nullptr ? PQsendDescribePortal(c.conn, name) : 0);
}

// The value libpq holds for a connection's parameter `keyword` (from
// the keywords given, the identifier, the environment or a service
// file), or "" when it holds none.  The copy of the parameters it reads
// from has its password wiped before it is freed.
std::string setting(PGconn* conn, const char* keyword) {
  std::string value;
  PQconninfoOption* info = PQconninfo(conn);
  for (PQconninfoOption* o = info; o != nullptr && o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    if (std::strcmp(o->keyword, keyword) == 0) value = o->val;
    if (std::strcmp(o->keyword, "password") == 0) {
      volatile char* p = o->val;
      for (size_t i = 0; p[i] != '\0'; ++i) p[i] = '\0';
    }
  }
  PQconninfoFree(info);
  return value;
}

// The connection's connect_timeout in milliseconds, as libpq applies it.
int connectTimeoutMs(PGconn* conn) {
  const int seconds = std::atoi(setting(conn, "connect_timeout").c_str());
  if (seconds <= 0) return 0;
  return (seconds < 2 ? 2 : seconds) * 1000;
}

// Wipes libpq's own copy of the password, which it keeps for the
// connection's life.
void wipePassword(PGconn* conn) {
  if (char* kept = PQpass(conn)) {
    volatile char* p = kept;
    for (size_t i = 0; p[i] != '\0'; ++i) p[i] = '\0';
  }
}

// libpq's notice processor: a message the server sent beside its replies
// (NOTICE, WARNING, DEBUG, ...) goes to the application's sink, never to
// standard error as libpq's own processor would write it.
void passMessage(void*, const char* message) {
  if (message != nullptr) serverMessage(message, std::strlen(message));
}

// Completes a connection that PQconnectStartParams began, as
// PQconnectdbParams would: each attempt (host and address) may take the
// connection's connect_timeout, after which the login fails with libpq's
// own "timeout expired".  True when the connection is made; false leaves
// the failure in PQerrorMessage, or `timedOut` set.
bool completeConnect(PGconn* conn, bool& timedOut) {
  timedOut = false;
  if (PQstatus(conn) == CONNECTION_BAD) return false;
  const int timeoutMs = connectTimeoutMs(conn);
  PostgresPollingStatusType st = PGRES_POLLING_WRITING;
  const char* host = nullptr;
  const char* port = nullptr;
  Deadline deadline;
  for (;;) {
    if (st == PGRES_POLLING_OK) return true;
    if (st == PGRES_POLLING_FAILED) return false;
    // A new attempt gets the whole timeout again; within one attempt the
    // deadline holds however the server spaces its bytes.
    if (PQhost(conn) != host || PQport(conn) != port) {
      host = PQhost(conn);
      port = PQport(conn);
      deadline = deadlineIn(timeoutMs);
    }
    const int waitMs = msLeft(deadline);
    if (waitMs == 0) {
      timedOut = true;
      return false;
    }
    int n = awaitSocket(PQsocket(conn), st == PGRES_POLLING_READING ? Await::Read : Await::Write,
                        waitMs);
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;  // the deadline decides at the top
    st = PQconnectPoll(conn);
  }
}

// Runs a statement of the engine's own whose result does not matter
// beyond success.
bool command(Connection& c, const char* sql) {
  PGresult* r = exec(c, sql);
  bool ok = r != nullptr && (PQresultStatus(r) == PGRES_COMMAND_OK ||
                             PQresultStatus(r) == PGRES_TUPLES_OK);
  PQclear(r);
  return ok;
}

// Fills err from a failed result (which may be null: the message is then
// libpq's): ORA-03113 when the connection is gone, otherwise the code
// pg::setServerError gives the result's SQLSTATE.
void resultError(Connection& c, const PGresult* r, ErrorRecord& err) {
  const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = r != nullptr ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message = primary != nullptr  ? primary
                        : c.conn != nullptr ? PQerrorMessage(c.conn)
                                            : "no whole reply from the server within the timeout";
  pg::setServerError(err, state, message, c.lost());
}

// Makes sure a read-only transaction of the engine's is open.  The probe
// query after BEGIN takes the transaction's snapshot, after which no
// statement can switch it to read-write.  False with err filled when the
// connection is gone or the server refuses.
bool ensureTransaction(Connection& c, ErrorRecord& err) {
  if (c.lost()) {
    raise(err, Ora::NotConnected);
    return false;
  }
  PGTransactionStatusType st = PQtransactionStatus(c.conn);
  if (st == PQTRANS_INTRANS && c.inTransaction) return true;
  if (st == PQTRANS_INERROR || st == PQTRANS_INTRANS) command(c, "ROLLBACK");
  c.inTransaction = false;
  c.openCursors = 0;
  ++c.transaction;
  PGresult* r = exec(c, "BEGIN READ ONLY; SELECT 1");
  if (r == nullptr || PQresultStatus(r) != PGRES_TUPLES_OK) {
    resultError(c, r, err);
    PQclear(r);
    return false;
  }
  PQclear(r);
  c.inTransaction = true;
  return true;
}

// Puts the dictionary's search path in force until the end of the
// transaction (set_config's local form): pg_catalog first, pg_temp named
// last so that it is not searched ahead of pg_catalog, no other schema.
// The session's own path is kept for unpinSearchPath; the CTE reads it
// before the path changes.  Every name in the statement itself is
// pg_catalog's.  False with err filled when the server refuses or the
// connection is gone.
bool pinSearchPath(Connection& c, ErrorRecord& err) {
  PGresult* r = execOne(
      c,
      "WITH session AS MATERIALIZED"
      " (SELECT pg_catalog.current_setting('search_path') AS search_path)"
      " SELECT session.search_path,"
      " pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true) FROM session");
  if (r == nullptr || PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1 ||
      PQnfields(r) != 2) {
    resultError(c, r, err);
    PQclear(r);
    return false;
  }
  try {
    c.sessionSearchPath.assign(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
  } catch (...) {  // memory ran out: the result is released all the same
    PQclear(r);
    throw;
  }
  PQclear(r);
  c.pathPinned = true;
  c.pinnedIn = c.transaction;
  return true;
}

// Sets the session's own search path back when the dictionary's is still
// in force in the current transaction (one that has ended took it along).
// The path goes to the server as a parameter, never as SQL text.  False
// with err filled when the server refuses or the connection is gone.
bool unpinSearchPath(Connection& c, ErrorRecord& err) {
  if (!c.pathPinned) return true;
  c.pathPinned = false;
  if (c.pinnedIn != c.transaction || !c.inTransaction) return true;
  const char* values[1] = {c.sessionSearchPath.c_str()};
  const Oid types[1] = {pg::kText};
  PGresult* r = awaitReply(
      c, c.conn != nullptr
             ? PQsendQueryParams(c.conn, "SELECT pg_catalog.set_config('search_path', $1, true)",
                                 1, types, values, nullptr, nullptr, 0)
             : 0);
  const bool ok = r != nullptr && PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) resultError(c, r, err);
  PQclear(r);
  return ok;
}

// After a statement: notices a transaction that the statement ended.
void checkTransaction(Connection& c) {
  if (c.lost() || PQtransactionStatus(c.conn) == PQTRANS_IDLE) {
    c.inTransaction = false;
    c.openCursors = 0;
  }
}

// Describes the columns of a result (or a described portal) and gives
// each column's type identifier in `oids`, for readRow.
std::vector<ColumnInfo> describe(const Connection& c, const PGresult* r,
                                 std::vector<unsigned>& oids) {
  std::vector<ColumnInfo> cols;
  const int n = PQnfields(r);
  cols.reserve(n);
  oids.clear();
  for (int i = 0; i < n; ++i) {
    unsigned oid = PQftype(r, i);
    ColumnInfo info = pg::describeType(oid, PQfmod(r, i), c.bytesPerChar);
    info.name = pg::reportedName(PQfname(r, i));
    cols.push_back(info);
    oids.push_back(oid);
  }
  return cols;
}

// Copies row `i` of a result into `row`, one Value per column (Null for
// a NULL); `i` must be below the result's row count.
void readRow(const PGresult* r, int i, const std::vector<unsigned>& oids,
             std::vector<Value>& row) {
  row.resize(oids.size());
  for (size_t k = 0; k < oids.size(); ++k) {
    const int col = static_cast<int>(k);
    if (PQgetisnull(r, i, col)) {
      row[k] = Value();
    } else {
      row[k] = pg::convertValue(oids[k], PQgetvalue(r, i, col), PQgetlength(r, i, col));
    }
  }
}

// A query read through a server cursor, kBatchRows rows per FETCH.
class ServerCursor : public Cursor {
 public:
  ServerCursor(std::shared_ptr<Connection> c, std::string name, std::vector<ColumnInfo> cols,
               std::vector<unsigned> oids)
      : c_(std::move(c)), name_(std::move(name)), cols_(std::move(cols)),
        oids_(std::move(oids)), transaction_(c_->transaction) {}

  // Closes the server cursor, and ends the transaction when it was the
  // last one open.  Nothing is sent when the cursor's transaction has
  // already ended or failed, or the connection is gone.
  ~ServerCursor() override {
    PQclear(batch_);
    Connection& c = *c_;
    if (!mine() || PQtransactionStatus(c.conn) != PQTRANS_INTRANS) return;
    // Formatted in place: a destructor that allocated could throw when
    // memory runs out, and end the process.
    char close[64];  // "CLOSE ketrand_cursor_" and at most 20 digits
    std::snprintf(close, sizeof close, "CLOSE %s", name_.c_str());
    command(c, close);
    if (--c.openCursors <= 0) {
      command(c, "COMMIT");
      c.inTransaction = false;
      c.openCursors = 0;
    }
  }

  const std::vector<ColumnInfo>& columns() const override { return cols_; }

  // Row for each row of the result, then Done; Error (and Error from then
  // on) when a FETCH fails: ORA-03113 for a lost connection, ORA-01001
  // when the cursor's transaction has ended, else the server's error.
  Step next(std::vector<Value>& row, ErrorRecord& err) override {
    if (failed_) {
      err = error_;
      return Step::Error;
    }
    if (batch_ != nullptr && index_ < PQntuples(batch_)) {
      readRow(batch_, index_++, oids_, row);
      return Step::Row;
    }
    if (done_) return Step::Done;
    PQclear(batch_);
    batch_ = nullptr;
    if (!fetch()) {
      failed_ = true;
      err = error_;
      return Step::Error;
    }
    index_ = 0;
    const int n = PQntuples(batch_);
    if (n < kBatchRows) done_ = true;
    if (n == 0) return Step::Done;
    readRow(batch_, index_++, oids_, row);
    return Step::Row;
  }

 private:
  bool mine() const { return !c_->lost() && c_->inTransaction && c_->transaction == transaction_; }

  // Asks the server for the next batch into batch_.  False with error_
  // filled (ORA-03113 lost connection, ORA-01001 transaction ended, else
  // the server's error).
  bool fetch() {
    Connection& c = *c_;
    if (c.lost()) {
      raise(error_, Ora::ConnectionLost);
      return false;
    }
    if (!mine()) {
      raise(error_, Ora::InvalidCursor);
      return false;
    }
    const std::string sql = "FETCH FORWARD " + std::to_string(kBatchRows) + " FROM " + name_;
    batch_ = execOne(c, sql.c_str());
    if (batch_ != nullptr && PQresultStatus(batch_) == PGRES_TUPLES_OK) return true;
    resultError(c, batch_, error_);
    PQclear(batch_);
    batch_ = nullptr;
    return false;
  }

  std::shared_ptr<Connection> c_;
  std::string name_;
  std::vector<ColumnInfo> cols_;
  std::vector<unsigned> oids_;
  unsigned transaction_;
  PGresult* batch_ = nullptr;
  int index_ = 0;
  bool done_ = false;
  bool failed_ = false;
  ErrorRecord error_;
};

// The whole result of a statement that is not a cursor query.
class ResultCursor : public Cursor {
 public:
  ResultCursor(PGresult* r, std::vector<ColumnInfo> cols, std::vector<unsigned> oids)
      : r_(r), cols_(std::move(cols)), oids_(std::move(oids)) {}
  ~ResultCursor() override { PQclear(r_); }

  const std::vector<ColumnInfo>& columns() const override { return cols_; }

  // Row for each row held, then Done.
  Step next(std::vector<Value>& row, ErrorRecord&) override {
    if (r_ == nullptr || cols_.empty() || index_ >= PQntuples(r_)) return Step::Done;
    readRow(r_, index_++, oids_, row);
    return Step::Row;
  }

 private:
  PGresult* r_;
  std::vector<ColumnInfo> cols_;
  std::vector<unsigned> oids_;
  int index_ = 0;
};

// A result freed with its holder.
using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;
Result held(PGresult* r) { return Result(r, PQclear); }

// PQresultStatus's codes of pipeline mode, which older headers lack.
constexpr int kPipelineSync = 10;

// The start of the lean lookup's transaction: read-only, and the search
// path the dictionary's queries are parsed with (pg_catalog, pg_temp),
// for this transaction only.
const char kLookupBegin[] = "BEGIN READ ONLY";
const char kLookupPath[] = "SET LOCAL search_path = pg_catalog, pg_temp";

// Sends one query of the lean lookup in a transaction of its own (BEGIN
// READ ONLY, the search path, the query with its two parameters of types
// `types` (null: as the query casts them), COMMIT) in one flight where
// the library has pipeline mode, else in three, and gives the replies of
// its start, its query and its COMMIT (null where none came; a failure in
// the start is kept over a later success).  False when the connection was
// lost or closed for silence on the way; the connection is otherwise idle
// again, outside pipeline mode.
bool sendLookup(Connection& c, const std::string& query, const Oid* types,
                const char* const params[2], Result replies[3]) {
  const PqPipeline* pipe = pqPipeline();
  if (pipe == nullptr || pipe->enter(c.conn) == 0) {
    char start[sizeof kLookupBegin + sizeof kLookupPath + 1];
    std::snprintf(start, sizeof start, "%s; %s", kLookupBegin, kLookupPath);
    replies[0] = held(exec(c, start));
    if (c.lost()) return false;
    if (replies[0] != nullptr && PQresultStatus(replies[0].get()) == PGRES_COMMAND_OK) {
      replies[1] = held(awaitReply(c, PQsendQueryParams(c.conn, query.c_str(), 2, types,
                                                        params, nullptr, nullptr, 0)));
      if (c.lost()) return false;
      replies[2] = held(execOne(c, "COMMIT"));
    }
    return !c.lost();
  }
  const bool sent =
      PQsendQueryParams(c.conn, kLookupBegin, 0, nullptr, nullptr, nullptr, nullptr, 0) &&
      PQsendQueryParams(c.conn, kLookupPath, 0, nullptr, nullptr, nullptr, nullptr, 0) &&
      PQsendQueryParams(c.conn, query.c_str(), 2, types, params, nullptr, nullptr, 0) &&
      PQsendQueryParams(c.conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
      pipe->sync(c.conn);
  if (!sent) {
    // Nothing half-sent can be trusted to end cleanly.
    PQfinish(c.conn);
    c.conn = nullptr;
    return false;
  }
  // Each statement's results end with a null; a bounded number of
  // results per statement keeps a garbled stream from looping, and the
  // whole flight has one deadline.
  const Deadline d = deadlineIn(c.replyTimeoutMs);
  static const int kSlot[4] = {0, 0, 1, 2};
  for (int statement = 0; statement < 4; ++statement) {
    Result& reply = replies[kSlot[statement]];
    for (int guard = 0; guard < 8; ++guard) {
      PGresult* r = nextResult(c, d);
      if (c.lost()) {
        PQclear(r);
        return false;
      }
      if (r == nullptr) break;
      if (reply == nullptr || PQresultStatus(reply.get()) != PGRES_FATAL_ERROR) {
        reply = held(r);
      } else {
        PQclear(r);
      }
    }
  }
  Result sync = held(nextResult(c, d));
  if (c.lost() || sync == nullptr || static_cast<int>(PQresultStatus(sync.get())) != kPipelineSync ||
      pipe->exit(c.conn) == 0) {
    if (c.conn != nullptr) PQfinish(c.conn);
    c.conn = nullptr;
    return false;
  }
  return true;
}

// text as a string literal: in single quotes, each single quote doubled
// (the session keeps standard_conforming_strings on, so a backslash is an
// ordinary character).
std::string literal(const std::string& text) { return quoted(text, '\''); }

// What the server calls a relation of pg_class's relkind `kind` when it
// refuses it ("permission denied for view v"): table, view, materialized
// view or foreign table.
std::string relationKind(const std::string& kind) {
  if (kind == "v") return "view";
  if (kind == "m") return "materialized view";
  if (kind == "f") return "foreign table";
  return "table";
}

// After the login: sets again each pinned setting that the server reports
// with another value (the environment's PGDATESTYLE and PGTZ reach the
// server as settings of their own, which rank after the options), and,
// unless the identifier names one (`encodingSet`), the client encoding to
// the database's own, whatever the environment (PGCLIENTENCODING), the
// role or the database asked for.  One statement, its values as
// parameters.  False with err filled when the server refuses or the
// connection is gone.
bool repin(Connection& c, bool encodingSet, ErrorRecord& err) {
  std::vector<const char*> values;
  for (int i = 0; i < pg::kPinnedCount; ++i) {
    const pg::PinnedSetting& p = pg::kPinnedSettings[i];
    const char* now = p.reported ? PQparameterStatus(c.conn, p.name) : nullptr;
    if (now != nullptr && std::strcmp(now, p.value) != 0) {
      values.push_back(p.name);
      values.push_back(p.value);
    }
  }
  const char* server = PQparameterStatus(c.conn, "server_encoding");
  const char* client = PQparameterStatus(c.conn, "client_encoding");
  if (!encodingSet && server != nullptr &&
      (client == nullptr || std::strcmp(server, client) != 0)) {
    values.push_back("client_encoding");
    values.push_back(server);
  }
  if (values.empty()) return true;
  std::string sql = "SELECT";
  for (size_t i = 0; i < values.size(); i += 2) {
    sql += i == 0 ? " " : ", ";
    sql += "pg_catalog.set_config($" + std::to_string(i + 1) + "::pg_catalog.text, $" +
           std::to_string(i + 2) + "::pg_catalog.text, false)";
  }
  std::vector<Oid> types(values.size(), pg::kText);
  PGresult* r = awaitReply(c, PQsendQueryParams(c.conn, sql.c_str(), static_cast<int>(values.size()),
                                                types.data(), values.data(), nullptr, nullptr, 0));
  const bool ok = r != nullptr && PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) resultError(c, r, err);
  PQclear(r);
  return ok;
}

class PgSession : public Session {
 public:
  explicit PgSession(std::shared_ptr<Connection> c) : c_(std::move(c)) {}

  // Contract in engine.h.  The catalog alone answers, read with every
  // operator and function named in pg_catalog: the relations of the name,
  // whether the server's privilege functions let the account reach a
  // column of each (as the dictionary decides what it lists) and, for one
  // it cannot, why in the words the server uses for that refusal.  No
  // statement over the relation itself is planned or run, so none of its
  // owner's code (a policy, a rule, a function in a view or an index) runs
  // as this account.  The shared rules (oci_catalog.h) decide the answer.
  Presence describeObject(const std::string& name, ErrorRecord& err) override {
    std::string lower = name;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    const std::string sql =
        "SELECT n.nspname, c.relname, c.relkind::pg_catalog.text,"
        " (pg_catalog.pg_has_role(c.relowner, 'USAGE')"
        " OR pg_catalog.has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, REFERENCES'))"
        "::pg_catalog.int4,"
        " pg_catalog.has_schema_privilege(n.oid, 'USAGE')::pg_catalog.int4"
        " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n"
        " ON n.oid OPERATOR(pg_catalog.=) c.relnamespace"
        " WHERE c.relkind OPERATOR(pg_catalog.=) ANY ('{r,v,m,f,p}'::pg_catalog.\"char\"[])"
        " AND (c.relname OPERATOR(pg_catalog.=) " + literal(name) + "::pg_catalog.name"
        " OR c.relname OPERATOR(pg_catalog.=) " + literal(lower) + "::pg_catalog.name)"
        " ORDER BY 1, 2";
    std::unique_ptr<Cursor> found = execute(sql, err);
    if (!found) return Presence::Failed;
    std::vector<CatalogRelation> relations;
    std::vector<Value> row;
    for (;;) {
      const Step step = found->next(row, err);
      if (step == Step::Error) return Presence::Failed;
      if (step == Step::Done) break;
      if (row.size() != 5 || pg::reportedName(row[1].bytes) != name) continue;
      CatalogRelation r;
      r.schema = row[0].bytes;
      r.system = r.schema == "pg_catalog" || r.schema == "information_schema";
      r.readable = row[3].kind == Value::Integer && row[3].integer != 0;
      if (!r.readable) {
        const bool usage = row[4].kind == Value::Integer && row[4].integer != 0;
        raiseReply(r.why, Ora::InsufficientPrivileges,
                   usage ? "permission denied for " + relationKind(row[2].bytes) + " " +
                               row[1].bytes
                         : "permission denied for schema " + r.schema);
      }
      relations.push_back(std::move(r));
    }
    return presenceOf(relations, err);
  }

  // A query gives a cursor read batch by batch; any other statement runs
  // at once.  Null with err filled when the server refuses the statement
  // (vendor-style code with the server's message), when the connection
  // is gone (ORA-03114 before, ORA-03113 during the call), or for an
  // empty statement (ORA-00900).  std::bad_alloc may travel (engine.h):
  // the statement's savepoint or transaction is settled first all the same.
  std::unique_ptr<Cursor> execute(const std::string& sql, ErrorRecord& err) override {
    Connection& c = *c_;
    pg::Lookup lookup;
    if (!c.lost() && !c.inTransaction && PQtransactionStatus(c.conn) == PQTRANS_IDLE &&
        pg::readLookup(sql, lookup)) {
      bool answered = false;
      std::unique_ptr<Cursor> cur = lean(lookup, answered, err);
      if (answered) return cur;
    }
    if (!ensureTransaction(c, err)) return nullptr;
    const std::string text = pg::rewriteDictionary(sql);
    const bool readsDictionary = text != sql;
    // A failure must not take the open cursors down with the transaction.
    const bool fenced = c.openCursors > 0;
    if (fenced && !command(c, "SAVEPOINT ketrand_statement")) {
      resultError(c, nullptr, err);
      return nullptr;
    }
    // The search path the statement is parsed with: the session's own, or
    // for a dictionary statement pg_catalog's alone.
    const bool pinnedBefore = c.pathPinned;
    std::unique_ptr<Cursor> cur;
    try {
      if (unpinSearchPath(c, err) && (!readsDictionary || pinSearchPath(c, err))) {
        cur = pg::opensCursor(text) ? declare(text, err) : runDirect(text, err);
      }
    } catch (const std::bad_alloc&) {
      settle(c, fenced, pinnedBefore);
      throw;
    }
    settle(c, fenced, pinnedBefore);
    return cur;
  }

 private:
  // After a statement: undoes a failed one (to its savepoint when fenced,
  // else the whole transaction), releases the savepoint of one that ran,
  // and ends the transaction when no server cursor is left in it.  A
  // savepoint undone takes the search path set since along, so the path
  // is pinned again as it was before the statement (pinnedBefore).
  static void settle(Connection& c, bool fenced, bool pinnedBefore) {
    if (c.lost()) return;
    if (PQtransactionStatus(c.conn) == PQTRANS_INERROR) {
      if (fenced) {
        command(c, "ROLLBACK TO SAVEPOINT ketrand_statement; RELEASE SAVEPOINT ketrand_statement");
        // Settings made since the savepoint are undone with it.
        c.pathPinned = pinnedBefore;
      } else {
        command(c, "ROLLBACK");
      }
    } else if (fenced && PQtransactionStatus(c.conn) == PQTRANS_INTRANS) {
      command(c, "RELEASE SAVEPOINT ketrand_statement");
    }
    checkTransaction(c);
    // With no server cursor left the transaction has nothing to keep.
    if (c.inTransaction && c.openCursors == 0) {
      command(c, "COMMIT");
      checkTransaction(c);
    }
  }

  // Answers a statement readLookup accepted with the lean lookup, in a
  // read-only transaction of its own.  `answered` is false when the
  // statement is to go through the dictionary view instead: the server
  // refused the lean query (its message is then the view's to give), the
  // name has more rows than the lean lookup keeps, or a row is one the view
  // is to report (pg::CatalogRow::viewOnly); the connection is then idle
  // again.  Otherwise the cursor, or null with err filled:
  // ORA-03113 when the connection was lost or its reply did not parse
  // (the connection is then closed).
  std::unique_ptr<Cursor> lean(const pg::Lookup& lookup, bool& answered, ErrorRecord& err) {
    static const Oid kNameTypes[2] = {pg::kName, pg::kName};
    Connection& c = *c_;
    std::string exact, lowered;
    pg::lookupCandidates(lookup.name, exact, lowered);
    const char* names[2] = {exact.c_str(), lowered.c_str()};
    std::vector<pg::CatalogRow> catalog;
    if (!leanQuery(pg::lookupQuery(), kNameTypes, names, pg::kCatalogColumns, answered, err,
                   [&catalog](const char* const* fields) {
                     catalog.emplace_back();
                     return pg::readCatalogRow(fields, catalog.back());
                   }))
      return nullptr;
    // Only the rows of relations reported under the name count; a row the
    // view is to report by its owner decides before any type is asked.
    catalog.erase(std::remove_if(catalog.begin(), catalog.end(),
                                 [&lookup](const pg::CatalogRow& row) {
                                   return pg::reportedName(row.relname) != lookup.name;
                                 }),
                  catalog.end());
    const auto forTheView = [&catalog] {
      return std::any_of(catalog.begin(), catalog.end(),
                         [](const pg::CatalogRow& row) { return row.viewOnly; });
    };
    if (forTheView()) {
      answered = false;
      return nullptr;
    }
    // The names of the types the type table does not name, asked only
    // when a row has one.
    std::string typeIds, typmods;
    if (pg::typeQueryInputs(catalog, typeIds, typmods)) {
      const char* inputs[2] = {typeIds.c_str(), typmods.c_str()};
      std::vector<pg::TypeAnswer> answers;
      if (!leanQuery(pg::typeQuery(), nullptr, inputs, pg::kTypeColumns, answered, err,
                     [&answers](const char* const* fields) {
                       answers.emplace_back();
                       return pg::readTypeAnswer(fields, answers.back());
                     }))
        return nullptr;
      switch (pg::applyTypes(catalog, std::move(answers))) {
        case pg::TypesApplied::Applied:
          break;
        case pg::TypesApplied::Missing:
          answered = false;
          return nullptr;
        case pg::TypesApplied::Damaged:
          // Not an answer to the question asked: the stream is not trusted.
          PQfinish(c.conn);
          c.conn = nullptr;
          resultError(c, nullptr, err);
          return nullptr;
      }
    }
    // Rows of types the view is to report (its domains, arrays of user
    // types).
    if (forTheView()) {
      answered = false;
      return nullptr;
    }
    return heldRows(pg::lookupColumns(lookup, c.bytesPerChar),
                                          pg::lookupRows(lookup, catalog));
  }

  // Runs one query of the lean lookup (sendLookup) and hands each of its
  // rows, `columns` fields of text (null for NULL), to read, which says
  // whether the row parsed.  True when every row was read.  Otherwise
  // false, with `answered` false when the statement is to go through the
  // view (the server refused the query, or it gave more rows than the
  // lean lookup keeps; the connection is then idle again), else true with
  // err filled: ORA-03113 when the connection was lost or a row did not
  // parse, which only a damaged reply gives (the connection is then
  // closed).
  template <typename Read>
  bool leanQuery(const std::string& query, const Oid* types, const char* const params[2],
                 int columns, bool& answered, ErrorRecord& err, Read read) {
    Connection& c = *c_;
    ++c.transaction;
    Result replies[3] = {held(nullptr), held(nullptr), held(nullptr)};
    if (!sendLookup(c, query, types, params, replies)) {
      answered = true;
      resultError(c, nullptr, err);
      return false;
    }
    const PGresult* rows = replies[1].get();
    const bool ok = replies[0] != nullptr && PQresultStatus(replies[0].get()) == PGRES_COMMAND_OK &&
                    rows != nullptr && PQresultStatus(rows) == PGRES_TUPLES_OK &&
                    PQnfields(rows) == columns && replies[2] != nullptr &&
                    PQresultStatus(replies[2].get()) == PGRES_COMMAND_OK &&
                    PQtransactionStatus(c.conn) == PQTRANS_IDLE;
    if (!ok || PQntuples(rows) > pg::kLookupRowLimit) {
      if (PQtransactionStatus(c.conn) != PQTRANS_IDLE) command(c, "ROLLBACK");
      answered = c.lost();
      if (answered) resultError(c, nullptr, err);
      return false;
    }
    answered = true;
    const char* fields[pg::kCatalogColumns > pg::kTypeColumns ? pg::kCatalogColumns
                                                              : pg::kTypeColumns];
    for (int i = 0; i < PQntuples(rows); ++i) {
      for (int k = 0; k < columns; ++k)
        fields[k] = PQgetisnull(rows, i, k) ? nullptr : PQgetvalue(rows, i, k);
      if (!read(static_cast<const char* const*>(fields))) {
        // Only a damaged reply holds such a row: the stream is not trusted.
        PQfinish(c.conn);
        c.conn = nullptr;
        resultError(c, nullptr, err);
        return false;
      }
    }
    return true;
  }

  // Opens a server cursor for the query and describes it.  Null with err
  // filled when the server refuses the query or the describe.
  std::unique_ptr<Cursor> declare(const std::string& text, ErrorRecord& err) {
    Connection& c = *c_;
    const std::string name = "ketrand_cursor_" + std::to_string(++c.nextCursor);
    const std::string sql = "DECLARE " + name + " NO SCROLL CURSOR FOR " + text;
    PGresult* r = execOne(c, sql.c_str());
    if (r == nullptr || PQresultStatus(r) != PGRES_COMMAND_OK) {
      resultError(c, r, err);
      PQclear(r);
      return nullptr;
    }
    PQclear(r);
    r = describePortal(c, name.c_str());
    if (r == nullptr || PQresultStatus(r) != PGRES_COMMAND_OK) {
      resultError(c, r, err);
      PQclear(r);
      if (!c.lost()) command(c, ("CLOSE " + name).c_str());
      return nullptr;
    }
    std::vector<unsigned> oids;
    std::vector<ColumnInfo> cols;
    try {
      cols = describe(c, r, oids);
    } catch (...) {  // memory ran out: the result is released all the same
      PQclear(r);
      throw;
    }
    PQclear(r);
    auto cursor = std::make_unique<ServerCursor>(c_, name, std::move(cols), std::move(oids));
    ++c.openCursors;
    return cursor;
  }

  // Runs a statement that is not a cursor query and keeps its whole
  // result (no columns for a command).  Null with err filled on failure,
  // ORA-00900 for an empty statement.
  std::unique_ptr<Cursor> runDirect(const std::string& text, ErrorRecord& err) {
    Connection& c = *c_;
    PGresult* r = execOne(c, text.c_str());
    ExecStatusType st = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
      try {
        std::vector<unsigned> oids;
        std::vector<ColumnInfo> cols = describe(c, r, oids);
        return std::make_unique<ResultCursor>(r, std::move(cols), std::move(oids));
      } catch (...) {  // memory ran out before the cursor owned the result
        PQclear(r);
        throw;
      }
    }
    if (st == PGRES_EMPTY_QUERY) {
      raise(err, Ora::InvalidSql);
    } else {
      resultError(c, r, err);
    }
    PQclear(r);
    return nullptr;
  }

  std::shared_ptr<Connection> c_;
};

// Whether the server of a fresh session has the role `want`, judged by
// whether it is a hot standby: the in_hot_standby the server reports
// (14 and later), else pg_is_in_recovery().  False with err filled
// (ORA-12514) for another role, or with the server's failure.
bool roleMatches(Connection& c, pg::Role want, ErrorRecord& err) {
  if (want == pg::Role::Any || want == pg::Role::PreferStandby) return true;
  bool standby = false;
  const char* reported = PQparameterStatus(c.conn, "in_hot_standby");
  if (reported != nullptr) {
    standby = std::strcmp(reported, "on") == 0;
  } else {
    PGresult* r = exec(c, "SELECT pg_catalog.pg_is_in_recovery()");
    const bool ok = r != nullptr && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    if (!ok) {
      resultError(c, r, err);
      PQclear(r);
      return false;
    }
    standby = std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
    PQclear(r);
  }
  if (standby == (want == pg::Role::Standby)) return true;
  raise(err, Ora::UnknownService,
        standby ? "the server is a standby; target_session_attrs asks for a primary"
                : "the server is not a standby; target_session_attrs asks for one");
  return false;
}

class PgServer : public Server {
 public:
  explicit PgServer(pg::SidParts sid) : sid_(std::move(sid)) {}

  // Connects with the account and password as separate libpq keywords,
  // to the first server of the identifier's list that answers and has
  // the role its target_session_attrs asks for (prefer-standby: a
  // standby, else the first that answered, kept open), each within the connect
  // timeout.  An empty account gives ORA-01017 and an empty password
  // ORA-01005 without connecting (libpq would fall back to the
  // environment or a password file).  A refused password ends the list
  // there, as libpq has it.  One server's failure is as
  // pg::setConnectError says; when every server of a list failed, err
  // has the last one's code and each server's own record, by name.
  std::unique_ptr<Session> begin(const std::string& user, const std::string& password,
                                 ErrorRecord& err) override {
    if (user.empty()) {
      raise(err, Ora::LogonDenied);
      return nullptr;
    }
    if (password.empty()) {
      raise(err, Ora::NullPassword);
      return nullptr;
    }
    // The servers and the role as libpq has them in force: the
    // identifier's, else the environment's or a service file's.
    pg::SidParts sid = sid_;
    if (!inForce(sid, err)) return nullptr;
    std::vector<const pg::HostEntry*> servers;
    std::vector<std::string> names;
    for (const pg::HostEntry& e : sid.hosts) {
      servers.push_back(&e);
      names.push_back(serverName(!e.host.empty()       ? e.host
                                 : !e.hostaddr.empty() ? e.hostaddr
                                                       : "the default host",
                                 e.port));
    }
    if (servers.empty()) {
      servers.push_back(nullptr);
      names.push_back("the server");
    }
    const bool prefer = sid.role == pg::Role::PreferStandby;
    // prefer-standby: the first server that answered as a primary, kept
    // for when no standby answers.
    std::unique_ptr<Session> first;
    return firstServer(
        names,
        [&](size_t i, ErrorRecord& rec, bool& last) {
          return attempt(sid, servers[i], prefer ? pg::Role::Standby : sid.role, user, password,
                         rec, last, prefer && !first ? &first : nullptr);
        },
        err, &first);
  }

 private:
  // Reads the servers and the role that libpq has in force for the
  // identifier into `sid` where the identifier leaves them to the
  // environment (PGHOST, PGHOSTADDR, PGPORT, PGTARGETSESSIONATTRS,
  // PGCONNECT_TIMEOUT) or to a service file: a connection started without a password and closed at
  // once tells, before any byte is sent.  Only where one of those sources
  // is in play.  False with err filled (ORA-12154) for a role libpq does
  // not know or lists that do not pair up; ORA-12560 when memory ran out.
  static bool inForce(pg::SidParts& sid, ErrorRecord& err) {
    const char* const kSources[] = {"PGHOST",    "PGHOSTADDR", "PGPORT", "PGTARGETSESSIONATTRS",
                                    "PGSERVICE", "PGCONNECT_TIMEOUT"};
    bool elsewhere = sid.serviceSet;
    for (const char* v : kSources) elsewhere = elsewhere || std::getenv(v) != nullptr;
    if (!elsewhere) return true;
    const char* keys[] = {"dbname", nullptr};
    const char* values[] = {sid.uri.c_str(), nullptr};
    PGconn* probe = PQconnectStartParams(keys, values, 1);
    if (probe == nullptr) {
      raiseReply(err, Ora::ProtocolAdapter, "out of memory");
      return false;
    }
    const std::string role = setting(probe, "target_session_attrs");
    const std::string host = setting(probe, "host"), hostaddr = setting(probe, "hostaddr"),
                      port = setting(probe, "port");
    // A connect_timeout from there counts as the identifier's own.
    if (!setting(probe, "connect_timeout").empty()) sid.connectTimeoutSet = true;
    PQfinish(probe);
    if (!role.empty() && !pg::readRole(role.c_str(), sid.role)) {
      raise(err, Ora::CannotResolve,
            "target_session_attrs must be any, read-write, read-only, primary, standby or "
            "prefer-standby");
      return false;
    }
    sid.hosts.clear();
    if (!pg::pairHosts(host, hostaddr, port, sid.hosts)) {
      raise(err, Ora::CannotResolve, "the lists of hosts, addresses and ports do not pair up, or leave an item empty");
      return false;
    }
    return true;
  }

  // One login with `sid` on `server` (null: the server it names) that
  // gives a session only on a server of role `want`.  Null with err
  // filled otherwise, `last` set when the server refused the login after
  // it was given the password; a session on a server of another role
  // goes to `other` when given.
  std::unique_ptr<Session> attempt(const pg::SidParts& sid, const pg::HostEntry* server,
                                   pg::Role want,
                                   const std::string& user, const std::string& password,
                                   ErrorRecord& err, bool& last, std::unique_ptr<Session>* other) {
    // The pinned settings come after the identifier's own options, so
    // they win (two blanks: one escaped by a trailing backslash there
    // still leaves one to end its last word).
    std::string options = sid.options;
    if (!options.empty()) options += "  ";
    options += pg::pinnedOptions();
    // Keywords before dbname are defaults the identifier may override;
    // those after it override the identifier.
    auto start = [&](const pg::AuthKeywords& auth) {
      std::vector<const char*> keys;
      std::vector<const char*> values;
      if (!sid.connectTimeoutSet) {
        keys.push_back("connect_timeout");
        values.push_back("10");
      }
      keys.push_back("dbname");
      values.push_back(sid.uri.c_str());
      // One server of a list, and the role left to roleMatches.
      if (server != nullptr) {
        const std::pair<const char*, const std::string*> kServer[] = {
            {"host", &server->host}, {"hostaddr", &server->hostaddr}, {"port", &server->port}};
        const bool set[] = {server->hostSet, server->hostaddrSet, server->portSet};
        for (size_t k = 0; k < 3; ++k) {
          if (!set[k]) continue;  // given empty, the item is libpq's default
          keys.push_back(kServer[k].first);
          values.push_back(kServer[k].second->c_str());
        }
      }
      keys.push_back("target_session_attrs");
      values.push_back("any");
      keys.push_back("user");
      values.push_back(user.c_str());
      keys.push_back("password");
      values.push_back(password.c_str());
      keys.push_back("application_name");
      values.push_back("ketrand");
      keys.push_back("options");
      values.push_back(options.c_str());
      if (!auth.requireAuth.empty()) {
        keys.push_back("require_auth");
        values.push_back(auth.requireAuth.c_str());
      }
      if (!auth.channelBinding.empty()) {
        keys.push_back("channel_binding");
        values.push_back(auth.channelBinding.c_str());
      }
      keys.push_back(nullptr);
      values.push_back(nullptr);
      return PQconnectStartParams(keys.data(), values.data(), 1);
    };
    // Which requests for the password libpq may answer (authKeywords).
    // The sslmode in force may also come from the environment or a
    // service file: the connection, as libpq has read its parameters,
    // tells before any request for the password can have come, and is
    // started again with the demand where it lacks one.
    const int version = PQlibVersion();
    const char* envSslmode = std::getenv("PGSSLMODE");
    pg::AuthKeywords auth = pg::authKeywords(
        version, sid.requireAuth,
        !sid.sslmode.empty() ? sid.sslmode : envSslmode != nullptr ? envSslmode : "");
    auto c = std::make_shared<Connection>();
    c->conn = start(auth);
    if (c->conn != nullptr) {
      const pg::AuthKeywords inForce =
          pg::authKeywords(version, sid.requireAuth, setting(c->conn, "sslmode"));
      if (inForce.channelBinding != auth.channelBinding) {
        wipePassword(c->conn);
        PQfinish(c->conn);
        auth = inForce;
        c->conn = start(auth);
      }
    }
    if (c->conn == nullptr) {
      raiseReply(err, Ora::ProtocolAdapter, "out of memory");
      return nullptr;
    }
    // Before the first byte from the server: what it says beside its
    // replies, during the login too, goes to the diagnostic sink only.
    PQsetNoticeProcessor(c->conn, passMessage, nullptr);
    bool timedOut = false;
    const bool connected = completeConnect(c->conn, timedOut);
    const bool authFailed = !connected && PQconnectionNeedsPassword(c->conn) != 0;
    // A server that was given the password and still refused the login
    // ends a list: the password goes to no more servers, whatever the
    // language of the refusal.
    last = !connected && PQconnectionUsedPassword(c->conn) != 0;
    // The login attempt is over: libpq's own copy of the password is
    // wiped whatever the outcome (after the question above, which looks
    // at it).
    wipePassword(c->conn);
    if (!connected) {
      pg::setConnectError(err, timedOut ? "timeout expired" : PQerrorMessage(c->conn),
                          authFailed, password);
      return nullptr;
    }
    c->replyTimeoutMs = connectTimeoutMs(c->conn);
    // From here on no send waits: what the socket cannot take at once is
    // flushed within the reply's deadline (flushed).
    if (PQsetnonblocking(c->conn, 1) != 0) {
      raiseReply(err, Ora::ProtocolAdapter, PQerrorMessage(c->conn));
      return nullptr;
    }
    if (!repin(*c, sid.clientEncodingSet, err)) return nullptr;
    if (!roleMatches(*c, want, err)) {
      if (other != nullptr && c->conn != nullptr) *other = std::make_unique<PgSession>(std::move(c));
      return nullptr;
    }
    const char* enc = PQparameterStatus(c->conn, "client_encoding");
    c->bytesPerChar = pg::bytesPerChar(enc != nullptr ? enc : "");
    return std::make_unique<PgSession>(std::move(c));
  }

  pg::SidParts sid_;
};

}  // namespace

// Only reads the identifier: the connection is made at login, when the
// credentials are known.  Null with err filled (ORA-12154) when the
// identifier cannot be read or carries credentials, and when libpq
// cannot be loaded.
std::unique_ptr<Server> attachPostgres(const std::string& sid, ErrorRecord& err) {
  if (!pqLibraryAvailable()) {
    raiseNoClientLibrary(err, "PostgreSQL", pqLibraryName(), pqLibraryPackage());
    return nullptr;
  }
  pg::SidParts parts;
  if (!pg::readSid(sid, parts, err)) return nullptr;
  return std::make_unique<PgServer>(std::move(parts));
}

}  // namespace oci
