// sqlite_dictionary.cc - all_tab_columns on SQLite; see sqlite_dictionary.h.
#include "oci/sqlite_dictionary.h"

namespace oci {

int registerSqliteDictionary(sqlite3*) { return SQLITE_OK; }

}  // namespace oci
