// oci_hosts.h - the rule every server engine shares for a connect
// identifier that lists several servers: they are tried in their order,
// the first that gives a session is used, a refused password ends the
// list (the servers of one cluster share their accounts, and the
// password goes to no more of them), and when none gives a session the
// record names each server's own failure.  An engine supplies only one
// login on one server of its list, and that server's name.
#ifndef KETRAND_OCI_OCI_HOSTS_H
#define KETRAND_OCI_OCI_HOSTS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oci/engine.h"

namespace oci {

// One login on server i of the list: a session, or null with err filled
// and `last` set when the server refused the login after it was given the
// password.
using ServerLogin =
    std::function<std::unique_ptr<Session>(size_t i, ErrorRecord& err, bool& last)>;

// Tries the servers named by `names` (at least one) in order with login.
// The first session is returned.  A failure with `last` set, ORA-01017
// (a refused password) or ORA-04030 ends the list with that failure's
// record.  A
// list of one gives its server's own record.  When every server failed,
// `fallback` (a session kept by the engine on the way, such as a primary
// where a standby was preferred) is returned if it holds one; else err
// has the last failure's code, then each server's record after its name,
// each cut to kServerNote bytes so that every server has its say in one
// cause line:
//   ORA-12170: ... (db1:5432: ORA-12541: ...; db2:5432: ORA-12170: ...)
// Throws std::bad_alloc.
constexpr size_t kServerNote = 160;

std::unique_ptr<Session> firstServer(const std::vector<std::string>& names,
                                     const ServerLogin& login, ErrorRecord& err,
                                     std::unique_ptr<Session>* fallback = nullptr);

// How a server of a list is named: host and port, an IPv6 address in
// brackets; the host alone when port is empty.
std::string serverName(const std::string& host, const std::string& port);

}  // namespace oci

#endif  // KETRAND_OCI_OCI_HOSTS_H
