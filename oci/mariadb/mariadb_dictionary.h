// mariadb_dictionary.h - the engine's view of statement text: the
// all_tab_columns view put in as a query over information_schema, and the
// sorting of statements into those a read-only lookup may run and the
// rest.
//
// The statement text is read as the engine's sessions have the server
// read it: sql_mode NO_BACKSLASH_ESCAPES and ANSI_QUOTES, so a '...'
// literal ends only where its quote doubling says and "..." is a quoted
// identifier, as `...` is.
#ifndef KETRAND_OCI_MARIADB_MARIADB_DICTIONARY_H
#define KETRAND_OCI_MARIADB_MARIADB_DICTIONARY_H

#include <string>

#include "oci/oci_tokens.h"

namespace oci {
namespace my {

// The sql_mode every session of the engine runs with.
extern const char kSqlMode[];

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

// readViewLookup (oci_tokens.h) over this dialect's tokens: true, with
// `out` filled, for the one statement shape the lean lookup answers.
bool readLookup(const std::string& sql, ViewLookup& out);

// True for the server's own schemas, in any letter case:
// information_schema, mysql, performance_schema and sys.  A user's table
// hides a same-name relation of theirs (oci_catalog.h).
bool systemSchema(const std::string& schema);

// How the engine runs a statement.
enum class Kind {
  Query,    // SELECT, WITH, VALUES: read through a server cursor
  Show,     // SHOW, DESCRIBE, DESC, EXPLAIN: run at once, result kept whole
  Refused,  // anything else, an executable comment, or INTO anywhere
  Empty,    // nothing but blanks and comments
};
Kind classify(const std::string& sql);

}  // namespace my
}  // namespace oci

#endif  // KETRAND_OCI_MARIADB_MARIADB_DICTIONARY_H
