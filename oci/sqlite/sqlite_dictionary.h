// sqlite_dictionary.h - the data dictionary view all_tab_columns on a
// SQLite connection: an eponymous virtual table that lists, on demand, the
// columns of every table and view of every database of the connection in
// the vendor's terms (see oracle_types.h).
//
// A database file may hold a table, view or virtual table of its own named
// all_tab_columns, and SQLite resolves a schema object before an
// eponymous module.  So the module is registered under a name private to
// the connection (random, unknown to any file), and each statement's
// references to all_tab_columns are rewritten to that name before it is
// prepared: a lookup always reads this dictionary, whatever the file holds.
#ifndef KETRAND_OCI_SQLITE_DICTIONARY_H
#define KETRAND_OCI_SQLITE_DICTIONARY_H

#include <sqlite3.h>

#include <string>

#include "oci/sqlite/sqlite_catalog.h"

namespace oci {

// A fresh private name for the dictionary of one connection:
// "ketrand_dictionary_" and 32 hex digits from SQLite's randomness source.
// A plain identifier that needs no quoting.  May throw std::bad_alloc.
std::string makeSqliteDictionaryName();

// Makes the dictionary readable under `name` by every statement of `db`.
// Its name columns (OWNER, TABLE_NAME, COLUMN_NAME) are declared
// VARCHAR2(n) with n the longest name the databases of `db` can give at
// this moment (at least 128, at most 65535, the most a describe reports),
// so that every name is handed out whole; a longer one (only a database
// attached later, or a name past 65535 bytes, can hold one) makes the
// statement fail, never arrives cut.  A view's or virtual table's columns are read on a
// connection of their own (sqlite_catalog.h), waited for at most what
// `budget` leaves of the bound of the statement at work (no bound by
// default); a wait that runs out ends the statement with SQLITE_INTERRUPT.
// Returns SQLITE_OK, or the SQLite result code of the failed registration
// (the connection is then unchanged).  Nothing is written to the database.
// The size given to the name columns goes to *nameSize when it is given.
int registerSqliteDictionary(sqlite3* db, const std::string& name,
                             const SqliteBudget& budget = SqliteBudget(),
                             int* nameSize = nullptr);

// True when `sql` (with its all_tab_columns put in as `name`) reads the
// dictionary once, as "FROM [main.]name WHERE table_name = '...'" with no
// other condition (the end, ';', ')', ORDER or LIMIT follow) and no
// UNION, INTERSECT or EXCEPT: its name columns then give only the names of
// the objects called so.  The literal's value goes to *table.  May throw
// std::bad_alloc.
bool soleSqliteTableLookup(const std::string& sql, const std::string& name, std::string* table);

// The size the name columns need for the rows of objects named `table`
// (ASCII letters in any case) in every database of db: the longest token
// of a table's CREATE statement, `listingSize` for a view (its names come
// from the text of other objects too), the names of the schemas and of
// the table; between 128 and 65535.  Reads the schema tables only, never a
// column list.  SQLITE_OK with *size set, or the failure's code.
int sqliteLookupNameSize(sqlite3* db, const std::string& table, int listingSize, int* size);

// `sql` with every identifier all_tab_columns (any case; bare, "quoted",
// [bracketed] or `backquoted`) replaced by `name`, except where it is
// qualified by a schema other than main or follows a table or alias
// (x.all_tab_columns stays a column or a table of x).  String literals,
// comments and parameters are left alone.  May throw std::bad_alloc.
std::string rewriteSqliteDictionary(const std::string& sql, const std::string& name);

// How many table column lists all_tab_columns has read in this process
// (each table or view counted once per visit).  Lets tests see that a query
// restricted by TABLE_NAME reads only the tables it names.
long long sqliteDictionaryTablesRead();

}  // namespace oci

#endif  // KETRAND_OCI_SQLITE_DICTIONARY_H
