// sqlite_objects.h - whether a table or view of a given name exists in a
// SQLite connection's databases and whether its columns can be read, for
// Session::describeObject.
#ifndef KETRAND_OCI_SQLITE_SQLITE_OBJECTS_H
#define KETRAND_OCI_SQLITE_SQLITE_OBJECTS_H

#include <sqlite3.h>

#include <string>

#include "oci/engine.h"
#include "oci/sqlite/sqlite_catalog.h"

namespace oci {

// Looks through every database of db (main, temp, attached ones) for the
// tables, views and virtual tables whose upper-cased name (ASCII letters
// only, as all_tab_columns reports it) is `name`, reading each schema
// table itself, so no object of the file can stand in for it; then reads
// the columns of each the way the dictionary does (the table_xinfo
// pragma; a view's or virtual table's on a connection of its own, waiting at most what
// `budget` leaves).  The databases are listed by the database_list pragma
// statement, which no object of the file can stand in for, and no view or
// trigger of the file acts meanwhile (sqlite_catalog.h).  Readable as soon
// as one gives its columns; Unreadable with ORA-04063 and SQLite's words
// ("no such table: main.t", "no such module: rtree") when every one fails;
// Missing when there is none; Failed with err filled for any other failure
// (ORA-03156 when the bound ran out, out of memory, a damaged file, a
// lock).  Throws std::bad_alloc.
Presence describeSqliteObject(sqlite3* db, const std::string& name, const SqliteBudget& budget,
                              ErrorRecord& err);

}  // namespace oci

#endif  // KETRAND_OCI_SQLITE_SQLITE_OBJECTS_H
