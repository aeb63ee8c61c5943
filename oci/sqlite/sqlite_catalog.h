// sqlite_catalog.h - how the dictionary and the exists check read a file's
// catalog so that nothing the file holds runs and no compile outlasts the
// statement bound: the authorizer that keeps a file's views and triggers
// from acting during catalog work, and the column list of a view or a
// virtual table read on a connection and a thread of its own.
//
// Why a thread: reading a view's columns compiles the view (and connecting
// a virtual table may compile the statements its module prepares), and SQLite's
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

// The file of the connection's main schema as it was opened: its device
// and inode, so that a connection of our own to the same path is known to
// reach the same file.  `known` false: nothing to compare with.
struct SqliteFileId {
  bool known = false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// What the engine hands the catalog reads: what is left of the time bound
// of the work under way, as the engine keeps it (`left(owner)` gives
// nanoseconds, at least 1 once the bound is spent, or 0 when the work has
// no bound; no `left` means no bound), and the main file's identity.
struct SqliteBudget {
  long long (*left)(void* owner) = nullptr;
  void* owner = nullptr;
  SqliteFileId mainFile;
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

// True when `schema` of db holds a view or a virtual table named `name`
// (ASCII letters in any case, as SQLite matches names): an object whose
// columns are read apart (readSqliteColumnsApart); false for an ordinary
// table, anything else and when the question cannot be answered (the
// caller then reads the object as a table).  Never compiles or connects
// the object.
bool isSqliteReadApart(sqlite3* db, const std::string& schema, const std::string& name);

// Reads the columns of the view or virtual table `name` in `schema` of db
// as the table_xinfo pragma gives them, on a read-only connection of its
// own to the same file (checked to be the regular SQLite file budget's
// mainFile names, for main) and in a thread of its own, under the catalog
// authorizer, waiting at most what the budget leaves (none left: without
// end).  Refused without compiling or connecting anything (SQLITE_ERROR)
// when a virtual table it would connect has a forged shadow: the schema
// holds a view or virtual table named like one of the tables the module
// reads (the table's name and an underscore, or sqlite_...), whose body a
// connecting module would compile and run with no authorizer in the way
// (SQLite lets none act while it reads a view's columns).  SQLITE_OK with
// `rows` filled; SQLITE_ERROR with the reason in `message` when the
// columns cannot be read (a table it names is gone, an action refused);
// SQLITE_INTERRUPT when the wait ran out (the thread is left to end on its
// own); another SQLite code, with `message`, for any other failure.  A
// schema with no file of its own (temp) is read on db itself.  Never
// throws.
int readSqliteColumnsApart(sqlite3* db, const std::string& schema, const std::string& name,
                           const SqliteBudget& budget, std::vector<SqliteColumnRow>& rows,
                           std::string& message);

// The identifier in double quotes, each double quote in it doubled.
std::string quoteSqliteName(const std::string& identifier);

}  // namespace oci

#endif  // KETRAND_OCI_SQLITE_CATALOG_H
