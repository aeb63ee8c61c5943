// postgres_dictionary.h - the engine's view of statement text: a small
// tokenizer, the all_tab_columns view put in as a query over PostgreSQL's
// catalog, and the sorting of statements into queries and others.
#ifndef KETRAND_OCI_POSTGRES_DICTIONARY_H
#define KETRAND_OCI_POSTGRES_DICTIONARY_H

#include <string>
#include <vector>

#include "oci/oci_tokens.h"

namespace oci {
namespace pg {

// Returns `sql` with every occurrence of the identifier all_tab_columns
// (any letter case) that names a relation replaced by a parenthesised
// query over PostgreSQL's catalog.  Occurrences inside string literals,
// quoted identifiers, comments and dollar-quoted text are left alone, as
// are qualified ones (x.all_tab_columns) and column references
// (all_tab_columns.owner).  The query keeps the alias all_tab_columns
// unless the statement gives one of its own.
std::string rewriteDictionary(const std::string& sql);

// SQL for the name the dictionary reports for a name column (`column`, of
// type name): upper-cased when all in lower case, else as it is.
std::string reportedNameSql(const std::string& column);

// SQL for DATA_TYPE of a column whose type the type table does not name,
// over the aliases bt (the column's type, a domain's base type) and, with
// `withElement`, et (bt's element type when bt is an array, else no row),
// `typmod` being the SQL for the column's modifier.  Without et an array
// of a type outside pg_catalog gives NULL: its name is the view's to give.
std::string otherTypeNameSql(const char* typmod, bool withElement);

// The catalog query that stands in for all_tab_columns, parenthesised,
// without an alias.
const std::string& dictionaryQuery();

// The same query narrowed to the relations whose reported name can be the
// string literal nameLiteral (SQL text, quotes included), which the
// server then finds through its catalog index instead of reading every
// relation.  rewriteDictionary uses it where "WHERE table_name = '...'" is
// the sole condition on all_tab_columns; the condition itself stays.
std::string dictionaryQueryNamed(const std::string& nameLiteral);

// The view's columns and a statement the lean lookup answers (the shared
// form, oci_tokens.h).
using oci::ViewColumn;
using Lookup = ViewLookup;

// readViewLookup (oci_tokens.h) over this dialect's tokens: true, with
// `out` filled, for the one statement shape the lean lookup answers; every
// other statement gives false and goes through rewriteDictionary.
bool readLookup(const std::string& sql, Lookup& out);

// True when the statement is a query that can be read through a server
// cursor: its first word (after blanks, comments and opening
// parentheses) is SELECT, WITH, VALUES or TABLE.
bool opensCursor(const std::string& sql);

}  // namespace pg
}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_DICTIONARY_H
