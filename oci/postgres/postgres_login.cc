// postgres_login.cc - the settings every PostgreSQL session keeps, and
// the authentication methods a login allows.
#include "oci/postgres/postgres_login.h"

#include <cstring>

namespace oci {
namespace pg {

// Sent as startup options after the identifier's own, these rank above
// every setting of the server's (the database's, the role's, the role's
// in the database), which therefore cannot undo them.  The reported ones
// are checked again after the login, as the environment's PGDATESTYLE,
// PGTZ or PGCLIENTENCODING reach the server beside the options.
const PinnedSetting kPinnedSettings[] = {
    // No statement of a session writes, whatever the server's default.
    {"default_transaction_read_only", "on", true},
    // A backslash is an ordinary character inside '...': a quoted literal
    // ends only where its quote doubling says.
    {"standard_conforming_strings", "on", true},
    // Type names from format_type and names from quote_ident unquoted
    // where they need no quotes.
    {"quote_all_identifiers", "off", false},
    // How dates, intervals, floats, bytea and money are written.
    {"DateStyle", "ISO, MDY", true},
    {"IntervalStyle", "postgres", true},
    {"extra_float_digits", "1", false},
    {"bytea_output", "hex", false},
    {"lc_monetary", "C", false},
    {"lc_numeric", "C", false},
    {"lc_time", "C", false},
    {"xmlbinary", "base64", false},
    {"xmloption", "content", false},
    // What a condition selects: "x = NULL" is never true, an array
    // literal's NULL is a NULL, a GIN index scan returns every match.
    {"transform_null_equals", "off", false},
    {"array_nulls", "on", false},
    {"gin_fuzzy_search_limit", "0", false},
};
const int kPinnedCount = static_cast<int>(sizeof kPinnedSettings / sizeof kPinnedSettings[0]);

std::string pinnedOptions() {
  std::string out;
  for (const PinnedSetting& s : kPinnedSettings) {
    if (!out.empty()) out += ' ';
    out += "-c ";
    out += s.name;
    out += '=';
    for (const char* p = s.value; *p != '\0'; ++p) {
      if (*p == ' ') out += '\\';
      out += *p;
    }
  }
  return out;
}

const char kDefaultAuth[] = "scram-sha-256";

bool authListAllowed(const std::string& list) {
  static const char* const kAllowed[] = {"scram-sha-256", "md5", "gss", "sspi", "none"};
  const size_t kinds = sizeof kAllowed / sizeof kAllowed[0];
  bool seen[sizeof kAllowed / sizeof kAllowed[0]] = {};
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string item =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t k = 0;
    while (k < kinds && item != kAllowed[k]) ++k;
    if (k == kinds || seen[k]) return false;
    seen[k] = true;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

AuthKeywords authKeywords(int libVersion, const std::string& authList, const std::string& sslmode) {
  AuthKeywords k;
  const std::string allowed = authList.empty() ? kDefaultAuth : authList;
  if (libVersion >= 160000) {
    k.requireAuth = allowed;
    return k;
  }
  const bool tlsDemanded = sslmode == "require" || sslmode == "verify-ca" || sslmode == "verify-full";
  if (tlsDemanded && allowed == kDefaultAuth) k.channelBinding = "require";
  return k;
}

}  // namespace pg
}  // namespace oci
