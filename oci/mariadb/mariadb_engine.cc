// mariadb_engine.cc - the MariaDB (and MySQL) engine beneath our OCI
// calls: a client-library connection made at login from the connect
// identifier and the account's credentials, read-only sessions, and
// queries read through server-side cursors batch by batch.
//
// Every session runs with a fixed sql_mode (NO_BACKSLASH_ESCAPES among
// it, so a quoted literal ends only where its quote doubling says), the
// connection character set utf8mb4, READ ONLY as its transactions'
// access mode, and every other setting that changes what a query returns
// or how a value prints pinned (my::settleSession, one statement where
// the server's version names the access mode's variable), all after the
// server's own init_connect.  Every statement runs inside a READ ONLY
// transaction that the engine opens, and only statements that read are
// run at all, so nothing can end that transaction or change those
// settings.  A query
// is prepared and executed with a read-only server cursor, so that
// several cursors interleave on the one connection and a result of any
// size is walked in bounded memory; when the last cursor closes the
// transaction ends.  SHOW, DESCRIBE and EXPLAIN run at once and keep
// their result.
//
// Every call that waits for the server goes through the client library's
// non-blocking API, and the engine does the waiting (finish): one
// deadline, the connect timeout, for a whole login and for each whole
// reply, however the server spaces its bytes; where the library waits by
// itself inside a call (the TLS handshake), the socket is shut down at the
// deadline (Watchdog, one guard thread for the process).  The library takes no packet longer than a
// describe can need (kReplyPacketBytes).
//
// The password goes only to a server that has shown it may have it: the
// login methods are the two that never reveal it (a challenge answered
// with a hash), and those that send it or encrypt it for the server's own
// key only when TLS is in force with the server's certificate checked.
// When the identifier asks for TLS and the server's greeting offers none,
// the login ends before the client answers the greeting.
#include "oci/mariadb/mariadb_client.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "oci/engine.h"
#include "oci/mariadb/mariadb_dictionary.h"
#include "oci/mariadb/mariadb_errors.h"
#include "oci/mariadb/mariadb_lookup.h"
#include "oci/mariadb/mariadb_session.h"
#include "oci/mariadb/mariadb_sid.h"
#include "oci/mariadb/mariadb_types.h"
#include "oci/oci_catalog.h"
#include "oci/oci_hosts.h"
#include "oci/oci_text.h"

namespace oci {
namespace {

// Rows the server sends per fetch from a cursor.
constexpr unsigned long kBatchRows = 256;
// Bytes a text or binary value is first fetched into; a longer value is
// fetched again whole.
constexpr unsigned long kValueBytes = 256;
// The stack the client library runs a non-blocking call on (a TLS
// handshake runs there too).
constexpr size_t kCallStackBytes = 256 * 1024;

// The authentication methods the client may answer a server's request
// with.  Neither of the first two shows the password to the server: each
// answers a challenge with a hash.  The last two send the password, in
// the clear over TLS or a socket, or encrypted with a key the server
// itself hands over: they are allowed only over TLS with the server's
// certificate checked.
const char kHashedAuthMethods[] = "mysql_native_password,client_ed25519";
const char kAllAuthMethods[] =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password";

// The largest packet (one row of a result, one reply) the client library
// takes from the server.  A describe's rows are a few hundred bytes (names
// of at most 64 characters, a type, a few numbers, a warning's 512-byte
// message); 4 MiB leaves room for the longest value the session's pinned
// settings let a query build (GROUP_CONCAT's 1 MiB, in up to four bytes a
// character).  The library drops the connection at the header of a bigger
// packet, before it takes any of it (its words: the connection was lost):
// ORA-03113 for a statement, ORA-12560 for a login.
constexpr unsigned long kReplyPacketBytes = 4UL << 20;

// The capability bit of a server greeting that offers TLS.
constexpr unsigned kGreetingOffersTls = 0x800;

using Clock = std::chrono::steady_clock;

// The connection, shared by a session and every cursor it made, so that
// a cursor may outlive its session.
struct Connection {
  MYSQL* my = nullptr;
  bool nonBlocking = false;  // the library took MYSQL_OPT_NONBLOCK
  bool gone = false;  // the server went away, or a reply did not come in time
  bool inTransaction = false;
  int openCursors = 0;  // server cursors open in the current transaction
  unsigned timeoutSeconds = 10;  // for a login, and for each reply
  bool lateReply = false;  // the last call ran out of time

