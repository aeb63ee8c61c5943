// sqlite_catalog.cc - the catalog authorizer and the column list of a view
// read on a connection and a thread of its own (contracts in
// sqlite_catalog.h).
#include "oci/sqlite/sqlite_catalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace oci {

namespace {

int catalogDepth = 0;

using Clock = std::chrono::steady_clock;

// One view's column list, shared by the caller and the thread that reads
// it: whichever lets go last frees it.
struct ViewJob {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::string file, view;
  SqliteFileId expected;  // the file `file` must still be (known: for main)
  Clock::time_point deadline;
  bool bounded = false;
  int rc = SQLITE_OK;
  std::string message;
  std::vector<SqliteColumnRow> rows;
};

// The helper connection's progress handler: interrupts its statement once
// the job's deadline has passed.
int helperPastDeadline(void* job) {
  const ViewJob* j = static_cast<const ViewJob*>(job);
  return j->bounded && Clock::now() > j->deadline ? 1 : 0;
}

// The helper connection's authorizer: all its work is catalog work, so
// every action inside a view or trigger of the file is refused, as the
// catalog authorizer refuses it on the engine's own connection.
int helperAuthorizer(void*, int, const char*, const char*, const char*, const char* context) {
  return context != nullptr ? SQLITE_DENY : SQLITE_OK;
}

// Text of column i of st; empty for NULL.
std::string textAt(sqlite3_stmt* st, int i) {
  const unsigned char* p = sqlite3_column_text(st, i);
  return p != nullptr ? std::string(reinterpret_cast<const char*>(p),
                                    static_cast<size_t>(sqlite3_column_bytes(st, i)))
                      : std::string();
}

// A statement finalized and a connection closed when they go out of
// scope, also when memory runs out while they are open.
struct HeldStatement {
  sqlite3_stmt* st = nullptr;
  ~HeldStatement() { sqlite3_finalize(st); }
};
struct HeldConnection {
  sqlite3* db = nullptr;
  ~HeldConnection() { sqlite3_close_v2(db); }
};

// Reads the rows of `sql` (a table_xinfo pragma) on db into rows; SQLite's
// result code, its words in message on failure.  May throw std::bad_alloc
// (the statement is finalized all the same).
int readRows(sqlite3* db, const std::string& sql, std::vector<SqliteColumnRow>& rows,
             std::string& message) {
  HeldStatement held;
  sqlite3_stmt*& st = held.st;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      SqliteColumnRow row;
      row.name = textAt(st, 1);
      row.declared = textAt(st, 2);
      row.notNull = sqlite3_column_int(st, 3) != 0;
      row.primaryKey = sqlite3_column_int(st, 5) != 0;
      row.hidden = sqlite3_column_int(st, 6) == 1;
      rows.push_back(std::move(row));
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK) {
    const char* words = sqlite3_errmsg(db);
    message = words != nullptr ? words : sqlite3_errstr(rc);
    rows.clear();
  }
  return rc;
}

