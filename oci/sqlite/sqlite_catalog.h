// sqlite_catalog.h - how the dictionary and the exists check read a file's
// catalog so that nothing the file holds runs and no compile outlasts the
// statement bound: the authorizer that keeps a file's views and triggers
// from acting during catalog work, and the column list of a view read on a
// connection and a thread of its own.
//
// Why a thread: reading a view's columns compiles the view, and SQLite's
// compiler looks neither at the progress handler nor at sqlite3_interrupt
// while it resolves the names of one SELECT, which a crafted view can make
// take minutes.  The compile therefore runs where the caller need not wait
// for it: past the bound the caller goes on with a time-out and the thread
// finishes on its own, touching nothing but its own connection.
#ifndef KETRAND_OCI_SQLITE_CATALOG_H
#define KETRAND_OCI_SQLITE_CATALOG_H

#include <sqlite3.h>

#include <string>
#include <vector>

namespace oci {

// Catalog work under way (the dictionary's and the exists check's own
// statements) while at least one scope lives.  One thread uses the
// engine, so the count is plain static state.
class SqliteCatalogScope {
 public:
  SqliteCatalogScope();
  ~SqliteCatalogScope();
  SqliteCatalogScope(const SqliteCatalogScope&) = delete;
  SqliteCatalogScope& operator=(const SqliteCatalogScope&) = delete;
};

// The authorizer of every connection: while catalog work is under way it
// refuses every action whose innermost context is a view or a trigger of
// the file (a view standing in for a virtual table's shadow table, say),
// so no such view runs; anything else is allowed.
int sqliteCatalogAuthorizer(void*, int action, const char*, const char*, const char*,
                            const char* context);

// What is left of the time bound of the work under way, as the engine
// keeps it: `left(owner)` gives nanoseconds (at least 1 once the bound is
// spent), or 0 when the work has no bound; no `left` means no bound.
struct SqliteBudget {
  long long (*left)(void* owner) = nullptr;
  void* owner = nullptr;
  long long waitNs() const { return left != nullptr ? left(owner) : 0; }
};

// One row of the table_xinfo pragma: a column's name, its declared type
// (empty for none), whether it is NOT NULL, part of the primary key, or a
// hidden column of a virtual table.
struct SqliteColumnRow {
  std::string name;
  std::string declared;
  bool notNull = false;
  bool primaryKey = false;
  bool hidden = false;
};

// True when `schema` of db holds a view named `name` (ASCII letters in any
// case, as SQLite matches names); false for anything else and when the
// question cannot be answered (the caller then reads the object as a
// table, which can be no slower).  Never compiles the view.
bool isSqliteView(sqlite3* db, const std::string& schema, const std::string& name);

// Reads the columns of the view `name` in `schema` of db as the table_xinfo
// pragma gives them, on a read-only connection of its own to the same file
// and in a thread of its own, waiting at most waitNs nanoseconds (0 or
// less: without end).  SQLITE_OK with `rows` filled; SQLITE_ERROR with
// SQLite's words in `message` when the view's columns cannot be read (a
// table it names is gone); SQLITE_INTERRUPT when the wait ran out (the
// thread is left to end on its own); another SQLite code, with `message`,
// for any other failure.  A schema with no file of its own (temp) is read
// on db itself.  Never throws.
int readSqliteViewColumns(sqlite3* db, const std::string& schema, const std::string& name,
                          long long waitNs, std::vector<SqliteColumnRow>& rows,
                          std::string& message);

// The identifier in double quotes, each double quote in it doubled.
std::string quoteSqliteName(const std::string& identifier);

}  // namespace oci

#endif  // KETRAND_OCI_SQLITE_CATALOG_H