  ~Connection();
  bool lost() const { return my == nullptr || gone; }
  // While set, no call waits past it: a whole login of a list's host,
  // its readiness check included.
  Clock::time_point until = Clock::time_point::max();
  Clock::time_point deadline() const {
    const Clock::time_point d = Clock::now() + std::chrono::seconds(timeoutSeconds);
    return d < until ? d : until;
  }
};

// Waits at most timeoutMs for the events of `wanted` (MYSQL_WAIT_READ,
// _WRITE, _EXCEPT) on the socket.  Gives those that came (a hang-up or an
// error counts as all of them, so that the library meets it), 0 when none
// came in time or the wait failed.  poll, or on Windows WSAPoll.
int awaitEvents(my_socket socket, int wanted, int timeoutMs) {
#ifdef _WIN32
  WSAPOLLFD p = {socket, 0, 0};
  if ((wanted & (MYSQL_WAIT_READ | MYSQL_WAIT_EXCEPT)) != 0) p.events |= POLLRDNORM;
  if ((wanted & MYSQL_WAIT_WRITE) != 0) p.events |= POLLWRNORM;
  if (WSAPoll(&p, 1, timeoutMs) <= 0) return 0;
  const bool in = (p.revents & POLLRDNORM) != 0, out = (p.revents & POLLWRNORM) != 0;
#else
  pollfd p = {socket, 0, 0};
  if ((wanted & MYSQL_WAIT_READ) != 0) p.events |= POLLIN;
  if ((wanted & MYSQL_WAIT_WRITE) != 0) p.events |= POLLOUT;
  if ((wanted & MYSQL_WAIT_EXCEPT) != 0) p.events |= POLLPRI;
  if (poll(&p, 1, timeoutMs) <= 0) return 0;
  const bool in = (p.revents & (POLLIN | POLLPRI)) != 0, out = (p.revents & POLLOUT) != 0;
#endif
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return wanted;
  return (in ? wanted & (MYSQL_WAIT_READ | MYSQL_WAIT_EXCEPT) : 0) |
         (out ? wanted & MYSQL_WAIT_WRITE : 0);
}

// Milliseconds from now to `deadline`, at least 0 and at most a day.
int msUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : left > 86400000 ? 86400000 : static_cast<int>(left);
}

// Sleeps for ms milliseconds.
void pauseMs(int ms) {
#ifdef _WIN32
  Sleep(static_cast<DWORD>(ms));
#else
  poll(nullptr, 0, ms);
#endif
}

// The one deadline of a call, enforced on the socket itself: the client
// library does some of its waiting inside a call without handing control
// back (the TLS handshake of a login waits on the socket with the connect
// timeout per wait, however slowly the server sends its bytes).  One
// guard thread for the process, started by the first call that needs it
// and joined only at the process's exit, watches the calls under way: each arms a slot of a
// fixed array (its deadline, the socket it was last seen on) for its
// time, and should a deadline pass with its call still running, the guard
// shuts that socket down, so that the library's wait ends at once with
// the connection gone.  Arming, the socket's updates, disarming and the
// guard's look all hold one mutex, so the guard never touches a socket
// once its call ended.  The guard's state is made once and never
// destroyed (the thread waits on it up to the process's end).  A call
// that gets no slot, or no thread (none could be started, the next call
// tries again; or the process is exiting), runs unguarded: the library's
// own per-wait timeouts are then all that bound such a wait.
namespace guard {

#ifdef _WIN32
const my_socket kNoSocket = INVALID_SOCKET;
#else
const my_socket kNoSocket = -1;
#endif

// Calls guarded at once: the engine's calls run one at a time per
// connection, and a process holds few connections.
constexpr int kSlots = 16;

struct Armed {
  bool inUse = false;
  bool fired = false;  // the deadline passed with the call running
  Clock::time_point deadline;
  my_socket socket = kNoSocket;
};

struct State {
  std::mutex lock;
  std::condition_variable wake;
  std::thread thread;
  bool running = false;  // the thread started
  bool atExit = false;   // stopAtExit is registered (or was tried)
  bool ending = false;   // the process is exiting: the thread ends, none starts
  // When the thread looks next (max: only when woken): an armed call whose
  // deadline is earlier wakes it.
  Clock::time_point lookAt = Clock::time_point::max();
  Armed slots[kSlots];
};

// The one State, made at the first use in storage of its own and never
// destroyed.
State& state() {
  alignas(State) static unsigned char storage[sizeof(State)];
  static State* const made = new (storage) State();
  return *made;
}

void shut(my_socket socket) {
#ifdef _WIN32
  if (socket != INVALID_SOCKET) shutdown(socket, SD_BOTH);
#else
  if (socket >= 0) shutdown(socket, SHUT_RDWR);
#endif
}

// The guard thread: at each armed call's deadline, marks it fired and
// shuts its socket down; sleeps until the earliest deadline still to
// come, or until woken when none is.  Returns once the process is ending.
void watch() {
  State& s = state();
  std::unique_lock<std::mutex> hold(s.lock);
  while (!s.ending) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (Armed& a : s.slots) {
      if (!a.inUse || a.fired) continue;
      if (a.deadline <= now) {
        a.fired = true;
        shut(a.socket);
      } else if (a.deadline < next) {
        next = a.deadline;
      }
    }
    s.lookAt = next;
    if (next == Clock::time_point::max())
      s.wake.wait(hold);
    else
      s.wake.wait_until(hold, next);
  }
}

// At the process's exit (registered with atexit): ends the thread and
// waits for it, so that no thread of ours outlives the program (nor what
// the system made for it, which a leak check at exit would see).  Calls
// after this run unguarded.
void stopAtExit() {
  State& s = state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.ending = true;
  }
  s.wake.notify_one();
  try {
    if (s.thread.joinable()) s.thread.join();
  } catch (...) {  // the thread is left to the process's end
  }
}

}  // namespace guard

// One call's arming of the guard, for the call's time.
class Watchdog {
 public:
  // Arms a slot with `deadline`, starting the guard thread first when it
  // is not running (and the process is not exiting); without a slot or a
  // thread the call is unguarded.
  explicit Watchdog(Clock::time_point deadline) {
    guard::State& s = guard::state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.ending) return;
    if (!s.running) {
      if (!s.atExit) {
        s.atExit = true;
        std::atexit(guard::stopAtExit);  // refused: the thread lasts to the end
      }
      try {
        s.thread = std::thread(guard::watch);
        s.running = true;
      } catch (...) {  // no thread: the call runs unguarded
        return;
      }
    }
    for (int i = 0; i < guard::kSlots; ++i) {
      if (!s.slots[i].inUse) {
        slot_ = i;
        break;
      }
    }
    if (slot_ < 0) return;
    guard::Armed& a = s.slots[slot_];
    a.inUse = true;
    a.fired = false;
    a.deadline = deadline;
    a.socket = guard::kNoSocket;
    if (deadline < s.lookAt) {
      s.lookAt = deadline;
      s.wake.notify_one();
    }
  }
  // Disarms the slot: from here on the guard leaves the call's socket
  // alone.  The thread is not woken; it finds the slot free when it looks.
  ~Watchdog() {
    if (slot_ < 0) return;
    guard::State& s = guard::state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.slots[slot_].inUse = false;
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The socket the library's next step runs on (the library may open
  // another for the next address of a host).
  void watch(my_socket socket) {
    if (slot_ < 0) return;
    guard::State& s = guard::state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.slots[slot_].socket = socket;
  }
  // True once the deadline passed with the call still running (the socket
  // then shut down).
  bool fired() const {
    if (slot_ < 0) return false;
    guard::State& s = guard::state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.slots[slot_].fired;
  }

 private:
  int slot_ = -1;
};

