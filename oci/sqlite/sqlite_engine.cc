// sqlite_engine.cc - the SQLite engine beneath our OCI calls: opens an
// existing database file strictly read-only, runs one statement at a time,
// describes its select list in the vendor's terms (oracle_types.h) and
// hands out its rows one by one, straight from sqlite3_step.
//
// The connect identifier is a plain file path, never a URI.  The tool must
// never create, change or lock out a database file, so the file is opened
// with SQLITE_OPEN_READONLY, the connection is put in query_only mode, and
// a statement that could write is refused before it runs.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "oci/engine.h"
#include "oci/sqlite/oracle_types.h"
#include "oci/sqlite/sqlite_catalog.h"
#include "oci/sqlite/sqlite_dictionary.h"
#include "oci/sqlite/sqlite_engine.h"
#include "oci/sqlite/sqlite_objects.h"

namespace oci {

namespace {

// Long enough for a writer's commit to finish; a reader never waits longer.
const int kBusyTimeoutMs = 5000;

// SQLite virtual-machine steps between two looks at the clock.
const int kProgressSteps = 1000;

SqliteBounds bounds;

// The monotonic clock in nanoseconds.
long long monotonicNs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Fills err with the ORA-12154 record of a failed attach: the cause, and
// the path when there is one.
void attachError(ErrorRecord& err, const std::string& path, const std::string& cause) {
  raise(err, Ora::CannotResolve, path.empty() ? cause : "'" + path + "': " + cause);
}

// True when s (which may be null) begins with prefix.
bool startsWith(const char* s, const char* prefix) {
  return s != nullptr && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Turns a SQLite failure into a vendor-style record: the nearest vendor
// code and text, then SQLite's own message in parentheses.
void sqliteError(ErrorRecord& err, sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (msg == nullptr) msg = sqlite3_errstr(rc);
  Ora code = Ora::InvalidSql;
  switch (rc & 0xff) {
    case SQLITE_READONLY:
      code = Ora::ReadOnly;
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      code = Ora::ResourceBusy;
      break;
    case SQLITE_NOMEM:
      code = Ora::OutOfMemory;
      break;
    case SQLITE_INTERRUPT:
      code = Ora::Cancelled;
      break;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
      code = Ora::IoError;
      break;
    default:
      if (startsWith(msg, "no such table")) {
        code = Ora::NoSuchTable;
      } else if (startsWith(msg, "no such column") || startsWith(msg, "no such function")) {
        code = Ora::InvalidIdentifier;
      }
      break;
  }
  raise(err, code, msg);
}

// What the first bytes of the file at path say: 1 when they begin with the
// SQLite header string, 0 when the file has no bytes at all (SQLite reads
// that as an empty database), -1 for any other bytes, and 2 when the file
// cannot be opened or read here (SQLite then names the cause).  The bytes
// actually read decide, not the size the file reports: a file such as
// /proc/self/environ reports 0 bytes and has some.
int headerOf(const std::string& path) {
  static const char kHeader[] = "SQLite format 3";  // and its NUL: 16 bytes
#ifdef _WIN32
  int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);  // bytes as they are
#else
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
#endif
  if (fd < 0) return 2;
  char first[sizeof kHeader];
  size_t got = 0;
  while (got < sizeof first) {
    ssize_t n = read(fd, first + got, sizeof first - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return 2;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got == 0) return 0;
  return got == sizeof first && std::memcmp(first, kHeader, sizeof kHeader) == 0 ? 1 : -1;
}

// The open database, shared by the server, its sessions and their cursors:
// the last of them to go closes it.  `dictionary` is the private name
// all_tab_columns is registered under (see sqlite_dictionary.h).
//
// Time bound: SQLite's progress handler looks at the clock every
// kProgressSteps steps of its machine and adds the time since its last
// look to the SQLite time of the work at hand (`spent`, armed by a
// BoundedWork around every step and every exists check); once that passes
// limitNs it interrupts the statement.  A step reads no clock itself: the
// first look within a step counts at most kBetweenStepsNs for the time
// since the last look, which lies partly with the caller.
struct Connection {
  sqlite3* db = nullptr;
  std::string dictionary;
  int nameSize = 0;             // the dictionary's name columns, as declared
  SqliteFileId file;            // the main file as it was opened
  long long limitNs = 0;        // the statement bound; 0: none
  long long* spent = nullptr;   // the SQLite time of the work at hand; null: none armed
  long long lastLookNs = 0;     // monotonic ns of the latest look at the clock
  bool freshStep = false;       // no look yet within the step at hand
  bool timedOut = false;
  ~Connection() {
    if (db != nullptr) sqlite3_close_v2(db);
  }
};

// The most the first look within a step counts for the time since the
// previous look (SQLite's work before it within the step, and the caller's
// time between the steps, which is not the statement's).
const long long kBetweenStepsNs = 1000000;

// SQLite's progress handler: charges the time since the last look to the
// armed work; non-zero (interrupt) once that is past the bound.
int pastDeadline(void* connection) {
  Connection* c = static_cast<Connection*>(connection);
  if (c->spent == nullptr || c->limitNs <= 0) return 0;
  const long long now = monotonicNs();
  long long gap = now - c->lastLookNs;
  if (gap < 0) gap = 0;
  if (c->freshStep && gap > kBetweenStepsNs) gap = kBetweenStepsNs;
  c->freshStep = false;
  c->lastLookNs = now;
  *c->spent += gap;
  if (*c->spent < c->limitNs) return 0;
  c->timedOut = true;
  return 1;
}

// What is left of the bound of the armed work (SqliteBudget::left).
long long budgetLeft(void* connection) {
  const Connection* c = static_cast<const Connection*>(connection);
  if (c->limitNs <= 0) return 0;
  const long long used = c->spent != nullptr ? *c->spent : 0;
  return c->limitNs - used > 1 ? c->limitNs - used : 1;
}

// Arms the connection's bound for one piece of work (a step, a catalog
// read) whose SQLite time so far is *spent, for as long as it lives.
class BoundedWork {
 public:
  BoundedWork(Connection& c, long long* spent) : c_(c) {
    c_.timedOut = false;
    c_.spent = spent;
    c_.freshStep = true;
  }
  ~BoundedWork() { c_.spent = nullptr; }
  BoundedWork(const BoundedWork&) = delete;
  BoundedWork& operator=(const BoundedWork&) = delete;

 private:
  Connection& c_;
};

// Runs sqlite3_step on st under the connection's bound, of which *spentNs
// (the statement's SQLite time so far) is used already.  SQLite's result
// code.
int boundedStep(Connection& c, sqlite3_stmt* st, long long* spentNs) {
  BoundedWork work(c, spentNs);
  return sqlite3_step(st);
}

// Fills err for a failed step: ORA-03156 when the time bound ended it, else
// as sqliteError.
void stepError(ErrorRecord& err, const Connection& c, int rc) {
  // Nothing but the bound interrupts a statement of this engine (the
  // progress handler, or a catalog read whose wait ran out).
  if ((rc & 0xff) == SQLITE_INTERRUPT) {
    raise(err, Ora::CallTimedOut,
          "the statement ran longer than " + std::to_string(c.limitNs / 1000000) + " ms");
    return;
  }
  sqliteError(err, c.db, rc);
}

// s with the connection's private dictionary name put back as
// all_tab_columns, so that no name or message shows it.
void unmask(std::string& s, const std::string& dictionary) {
  if (dictionary.empty()) return;
  for (size_t at = s.find(dictionary); at != std::string::npos;
       at = s.find(dictionary, at + std::strlen("all_tab_columns")))
    s.replace(at, dictionary.size(), "all_tab_columns");
}

// True for the describe codes whose values leave as date-time text.
bool isDateLike(ub2 type) {
  return type == SQLT_DAT || type == SQLT_TIMESTAMP || type == SQLT_TIMESTAMP_TZ ||
         type == SQLT_TIMESTAMP_LTZ;
}

// Unix seconds as "YYYY-MM-DD HH:MM:SS" (UTC); the bare number when the
// system cannot take it apart.
std::string formatUnixTime(long long seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
#ifdef _WIN32
  if (gmtime_s(&parts, &t) != 0) return std::to_string(seconds);
#else
  if (gmtime_r(&t, &parts) == nullptr) return std::to_string(seconds);
#endif
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &parts);
  return buf;
}

// SQLite keeps dates as text, Unix seconds or Julian day numbers; a value
// of a DATE or TIMESTAMP column leaves here as text "YYYY-MM-DD HH:MM:SS"
// (with the fraction of a second it had).  "YYYY-MM-DD", a "T" between day
// and time, and a time without seconds are filled out; text in any other
// shape is passed on as it is.
void normaliseDate(Value& v) {
  if (v.kind == Value::Integer) {
    v.bytes = formatUnixTime(v.integer);
  } else if (v.kind == Value::Real) {
    double unixSeconds = (v.real - 2440587.5) * 86400.0;
    if (!(unixSeconds > -1e15 && unixSeconds < 1e15)) return;
    v.bytes = formatUnixTime(static_cast<long long>(unixSeconds + (unixSeconds < 0 ? -0.5 : 0.5)));
  } else if (v.kind == Value::Text) {
    std::string& s = v.bytes;
    bool dayFirst = s.size() >= 10 && s[4] == '-' && s[7] == '-';
    if (!dayFirst) return;
    if (s.size() == 10) s += " 00:00:00";
    if (s.size() >= 16 && s[10] == 'T') s[10] = ' ';
    if (s.size() == 16 && s[13] == ':') s += ":00";
    return;
  } else {
    return;
  }
  v.kind = Value::Text;
}

// 0 when the select-list column `i` comes straight from a table column that
// is NOT NULL or part of the primary key; 1 otherwise.
ub1 nullableOf(sqlite3* db, sqlite3_stmt* st, int i) {
  const char* schema = sqlite3_column_database_name(st, i);
  const char* table = sqlite3_column_table_name(st, i);
  const char* column = sqlite3_column_origin_name(st, i);
  if (schema == nullptr || table == nullptr || column == nullptr) return 1;
  const char* declared = nullptr;
  const char* collation = nullptr;
  int notNull = 0, primaryKey = 0, autoIncrement = 0;
  if (sqlite3_table_column_metadata(db, schema, table, column, &declared, &collation, &notNull,
                                    &primaryKey, &autoIncrement) != SQLITE_OK)
    return 1;
  return (notNull || primaryKey) ? 0 : 1;
}

// Copies column i of the current row of st into v by its storage class.
// False when SQLite ran out of memory handing over a text or blob (it then
// gives no bytes at all, which must not pass for an empty value).
bool readValue(sqlite3_stmt* st, int i, Value& v) {
  v.integer = 0;
  v.real = 0.0;
  v.bytes.clear();
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      v.kind = Value::Integer;
      v.integer = sqlite3_column_int64(st, i);
      break;
    case SQLITE_FLOAT:
      v.kind = Value::Real;
      v.real = sqlite3_column_double(st, i);
      break;
    case SQLITE_TEXT: {
      v.kind = Value::Text;
      const unsigned char* p = sqlite3_column_text(st, i);
      if (p == nullptr) return false;  // a text, even an empty one, has bytes to point at
      int n = sqlite3_column_bytes(st, i);
      if (n > 0) v.bytes.assign(reinterpret_cast<const char*>(p), size_t(n));
      break;
    }
    case SQLITE_BLOB: {
      v.kind = Value::Bytes;
      const void* p = sqlite3_column_blob(st, i);
      int n = sqlite3_column_bytes(st, i);
      if (p == nullptr && n > 0) return false;  // only an empty blob has no bytes
      if (n > 0) v.bytes.assign(static_cast<const char*>(p), size_t(n));
      break;
    }
    default:
      v.kind = Value::Null;
      break;
  }
  return true;
}

// The rows of one statement, stepped straight from SQLite.  Owns the
// statement and shares the connection, which it keeps open.
class SqliteCursor : public Cursor {
 public:
  // nameLimit: the size the dictionary's name columns are described with
  // for this statement (0: as declared).
  SqliteCursor(std::shared_ptr<Connection> conn, sqlite3_stmt* st, int nameLimit)
      : conn_(std::move(conn)), stmt_(st), nameLimit_(nameLimit) {}
  ~SqliteCursor() override { sqlite3_finalize(stmt_); }
  SqliteCursor(const SqliteCursor&) = delete;
  SqliteCursor& operator=(const SqliteCursor&) = delete;

