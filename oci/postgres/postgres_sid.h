// postgres_sid.h - reads a PostgreSQL connect identifier into the URI
// handed to libpq, refusing any that carries credentials of its own.
#ifndef KETRAND_OCI_POSTGRES_SID_H
#define KETRAND_OCI_POSTGRES_SID_H

#include <string>

#include "oci/engine.h"

namespace oci {
namespace pg {

// Reads a connect identifier of the forms "postgresql://...",
// "postgres://..." (a libpq URI) or "//host[:port]/dbname" (taken as
// "postgresql://host[:port]/dbname").  Fills `uri` with the URI to hand
// to libpq and returns true.  Returns false with err filled when the
// identifier is of none of these forms or cannot be read (ORA-12154), or
// when it carries a user name or password itself, in the authority or as
// a query parameter (ORA-12154; credentials come from the account string
// only).  No message quotes the identifier, so a password written into
// one is never echoed.  `connectTimeoutSet` tells whether it sets
// connect_timeout; `options` receives its options parameter, if any.
bool readSid(const std::string& sid, std::string& uri, bool& connectTimeoutSet,
             std::string& options, ErrorRecord& err);

}  // namespace pg
}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_SID_H