// Runs one non-blocking call of the client library to its end: `status`
// is what its _start gave, cont(ready) calls its _cont with the events
// that came.  Waits no longer than `deadline` in all; once it has passed,
// the call is told its time is up (MYSQL_WAIT_TIMEOUT), and it then
// fails.  `check`, when given, is asked before the library goes on after
// each wait, with the socket and the milliseconds left, whether it may:
// 1 yes, -1 not yet (the wait goes on), 0 no, which ends the call as the
// deadline does.  A step of the library that waits by itself past the
// deadline has its socket shut down (Watchdog), which ends the call.
// Returns true when the call ended by itself, false when it was ended
// (c.lateReply set when by the deadline).
template <typename Cont, typename Check>
bool finish(Connection& c, int status, Clock::time_point deadline, Cont cont, Check check) {
  c.lateReply = false;
  bool ended = false;
  if (status == 0) return true;
  Watchdog watchdog(deadline);
  while (status != 0) {
    int ready = MYSQL_WAIT_TIMEOUT;
    if (!ended) {
      const int left = msUntil(deadline);
      const int wanted = status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
      if (left == 0) {
        c.lateReply = true;
        ended = true;
      } else if (wanted == 0) {
        pauseMs(left);  // a wait for a timeout alone: the deadline decides
        continue;
      } else {
        ready = awaitEvents(mysql_get_socket(c.my), wanted, left);
        if (ready == 0) continue;  // the deadline decides at the top
        const int verdict = check(mysql_get_socket(c.my), msUntil(deadline));
        if (verdict < 0) continue;
        if (verdict == 0) {
          ended = true;
          ready = MYSQL_WAIT_TIMEOUT;
        }
      }
    }
    watchdog.watch(mysql_get_socket(c.my));
    status = cont(ready);
    if (watchdog.fired() && !ended) {
      c.lateReply = true;
      ended = true;
    }
  }
  return !ended;
}

template <typename Cont>
bool finish(Connection& c, int status, Clock::time_point deadline, Cont cont) {
  return finish(c, status, deadline, cont, [](my_socket, int) { return 1; });
}

// The rest of the engine's client calls that wait for the server, each
// through finish with a deadline of its own.  Each returns what the
// blocking call would; a call that ran out of time marks the connection
// gone.
int realQuery(Connection& c, const char* sql, unsigned long length) {
  int ret = 1;
  const int st = mysql_real_query_start(&ret, c.my, sql, length);
  if (!finish(c, st, c.deadline(), [&](int r) { return mysql_real_query_cont(&ret, c.my, r); }))
    c.gone = true;
  return ret;
}

MYSQL_RES* storeResult(Connection& c) {
  MYSQL_RES* ret = nullptr;
  const int st = mysql_store_result_start(&ret, c.my);
  if (!finish(c, st, c.deadline(), [&](int r) { return mysql_store_result_cont(&ret, c.my, r); }))
    c.gone = true;
  return ret;
}

int stmtPrepare(Connection& c, MYSQL_STMT* stmt, const char* sql, unsigned long length) {
  int ret = 1;
  const int st = mysql_stmt_prepare_start(&ret, stmt, sql, length);
  if (!finish(c, st, c.deadline(), [&](int r) { return mysql_stmt_prepare_cont(&ret, stmt, r); }))
    c.gone = true;
  return ret;
}

int stmtExecute(Connection& c, MYSQL_STMT* stmt) {
  int ret = 1;
  const int st = mysql_stmt_execute_start(&ret, stmt);
  if (!finish(c, st, c.deadline(), [&](int r) { return mysql_stmt_execute_cont(&ret, stmt, r); }))
    c.gone = true;
  return ret;
}

int stmtFetch(Connection& c, MYSQL_STMT* stmt) {
  int ret = 1;
  const int st = mysql_stmt_fetch_start(&ret, stmt);
  if (!finish(c, st, c.deadline(), [&](int r) { return mysql_stmt_fetch_cont(&ret, stmt, r); }))
    c.gone = true;
  return ret;
}

int stmtStoreResult(Connection& c, MYSQL_STMT* stmt) {
  int ret = 1;
  const int st = mysql_stmt_store_result_start(&ret, stmt);
  if (!finish(c, st, c.deadline(),
              [&](int r) { return mysql_stmt_store_result_cont(&ret, stmt, r); }))
    c.gone = true;
  return ret;
}

void stmtClose(Connection& c, MYSQL_STMT* stmt) {
  my_bool ret = 0;
  const int st = mysql_stmt_close_start(&ret, stmt);
  if (!finish(c, st, c.deadline(), [&](int r) { return mysql_stmt_close_cont(&ret, stmt, r); }))
    c.gone = true;
}

// Says goodbye and frees the handle, bounded like every other call.
Connection::~Connection() {
  if (my == nullptr) return;
  if (!nonBlocking) {
    mysql_close(my);
    return;
  }
  const int st = mysql_close_start(my);
  finish(*this, st, deadline(), [&](int r) { return mysql_close_cont(my, r); });
}

// True when a client error number says the connection can no longer be
// used: the server went away, did not answer in time, or sent what does
// not parse.
bool connectionError(unsigned number) {
  return number == 2006 || number == 2013 || number == 2027 || number == 2055;
}

// The words of a reply that did not come in time.
std::string lateWords(const Connection& c) {
  return "no whole reply from the server within " + std::to_string(c.timeoutSeconds) + " s";
}

// Fills err from the connection's latest failure, and notes a lost one.
void connectionFailure(Connection& c, ErrorRecord& err) {
  const unsigned number = mysql_errno(c.my);
  if (connectionError(number)) c.gone = true;
  if (c.lateReply) {
    my::setServerError(err, 2013, "HY000", lateWords(c), true);
    return;
  }
  my::setServerError(err, number, mysql_sqlstate(c.my), mysql_error(c.my), c.gone);
}

// The same from a statement's latest failure.
void statementFailure(Connection& c, MYSQL_STMT* stmt, ErrorRecord& err) {
  const unsigned number = mysql_stmt_errno(stmt);
  if (connectionError(number)) c.gone = true;
  if (c.lateReply) {
    my::setServerError(err, 2013, "HY000", lateWords(c), true);
    return;
  }
  my::setServerError(err, number, mysql_stmt_sqlstate(stmt), mysql_stmt_error(stmt), c.gone);
}

// Runs a statement of the engine's own whose result does not matter
// beyond success.
bool command(Connection& c, const char* sql) {
  if (c.lost()) return false;
  if (realQuery(c, sql, static_cast<unsigned long>(std::strlen(sql))) != 0) {
    if (connectionError(mysql_errno(c.my))) c.gone = true;
    return false;
  }
  MYSQL_RES* r = storeResult(c);
  if (r != nullptr) mysql_free_result(r);
  return true;
}