  // Describes the select list and, when needed (a statement without one, or
  // a column without a declared type), makes the first step.  False with
  // err filled when that step fails.
  bool start(ErrorRecord& err) {
    sqlite3* db = conn_->db;
    int n = sqlite3_column_count(stmt_);
    bool needRow = n == 0;
    std::vector<bool> untyped(size_t(n), false);
    cols_.resize(size_t(n));
    limited_.assign(size_t(n), false);
    for (int i = 0; i < n; ++i) {
      ColumnInfo& c = cols_[size_t(i)];
      const char* name = sqlite3_column_name(stmt_, i);
      c.name = name ? name : "";
      unmask(c.name, conn_->dictionary);
      const char* declared = sqlite3_column_decltype(stmt_, i);
      if (declared != nullptr && *declared != '\0') {
        describeOracleType(oracleTypeOf(declared), c);
      } else {
        untyped[size_t(i)] = true;
        needRow = true;
      }
      c.nullable = nullableOf(db, stmt_, i);
      if (nameLimit_ > 0 && c.size > nameLimit_ && isDictionaryName(i)) {
        c.size = static_cast<ub2>(nameLimit_);
        limited_[size_t(i)] = true;
      }
    }
    if (needRow) {
      int rc = boundedStep(*conn_, stmt_, &spentNs_);
      if (rc == SQLITE_ROW) {
        state_ = Pending;
      } else if (rc == SQLITE_DONE) {
        finish();
      } else {
        stepError(err, *conn_, rc);
        unmask(err.message, conn_->dictionary);
        return false;
      }
    }
    // An expression has no declared type: a number in its first row makes
    // it a NUMBER, anything else (or no row at all) a VARCHAR2(4000).
    for (int i = 0; i < n; ++i) {
      if (!untyped[size_t(i)]) continue;
      int kind = state_ == Pending ? sqlite3_column_type(stmt_, i) : SQLITE_NULL;
      OracleType t;
      if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) {
        t.dataType = "NUMBER";
        t.length = 22;
      } else {
        t.dataType = "VARCHAR2";
        t.length = 4000;
      }
      describeOracleType(t, cols_[size_t(i)]);
    }
    return true;
  }

