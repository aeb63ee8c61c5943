// mariadb_errors.h - server and connection failures given vendor-style
// codes: a statement's error number, and the client library's account of
// a failed login.
#ifndef KETRAND_OCI_MARIADB_MARIADB_ERRORS_H
#define KETRAND_OCI_MARIADB_MARIADB_ERRORS_H

#include <string>

#include "oci/engine.h"

namespace oci {
namespace my {

// Fills err from a failed statement: the server's or client library's
// error number, SQLSTATE and message.  `connectionLost` marks a connection
// that is gone (ORA-03113 whatever the number).
void setServerError(ErrorRecord& err, unsigned number, const char* sqlstate,
                    const std::string& message, bool connectionLost);

// Fills err from a failed login: a wrong account or password ORA-01017
// with no more detail, an account without access to the database
// ORA-01017 with the server's words, an unknown database ORA-12514, a refused port ORA-12541, an
// unknown host ORA-12545, a timeout ORA-12170, anything else ORA-12560;
// the library's message follows those codes unless it holds `password`.
void setConnectError(ErrorRecord& err, unsigned number, const std::string& message,
                     const std::string& password);

}  // namespace my
}  // namespace oci

#endif  // KETRAND_OCI_MARIADB_MARIADB_ERRORS_H
