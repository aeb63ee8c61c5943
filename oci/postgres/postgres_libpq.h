// postgres_libpq.h - libpq, opened only when a PostgreSQL connect
// identifier is used (postgres_libpq.cc).  Include this in place of
// <libpq-fe.h>.
#ifndef KETRAND_OCI_POSTGRES_LIBPQ_H
#define KETRAND_OCI_POSTGRES_LIBPQ_H

#include <libpq-fe.h>

namespace oci {

// True once libpq is open; the first call opens it.  False when the
// library cannot be found or opened: every libpq call then fails.
bool pqLibraryAvailable();

// The file name the library is opened by ("libpq.so.5").
const char* pqLibraryName();

}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_LIBPQ_H