  const std::vector<ColumnInfo>& columns() const override { return cols_; }

  // Reads the next row.  std::bad_alloc may travel (engine.h).
  Step next(std::vector<Value>& row, ErrorRecord& err) override {
    if (state_ == Finished) return Step::Done;
    if (state_ == Failed) {
      err = failure_;
      return Step::Error;
    }
    if (state_ == Pending) {
      state_ = Stepping;
    } else {
      int rc = boundedStep(*conn_, stmt_, &spentNs_);
      if (rc == SQLITE_DONE) {
        finish();
        return Step::Done;
      }
      if (rc != SQLITE_ROW) {
        stepError(failure_, *conn_, rc);
        unmask(failure_.message, conn_->dictionary);
        state_ = Failed;
        sqlite3_reset(stmt_);
        err = failure_;
        return Step::Error;
      }
    }
    row.resize(cols_.size());
    for (size_t i = 0; i < cols_.size(); ++i) {
      if (!readValue(stmt_, int(i), row[i])) {
        raise(failure_, Ora::OutOfMemory);
        state_ = Failed;
        sqlite3_reset(stmt_);
        err = failure_;
        return Step::Error;
      }
      if (isDateLike(cols_[i].type)) normaliseDate(row[i]);
      // A name past the size described for it fails the statement, never
      // arrives cut (only a file changed since the sizing can give one).
      if (limited_[i] && row[i].bytes.size() > cols_[i].size) {
        raise(failure_, Ora::InvalidSql, "a name is longer than the dictionary's name columns");
        state_ = Failed;
        sqlite3_reset(stmt_);
        err = failure_;
        return Step::Error;
      }
    }
    return Step::Row;
  }

