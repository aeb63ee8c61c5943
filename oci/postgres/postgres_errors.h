// postgres_errors.h - server and connection failures given vendor-style
// codes: a statement's SQLSTATE, and libpq's account of a failed login.
#ifndef KETRAND_OCI_POSTGRES_ERRORS_H
#define KETRAND_OCI_POSTGRES_ERRORS_H

#include <string>

#include "oci/engine.h"

namespace oci {
namespace pg {

// Fills err from a failed statement: SQLSTATE `sqlstate` (may be null or
// empty) and the server's primary message.  `connectionLost` marks a
// connection that is gone (ORA-03113 whatever the state).
void setServerError(ErrorRecord& err, const char* sqlstate, const std::string& message,
                    bool connectionLost);

// Fills err from a failed login: libpq's message, and whether the server
// asked for a password that did not do.  A wrong account or password is
// ORA-01017 with no more detail; a refused port ORA-12541, an unknown host
// ORA-12545, a missing database ORA-12514, a timeout ORA-12170, anything
// else ORA-12560; libpq's message follows those codes unless it holds
// `password`.
void setConnectError(ErrorRecord& err, const std::string& message, bool authFailed,
                     const std::string& password);

}  // namespace pg
}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_ERRORS_H
