// postgres_sid.cc - PostgreSQL connect identifiers: the forms accepted,
// the URI handed to libpq, and the refusal of credentials written into one.
#include "oci/postgres/postgres_sid.h"

#include <libpq-fe.h>

#include <cstring>

namespace oci {
namespace pg {

namespace {

const char kHoldsCredentials[] =
    "a PostgreSQL connect identifier may not hold a user name or password";

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

bool readSid(const std::string& sid, std::string& uri, bool& connectTimeoutSet,
             std::string& options, ErrorRecord& err) {
  connectTimeoutSet = false;
  options.clear();
  size_t authority = 0;
  if (startsWith(sid, "postgresql://")) {
    uri = sid;
    authority = std::strlen("postgresql://");
  } else if (startsWith(sid, "postgres://")) {
    uri = sid;
    authority = std::strlen("postgres://");
  } else if (startsWith(sid, "//")) {
    uri = "postgresql:" + sid;
    authority = std::strlen("postgresql://");
  } else {
    raise(err, Ora::CannotResolve);
    return false;
  }
  // libpq takes everything before an '@' that precedes the first '/' as
  // a user name and password.
  size_t slash = uri.find('/', authority);
  size_t at = uri.find('@', authority);
  if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
    raise(err, Ora::CannotResolve, kHoldsCredentials);
    return false;
  }
  char* parseError = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(uri.c_str(), &parseError);
  if (parsed == nullptr) {
    // libpq's message quotes the identifier; it is not passed on.
    if (parseError != nullptr) PQfreemem(parseError);
    raise(err, Ora::CannotResolve, "not a valid PostgreSQL URI");
    return false;
  }
  bool credentials = false;
  for (PQconninfoOption* o = parsed; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    if (std::strcmp(o->keyword, "user") == 0 || std::strcmp(o->keyword, "password") == 0) {
      credentials = true;
    } else if (std::strcmp(o->keyword, "connect_timeout") == 0) {
      connectTimeoutSet = true;
    } else if (std::strcmp(o->keyword, "options") == 0) {
      options = o->val;
    }
  }
  PQconninfoFree(parsed);
  if (credentials) {
    raise(err, Ora::CannotResolve, kHoldsCredentials);
    return false;
  }
  return true;
}

}  // namespace pg
}  // namespace oci
