// mariadb_sid.cc - MariaDB connect identifiers: the mysql:// and mariadb://
// forms, their parameters, and the refusal of credentials written into one.
#include "oci/mariadb/mariadb_sid.h"

#include <algorithm>
#include <cstring>

namespace oci {
namespace my {

namespace {

// compare() cuts the count to what s holds, so an identifier shorter than the prefix simply
// compares unequal and no length check is needed.
bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns -1 rather than failing, so callers test for a negative result; readHost uses that as a
// test for the characters an IPv6 address may hold.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes s into out; false on a broken escape or a NUL byte.
bool percentDecode(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Both digits must lie inside the text: in "shop%2" the '%' is at 4 and 4 + 2 equals the
      // size 6, so it is refused before any read past the end.
      if (i + 2 >= s.size()) return false;
      int h = hexDigit(s[i + 1]);
      int l = hexDigit(s[i + 2]);
      if (h < 0 || l < 0) return false;
      // "%20" gives 2 * 16 + 0 = 32, a space; the digits are then stepped over together with the
      // loop's own increment.
      c = static_cast<char>(h * 16 + l);
      i += 2;
    }
    // Tested after decoding, so "%00" is caught as well as a raw NUL; a C string made from the
    // value would end there.
    if (c == '\0') return false;
    out.push_back(c);
  }
  return true;
}

bool hostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

bool parseUnsigned(const std::string& s, unsigned long max, unsigned long& out) {
  // Nine digits reach at most 999999999, which fits an unsigned long of 32 bits, so the sum below
  // cannot overflow before it is compared with max.
  if (s.empty() || s.size() > 9) return false;
  unsigned long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > max) return false;
  out = v;
  return true;
}

// Callers pass fixed texts only, which is what keeps pieces of the identifier out of the messages;
// keep it so when adding a refusal.
void refuse(ErrorRecord& err, const char* why) { raise(err, Ora::CannotResolve, why); }

// Reads one host of the authority: host, host:port, [v6] or [v6]:port,
// or nothing (a socket names the server).  False with err filled.
bool readHost(const std::string& text, Endpoint& one, ErrorRecord& err) {
  std::string portText;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) {
      refuse(err, "not a valid MariaDB connect identifier");
      return false;
    }
    // For "[::1]:3310" the bracket closes at 4, so three characters from index 1 give "::1".
    one.host = text.substr(1, close - 1);
    for (char c : one.host) {
      if (hexDigit(c) < 0 && c != ':' && c != '.') {
        refuse(err, "not a valid MariaDB connect identifier");
        return false;
      }
    }
    const std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') {
        refuse(err, "not a valid MariaDB connect identifier");
        return false;
      }
      portText = rest.substr(1);
      // An empty portText means that no port was written and the default stands. "-" marks a colon
      // with nothing after it: it is no digit, so parseUnsigned fails and "[::1]:" is refused.
      if (portText.empty()) portText = "-";
    }
    // "[]" passes the character loop, having no characters, and is caught only here.
    if (one.host.empty()) {
      refuse(err, "not a valid MariaDB connect identifier");
      return false;
    }
  } else {
    const size_t colon = text.find(':');
    // Without a colon the count is npos and the whole text is the host. An IPv6 address without
    // brackets splits at its first colon, and the rest then fails as a port.
    one.host = text.substr(0, colon);
    if (colon != std::string::npos) {
      portText = text.substr(colon + 1);
      if (portText.empty()) portText = "-";
    }
    for (char c : one.host) {
      if (!hostChar(c)) {
        refuse(err, "not a valid MariaDB connect identifier");
        return false;
      }
    }
  }
  if (!portText.empty()) {
    unsigned long port = 0;
    if (!parseUnsigned(portText, 65535, port) || port == 0) {
      refuse(err, "not a valid port");
      return false;
    }
    one.port = static_cast<unsigned>(port);
  }
  return true;
}

}  // namespace