// True when the file at path is a regular file that begins with the SQLite
// header string or has no bytes at all, and, when `expected` is known, is
// that very file (same device and inode), as the engine checked the file
// it opened; a directory, a device, another file put in its place fail.
bool sameDatabaseFile(const std::string& path, const SqliteFileId& expected) {
  static const char kHeader[] = "SQLite format 3";  // and its NUL: 16 bytes
#ifdef _WIN32
  int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
#endif
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && expected.known)
    ok = static_cast<unsigned long long>(st.st_dev) == expected.device &&
         static_cast<unsigned long long>(st.st_ino) == expected.inode;
  char first[sizeof kHeader];
  size_t got = 0;
  while (ok && got < sizeof first) {
    const auto n = read(fd, first + got, static_cast<unsigned>(sizeof first - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return ok && (got == 0 ||
                (got == sizeof first && std::memcmp(first, kHeader, sizeof kHeader) == 0));
}

// The tables SQLite's own modules (R*Tree, geopoly, FTS3/4, FTS5) read
// while they connect: the virtual table's name, an underscore and one of
// these.
const char* const kShadowSuffixes[] = {"node",    "rowid",  "parent", "content", "segments",
                                       "segdir",  "docsize", "stat",  "data",    "idx",
                                       "config"};

// A view or virtual table of main on db standing where a virtual table's
// module reads an ordinary table (a shadow table, or sqlite_...): its name
// in `forged`, true; the virtual table `first` (when it is one) is looked
// at before the others.  False when there is none.  SQLite's result code
// in *rc (SQLITE_OK unless a read failed, which counts as forged).  May
// throw std::bad_alloc.
bool forgedShadow(sqlite3* db, const std::string& first, std::string& forged, int* rc) {
  static const char kNotOrdinary[] =
      "(type = 'view' OR (type = 'table' AND (rootpage = 0 OR sql NOT LIKE 'CREATE TABLE%')))";
  std::vector<std::string> tables;
  {
    HeldStatement held;
    *rc = sqlite3_prepare_v2(db,
                             "SELECT name FROM main.sqlite_master WHERE type = 'table' AND "
                             "(rootpage = 0 OR sql NOT LIKE 'CREATE TABLE%')",
                             -1, &held.st, nullptr);
    int step = SQLITE_DONE;
    while (*rc == SQLITE_OK && (step = sqlite3_step(held.st)) == SQLITE_ROW)
      tables.push_back(textAt(held.st, 0));
    if (*rc == SQLITE_OK && step != SQLITE_DONE) *rc = step;
  }
  for (std::string& table : tables)
    if (sqlite3_stricmp(table.c_str(), first.c_str()) == 0) {
      table.swap(tables.front());
      break;
    }
  if (*rc != SQLITE_OK) return true;
  std::string names;
  for (const char* suffix : kShadowSuffixes)
    names += std::string(names.empty() ? "" : ", ") + "lower(?1) || '_" + suffix + "'";
  const std::string sql = std::string("SELECT name FROM main.sqlite_master WHERE ") +
                          kNotOrdinary + " AND (lower(name) IN (" + names +
                          ") OR lower(substr(name, 1, 7)) = 'sqlite_') LIMIT 1";
  for (const std::string& table : tables) {
    HeldStatement held;
    *rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &held.st, nullptr);
    if (*rc == SQLITE_OK)
      *rc = sqlite3_bind_text(held.st, 1, table.data(), static_cast<int>(table.size()),
                              SQLITE_STATIC);
    if (*rc != SQLITE_OK) return true;
    const int step = sqlite3_step(held.st);
    if (step == SQLITE_ROW) {
      forged = textAt(held.st, 0);
      return true;
    }
    if (step != SQLITE_DONE) {
      *rc = step;
      return true;
    }
  }
  return false;
}

// The thread's work: checks that the path still names the engine's file,
// opens it as the engine opens it (read-only, query-only, defensive, the
// file's schema untrusted, the catalog authorizer), refuses it when a
// virtual table's shadow is forged (nothing compiled or connected yet),
// and reads the object's columns, then hands them over.
void runViewJob(std::shared_ptr<ViewJob> job) {
  int rc = SQLITE_NOMEM;
  std::string message;
  std::vector<SqliteColumnRow> rows;
  try {
    HeldConnection held;
    sqlite3*& db = held.db;
    bool sameFile = sameDatabaseFile(job->file, job->expected);
    rc = sameFile ? sqlite3_open_v2(job->file.c_str(), &db,
                                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
                  : SQLITE_CANTOPEN;
    // Looked at again once SQLite holds the file open: a file swapped in
    // between is not read either.
    if (rc == SQLITE_OK && !sameDatabaseFile(job->file, job->expected)) {
      sameFile = false;
      rc = SQLITE_CANTOPEN;
    }
    if (!sameFile) {
      message = "the database file is no longer the one opened";
    } else if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
      sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
      sqlite3_progress_handler(db, 1000, helperPastDeadline, job.get());
      sqlite3_set_authorizer(db, helperAuthorizer, nullptr);
      rc = sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
      std::string forged;
      if (rc == SQLITE_OK && forgedShadow(db, job->view, forged, &rc)) {
        if (rc == SQLITE_OK) {
          rc = SQLITE_ERROR;
          message = "a virtual table reads \"" + forged + "\", which is not an ordinary table";
        } else {
          message = sqlite3_errmsg(db);
        }
      } else if (rc == SQLITE_OK) {
        rc = readRows(db, "PRAGMA main.table_xinfo(" + quoteSqliteName(job->view) + ")", rows,
                      message);
        // An action the authorizer refused: the object cannot be read.
        if ((rc & 0xff) == SQLITE_AUTH) rc = SQLITE_ERROR;
      } else {
        message = sqlite3_errmsg(db);
      }
    } else {
      message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
  } catch (...) {
    rc = SQLITE_NOMEM;
    rows.clear();
  }
  std::lock_guard<std::mutex> hold(job->lock);
  job->rc = rc;
  job->message.swap(message);
  job->rows.swap(rows);
  job->done = true;
  job->ended.notify_all();
}

}  // namespace

SqliteCatalogScope::SqliteCatalogScope() { ++catalogDepth; }
SqliteCatalogScope::~SqliteCatalogScope() { --catalogDepth; }

int sqliteCatalogAuthorizer(void*, int, const char*, const char*, const char*,
                            const char* context) {
  return catalogDepth > 0 && context != nullptr ? SQLITE_DENY : SQLITE_OK;
}

std::string quoteSqliteName(const std::string& identifier) {
  std::string out = "\"";
  for (char ch : identifier) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

bool isSqliteReadApart(sqlite3* db, const std::string& schema, const std::string& name) {
  bool view = false;
  try {
    const std::string sql = "SELECT 1 FROM " + quoteSqliteName(schema) +
                            ".sqlite_master WHERE (type = 'view' OR (type = 'table' AND "
                            "(rootpage = 0 OR sql NOT LIKE 'CREATE TABLE%'))) AND name = ?1 "
                            "COLLATE NOCASE";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC) ==
            SQLITE_OK)
      view = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
  } catch (...) {
    return false;
  }
  return view;
}