 private:
  // True when select-list column i is OWNER, TABLE_NAME or COLUMN_NAME of
  // the connection's dictionary.
  bool isDictionaryName(int i) const {
    const char* table = sqlite3_column_table_name(stmt_, i);
    const char* column = sqlite3_column_origin_name(stmt_, i);
    if (table == nullptr || column == nullptr || conn_->dictionary != table) return false;
    return sqlite3_stricmp(column, "OWNER") == 0 || sqlite3_stricmp(column, "TABLE_NAME") == 0 ||
           sqlite3_stricmp(column, "COLUMN_NAME") == 0;
  }

  // Releases the statement's read lock as soon as the rows are through.
  void finish() {
    state_ = Finished;
    sqlite3_reset(stmt_);
  }

  enum State { Stepping, Pending, Finished, Failed };
  std::shared_ptr<Connection> conn_;
  sqlite3_stmt* stmt_;
  std::vector<ColumnInfo> cols_;
  int nameLimit_ = 0;
  std::vector<bool> limited_;  // the name columns described with nameLimit_
  State state_ = Stepping;
  ErrorRecord failure_;
  long long spentNs_ = 0;  // SQLite's time on this statement so far
};

// True when nothing but blanks, comments and semicolons follows the first
// statement of the text.
bool onlyOneStatement(sqlite3* db, const char* tail, const char* end) {
  while (tail < end) {
    sqlite3_stmt* extra = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, int(end - tail), &extra, &next);
    if (extra != nullptr) sqlite3_finalize(extra);
    if (rc != SQLITE_OK || extra != nullptr) return false;
    if (next == nullptr || next <= tail) break;
    tail = next;
  }
  return true;
}

