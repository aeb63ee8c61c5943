// mariadb_sid.h - reads a MariaDB connect identifier into where and how
// to connect, refusing any that carries credentials of its own.
#ifndef KETRAND_OCI_MARIADB_MARIADB_SID_H
#define KETRAND_OCI_MARIADB_MARIADB_SID_H

#include <string>
#include <vector>

#include "oci/engine.h"

namespace oci {
namespace my {

// One server of a connect identifier.
struct Endpoint {
  std::string host;      // name or address (brackets of an IPv6 address removed)
  unsigned port = 3306;  // 3306 unless the identifier gives one
};

// Where and how to connect, as read from a connect identifier.
struct Target {
  std::vector<Endpoint> hosts;  // in the identifier's order, tried in turn; at least one
  std::string host;      // the first host's name or address
  unsigned port = 3306;  // the first host's port
  std::string database;  // empty: no default database
  std::string socket;    // a Unix socket path; empty: TCP to host:port
  unsigned timeoutSeconds = 10;  // connect, read and write timeout
  enum class Tls { Default, Disabled, Required, VerifyCa, VerifyIdentity };
  Tls tls = Tls::Default;
  std::string tlsCa;     // file of the certificate authorities, if given
};

// Reads "mysql://host[:port][,host[:port]...]/db[?params]" or
// "mariadb://...".  The
// parameters are connect_timeout (seconds, 1 to 3600), ssl-mode
// (DISABLED, PREFERRED, REQUIRED, VERIFY_CA, VERIFY_IDENTITY), ssl-ca (a
// file) and socket (a path); "-" and "_" are the same in their names,
// and values are percent-decoded, as is the database.  Returns true with
// `target` filled.  Returns false with err filled (ORA-12154) for any
// other form or parameter, a bad value, a socket beside several hosts, an
// empty host in a list, or an identifier that carries a
// user name or password itself (user@host, ?user=, ?password=).  No
// message quotes the identifier, so a password written into one is never
// echoed.
bool readSid(const std::string& sid, Target& target, ErrorRecord& err);

}  // namespace my
}  // namespace oci

#endif  // KETRAND_OCI_MARIADB_MARIADB_SID_H
