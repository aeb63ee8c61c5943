// oci_tokens.h - the token form the server engines' SQL scanners produce,
// and the one rewrite they share over it: each unqualified reference to
// the dictionary view put in as the engine's own query.
//
// Each engine scans its own dialect (quotes, comments and words differ);
// what a reference is, once the text is tokens, does not.  Pure
// functions: no handle, no engine, no state.
#ifndef KETRAND_OCI_OCI_TOKENS_H
#define KETRAND_OCI_OCI_TOKENS_H

#include <cstddef>
#include <string>
#include <vector>

namespace oci {

// What a token is.  Exec is a comment the server runs (MariaDB's "/*!");
// Dollar a dollar-quoted string (PostgreSQL); an engine uses the kinds its
// dialect has.
enum class TokenKind { Space, Comment, Exec, Word, Quoted, String, Dollar, Punct, Other };

// One token: its kind and its bytes [begin, end) of the scanned text.
struct SqlToken {
  TokenKind kind;
  size_t begin;
  size_t end;
};

// True unless t is blanks or a comment the server skips.
bool significant(const SqlToken& t);

// True when s[b, e) is word, letters compared without case (ASCII only);
// word is given in lower case.
bool equalsNoCase(const std::string& s, size_t b, size_t e, const char* word);

// What an engine puts in for the view.
struct ViewQueries {
  // True when word token t may follow a relation in a FROM list without
  // being its alias (WHERE, JOIN, ...).
  bool (*followsRelation)(const std::string& sql, const SqlToken& t);
  // The query over the engine's catalog that reads as the view.
  std::string (*query)();
  // The query narrowed to one table name, given the text of a string
  // literal; "" when the engine cannot narrow on it (query() is used).
  std::string (*queryNamed)(const std::string& nameLiteral);
};

// sql with each reference to `view` (a lower-case word) put in as a
// parenthesised query named `view`.  toks are sql's tokens.  A qualified
// name (a '.' before or after it) is left alone; a reference with its own
// alias (AS, a quoted or a word that cannot follow a relation) keeps it,
// else the view's name is the alias.  When "WHERE table_name = '...'" is
// that statement's only condition (the end, ';', ')', ORDER or LIMIT come
// next), queryNamed narrows the query on the literal.  Text that is not a
// reference is copied byte for byte.
std::string rewriteViewReferences(const std::string& sql, const std::vector<SqlToken>& toks,
                                  const char* view, const ViewQueries& queries);

// The columns of the dictionary view, in the view's order.
enum class ViewColumn {
  Owner, TableName, ColumnName, DataType, DataLength, DataPrecision, DataScale, Nullable,
  ColumnId
};

// A statement an engine's lean lookup answers: some of the view's
// columns, of the relations whose reported name is `name`.
struct ViewLookup {
  std::vector<ViewColumn> columns;  // the select list, as written
  std::string name;                 // the string literal's value
  bool ordered = false;             // ORDER BY column_id
};

// True when text is one whole plain string literal: '...' with every
// quote inside doubled.
bool plainLiteral(const std::string& text);

// True, with `out` filled, when `sql` (toks its tokens) is exactly
//   SELECT col [, col ...] FROM all_tab_columns WHERE table_name = '...'
//   [ORDER BY column_id [ASC]] [;]
// where each col is one of the view's columns, unquoted, in any letter
// case, and the literal is a plain one (quotes doubled, no NUL).  Every
// other statement gives false and goes through the engine's rewrite.
bool readViewLookup(const std::string& sql, const std::vector<SqlToken>& toks, ViewLookup& out);

}  // namespace oci

#endif  // KETRAND_OCI_OCI_TOKENS_H
