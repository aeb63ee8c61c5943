// mariadb_session.h - the statements that settle a fresh MariaDB or MySQL
// session: its pinned settings and its READ ONLY access mode, in one
// round trip where the server's version says which variable holds the
// access mode.
#ifndef KETRAND_OCI_MARIADB_MARIADB_SESSION_H
#define KETRAND_OCI_MARIADB_MARIADB_SESSION_H

#include <string>

namespace oci {
namespace my {

// The session variable that holds the access mode on the server whose
// version string (as the greeting gave it, outside input) is `version`:
// "tx_read_only" for MariaDB up to 11.0 and MySQL before 5.7.20,
// "transaction_read_only" for MariaDB from 11.1 and MySQL from 5.7.20;
// null when the string is none of those shapes (null included), for
// which the access mode is set by a statement of its own.  A wrong guess
// costs only a refusal (an unknown variable), never a writable session.
const char* readOnlyVariable(const char* version);

// The statement that pins the session's settings and, when
// `readOnlyVariable` is given, sets that variable to READ ONLY as well.
std::string sessionSettings(const char* readOnlyVariable);

// The access mode's own statement, for a server without either variable
// the version named.
extern const char kReadOnlySession[];

// The server's number for a SET of a variable it does not have.
constexpr unsigned kUnknownSystemVariable = 1193;

// Runs one statement on the session being settled: 0 when it succeeded,
// else the number of its failure (the server's or the client library's,
// never 0).
using RunStatement = unsigned (*)(void* context, const std::string& sql);

// Settles a fresh session on the server whose version string is
// `version`: its settings and its READ ONLY access mode in one statement
// where the version names the access mode's variable, otherwise, and when
// the server refuses that one statement for an unknown variable, the
// settings and then the access mode by a statement each.  Returns 0 once
// every statement run succeeded (the session read-only, with its
// settings), else the number of the failure that ended it: the caller then
// gives up the session.
unsigned settleSession(const char* version, RunStatement run, void* context);

}  // namespace my
}  // namespace oci

#endif  // KETRAND_OCI_MARIADB_MARIADB_SESSION_H