// Makes sure a read-only transaction of the engine's is open.  False with
// err filled when the connection is gone or the server refuses.
bool ensureTransaction(Connection& c, ErrorRecord& err) {
  if (c.lost()) {
    raise(err, Ora::NotConnected);
    return false;
  }
  if (c.inTransaction && (c.my->server_status & SERVER_STATUS_IN_TRANS) != 0) return true;
  c.inTransaction = false;
  c.openCursors = 0;
  static const char kBegin[] = "START TRANSACTION READ ONLY";
  if (realQuery(c, kBegin, sizeof kBegin - 1) != 0) {
    connectionFailure(c, err);
    return false;
  }
  c.inTransaction = true;
  return true;
}

// Ends the engine's transaction once no cursor needs it.
void endTransactionIfIdle(Connection& c) {
  if (c.inTransaction && c.openCursors <= 0 && !c.lost()) {
    command(c, "COMMIT");
    c.inTransaction = false;
    c.openCursors = 0;
  }
}

// The fetch place of one result column.
struct Slot {
  my::Fetch kind = my::Fetch::Text;
  long long integer = 0;
  double real = 0.0;
  char bytes[kValueBytes];
  unsigned long length = 0;
  my_bool isNull = 0;
  my_bool truncated = 0;
};

// One executed statement's result: through a server cursor (a query) or
// kept whole on the client (SHOW and the like).
class StmtCursor : public Cursor {
 public:
  StmtCursor(std::shared_ptr<Connection> c, MYSQL_STMT* stmt, bool counted)
      : c_(std::move(c)), stmt_(stmt), counted_(counted) {}

  // Closes the statement (and its server cursor), and ends the
  // transaction when it was the last cursor.  Allocates nothing.
  ~StmtCursor() override {
    if (stmt_ != nullptr) stmtClose(*c_, stmt_);
    if (counted_) {
      --c_->openCursors;
      endTransactionIfIdle(*c_);
    }
  }

  // Describes the result and binds its fetch places.  False with err
  // filled when the client library refuses.
  bool bind(ErrorRecord& err) {
    const unsigned n = mysql_stmt_field_count(stmt_);
    if (n == 0) {
      done_ = true;
      return true;
    }
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
    MYSQL_FIELD* fields = meta != nullptr ? mysql_fetch_fields(meta) : nullptr;
    if (fields == nullptr) {
      if (meta != nullptr) mysql_free_result(meta);
      statementFailure(*c_, stmt_, err);
      return false;
    }
    try {
      cols_.reserve(n);
      slots_.resize(n);
      binds_.assign(n, MYSQL_BIND());
      for (unsigned i = 0; i < n; ++i) {
        my::FieldInfo f;
        f.type = fields[i].type;
        f.length = fields[i].length;
        f.decimals = fields[i].decimals;
        f.flags = fields[i].flags;
        f.charset = fields[i].charsetnr;
        ColumnInfo info = my::describeField(f);
        info.name = my::reportedName(std::string(fields[i].name, fields[i].name_length));
        cols_.push_back(info);
        Slot& s = slots_[i];
        MYSQL_BIND& b = binds_[i];
        s.kind = my::fetchKind(f);
        b.is_null = &s.isNull;
        b.length = &s.length;
        b.error = &s.truncated;
        switch (s.kind) {
          case my::Fetch::Integer:
          case my::Fetch::Unsigned:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &s.integer;
            b.is_unsigned = s.kind == my::Fetch::Unsigned;
            break;
          case my::Fetch::Real:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &s.real;
            break;
          default:
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = s.bytes;
            b.buffer_length = kValueBytes;
            break;
        }
      }
    } catch (...) {  // memory ran out: the description is released all the same
      mysql_free_result(meta);
      throw;
    }
    mysql_free_result(meta);
    if (mysql_stmt_bind_result(stmt_, binds_.data()) != 0) {
      statementFailure(*c_, stmt_, err);
      return false;
    }
    return true;
  }

  // From now on the cursor keeps the engine's transaction open.
  void count() { counted_ = true; }

  const std::vector<ColumnInfo>& columns() const override { return cols_; }

  // Row for each row of the result, then Done; Error (and Error from then
  // on) when a fetch fails: ORA-03113 for a lost connection, else the
  // server's error.
  Step next(std::vector<Value>& row, ErrorRecord& err) override {
    if (failed_) {
      err = error_;
      return Step::Error;
    }
    if (done_) return Step::Done;
    const int rc = stmtFetch(*c_, stmt_);
    if (rc == MYSQL_NO_DATA) {
      done_ = true;
      return Step::Done;
    }
    if (rc != 0 && rc != MYSQL_DATA_TRUNCATED) return fail(err);
    row.resize(slots_.size());
    for (size_t k = 0; k < slots_.size(); ++k) {
      const Slot& s = slots_[k];
      Value& v = row[k];
      if (s.isNull) {
        v = Value();
        continue;
      }
      switch (s.kind) {
        case my::Fetch::Integer:
          v = Value();
          v.kind = Value::Integer;
          v.integer = s.integer;
          break;
        case my::Fetch::Unsigned: {
          const unsigned long long u = static_cast<unsigned long long>(s.integer);
          v = Value();
          if (u > 9223372036854775807ULL) {
            v.kind = Value::Text;
            v.bytes = std::to_string(u);
          } else {
            v.kind = Value::Integer;
            v.integer = static_cast<int64_t>(u);
          }
          break;
        }
        case my::Fetch::Real:
          v = Value();
          v.kind = Value::Real;
          v.real = s.real;
          break;
        default:
          if (s.length <= kValueBytes) {
            v = my::convertText(s.kind, s.bytes, s.length);
          } else if (!fetchWhole(static_cast<unsigned>(k), s, v)) {
            return fail(err);
          }
          break;
      }
    }
    return Step::Row;
  }

 private:
  // Fetches the whole of a value longer than its fetch place.
  bool fetchWhole(unsigned column, const Slot& s, Value& v) {
    std::string whole(s.length, '\0');
    MYSQL_BIND b = MYSQL_BIND();
    unsigned long length = 0;
    b.buffer_type = MYSQL_TYPE_STRING;
    b.buffer = &whole[0];
    b.buffer_length = s.length;
    b.length = &length;
    if (mysql_stmt_fetch_column(stmt_, &b, column, 0) != 0) return false;
    whole.resize(length < s.length ? length : s.length);
    v = my::convertText(s.kind, whole.data(), whole.size());
    return true;
  }

  Step fail(ErrorRecord& err) {
    statementFailure(*c_, stmt_, error_);
    failed_ = true;
    err = error_;
    return Step::Error;
  }

