// sqlite_catalog.cc - the catalog authorizer and the column list of a view
// read on a connection and a thread of its own (contracts in
// sqlite_catalog.h).
#include "oci/sqlite/sqlite_catalog.h"

#include <chrono>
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

// The thread's work: opens the file as the engine opens it (read-only,
// query-only, defensive, the file's schema untrusted) and reads the view's
// columns, then hands them over.
void runViewJob(std::shared_ptr<ViewJob> job) {
  int rc = SQLITE_NOMEM;
  std::string message;
  std::vector<SqliteColumnRow> rows;
  try {
    HeldConnection held;
    sqlite3*& db = held.db;
    rc = sqlite3_open_v2(job->file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                         nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
      sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
      sqlite3_progress_handler(db, 1000, helperPastDeadline, job.get());
      rc = sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK)
        rc = readRows(db, "PRAGMA main.table_xinfo(" + quoteSqliteName(job->view) + ")", rows,
                      message);
      else
        message = sqlite3_errmsg(db);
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

bool isSqliteView(sqlite3* db, const std::string& schema, const std::string& name) {
  bool view = false;
  try {
    const std::string sql = "SELECT 1 FROM " + quoteSqliteName(schema) +
                            ".sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE";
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

int readSqliteViewColumns(sqlite3* db, const std::string& schema, const std::string& name,
                          long long waitNs, std::vector<SqliteColumnRow>& rows,
                          std::string& message) {
  rows.clear();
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
