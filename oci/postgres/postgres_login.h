// postgres_login.h - what a PostgreSQL login asks of libpq and of the
// session beyond the identifier: the settings pinned for every session,
// and the authentication methods a server may use before it gets an
// answer that depends on the password.
#ifndef KETRAND_OCI_POSTGRES_LOGIN_H
#define KETRAND_OCI_POSTGRES_LOGIN_H

#include <string>

namespace oci {
namespace pg {

// One session setting that changes what a SELECT returns or how a value
// is written, with the value every session keeps, spelt as the server
// reports it (SHOW).
struct PinnedSetting {
  const char* name;
  const char* value;
  // The server reports the setting to the client (ParameterStatus), and
  // so can be checked, and set again, once the login is over.
  bool reported;
};

// The pinned settings, kPinnedCount of them.
extern const PinnedSetting kPinnedSettings[];
extern const int kPinnedCount;

// The pinned settings as the startup "options" value: "-c name=value"
// for each, blanks in a value escaped with a backslash.
std::string pinnedOptions();

// The authentication methods allowed when the identifier names none.
extern const char kDefaultAuth[];

// Checks a require_auth list the identifier gave: one or more of
// scram-sha-256, md5, gss, sspi and none, separated by commas, none of
// them twice.  Methods that send the password itself ("password"), and
// the negated forms ("!md5"), are refused.  True when it may be used.
bool authListAllowed(const std::string& list);

// What libpq is asked to refuse.  requireAuth: the value of libpq's
// require_auth keyword, or "" where the library (before version 16) has
// none.  channelBinding: "require" when libpq is to demand SCRAM with
// channel binding, which also refuses every other method, or "" to
// leave channel_binding to the identifier.
struct AuthKeywords {
  std::string requireAuth;
  std::string channelBinding;
};

// The keywords for a libpq of version libVersion (PQlibVersion: 150006,
// 160002, ...), the identifier's require_auth list (authList, "" for the
// default) and the sslmode libpq has in force for the connection (from
// the identifier, the environment or a service file; "" for none):
// libpq 16 and later get require_auth; an older one, which
// cannot refuse a method without TLS, gets channel_binding=require
// whenever TLS is demanded (require, verify-ca, verify-full) and the
// methods allowed are SCRAM's alone.
AuthKeywords authKeywords(int libVersion, const std::string& authList, const std::string& sslmode);

}  // namespace pg
}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_LOGIN_H