  std::shared_ptr<Connection> c_;
  MYSQL_STMT* stmt_;
  bool counted_;
  std::vector<ColumnInfo> cols_;
  std::vector<Slot> slots_;
  std::vector<MYSQL_BIND> binds_;
  bool done_ = false;
  bool failed_ = false;
  ErrorRecord error_;
};

// text as a string literal: in single quotes, each one in it doubled (the
// session runs with NO_BACKSLASH_ESCAPES).
std::string quotedLiteral(const std::string& text) { return quoted(text, '\''); }

class MySession : public Session {
 public:
  explicit MySession(std::shared_ptr<Connection> c) : c_(std::move(c)) {}

  // Contract in engine.h.  The catalog alone answers:
  // information_schema.TABLES names the tables and views the account may
  // see (the server hides the others; the two names are two equalities,
  // as the server finds no row for them in an IN list), and
  // information_schema.COLUMNS the columns its privileges reach, with the
  // server's warning for a view it cannot open (SHOW WARNINGS).  No
  // statement over the relation itself is run: a view runs as its
  // definer, stored functions and all, so selecting from it would run
  // another account's code.  The shared rules (oci_catalog.h) decide the
  // answer.
  Presence describeObject(const std::string& name, ErrorRecord& err) override {
    std::string lower = name;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    std::unique_ptr<Cursor> found = execute(
        "SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.TABLES WHERE TABLE_NAME = " +
            quotedLiteral(name) + " OR TABLE_NAME = " + quotedLiteral(lower) + " ORDER BY 1, 2",
        err);
    if (!found) return Presence::Failed;
    std::vector<std::pair<std::string, std::string>> objects;
    std::vector<Value> row;
    for (;;) {
      const Step step = found->next(row, err);
      if (step == Step::Error) return Presence::Failed;
      if (step == Step::Done) break;
      if (row.size() != 2) continue;
      const std::string& stored = row[1].bytes;
      if (my::reportedName(stored) == name) objects.emplace_back(row[0].bytes, stored);
    }
    found.reset();
    std::vector<CatalogRelation> relations;
    for (const auto& object : objects) {
      CatalogRelation r;
      r.schema = object.first;
      r.system = my::systemSchema(r.schema);
      if (!columnsReached(object.first, object.second, r, err)) return Presence::Failed;
      relations.push_back(std::move(r));
    }
    return presenceOf(relations, err);
  }

  // A query gives a cursor read batch by batch; SHOW, DESCRIBE and
  // EXPLAIN run at once.  Null with err filled for an empty statement
  // (ORA-00900), for any statement that is not one of those or holds
  // INTO or an executable comment (ORA-16000), when the server refuses
  // it (vendor-style code with the server's message), or when the
  // connection is gone (ORA-03114 before, ORA-03113 during the call).
  std::unique_ptr<Cursor> execute(const std::string& sql, ErrorRecord& err) override {
    Connection& c = *c_;
    ViewLookup lookup;
    if (!c.lost() && my::readLookup(sql, lookup)) {
      bool answered = false;
      std::unique_ptr<Cursor> cur = lean(lookup, answered, err);
      if (answered) return cur;
    }
    const my::Kind kind = my::classify(sql);
    if (kind == my::Kind::Empty) {
      raise(err, Ora::InvalidSql);
      return nullptr;
    }
    if (kind == my::Kind::Refused) {
      raise(err, Ora::ReadOnly, "a MariaDB session runs queries only");
      return nullptr;
    }
    if (!ensureTransaction(c, err)) return nullptr;
    const std::string text = my::rewriteDictionary(sql);
    std::unique_ptr<Cursor> cur = run(text, kind == my::Kind::Query, err);
    endTransactionIfIdle(c);
    return cur;
  }

 private:
  // Answers a statement readLookup accepted with the lean lookup: its one
  // query (my::lookupQuery) in one round trip, the rows kept whole.  The
  // query is a read-only transaction by itself (the session's access mode,
  // SET SESSION TRANSACTION READ ONLY at login, which nothing the engine
  // runs can change), or runs inside the engine's when cursors keep one
  // open.  `answered` is false when the statement is to go
  // through the dictionary's query instead: the server refused the lean
  // query (its words are then the dictionary's to give), it gave more rows
  // than the lean lookup keeps, or a row is one my::lookupRows leaves to
  // the server's SQL or does not read as the catalog's.  Otherwise the
  // cursor, or null with err filled: ORA-03114 before and ORA-03113 during
  // the call when the connection is gone.
  std::unique_ptr<Cursor> lean(const ViewLookup& lookup, bool& answered, ErrorRecord& err) {
    Connection& c = *c_;
    answered = true;
    if (c.lost()) {
      raise(err, Ora::NotConnected);
      return nullptr;
    }
    const std::string q = my::lookupQuery(lookup.name);
    MYSQL_RES* res = nullptr;
    if (realQuery(c, q.data(), static_cast<unsigned long>(q.size())) != 0 ||
        (res = storeResult(c)) == nullptr) {
      if (c.lost() || connectionError(mysql_errno(c.my))) {
        connectionFailure(c, err);
        return nullptr;
      }
      answered = false;
      return nullptr;
    }
    std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> held(res, mysql_free_result);
    std::vector<my::CatalogRow> catalog;
    bool readable = mysql_num_fields(res) == my::kCatalogColumns;
    while (readable) {
      MYSQL_ROW r = mysql_fetch_row(res);
      if (r == nullptr) break;
      const unsigned long* lengths = mysql_fetch_lengths(res);
      if (lengths == nullptr || catalog.size() >= static_cast<size_t>(my::kLookupRowLimit)) {
        readable = false;
        break;
      }
      catalog.emplace_back();
      readable = my::readCatalogRow(r, lengths, catalog.back());
    }
    held.reset();
    std::vector<std::vector<Value>> rows;
    if (!readable || !my::lookupRows(lookup, catalog, rows)) {
      answered = false;
      return nullptr;
    }
    return heldRows(my::lookupColumns(lookup), std::move(rows));
  }

