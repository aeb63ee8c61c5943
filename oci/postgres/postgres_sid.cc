// postgres_sid.cc - PostgreSQL connect identifiers: the forms accepted,
// the URI handed to libpq, and the refusal of credentials written into one.
#include "oci/postgres/postgres_sid.h"

#include <libpq-fe.h>

#include <cstring>

#include "oci/postgres/postgres_login.h"

namespace oci {
namespace pg {

namespace {

const char kHoldsCredentials[] =
    "a PostgreSQL connect identifier may not hold a user name or password";

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// text with each %xx decoded, as libpq decodes a URI's values; false
// for a '%' not followed by two hex digits, or one that gives a NUL.
bool percentDecoded(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int hi = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
    const int lo = hi >= 0 ? hexDigit(text[i + 2]) : -1;
    if (lo < 0 || (hi == 0 && lo == 0)) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Takes every require_auth parameter out of the URI's query, the last
// one's value into `list`; false when its value cannot be decoded.
bool takeRequireAuth(std::string& uri, size_t authority, std::string& list, bool& given) {
  given = false;
  const size_t query = uri.find('?', authority);
  if (query == std::string::npos) return true;
  std::string kept;
  size_t start = query + 1;
  for (;;) {
    const size_t amp = uri.find('&', start);
    const std::string item =
        uri.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (item.compare(0, 13, "require_auth=") == 0) {
      given = true;
      if (!percentDecoded(item.substr(13), list)) return false;
    } else {
      if (!kept.empty()) kept += '&';
      kept += item;
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  uri.erase(query);
  if (!kept.empty()) uri += "?" + kept;
  return true;
}

// text split at each ','; "" gives no item.
std::vector<std::string> listItems(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                   : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

}  // namespace

bool readSid(const std::string& sid, SidParts& parts, ErrorRecord& err) {
  parts = SidParts();
  std::string& uri = parts.uri;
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
  bool authGiven = false;
  if (!takeRequireAuth(uri, authority, parts.requireAuth, authGiven) ||
      (authGiven && !authListAllowed(parts.requireAuth))) {
    raise(err, Ora::CannotResolve,
          "require_auth may name only scram-sha-256, md5, gss, sspi and none, each once");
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
  bool requireSsl = false;
  bool roleKnown = true;
  std::string host, hostaddr, port;
  for (PQconninfoOption* o = parsed; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    if (std::strcmp(o->keyword, "user") == 0 || std::strcmp(o->keyword, "password") == 0) {
      credentials = true;
    } else if (std::strcmp(o->keyword, "connect_timeout") == 0) {
      parts.connectTimeoutSet = true;
    } else if (std::strcmp(o->keyword, "options") == 0) {
      parts.options = o->val;
    } else if (std::strcmp(o->keyword, "client_encoding") == 0) {
      parts.clientEncodingSet = true;
    } else if (std::strcmp(o->keyword, "sslmode") == 0) {
      parts.sslmode = o->val;
    } else if (std::strcmp(o->keyword, "requiressl") == 0) {
      requireSsl = std::strcmp(o->val, "1") == 0;
    } else if (std::strcmp(o->keyword, "host") == 0) {
      host = o->val;
    } else if (std::strcmp(o->keyword, "hostaddr") == 0) {
      hostaddr = o->val;
    } else if (std::strcmp(o->keyword, "port") == 0) {
      port = o->val;
    } else if (std::strcmp(o->keyword, "service") == 0) {
      parts.serviceSet = true;
    } else if (std::strcmp(o->keyword, "target_session_attrs") == 0) {
      roleKnown = readRole(o->val, parts.role);
    }
  }
  PQconninfoFree(parsed);
  if (credentials) {
    raise(err, Ora::CannotResolve, kHoldsCredentials);
    return false;
  }
  if (!roleKnown) {
    raise(err, Ora::CannotResolve,
          "target_session_attrs must be any, read-write, read-only, primary, standby or "
          "prefer-standby");
    return false;
  }
  if (!pairHosts(host, hostaddr, port, parts.hosts)) {
    raise(err, Ora::CannotResolve, "the lists of hosts, addresses and ports do not pair up, or leave an item empty");
    return false;
  }
  // libpq's older spelling counts where sslmode is not given.
  if (parts.sslmode.empty() && requireSsl) parts.sslmode = "require";
  return true;
}

bool pairHosts(const std::string& host, const std::string& hostaddr, const std::string& port,
               std::vector<HostEntry>& hosts) {
  const std::vector<std::string> h = listItems(host), a = listItems(hostaddr), p = listItems(port);
  const size_t n = h.size() > a.size() ? h.size() : a.size();
  if ((!h.empty() && h.size() != n) || (!a.empty() && a.size() != n) ||
      (p.size() > 1 && p.size() != n))
    return false;
  if (n <= 1) return true;
  // An empty item would be libpq's default, which a keyword cannot name.
  for (const std::vector<std::string>* list : {&h, &a, &p})
    for (const std::string& item : *list)
      if (item.empty()) return false;
  for (size_t i = 0; i < n; ++i) {
    HostEntry e;
    e.hostSet = !h.empty();
    e.hostaddrSet = !a.empty();
    e.portSet = !p.empty();
    if (e.hostSet) e.host = h[i];
    if (e.hostaddrSet) e.hostaddr = a[i];
    if (e.portSet) e.port = p.size() == 1 ? p[0] : p[i];
    hosts.push_back(e);
  }
  return true;
}

bool readRole(const char* value, Role& role) {
  const struct {
    const char* name;
    Role role;
  } kRoles[] = {
      {"any", Role::Any},           {"read-write", Role::Primary},
      {"primary", Role::Primary},   {"read-only", Role::Standby},
      {"standby", Role::Standby},   {"prefer-standby", Role::PreferStandby},
  };
  for (const auto& r : kRoles) {
    if (std::strcmp(value, r.name) == 0) {
      role = r.role;
      return true;
    }
  }
  return false;
}

}  // namespace pg
}  // namespace oci
