// mariadb_client.h - the MariaDB client library (libmariadb), opened only
// when a MariaDB or MySQL connect identifier is used (mariadb_client.cc).
// Include this in place of <mysql.h>.
#ifndef KETRAND_OCI_MARIADB_MARIADB_CLIENT_H
#define KETRAND_OCI_MARIADB_MARIADB_CLIENT_H

#include <mysql.h>

namespace oci {

// True once the client library is open; the first call opens it.  False
// when it cannot be found or opened: every client call then fails.
bool myLibraryAvailable();

// The file name the library is opened by ("libmariadb.so.3").
const char* myLibraryName();

// The system package that holds that file ("libmariadb3" on Debian),
// named when it cannot be loaded; "" where the build names none (Windows).
const char* myLibraryPackage();

// The one folder the library may load its client plugins (the login
// methods it does not hold itself) from: on Windows the folder the
// library itself was loaded from, elsewhere the folder the library was
// built for.  Null when the library is not open or, on Windows, its
// folder cannot be named in the system's code page.
const char* myPluginFolder();

}  // namespace oci

#endif  // KETRAND_OCI_MARIADB_MARIADB_CLIENT_H
