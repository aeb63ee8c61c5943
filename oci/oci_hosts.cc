// oci_hosts.cc - several servers in one connect identifier, tried in
// order (see oci_hosts.h).
#include "oci/oci_hosts.h"

namespace oci {

std::unique_ptr<Session> firstServer(const std::vector<std::string>& names,
                                     const ServerLogin& login, ErrorRecord& err,
                                     std::unique_ptr<Session>* fallback) {
  std::string failures;
  ErrorRecord last;
  for (size_t i = 0; i < names.size(); ++i) {
    ErrorRecord rec;
    bool lastOne = false;
    std::unique_ptr<Session> s = login(i, rec, lastOne);
    if (s) return s;
    // These endings return null even when a session is kept; the fallback then stays with the
    // caller.
    const bool ends = lastOne || rec.code == static_cast<sb4>(Ora::LogonDenied) ||
                      rec.code == static_cast<sb4>(Ora::OutOfMemory);
    // Read only after login, which may itself fill the fallback during this call; a list of one
    // then falls through to the return of that session.
    const bool kept = fallback != nullptr && *fallback;
    if (ends || (names.size() == 1 && !kept)) {
      err = rec;
      return nullptr;
    }
    if (!failures.empty()) failures += "; ";
    std::string note = rec.message;
    // A 5000-byte message becomes 157 bytes plus "...", 160 in all; the server's name is not
    // counted.
    if (note.size() > kServerNote) note = note.substr(0, kServerNote - 3) + "...";
    failures += names[i] + ": " + note;
    last = rec;
  }
  if (fallback != nullptr && *fallback) return std::move(*fallback);
  raise(err, static_cast<Ora>(last.code), failures);
  return nullptr;
}

std::string serverName(const std::string& host, const std::string& port) {
  // A colon marks an IPv6 address, whose own colons would blur into the port's: "::1" and "3306"
  // give "[::1]:3306".
  const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return port.empty() ? name : name + ":" + port;
}

}  // namespace oci