  // Sets r.readable to whether information_schema.COLUMNS shows the
  // account a column of schema.table and, when it shows none, r.why to
  // the server's first warning about it (ORA-04063 with the server's
  // words: a view it cannot open) or, without one, to ORA-01031 (no
  // privilege of the account reaches a column).  Both statements read the
  // catalog only, in the engine's read-only transaction.  False with err
  // filled when the server fails them.
  bool columnsReached(const std::string& schema, const std::string& table, CatalogRelation& r,
                      ErrorRecord& err) {
    Connection& c = *c_;
    if (!ensureTransaction(c, err)) return false;
    const std::string count = "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
                              quotedLiteral(schema) + " AND TABLE_NAME = " + quotedLiteral(table);
    std::vector<std::vector<std::string>> rows;
    if (!textRows(count.c_str(), rows, err)) return false;
    r.readable = rows.size() == 1 && !rows[0].empty() && rows[0][0] != "0";
    if (!r.readable) {
      std::vector<std::vector<std::string>> warnings;
      if (!textRows("SHOW WARNINGS", warnings, err)) return false;
      const std::vector<std::string>* cause = nullptr;
      for (const auto& w : warnings) {
        if (w.size() != 3) continue;
        if (cause == nullptr || (w[0] != "Note" && (*cause)[0] == "Note")) cause = &w;
      }
      if (cause != nullptr) {
        int64_t number = 0;
        ErrorRecord words;
        my::setServerError(words, parseInt64((*cause)[1], number) && number > 0 && number < 65536
                                      ? static_cast<unsigned>(number)
                                      : 0u,
                           "", (*cause)[2], false);
        raise(r.why, Ora::ObjectInvalid, words.message);
      } else {
        raise(r.why, Ora::InsufficientPrivileges,
              "no privilege of the account reaches a column of " + schema + "." + table);
      }
    }
    endTransactionIfIdle(c);
    return true;
  }

  // Runs one statement of the engine's own over the text protocol and
  // keeps its rows as text ("" for NULL).  False with err filled when the
  // server refuses it or the connection is gone.
  bool textRows(const char* sql, std::vector<std::vector<std::string>>& rows, ErrorRecord& err) {
    Connection& c = *c_;
    if (c.lost()) {
      raise(err, Ora::NotConnected);
      return false;
    }
    if (realQuery(c, sql, static_cast<unsigned long>(std::strlen(sql))) != 0) {
      connectionFailure(c, err);
      return false;
    }
    MYSQL_RES* result = storeResult(c);
    if (result == nullptr) {
      if (mysql_errno(c.my) != 0 || c.lost()) {
        connectionFailure(c, err);
        return false;
      }
      return true;
    }
    const unsigned fields = mysql_num_fields(result);
    try {
      while (MYSQL_ROW values = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        std::vector<std::string> one(fields);
        for (unsigned k = 0; k < fields; ++k)
          if (values[k] != nullptr && lengths != nullptr) one[k].assign(values[k], lengths[k]);
        rows.push_back(std::move(one));
      }
    } catch (...) {  // memory ran out: the result is released all the same
      mysql_free_result(result);
      throw;
    }
    mysql_free_result(result);
    return true;
  }

  std::unique_ptr<Cursor> run(const std::string& text, bool query, ErrorRecord& err) {
    Connection& c = *c_;
    MYSQL_STMT* stmt = mysql_stmt_init(c.my);
    if (stmt == nullptr) {
      raise(err, Ora::OutOfMemory);
      return nullptr;
    }
    std::unique_ptr<StmtCursor> cursor;
    try {
      cursor = std::make_unique<StmtCursor>(c_, stmt, false);
    } catch (...) {
      stmtClose(c, stmt);
      throw;
    }
    if (stmtPrepare(c, stmt, text.data(), static_cast<unsigned long>(text.size())) != 0) {
      statementFailure(c, stmt, err);
      return nullptr;
    }
    const bool withCursor = query && mysql_stmt_field_count(stmt) > 0;
    if (withCursor) {
      const unsigned long type = CURSOR_TYPE_READ_ONLY;
      const unsigned long rows = kBatchRows;
      if (mysql_stmt_attr_set(stmt, STMT_ATTR_CURSOR_TYPE, &type) != 0 ||
          mysql_stmt_attr_set(stmt, STMT_ATTR_PREFETCH_ROWS, &rows) != 0) {
        statementFailure(c, stmt, err);
        return nullptr;
      }
    }
    if (stmtExecute(c, stmt) != 0) {
      statementFailure(c, stmt, err);
      return nullptr;
    }
    if (!cursor->bind(err)) return nullptr;
    // Without a cursor on the server (it may decline one) the rows come at
    // once and are kept, so that the connection is free for the next
    // statement.
    if (withCursor && (c.my->server_status & SERVER_STATUS_CURSOR_EXISTS) != 0) {
      cursor = countedCursor(std::move(cursor));
    } else if (mysql_stmt_field_count(stmt) > 0 && stmtStoreResult(c, stmt) != 0) {
      statementFailure(c, stmt, err);
      return nullptr;
    }
    return cursor;
  }

  // The cursor, now counted among those that keep the transaction open.
  std::unique_ptr<StmtCursor> countedCursor(std::unique_ptr<StmtCursor> cursor) {
    cursor->count();
    ++c_->openCursors;
    return cursor;
  }

  std::shared_ptr<Connection> c_;
};


// What the client makes of a server's greeting when the identifier asks
// for TLS, looked at before the client library reads it.
enum class Greeting { Incomplete, OffersTls, Refused, Unreadable, NoTls };

// Peeks at the greeting waiting on the socket (it is readable).
// OffersTls when it is a greeting whose capabilities include TLS, Refused
// when the server sent an error in its place, Unreadable when the socket
// gives no bytes (refused, reset or closed: the library meets the same
// and answers nothing), Incomplete while the bytes that decide have not
// all come, NoTls for anything else.
Greeting peekGreeting(my_socket socket) {
  char buf[1024];
#ifdef _WIN32
  const int n = recv(socket, buf, static_cast<int>(sizeof buf), MSG_PEEK);
#else
  const ssize_t n = recv(socket, buf, sizeof buf, MSG_PEEK);
#endif
  if (n <= 0) return Greeting::Unreadable;
  const size_t got = static_cast<size_t>(n);
  if (got < 5) return Greeting::Incomplete;
  const size_t length = static_cast<unsigned char>(buf[0]) |
                        static_cast<unsigned char>(buf[1]) << 8 |
                        static_cast<unsigned char>(buf[2]) << 16;
  const size_t end = 4 + length < sizeof buf ? 4 + length : sizeof buf;
  if (buf[4] == '\xff') return Greeting::Refused;
  if (buf[4] != '\x0a') return Greeting::NoTls;
  // Protocol 10: the server's version (ending in a NUL), a connection
  // number (4 bytes), the first part of the challenge (8), a filler (1),
  // then the low two bytes of the capabilities.
  size_t at = 5;
  while (at < got && at < end && buf[at] != '\0') ++at;
  const size_t caps = at + 1 + 4 + 8 + 1;
  if (caps + 2 <= got && caps + 2 <= end) {
    const unsigned low = static_cast<unsigned char>(buf[caps]) |
                         static_cast<unsigned char>(buf[caps + 1]) << 8;
    return (low & kGreetingOffersTls) != 0 ? Greeting::OffersTls : Greeting::NoTls;
  }
  return got >= end ? Greeting::NoTls : Greeting::Incomplete;
}

