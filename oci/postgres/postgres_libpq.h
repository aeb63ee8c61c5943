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

// The file name the library is opened by ("libpq.so.5"; "libpq.dll" on
// Windows).
const char* pqLibraryName();

// The system package that holds that file ("libpq5" on Debian), named
// when it cannot be loaded; "" where the build names none (Windows).
const char* pqLibraryPackage();

// libpq's pipeline mode (libpq 14 and later: several statements sent
// before their replies are read), as the loaded library has it.
struct PqPipeline {
  int (*enter)(PGconn* conn);  // PQenterPipelineMode
  int (*exit)(PGconn* conn);   // PQexitPipelineMode
  int (*sync)(PGconn* conn);   // PQpipelineSync
};

// The loaded library's pipeline calls, or null when it lacks any of them
// (or cannot be opened, or pqUsePipeline(false) was called).
const PqPipeline* pqPipeline();

// For tests: false makes pqPipeline() give null from then on, true gives
// the library's calls again.
void pqUsePipeline(bool use);

}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_LIBPQ_H
