// sqlite_dictionary.h - the data dictionary view all_tab_columns on a
// SQLite connection: an eponymous virtual table that lists, on demand, the
// columns of every table and view of every database of the connection in
// the vendor's terms (see oracle_types.h).
#ifndef KETRAND_OCI_SQLITE_DICTIONARY_H
#define KETRAND_OCI_SQLITE_DICTIONARY_H

#include <sqlite3.h>

namespace oci {

// Makes all_tab_columns readable by every statement of `db`.  Returns
// SQLITE_OK, or the SQLite result code of the failed registration (the
// connection is then unchanged).  Nothing is written to the database.
int registerSqliteDictionary(sqlite3* db);

// How many table column lists all_tab_columns has read in this process
// (each table or view counted once per visit).  Lets tests see that a query
// restricted by TABLE_NAME reads only the tables it names.
long long sqliteDictionaryTablesRead();

}  // namespace oci

#endif  // KETRAND_OCI_SQLITE_DICTIONARY_H