// The value of the first row's second column of a SHOW statement of the
// engine's ("" when it gives no row); false with err filled when the
// server refuses it or the connection is gone.
bool showValue(Connection& c, const char* sql, std::string& value, ErrorRecord& err) {
  value.clear();
  if (realQuery(c, sql, static_cast<unsigned long>(std::strlen(sql))) != 0) {
    connectionFailure(c, err);
    return false;
  }
  MYSQL_RES* r = storeResult(c);
  if (r == nullptr) {
    if (mysql_errno(c.my) == 0 && !c.lost()) return true;
    connectionFailure(c, err);
    return false;
  }
  MYSQL_ROW row = mysql_num_fields(r) >= 2 ? mysql_fetch_row(r) : nullptr;
  const unsigned long* lengths = row != nullptr ? mysql_fetch_lengths(r) : nullptr;
  if (row != nullptr && lengths != nullptr && row[1] != nullptr) value.assign(row[1], lengths[1]);
  mysql_free_result(r);
  return true;
}

// Whether the server of a fresh session takes queries: not a Galera node
// outside the primary component (wsrep_ready OFF), nor one told to
// reject them (wsrep_reject_queries other than NONE).  A server without
// Galera has neither and is ready.  False with err filled (ORA-12514)
// for a node that is not ready, or with the server's failure.
bool nodeReady(Connection& c, ErrorRecord& err) {
  std::string readyValue, reject;
  if (!showValue(c, "SHOW GLOBAL STATUS WHERE Variable_name = 'wsrep_ready'", readyValue, err) ||
      !showValue(c, "SHOW GLOBAL VARIABLES WHERE Variable_name = 'wsrep_reject_queries'", reject, err))
    return false;
  if (!readyValue.empty() && readyValue != "ON") {
    raise(err, Ora::UnknownService,
          "the node is not ready for queries (wsrep_ready " + readyValue + ")");
    return false;
  }
  if (!reject.empty() && reject != "NONE") {
    raise(err, Ora::UnknownService,
          "the node rejects queries (wsrep_reject_queries " + reject + ")");
    return false;
  }
  return true;
}

// Runs one of the statements that settle a fresh session (a
// my::RunStatement over the Connection `context`): 0 when the server took
// it, else the number of its failure (2013 for a connection lost or a
// reply that did not come in time).
unsigned runSetting(void* context, const std::string& sql) {
  Connection& c = *static_cast<Connection*>(context);
  if (c.lost()) return 2013;
  if (realQuery(c, sql.data(), static_cast<unsigned long>(sql.size())) == 0) {
    if (mysql_field_count(c.my) == 0) return 0;
    MYSQL_RES* r = storeResult(c);  // not a SET's answer: read, and let go
    if (r != nullptr) {
      mysql_free_result(r);
      return 0;
    }
  }
  if (connectionError(mysql_errno(c.my))) c.gone = true;
  const unsigned number = mysql_errno(c.my);
  return number != 0 ? number : 2013;
}

class MyServer : public Server {
 public:
  explicit MyServer(my::Target target) : target_(std::move(target)) {}