// A login on the shared connection; every statement runs read-only.
class SqliteSession : public Session {
 public:
  explicit SqliteSession(std::shared_ptr<Connection> conn) : conn_(std::move(conn)) {}

  // Prepares sql (one statement) with its all_tab_columns pointed at the
  // connection's dictionary, refuses it when it would write, and
  // describes it.  Null with err filled: ORA-00942/00904/00900 for SQL
  // SQLite refuses, ORA-00933 for a second statement, ORA-00911 for a NUL
  // byte, ORA-16000 for a statement that would write, ORA-04030 when SQLite
  // or the cursor's allocation runs out of memory; std::bad_alloc may
  // travel (engine.h).
  // Contract in engine.h and sqlite_objects.h.
  // The look-up runs under the statement bound as one statement does.
  Presence describeObject(const std::string& name, ErrorRecord& err) override {
    long long spent = 0;
    BoundedWork work(*conn_, &spent);
    SqliteBudget budget;
    budget.left = budgetLeft;
    budget.owner = conn_.get();
    budget.mainFile = conn_->file;
    const Presence p = describeSqliteObject(conn_->db, name, budget, err);
    if (p == Presence::Failed && err.code == static_cast<int>(Ora::CallTimedOut)) return p;
    if (conn_->timedOut) {
      err = ErrorRecord();
      raise(err, Ora::CallTimedOut,
            "the look-up ran longer than " + std::to_string(conn_->limitNs / 1000000) + " ms");
      return Presence::Failed;
    }
    return p;
  }

