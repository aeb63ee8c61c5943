// postgres_sid.h - reads a PostgreSQL connect identifier into the URI
// handed to libpq, refusing any that carries credentials of its own.
#ifndef KETRAND_OCI_POSTGRES_SID_H
#define KETRAND_OCI_POSTGRES_SID_H

#include <string>
#include <vector>

#include "oci/engine.h"

namespace oci {
namespace pg {

// One server of a list of hosts, as libpq's host, hostaddr and port
// keywords name it; an empty field is left to the identifier.
struct HostEntry {
  std::string host, hostaddr, port;
  // Which of the three the list gives (an empty item is libpq's default).
  bool hostSet = false, hostaddrSet = false, portSet = false;
};

// Which server of a list a session may be made on, judged by the
// server's role (target_session_attrs).
enum class Role {
  Any,            // any (the default)
  Primary,        // primary, read-write: not a standby
  Standby,        // standby, read-only: a hot standby
  PreferStandby,  // prefer-standby: a standby, else any
};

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
  // Its servers when it lists more than one, in its order; empty when it
  // names one (or none: libpq's default), which the URI alone then says.
  std::vector<HostEntry> hosts;
  // Its target_session_attrs, which the engine judges itself (every
  // session is read-only, which libpq would take for a standby's).
  Role role = Role::Any;
  bool serviceSet = false;  // it names a service of a service file
};

// Reads a connect identifier of the forms "postgresql://...",
// "postgres://..." (a libpq URI) or "//host[:port]/dbname" (taken as
// "postgresql://host[:port]/dbname") into `parts` and returns true.
// Returns false with err filled (ORA-12154) when the identifier is of
// none of these forms or cannot be read, when it carries a user name or
// password itself, in the authority or as a query parameter (credentials
// come from the account string only), or when its require_auth names a
// method authListAllowed refuses, when its target_session_attrs is not
// one of any, read-write, read-only, primary, standby, prefer-standby,
// or when its lists of hosts, addresses and ports do not pair up (a port
// list of one entry goes with every host) or leave an item empty.  No message quotes the identifier, so a
// password written into one is never echoed.
bool readSid(const std::string& sid, SidParts& parts, ErrorRecord& err);

// Pairs libpq's host, hostaddr and port lists (comma-separated; a port
// list of one entry goes with every host) into `hosts`, left empty for one
// server or none.  False when their lengths do not fit together or a list
// of several has an empty item.
bool pairHosts(const std::string& host, const std::string& hostaddr, const std::string& port,
               std::vector<HostEntry>& hosts);

// Reads a target_session_attrs value; false for one libpq does not know.
bool readRole(const char* value, Role& role);

}  // namespace pg
}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_SID_H
