// postgres_sid.h - reads a PostgreSQL connect identifier into the URI
// handed to libpq, refusing any that carries credentials of its own.
#ifndef KETRAND_OCI_POSTGRES_SID_H
#define KETRAND_OCI_POSTGRES_SID_H

#include <string>

#include "oci/engine.h"

namespace oci {
namespace pg {

// What a connect identifier says, read by readSid.
struct SidParts {
  std::string uri;                // the URI to hand to libpq
  bool connectTimeoutSet = false;  // it sets connect_timeout
  std::string options;             // its options parameter, if any
  std::string sslmode;             // its sslmode ("require" for requiressl=1), if any
  bool clientEncodingSet = false;  // it sets client_encoding
  // Its require_auth list ("" when it gives none), taken out of the URI:
  // the engine hands it to libpq itself (see authKeywords), and a libpq
  // older than 16 would refuse the URI for it.
  std::string requireAuth;
};

// Reads a connect identifier of the forms "postgresql://...",
// "postgres://..." (a libpq URI) or "//host[:port]/dbname" (taken as
// "postgresql://host[:port]/dbname") into `parts` and returns true.
// Returns false with err filled (ORA-12154) when the identifier is of
// none of these forms or cannot be read, when it carries a user name or
// password itself, in the authority or as a query parameter (credentials
// come from the account string only), or when its require_auth names a
// method authListAllowed refuses.  No message quotes the identifier, so a
// password written into one is never echoed.
bool readSid(const std::string& sid, SidParts& parts, ErrorRecord& err);

}  // namespace pg
}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_SID_H
