// mariadb_sql.h - the parts of the MariaDB engine that need no server:
// reading a connect identifier, putting the dictionary view into a
// statement, sorting statements into those a read-only lookup may run and
// the rest, describing a result column in the vendor's terms, turning a
// value's text into a Value, and giving server and connection failures
// vendor-style codes.  mariadb_engine.cc builds the connection, sessions
// and cursors on them.
//
// The statement text is read as the engine's sessions have the server
// read it: sql_mode NO_BACKSLASH_ESCAPES and ANSI_QUOTES, so a '...'
// literal ends only where its quote doubling says and "..." is a quoted
// identifier, as `...` is.
#ifndef KETRAND_OCI_MARIADB_MARIADB_SQL_H
#define KETRAND_OCI_MARIADB_MARIADB_SQL_H

#include <string>

#include "oci/engine.h"

namespace oci {
namespace my {

// The sql_mode every session of the engine runs with.
extern const char kSqlMode[];

// Where and how to connect, as read from a connect identifier.
struct Target {
  std::string host;      // name or address (brackets of an IPv6 address removed)
  unsigned port = 3306;  // 3306 unless the identifier gives one
  std::string database;  // empty: no default database
  std::string socket;    // a Unix socket path; empty: TCP to host:port
  unsigned timeoutSeconds = 10;  // connect, read and write timeout
  enum class Tls { Default, Disabled, Required, VerifyCa, VerifyIdentity };
  Tls tls = Tls::Default;
  std::string tlsCa;     // file of the certificate authorities, if given
};

// Reads "mysql://host[:port]/db[?params]" or "mariadb://...".  The
// parameters are connect_timeout (seconds, 1 to 3600), ssl-mode
// (DISABLED, PREFERRED, REQUIRED, VERIFY_CA, VERIFY_IDENTITY), ssl-ca (a
// file) and socket (a path); "-" and "_" are the same in their names,
// and values are percent-decoded, as is the database.  Returns true with
// `target` filled.  Returns false with err filled (ORA-12154) for any
// other form or parameter, a bad value, or an identifier that carries a
// user name or password itself (user@host, ?user=, ?password=).  No
// message quotes the identifier, so a password written into one is never
// echoed.
bool readSid(const std::string& sid, Target& target, ErrorRecord& err);

// Returns `sql` with every occurrence of the identifier all_tab_columns
// (any letter case) that names a table replaced by a parenthesised query
// over information_schema.COLUMNS.  Occurrences inside string literals,
// quoted identifiers and comments are left alone, as are qualified ones
// (x.all_tab_columns) and column references (all_tab_columns.owner).  The
// query keeps the alias all_tab_columns unless the statement gives one of
// its own.  Where "WHERE table_name = '...'" is the sole condition, the
// catalog is asked for the tables of the candidate names only.
std::string rewriteDictionary(const std::string& sql);

// The catalog query that stands in for all_tab_columns, parenthesised,
// without an alias.
const std::string& dictionaryQuery();

// The same query narrowed to the tables whose reported name can be the
// string literal nameLiteral (SQL text, quotes included): the server then
// opens those tables only, instead of every table of every database.
// Empty when the literal is not one whole plain literal.
std::string dictionaryQueryNamed(const std::string& nameLiteral);

// How the engine runs a statement.
enum class Kind {
  Query,    // SELECT, WITH, VALUES: read through a server cursor
  Show,     // SHOW, DESCRIBE, DESC, EXPLAIN: run at once, result kept whole
  Refused,  // anything else, an executable comment, or INTO anywhere
  Empty,    // nothing but blanks and comments
};
Kind classify(const std::string& sql);

// The name the vendor's describe reports for a column, table or schema
// named `name`: one without an ASCII capital (as an unquoted identifier is
// usually written) upper-cased in its ASCII letters, any other as it is.
std::string reportedName(const std::string& name);

// One result column as the client library describes it.
struct FieldInfo {
  int type = 0;             // enum_field_types
  unsigned long length = 0; // display length in bytes of the result's character set
  unsigned decimals = 0;
  unsigned flags = 0;       // NOT_NULL_FLAG, UNSIGNED_FLAG, ENUM_FLAG, SET_FLAG, ...
  unsigned charset = 0;     // 63 for binary data
};

// Describes a result column in the vendor's terms: internal code, size in
// bytes, precision, scale and nullability (the name is left empty).
// Types without a counterpart are text of up to 4000 bytes.
ColumnInfo describeField(const FieldInfo& f);

// How a value of a described column is fetched and handed on.
enum class Fetch { Integer, Unsigned, Real, Decimal, Date, Text, Bytes };
Fetch fetchKind(const FieldInfo& f);

// Turns the bytes of one fetched value (Decimal, Date, Text, Bytes; len
// bytes at p) into a Value: an integral decimal that fits 64 bits to
// Integer and other decimals to their Text, a date to Text "YYYY-MM-DD
// 00:00:00", Bytes to Bytes, everything else to its Text unchanged.
Value convertText(Fetch kind, const char* p, unsigned long len);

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

#endif  // KETRAND_OCI_MARIADB_MARIADB_SQL_H