bool readSid(const std::string& sid, Target& target, ErrorRecord& err) {
  // Clears whatever an earlier call left. On failure target may be partly filled, so callers may
  // use it only after a true result.
  target = Target();
  size_t pos = 0;
  if (startsWith(sid, "mysql://")) {
    pos = std::strlen("mysql://");
  } else if (startsWith(sid, "mariadb://")) {
    pos = std::strlen("mariadb://");
  } else {
    raise(err, Ora::CannotResolve);
    return false;
  }
  // npos is the largest size_t, so min picks whichever delimiter comes first, and npos only when
  // there is neither.
  const size_t authorityEnd = std::min(sid.find('/', pos), sid.find('?', pos));
  const std::string authority =
      sid.substr(pos, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - pos);
  // Looked for in the whole authority before it is split, so an '@' beside any host of a list gets
  // this message and not the one for a bad host character.
  if (authority.find('@') != std::string::npos) {
    refuse(err, "a MariaDB connect identifier may not hold a user name or password");
    return false;
  }
  // host, host:port, [v6], [v6]:port, each of several split by ','; the
  // host may be left out when a socket is given.
  size_t from = 0;
  // A trailing comma still yields an item: for "dbhost," the second round starts at the end of the
  // text, reads an empty host and pushes it, and the check after the loop refuses the list.
  for (;;) {
    const size_t comma = authority.find(',', from);
    Endpoint one;
    if (!readHost(authority.substr(from, comma == std::string::npos ? std::string::npos
                                                                     : comma - from),
                  one, err))
      return false;
    target.hosts.push_back(one);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // A single empty host is let through for now, since a socket may still turn up among the
  // parameters.
  if (target.hosts.size() > 1) {
    for (const Endpoint& e : target.hosts) {
      if (e.host.empty()) {
        refuse(err, "not a valid MariaDB connect identifier");
        return false;
      }
    }
  }
  target.host = target.hosts[0].host;
  target.port = target.hosts[0].port;
  std::string path;
  std::string query;
  if (authorityEnd != std::string::npos) {
    // When '?' ended the authority, q equals authorityEnd and the path stays empty.
    const size_t q = sid.find('?', authorityEnd);
    if (sid[authorityEnd] == '/') {
      path = sid.substr(authorityEnd + 1, q == std::string::npos ? std::string::npos
                                                                  : q - authorityEnd - 1);
    }
    if (q != std::string::npos) query = sid.substr(q + 1);
  }
  // '/' and '#' are looked for before decoding, so a name holding one must write it as %2F or %23.
  // The limit of 64 counts decoded bytes.
  if (path.find('/') != std::string::npos || path.find('#') != std::string::npos ||
      !percentDecode(path, target.database) || target.database.size() > 64) {
    refuse(err, "not a valid database name");
    return false;
  }
  size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    size_t amp = query.find('&', start);
    const std::string item =
        query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    // After the last item start goes one past the size, which ends the loop.
    start = amp == std::string::npos ? query.size() + 1 : amp + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    std::string key = item.substr(0, eq);
    // Folds "SSL-Mode" to "ssl_mode", so the comparisons below need one spelling. The key is not
    // percent-decoded; an escaped one ends as an unknown parameter.
    for (char& c : key) c = c == '-' ? '_' : lowerAscii(c);
    std::string value;
    if (eq == std::string::npos || !percentDecode(item.substr(eq + 1), value)) {
      refuse(err, "a parameter of the MariaDB connect identifier has no valid value");
      return false;
    }
    if (key == "user" || key == "password" || key == "passwd") {
      refuse(err, "a MariaDB connect identifier may not hold a user name or password");
      return false;
    }
    if (key == "connect_timeout") {
      unsigned long seconds = 0;
      if (!parseUnsigned(value, 3600, seconds) || seconds == 0) {
        refuse(err, "connect_timeout must be 1 to 3600 seconds");
        return false;
      }
      // A parameter given twice is no error: the later value replaces the earlier one.
      target.timeoutSeconds = static_cast<unsigned>(seconds);
    } else if (key == "ssl_mode") {
      std::string v;
      for (char c : value) v.push_back(lowerAscii(c));
      if (v == "disabled") {
        target.tls = Target::Tls::Disabled;
      } else if (v == "preferred") {
        target.tls = Target::Tls::Default;
      } else if (v == "required") {
        target.tls = Target::Tls::Required;
      } else if (v == "verify_ca") {
        target.tls = Target::Tls::VerifyCa;
      } else if (v == "verify_identity") {
        target.tls = Target::Tls::VerifyIdentity;
      } else {
        refuse(err, "ssl-mode must be DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY");
        return false;
      }
    } else if (key == "ssl_ca") {
      if (value.empty()) {
        refuse(err, "ssl-ca names no file");
        return false;
      }
      target.tlsCa = value;
    } else if (key == "socket") {
      if (value.empty()) {
        refuse(err, "socket names no path");
        return false;
      }
      target.socket = value;
    } else {
      refuse(err, "unknown parameter in the MariaDB connect identifier");
      return false;
    }
  }
  // This and the next check wait for the end of the loop because socket may stand anywhere in the
  // query.
  if (!target.socket.empty() && target.hosts.size() > 1) {
    refuse(err, "a socket names one server; it cannot stand beside several hosts");
    return false;
  }
  if (target.host.empty() && target.socket.empty()) {
    refuse(err, "a MariaDB connect identifier names a host or a socket");
    return false;
  }
  return true;
}

}  // namespace my
}  // namespace oci