  std::unique_ptr<Cursor> execute(const std::string& sql, ErrorRecord& err) override {
    sqlite3* db = conn_->db;
    if (sql.size() > size_t(INT_MAX)) {
      raise(err, Ora::InvalidSql, "statement too long");
      return nullptr;
    }
    if (sql.find('\0') != std::string::npos) {
      raise(err, Ora::InvalidCharacter, "NUL byte in statement");
      return nullptr;
    }
    const std::string text = rewriteSqliteDictionary(sql, conn_->dictionary);
    if (text.size() > size_t(INT_MAX)) {
      raise(err, Ora::InvalidSql, "statement too long");
      return nullptr;
    }
    // A sole table_name lookup gives the names of the objects so called
    // only: its name columns are described with room for those.  (Asked
    // before the statement exists, so that nothing thrown can leave it
    // unfinalized.)
    int nameLimit = 0;
    std::string table;
    if (soleSqliteTableLookup(text, conn_->dictionary, &table)) {
      SqliteCatalogScope scope;
      int size = 0;
      if (sqliteLookupNameSize(db, table, conn_->nameSize, &size) == SQLITE_OK) nameLimit = size;
    }
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, text.data(), int(text.size()), &st, &tail);
    if (rc != SQLITE_OK) {
      sqliteError(err, db, rc);
      unmask(err.message, conn_->dictionary);
      sqlite3_finalize(st);
      return nullptr;
    }
    if (st == nullptr) {
      raise(err, Ora::InvalidSql, "no statement in the text");
      return nullptr;
    }
    if (!onlyOneStatement(db, tail, text.data() + text.size())) {
      sqlite3_finalize(st);
      raise(err, Ora::NotProperlyEnded);
      return nullptr;
    }
    if (!sqlite3_stmt_readonly(st)) {
      sqlite3_finalize(st);
      raise(err, Ora::ReadOnly, "the statement would change the database");
      return nullptr;
    }
    std::unique_ptr<SqliteCursor> cursor(new (std::nothrow) SqliteCursor(conn_, st, nameLimit));
    if (!cursor) {
      sqlite3_finalize(st);
      raise(err, Ora::OutOfMemory);
      return nullptr;
    }
    if (!cursor->start(err)) return nullptr;
    return cursor;
  }

  std::shared_ptr<Connection> conn_;
};

// An attached database file.
class SqliteServer : public Server {
 public:
  explicit SqliteServer(std::shared_ptr<Connection> conn) : conn_(std::move(conn)) {}

  // SQLite has no accounts: any user name and password are accepted, and
  // neither is looked at or kept.
  std::unique_ptr<Session> begin(const std::string&, const std::string&,
                                 ErrorRecord& err) override {
    Session* s = new (std::nothrow) SqliteSession(conn_);
    if (s == nullptr) raise(err, Ora::OutOfMemory);
    return std::unique_ptr<Session>(s);
  }

 private:
  std::shared_ptr<Connection> conn_;
};

// True for a path that SQLite can read neither as a URI nor as one of its
// special names, so it is opened as it stands: one from the root ("/...")
// and, on Windows, also "\\server\share\...", "\\..." and any path with a
// drive letter ("C:\data\shop.db", "C:shop.db").
bool opensAsItStands(const std::string& path) {
#ifdef _WIN32
  if (path[0] == '\\') return true;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return true;
#endif
  return path[0] == '/';
}

}  // namespace

void setSqliteBounds(const SqliteBounds& b) {
  bounds = b;
  sqlite3_hard_heap_limit64(b.heapBytes > 0 ? b.heapBytes : 0);
}

SqliteBounds sqliteBounds() { return bounds; }