int readSqliteColumnsApart(sqlite3* db, const std::string& schema, const std::string& name,
                           const SqliteBudget& budget, std::vector<SqliteColumnRow>& rows,
                           std::string& message) {
  rows.clear();
  const long long waitNs = budget.waitNs();
  try {
    const char* file = sqlite3_db_filename(db, schema.c_str());
    if (file == nullptr || *file == '\0') {
      SqliteCatalogScope scope;
      return readRows(db, "PRAGMA " + quoteSqliteName(schema) + ".table_xinfo(" +
                              quoteSqliteName(name) + ")",
                      rows, message);
    }
    auto job = std::make_shared<ViewJob>();
    job->file = file;
    job->view = name;
    if (sqlite3_stricmp(schema.c_str(), "main") == 0) job->expected = budget.mainFile;
    job->bounded = waitNs > 0;
    job->deadline = Clock::now() + std::chrono::nanoseconds(waitNs > 0 ? waitNs : 0);
    std::thread helper(runViewJob, job);
    // Should anything below throw, the thread is let go, never destroyed
    // while it runs.
    struct LetGo {
      std::thread& thread;
      ~LetGo() {
        if (thread.joinable()) thread.detach();
      }
    } letGo{helper};
    {
      std::unique_lock<std::mutex> hold(job->lock);
      bool done = true;
      if (job->bounded)
        done = job->ended.wait_until(hold, job->deadline, [&] { return job->done; });
      else
        job->ended.wait(hold, [&] { return job->done; });
      if (!done) {
        hold.unlock();
        helper.detach();  // it ends on its own; the job lives as long as it does
        message = "compiling the view ran past the statement's time bound";
        return SQLITE_INTERRUPT;
      }
    }
    // The thread has handed over its answer and only ends now: no thread
    // outlives an answered read.  (Nothing that can throw comes before.)
    helper.join();
    rows.swap(job->rows);
    message = job->message;
    return job->rc;
  } catch (...) {
    // No memory, or no thread to be had.
    rows.clear();
    message = sqlite3_errstr(SQLITE_NOMEM);
    return SQLITE_NOMEM;
  }
}

}  // namespace oci
