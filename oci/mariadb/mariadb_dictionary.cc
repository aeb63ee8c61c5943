// mariadb_dictionary.cc - the engine's view of statement text: a small
// scanner, the all_tab_columns view put in as a query over
// information_schema, and the sorting of statements into those a
// read-only lookup may run and the rest.
#include "oci/mariadb/mariadb_dictionary.h"

#include "oci/mariadb/mariadb_lookup.h"

#include "oci/oci_text.h"
#include "oci/oci_tokens.h"

#include <cstring>
#include <vector>

namespace oci {
namespace my {

const char kSqlMode[] = "NO_BACKSLASH_ESCAPES,ANSI_QUOTES,NO_ENGINE_SUBSTITUTION";

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ---- A small SQL scanner ---------------------------------------------------

// Tokens in the shared form (oci_tokens.h); this dialect has no Dollar.
using Tok = TokenKind;
using Token = SqlToken;

bool wordStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool wordPart(unsigned char c) { return wordStart(c) || (c >= '0' && c <= '9'); }

bool isBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Skips a quoted run that starts at s[i] (the quote) and ends at the same
// quote not doubled; returns the index after it, or the end of the text.
size_t skipQuoted(const std::string& s, size_t i, char quote) {
  const size_t n = s.size();
  ++i;
  while (i < n) {
    if (s[i] == quote) {
      if (i + 1 < n && s[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return n;
}

// Splits sql into tokens as the server reads it under kSqlMode: '...'
// strings and "..." and `...` identifiers with their quotes doubled (a
// backslash is an ordinary character), "-- " and "#" comments to the end
// of the line, "/* */" comments not nested, "/*!" and "/*M!" comments
// (which the server runs) as Exec.  Unterminated runs end with the text.
std::vector<Token> scan(const std::string& s) {
  std::vector<Token> out;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const size_t b = i;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    Tok kind = Tok::Other;
    if (isBlank(c)) {
      while (i < n && isBlank(static_cast<unsigned char>(s[i]))) ++i;
      kind = Tok::Space;
    } else if (c == '#' ||
               (c == '-' && i + 1 < n && s[i + 1] == '-' &&
                (i + 2 == n || static_cast<unsigned char>(s[i + 2]) <= ' '))) {
      while (i < n && s[i] != '\n') ++i;
      kind = Tok::Comment;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const bool exec = (i + 2 < n && s[i + 2] == '!') ||
                        (i + 3 < n && (s[i + 2] == 'M' || s[i + 2] == 'm') && s[i + 3] == '!');
      size_t close = s.find("*/", i + 2);
      i = close == std::string::npos ? n : close + 2;
      kind = exec ? Tok::Exec : Tok::Comment;
    } else if (c == '"' || c == '`') {
      i = skipQuoted(s, i, static_cast<char>(c));
      kind = Tok::Quoted;
    } else if (c == '\'') {
      i = skipQuoted(s, i, '\'');
      kind = Tok::String;
    } else if (wordStart(c)) {
      while (i < n && wordPart(static_cast<unsigned char>(s[i]))) ++i;
      kind = Tok::Word;
    } else if (c >= '0' && c <= '9') {
      while (i < n && (wordPart(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
      kind = Tok::Other;
    } else {
      ++i;
      kind = Tok::Punct;
    }
    out.push_back({kind, b, i});
  }
  return out;
}

// Words that may follow a table in a FROM list without being its alias.
bool followsRelation(const std::string& s, const Token& t) {
  static const char* const kWords[] = {
      "where", "group", "having", "order", "limit", "offset", "fetch", "for", "union",
      "intersect", "except", "join", "inner", "left", "right", "full", "cross", "natural",
      "straight_join", "on", "using", "window", "lock", "into", "procedure", "select",
      "use", "ignore", "force", "partition"};
  for (const char* w : kWords) {
    if (equalsNoCase(s, t.begin, t.end, w)) return true;
  }
  return false;
}

}  // namespace

namespace {

// SQL for the name the dictionary reports for column `col` (see
// reportedName): ASCII letters only, whatever the collation.  A name of
// ASCII characters only (as many characters as bytes) is upper-cased by
// UPPER, which then changes nothing but a to z; any other goes through
// one replacement per letter, so that é stays é.
std::string nameSql(const char* col) {
  const std::string c = col;
  std::string upper = "CAST(" + c + " AS BINARY)";
  for (char l = 'a'; l <= 'z'; ++l) {
    upper = "REPLACE(" + upper + ", '" + l + "', '" + static_cast<char>(l - 'a' + 'A') + "')";
  }
  return "(CASE WHEN CAST(" + c + " AS BINARY) REGEXP '[A-Z]' THEN CONVERT(" + c +
         " USING utf8mb4) WHEN CHAR_LENGTH(" + c + ") = LENGTH(" + c + ") THEN CONVERT(UPPER(" + c +
         ") USING utf8mb4) ELSE CONVERT(" + upper + " USING utf8mb4) END)";
}

// The part of the catalog query before its FROM, and the FROM over all
// columns.
const std::string& selectList() {
  static const std::string list =
      "(SELECT CAST(" + nameSql("c.TABLE_SCHEMA") + " AS CHAR(128)) AS owner,"
      " CAST(" + nameSql("c.TABLE_NAME") + " AS CHAR(128)) AS table_name,"
      " CAST(" + nameSql("c.COLUMN_NAME") + " AS CHAR(128)) AS column_name,"
      " " + typeColumnsSql() + ","
      " CAST(CASE WHEN c.IS_NULLABLE = 'NO' THEN 'N' ELSE 'Y' END AS CHAR(1)) AS nullable,"
      " CAST(c.ORDINAL_POSITION AS SIGNED) AS column_id"
      " FROM ";
  return list;
}

// A literal's text (quotes doubled) from its content.
std::string literal(const std::string& content) { return quoted(content, '\''); }

// True when text is one whole plain string literal: '...' with every
// quote inside doubled; its content goes to `content`.
bool closedLiteral(const std::string& text, std::string& content) {
  content.clear();
  if (text.size() < 2 || text[0] != '\'') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '\'') {
      content.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\'') {
      content.push_back('\'');
      ++i;
      continue;
    }
    return i + 1 == text.size();
  }
  return false;
}

// The condition that leaves out the columns of a system schema's relation
// under a name that a table or view of a user's schema is listed under
// (oci_catalog.h): a monitoring system's `triggers` is listed alone, never
// mixed with information_schema.TRIGGERS.
const std::string& systemHidden() {
  static const std::string kSystem =
      "('information_schema', 'mysql', 'performance_schema', 'sys')";
  static const std::string condition =
      " WHERE LOWER(c.TABLE_SCHEMA) NOT IN " + kSystem +
      " OR NOT EXISTS (SELECT 1 FROM information_schema.TABLES o"
      " WHERE (o.TABLE_NAME = c.TABLE_NAME OR o.TABLE_NAME = LOWER(c.TABLE_NAME))"
      " AND CAST(" + nameSql("o.TABLE_NAME") + " AS BINARY) = CAST(" + nameSql("c.TABLE_NAME") +
      " AS BINARY) AND LOWER(o.TABLE_SCHEMA) NOT IN " + kSystem + ")";
  return condition;
}

}  // namespace

const std::string& dictionaryQuery() {
  static const std::string query =
      selectList() + "information_schema.COLUMNS c" + systemHidden() + ")";
  return query;
}

std::string dictionaryQueryNamed(const std::string& nameLiteral) {
  std::string content;
  if (!closedLiteral(nameLiteral, content)) return "";
  // A reported name X comes from a stored name X, or from the name
  // without capitals that upper-cases to X.  The server finds a table
  // by its exact name only (as its files are named), so each candidate
  // is asked for on its own; the binary comparison keeps a table found
  // under both (a server that folds names to lower case) in one branch.
  std::vector<std::string> names = {content};
  bool lower = false;
  std::string folded = content;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') lower = true;
    c = lowerAscii(c);
  }
  if (!lower && folded != content) names.push_back(folded);
  std::string from = "(";
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string lit = literal(names[i]);
    if (i > 0) from += " UNION ALL ";
    from += "SELECT * FROM information_schema.COLUMNS WHERE TABLE_NAME = " + lit +
            " AND CAST(TABLE_NAME AS BINARY) = CAST(" + lit + " AS BINARY)";
  }
  return selectList() + from + ") c" + systemHidden() + ")";
}

std::string rewriteDictionary(const std::string& sql) {
  static const ViewQueries kQueries = {
      followsRelation, []() { return std::string(dictionaryQuery()); }, dictionaryQueryNamed};
  return rewriteViewReferences(sql, scan(sql), "all_tab_columns", kQueries);
}

bool readLookup(const std::string& sql, ViewLookup& out) {
  return readViewLookup(sql, scan(sql), out);
}

Kind classify(const std::string& sql) {
  const std::vector<Token> toks = scan(sql);
  Kind kind = Kind::Empty;
  bool first = true;
  bool any = false;
  for (const Token& t : toks) {
    if (t.kind == Tok::Exec) return Kind::Refused;
    if (!significant(t)) continue;
    any = true;
    if (t.kind == Tok::Word && equalsNoCase(sql, t.begin, t.end, "into")) return Kind::Refused;
    if (!first) continue;
    if (t.kind == Tok::Punct && sql[t.begin] == '(') continue;
    first = false;
    if (t.kind == Tok::Word && (equalsNoCase(sql, t.begin, t.end, "select") ||
                                equalsNoCase(sql, t.begin, t.end, "with") ||
                                equalsNoCase(sql, t.begin, t.end, "values"))) {
      kind = Kind::Query;
    } else if (t.kind == Tok::Word && (equalsNoCase(sql, t.begin, t.end, "show") ||
                                       equalsNoCase(sql, t.begin, t.end, "describe") ||
                                       equalsNoCase(sql, t.begin, t.end, "desc") ||
                                       equalsNoCase(sql, t.begin, t.end, "explain"))) {
      kind = Kind::Show;
    } else {
      return Kind::Refused;
    }
  }
  return first ? (any ? Kind::Refused : Kind::Empty) : kind;
}

bool systemSchema(const std::string& schema) {
  static const char* const kSystem[] = {"information_schema", "mysql", "performance_schema",
                                        "sys"};
  for (const char* system : kSystem) {
    if (schema.size() != std::strlen(system)) continue;
    bool same = true;
    for (size_t i = 0; i < schema.size() && same; ++i) {
      char ch = schema[i];
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      same = ch == system[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace my
}  // namespace oci