// Opens the existing database file at `path` read-only and reads its
// schema once, so that a file that is no database fails here.  Null with an
// ORA-12154 record naming the cause for an empty path, a missing file, a
// directory or other non-regular file, an unreadable file and a file that
// is not a SQLite database.  Never creates or changes a file.
// std::bad_alloc may travel (engine.h).
std::unique_ptr<Server> attachSqlite(const std::string& path, ErrorRecord& err) {
  if (path.empty()) {
    attachError(err, path, "empty database path");
    return nullptr;
  }
  if (path.find('\0') != std::string::npos) {
    attachError(err, "", "database path holds a NUL byte");
    return nullptr;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    attachError(err, path, errno == ENOENT ? "no such database file" : std::strerror(errno));
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    attachError(err, path, "is a directory, not a database file");
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    attachError(err, path, "not a regular file");
    return nullptr;
  }
  if (headerOf(path) < 0) {
    attachError(err, path, "file is not a database (it does not begin with the SQLite header)");
    return nullptr;
  }
  // A relative path gets "./" in front so that SQLite can read it neither
  // as a URI ("file:...") nor as one of its special names (":memory:").
  std::string name = opensAsItStands(path) ? path : "./" + path;
  auto conn = std::make_shared<Connection>();
  // The file the checks above looked at: a connection of our own to the
  // same path reads only that file (sqlite_catalog.h).  Windows' stat
  // gives no inode, so there the other connection checks the path's kind
  // and header only.
#ifndef _WIN32
  conn->file.known = true;
  conn->file.device = static_cast<unsigned long long>(st.st_dev);
  conn->file.inode = static_cast<unsigned long long>(st.st_ino);
#endif
  // One thread uses the connection (the tool has only one), so SQLite's
  // locking of it around every call is left out.
  int rc = sqlite3_open_v2(name.c_str(), &conn->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string cause = conn->db ? sqlite3_errmsg(conn->db) : sqlite3_errstr(rc);
    int sysErr = conn->db ? sqlite3_system_errno(conn->db) : 0;
    if (sysErr != 0) cause += std::string(": ") + std::strerror(sysErr);
    attachError(err, path, cause);
    return nullptr;
  }
  sqlite3_busy_timeout(conn->db, kBusyTimeoutMs);
  sqlite3_db_config(conn->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // The file's views and triggers may use only the functions and virtual
  // tables SQLite marks harmless, and during catalog work none of them
  // acts at all (sqlite_catalog.h).
  sqlite3_db_config(conn->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_set_authorizer(conn->db, sqliteCatalogAuthorizer, nullptr);
  // The bounds (sqlite_engine.h): temporary tables, indices and sorts in
  // memory, never in a file, under the heap cap; every statement under the
  // time bound, the schema read below included.
  sqlite3_hard_heap_limit64(bounds.heapBytes > 0 ? bounds.heapBytes : 0);
  conn->limitNs = bounds.statementMs > 0 ? bounds.statementMs * 1000000LL : 0;
  sqlite3_progress_handler(conn->db, kProgressSteps, pastDeadline, conn.get());
  rc = sqlite3_exec(conn->db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(conn->db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    long long spent = 0;
    BoundedWork work(*conn, &spent);
    rc = sqlite3_exec(conn->db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    attachError(err, path, sqlite3_errmsg(conn->db));
    return nullptr;
  }
  conn->dictionary = makeSqliteDictionaryName();
  SqliteBudget budget;
  budget.left = budgetLeft;
  budget.owner = conn.get();
  budget.mainFile = conn->file;
  rc = registerSqliteDictionary(conn->db, conn->dictionary, budget, &conn->nameSize);
  if (rc != SQLITE_OK) {
    attachError(err, path, std::string("cannot set up all_tab_columns: ") + sqlite3_errstr(rc));
    return nullptr;
  }
  return std::unique_ptr<Server>(new SqliteServer(std::move(conn)));
}

}  // namespace oci
