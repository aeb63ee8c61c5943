// postgres_sql.h - the parts of the PostgreSQL engine that need no server:
// reading a connect identifier, putting the dictionary view into a
// statement, sorting statements into queries and others, describing a
// PostgreSQL type in the vendor's terms, turning a value's text into a
// Value, and giving server and connection failures vendor-style codes.
// postgres_engine.cc builds the connection, sessions and cursors on them.
#ifndef KETRAND_OCI_POSTGRES_SQL_H
#define KETRAND_OCI_POSTGRES_SQL_H

#include <string>

#include "oci/engine.h"

namespace oci {
namespace pg {

// Type identifiers of the built-in types the engine knows by name; they
// are fixed in every PostgreSQL release.
enum TypeOid : unsigned {
  kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21,
  kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700, kFloat8 = 701,
  kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114,
  kTimestamptz = 1184, kNumeric = 1700, kUuid = 2950
};

// Reads a connect identifier of the forms "postgresql://...",
// "postgres://..." (a libpq URI) or "//host[:port]/dbname" (taken as
// "postgresql://host[:port]/dbname").  Fills `uri` with the URI to hand
// to libpq and returns true.  Returns false with err filled when the
// identifier is of none of these forms or cannot be read (ORA-12154), or
// when it carries a user name or password itself, in the authority or as
// a query parameter (ORA-12154; credentials come from the account string
// only).  No message quotes the identifier, so a password written into
// one is never echoed.  `connectTimeoutSet` tells whether it sets
// connect_timeout; `options` receives its options parameter, if any.
bool readSid(const std::string& sid, std::string& uri, bool& connectTimeoutSet,
             std::string& options, ErrorRecord& err);

// Returns `sql` with every occurrence of the identifier all_tab_columns
// (any letter case) that names a relation replaced by a parenthesised
// query over PostgreSQL's catalog.  Occurrences inside string literals,
// quoted identifiers, comments and dollar-quoted text are left alone, as
// are qualified ones (x.all_tab_columns) and column references
// (all_tab_columns.owner).  The query keeps the alias all_tab_columns
// unless the statement gives one of its own.
std::string rewriteDictionary(const std::string& sql);

// The catalog query that stands in for all_tab_columns, parenthesised,
// without an alias.
const std::string& dictionaryQuery();

// The same query narrowed to the relations whose reported name can be the
// string literal nameLiteral (SQL text, quotes included), which the
// server then finds through its catalog index instead of reading every
// relation.  rewriteDictionary uses it where "WHERE table_name = '...'" is
// the sole condition on all_tab_columns; the condition itself stays.
std::string dictionaryQueryNamed(const std::string& nameLiteral);

// True when the statement is a query that can be read through a server
// cursor: its first word (after blanks, comments and opening
// parentheses) is SELECT, WITH, VALUES or TABLE.
bool opensCursor(const std::string& sql);

// Describes a select-list column of type `oid` with modifier `typmod`
// (-1 when none) in the vendor's terms: internal code, size in bytes,
// precision and scale.  `bytesPerChar` is the most bytes one character
// takes in the session's encoding (1 to 4); a length given in characters
// is multiplied by it.  Unknown types are text of up to 4000 bytes.
ColumnInfo describeType(unsigned oid, int typmod, int bytesPerChar);

// The most bytes one character takes in a client encoding named as the
// server names it ("UTF8", "LATIN1", "SQL_ASCII", ...); 4 when unknown.
int bytesPerChar(const std::string& encoding);

// The name the vendor's describe reports for a column named `name`: an
// all-lower-case name (as an unquoted identifier is stored) upper-cased,
// any other name as it is.
std::string reportedName(const std::string& name);

// Converts the text form of one value of type `oid` (len bytes at text)
// into a Value: booleans and integers to Integer, integral numerics that
// fit 64 bits to Integer and other numerics to their exact decimal Text,
// floating point to Real, bytea (hex form) and uuid to Bytes, a date to
// Text "YYYY-MM-DD 00:00:00", everything else to its Text unchanged.
// Text that does not parse as its type stays Text.
Value convertValue(unsigned oid, const char* text, int len);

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

#endif  // KETRAND_OCI_POSTGRES_SQL_H