  // Connects with the account and password as the library's own
  // parameters, to the first host of the identifier's list that answers
  // (each within the connect timeout) and, when it lists several, is
  // ready for queries: a Galera node that is not (wsrep_ready OFF: not
  // part of the primary component; wsrep_reject_queries set) counts as
  // not answering.  An empty account gives ORA-01017 and an empty
  // password ORA-01005 without connecting; a login that does not end
  // within the connect timeout ORA-12170; an identifier that asks for TLS
  // where the server offers none ORA-12560, before anything is sent;
  // other failures of one host as my::setConnectError says.  A refused
  // password ends the list there.  When every host of a list failed, err
  // has the last one's code and each host's own record, by name.  No
  // option file is read and nothing comes from the environment.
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
    std::vector<std::string> names;
    for (const my::Endpoint& e : target_.hosts)
      names.push_back(serverName(e.host, std::to_string(e.port)));
    const bool several = names.size() > 1;
    return firstServer(
        names,
        [&](size_t i, ErrorRecord& rec, bool&) {
          const my::Endpoint& e = target_.hosts[i];
          return attempt(e.host, e.port, user, password, several, rec);
        },
        err);
  }

 private:
  // One login on host:port (the socket instead, when the identifier names
  // one), as begin says; with `ready`, a session only on a server ready
  // for queries (nodeReady).
  std::unique_ptr<Session> attempt(const std::string& host, unsigned port, const std::string& user,
                                   const std::string& password, bool ready, ErrorRecord& err) {
    const char* plugins = myPluginFolder();
    if (plugins == nullptr) {
      raise(err, Ora::ProtocolAdapter,
            std::string("the folder of ") + myLibraryName() + " cannot be named for its plugins");
      return nullptr;
    }
    auto c = std::make_shared<Connection>();
    c->timeoutSeconds = target_.timeoutSeconds;
    // The login, the session's settings and (a host of a list) the
    // readiness check within one connect timeout, so that each host costs
    // no more.
    c->until = c->deadline();
    c->my = mysql_init(nullptr);
    if (c->my == nullptr) {
      raise(err, Ora::ProtocolAdapter, "out of memory");
      return nullptr;
    }
    if (!configure(*c, plugins)) {
      raise(err, Ora::ProtocolAdapter, "the client library refused an option");
      return nullptr;
    }
    const bool socket = !target_.socket.empty();
    const bool needTls = target_.tls == my::Target::Tls::Required ||
                         target_.tls == my::Target::Tls::VerifyCa ||
                         target_.tls == my::Target::Tls::VerifyIdentity;
    // The greeting of each socket the library connects is looked at once,
    // when TLS is asked for: whenever the library hands back control (its
    // connect under way, or waiting for the greeting), the greeting is
    // waited for and peeked at before the library may read it.  A greeting
    // already waiting the instant the library's connect returns is read
    // without control coming back; the check after the login refuses that
    // session (its answer, with the login methods allowed, a hash).
    bool noTls = false;
    bool checked = false;
    my_socket checkedSocket = mysql_get_socket(c->my);
    const auto checkGreeting = [&](my_socket s, int leftMs) {
      if (!needTls || (checked && s == checkedSocket)) return 1;
      if (awaitEvents(s, MYSQL_WAIT_READ, leftMs) == 0) return -1;
      switch (peekGreeting(s)) {
        case Greeting::Incomplete:
          pauseMs(leftMs < 20 ? leftMs : 20);
          return -1;
        case Greeting::NoTls:
          noTls = true;
          return 0;
        case Greeting::Unreadable:
          return 1;  // this socket is done for; the next one is looked at anew
        case Greeting::OffersTls:
        case Greeting::Refused:
          break;
      }
      checked = true;
      checkedSocket = s;
      return 1;
    };
    MYSQL* connected = nullptr;
    const int st = mysql_real_connect_start(
        &connected, c->my, socket ? "localhost" : host.c_str(), user.c_str(), password.c_str(),
        target_.database.empty() ? nullptr : target_.database.c_str(), socket ? 0 : port,
        socket ? target_.socket.c_str() : nullptr, 0);
    finish(*c, st, c->deadline(),
           [&](int r) { return mysql_real_connect_cont(&connected, c->my, r); }, checkGreeting);
    // The login attempt is over: the client library's own copy of the
    // password, which it keeps for the connection's life, is wiped
    // whatever the outcome.
    if (c->my->passwd != nullptr) {
      volatile char* p = c->my->passwd;
      for (size_t i = 0; p[i] != '\0'; ++i) p[i] = '\0';
    }
    if (noTls) {
      raise(err, Ora::ProtocolAdapter, "the server offers no TLS, which the identifier requires");
      return nullptr;
    }
    const auto late = [&] {
      raise(err, Ora::ConnectTimeout,
            "the server did not complete the login within " +
                std::to_string(target_.timeoutSeconds) + " s");
      return nullptr;
    };
    if (c->lateReply) return late();
    if (connected == nullptr) {
      my::setConnectError(err, mysql_errno(c->my), mysql_error(c->my), password);
      return nullptr;
    }
    // TLS asked for and not in use: no session (the greeting's check
    // makes this the library's word against its own).
    if (needTls && mysql_get_ssl_cipher(c->my) == nullptr) {
      raise(err, Ora::ProtocolAdapter, "the server offers no TLS, which the identifier requires");
      return nullptr;
    }
    // The session's settings and its access mode, after the server's
    // init_connect (which ran at the login) and before anything else.
    const unsigned refused = my::settleSession(mysql_get_server_info(c->my), runSetting, c.get());
    if (refused != 0) {
      if (c->lateReply) return late();
      my::setConnectError(err, refused, mysql_error(c->my), password);
      return nullptr;
    }
    if (ready && !nodeReady(*c, err)) return nullptr;
    c->until = Clock::time_point::max();
    return std::make_unique<MySession>(std::move(c));
  }

  // The connection's options: non-blocking calls (the engine bounds every
  // wait itself), the transport, TLS, the login methods, and what a server
  // may not ask of the client.  The session's settings are not among them:
  // they depend on the server's version (settleSession, after the login).
  bool configure(Connection& c, const char* plugins) {
    MYSQL* m = c.my;
    const size_t stack = kCallStackBytes;
    if (mysql_options(m, MYSQL_OPT_NONBLOCK, &stack) != 0) return false;
    c.nonBlocking = true;
    const unsigned timeout = target_.timeoutSeconds;
    const my_bool off = 0;
    const my_bool on = 1;
    const unsigned protocol = target_.socket.empty() ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
    const unsigned noLocalFiles = 0;
    const unsigned long replyBytes = kReplyPacketBytes;
    // The methods that show the password only where the server's
    // certificate is checked (and TLS therefore in force).
    const bool verified = target_.tls == my::Target::Tls::VerifyCa ||
                          target_.tls == my::Target::Tls::VerifyIdentity;
    bool ok = mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout) == 0 &&
              mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &timeout) == 0 &&
              mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &timeout) == 0 &&
              mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol) == 0 &&
              mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4") == 0 &&
              mysql_options(m, MYSQL_OPT_RECONNECT, &off) == 0 &&
              mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles) == 0 &&
              mysql_options(m, MYSQL_OPT_MAX_ALLOWED_PACKET, &replyBytes) == 0 &&
              mysql_options(m, MYSQL_ENABLE_CLEARTEXT_PLUGIN, &off) == 0 &&
              mysql_options(m, MARIADB_OPT_RESTRICTED_AUTH,
                            verified ? kAllAuthMethods : kHashedAuthMethods) == 0 &&
              mysql_options(m, MYSQL_PLUGIN_DIR, plugins) == 0;
    switch (target_.tls) {
      case my::Target::Tls::Disabled:
        ok = ok && mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &off) == 0;
        break;
      case my::Target::Tls::Default:  // PREFERRED: TLS whenever the server offers it
        ok = ok && mysql_ssl_set(m, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
             mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &off) == 0;
        break;
      case my::Target::Tls::Required:
        ok = ok && mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &on) == 0 &&
             mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &off) == 0;
        break;
      case my::Target::Tls::VerifyCa:
      case my::Target::Tls::VerifyIdentity:
        ok = ok && mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &on) == 0 &&
             mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on) == 0;
        break;
    }
    if (ok && !target_.tlsCa.empty() && target_.tls != my::Target::Tls::Disabled)
      ok = mysql_options(m, MYSQL_OPT_SSL_CA, target_.tlsCa.c_str()) == 0;
    return ok;
  }

  my::Target target_;
};

}  // namespace

// Only reads the identifier: the connection is made at login, when the
// credentials are known.  Null with err filled (ORA-12154) when the
// identifier cannot be read or carries credentials, and when the client
// library cannot be loaded.
std::unique_ptr<Server> attachMariadb(const std::string& sid, ErrorRecord& err) {
  if (!myLibraryAvailable()) {
    raiseNoClientLibrary(err, "MariaDB", myLibraryName(), myLibraryPackage());
    return nullptr;
  }
  my::Target target;
  if (!my::readSid(sid, target, err)) return nullptr;
  return std::make_unique<MyServer>(std::move(target));
}

}  // namespace oci
