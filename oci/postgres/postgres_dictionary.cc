// postgres_dictionary.cc - statement text as the PostgreSQL engine reads
// it: a small SQL tokenizer, the all_tab_columns view put in as a query
// over the catalog, and the sorting of statements into queries and others.
#include "oci/postgres/postgres_dictionary.h"

#include "oci/oci_tokens.h"
#include "oci/postgres/postgres_types.h"

#include <cstring>
#include <vector>

namespace oci {
namespace pg {

namespace {

// ---- A small SQL scanner ---------------------------------------------------

// Tokens in the shared form (oci_tokens.h); this dialect has no Exec.
using Tok = TokenKind;
using Token = SqlToken;

bool wordStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool wordPart(unsigned char c) { return wordStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Splits sql into tokens.  Unterminated strings, identifiers and comments
// run to the end of the text.
std::vector<Token> scan(const std::string& s) {
  std::vector<Token> out;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const size_t b = i;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    Tok kind = Tok::Other;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      while (i < n && std::strchr(" \t\n\r\f\v", s[i]) != nullptr && s[i] != '\0') ++i;
      kind = Tok::Space;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
      kind = Tok::Comment;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      int depth = 0;
      while (i < n) {
        if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
          ++depth;
          i += 2;
        } else if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
          i += 2;
          if (--depth == 0) break;
        } else {
          ++i;
        }
      }
      kind = Tok::Comment;
    } else if (c == '"') {
      ++i;
      while (i < n) {
        if (s[i] == '"') {
          if (i + 1 < n && s[i + 1] == '"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      kind = Tok::Quoted;
    } else if (c == '\'') {
      // E'...' (the word E right before the quote) takes backslash escapes.
      bool escapes = !out.empty() && out.back().kind == Tok::Word && out.back().end == b &&
                     equalsNoCase(s, out.back().begin, out.back().end, "e");
      ++i;
      while (i < n) {
        if (escapes && s[i] == '\\' && i + 1 < n) {
          i += 2;
          continue;
        }
        if (s[i] == '\'') {
          if (i + 1 < n && s[i + 1] == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      kind = Tok::String;
    } else if (c == '$') {
      // $tag$ ... $tag$ (the tag may be empty); $1 is a parameter.
      size_t j = i + 1;
      if (j < n && wordStart(static_cast<unsigned char>(s[j]))) {
        while (j < n && wordPart(static_cast<unsigned char>(s[j])) && s[j] != '$') ++j;
      }
      if (j < n && s[j] == '$') {
        const std::string tag = s.substr(i, j - i + 1);
        size_t close = s.find(tag, j + 1);
        i = close == std::string::npos ? n : close + tag.size();
        kind = Tok::Dollar;
      } else {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
        kind = Tok::Other;
      }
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

// Words that may follow a relation in a FROM list without being its alias.
bool followsRelation(const std::string& s, const Token& t) {
  static const char* const kWords[] = {
      "where",  "group",     "having", "order",  "limit",   "offset", "fetch",
      "for",    "union",     "intersect", "except", "join",  "inner",  "left",
      "right",  "full",      "cross",  "natural", "on",     "using",  "window",
      "tablesample", "returning", "set", "into", "values", "default", "select"};
  for (const char* w : kWords) {
    if (equalsNoCase(s, t.begin, t.end, w)) return true;
  }
  return false;
}

}  // namespace

// ---- The dictionary --------------------------------------------------------------

// The close of the catalog query, after its last condition.
#define KETRAND_PG_VIEW_END ") ketrand_columns)"

// Names: stored all in lower case (unquoted) are upper-cased, others
// kept; ASCII letters only, whatever the database's locale.
#define KETRAND_PG_NAME(col)                                                            \
  "(CASE WHEN " col "::pg_catalog.text COLLATE pg_catalog.\"C\" = pg_catalog.lower(" col \
  "::pg_catalog.text COLLATE pg_catalog.\"C\") THEN pg_catalog.upper(" col             \
  "::pg_catalog.text COLLATE pg_catalog.\"C\") ELSE " col "::pg_catalog.text END)"

std::string otherTypeNameSql(const char* typmod, bool withElement) {
  // pg_catalog's other types by their SQL names; a type of any other
  // schema by its own name, cased like the other names, and an array of
  // one by its element's name and [].  bt is the column's type (a
  // domain's base type), et its element type when it is an array.
  return std::string(
             "(CASE WHEN bt.typnamespace OPERATOR(pg_catalog.=) 11"
             " THEN pg_catalog.upper(pg_catalog.format_type(bt.oid, ") +
         typmod + ") COLLATE pg_catalog.\"C\")" +
         (withElement ? " WHEN et.oid IS NOT NULL THEN " KETRAND_PG_NAME("et.typname")
                        " OPERATOR(pg_catalog.||) '[]'"
                      : " WHEN bt.typcategory OPERATOR(pg_catalog.=) 'A' THEN NULL") +
         " ELSE " KETRAND_PG_NAME("bt.typname") " END)";
}

const std::string& dictionaryQuery() {
  // The type a column holds: a domain's base type (through domains over
  // domains) with the base type's modifier, else the column's own.
#define KETRAND_PG_TYPE "bt.oid"
#define KETRAND_PG_MOD "COALESCE(dom.typmod, a.atttypmod)"
  // The type columns come from the type table, over the column's type.
  static const std::string otherName = otherTypeNameSql(KETRAND_PG_MOD, true);
  static const TypeInputs kTypeInputs = {KETRAND_PG_TYPE, KETRAND_PG_MOD, "bt.typlen",
                                         otherName.c_str()};
  static const std::string query =
      std::string("(SELECT owner, table_name, column_name, data_type, data_length, data_precision,"
      " data_scale, nullable,"
      " (pg_catalog.row_number() OVER (PARTITION BY owner, table_name"
      " ORDER BY attnum))::integer AS column_id"
      " FROM (SELECT"
      " " KETRAND_PG_NAME("n.nspname") "::varchar(128) AS owner,"
      " " KETRAND_PG_NAME("c.relname") "::varchar(128) AS table_name,"
      " " KETRAND_PG_NAME("a.attname") "::varchar(128) AS column_name,"
      " ") + dictionaryTypeColumns(kTypeInputs) + ","
      // A primary key's columns are always marked NOT NULL.
      " (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::varchar(1) AS nullable,"
      " a.attnum"
      " FROM pg_catalog.pg_attribute a"
      " JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
      " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
      " JOIN pg_catalog.pg_type t ON t.oid = a.atttypid"
      // A domain's chain down to its base type; a modifier can only sit on
      // the innermost domain.  The depth bound keeps a damaged catalog from
      // looping.
      " LEFT JOIN LATERAL (WITH RECURSIVE chain (typid, typmod, depth) AS ("
      " SELECT t.typbasetype, t.typtypmod, 1 WHERE t.typtype = 'd'"
      " UNION ALL SELECT d.typbasetype, d.typtypmod, chain.depth + 1"
      " FROM chain JOIN pg_catalog.pg_type d ON d.oid = chain.typid"
      " WHERE d.typtype = 'd' AND chain.depth <= 64)"
      " SELECT chain.typid, chain.typmod FROM chain ORDER BY chain.depth DESC LIMIT 1) dom"
      " ON true"
      " JOIN pg_catalog.pg_type bt ON bt.oid = COALESCE(dom.typid, a.atttypid)"
      " LEFT JOIN pg_catalog.pg_type et ON bt.typcategory = 'A' AND et.oid = bt.typelem"
      " WHERE c.relkind IN ('r', 'v', 'm', 'f', 'p') AND a.attnum > 0 AND NOT a.attisdropped"
      // The columns the account's privileges reach, as the server's own
      // information_schema.columns shows them.
      " AND (pg_catalog.pg_has_role(c.relowner, 'USAGE')"
      " OR pg_catalog.has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES'))"
      // A relation of the system schemas is listed only under a name that
      // no relation of another schema is listed under (a DNS server's
      // domains, a monitoring system's triggers), whoever may read that one.
      " AND (n.nspname NOT IN ('pg_catalog', 'information_schema') OR NOT EXISTS ("
      "SELECT FROM pg_catalog.pg_class oc"
      " JOIN pg_catalog.pg_namespace onsp ON onsp.oid = oc.relnamespace"
      " WHERE oc.relname IN (" KETRAND_PG_NAME("c.relname") "::pg_catalog.name,"
      " pg_catalog.lower(" KETRAND_PG_NAME("c.relname") ")::pg_catalog.name)"
      " AND " KETRAND_PG_NAME("oc.relname") " = " KETRAND_PG_NAME("c.relname")
      " AND oc.relkind IN ('r', 'v', 'm', 'f', 'p')"
      " AND onsp.nspname NOT IN ('pg_catalog', 'information_schema')))"
      KETRAND_PG_VIEW_END;
#undef KETRAND_PG_MOD
#undef KETRAND_PG_TYPE
  return query;
}

std::string dictionaryQueryNamed(const std::string& nameLiteral) {
  const std::string& query = dictionaryQuery();
  const size_t end = query.size() - std::strlen(KETRAND_PG_VIEW_END);
  // A reported name X comes from a relname X, or from the all-lower-case
  // relname that upper-cases to X: both candidates are index keys.
  return query.substr(0, end) + " AND c.relname IN (" + nameLiteral + ", pg_catalog.lower(" +
         nameLiteral + "::pg_catalog.text COLLATE pg_catalog.\"C\")::pg_catalog.name)" +
         query.substr(end);
}
#undef KETRAND_PG_VIEW_END

std::string reportedNameSql(const std::string& column) {
  // KETRAND_PG_NAME with the column put in at run time.
  static const std::string shape = KETRAND_PG_NAME("\x01");
  std::string out;
  for (char ch : shape) {
    if (ch == '\x01') {
      out += column;
    } else {
      out += ch;
    }
  }
  return out;
}
#undef KETRAND_PG_NAME


std::string rewriteDictionary(const std::string& sql) {
  // A name filter narrows the query only when its literal is one whole
  // plain string.
  static const ViewQueries kQueries = {
      followsRelation, []() { return std::string(dictionaryQuery()); },
      [](const std::string& lit) { return plainLiteral(lit) ? dictionaryQueryNamed(lit) : ""; }};
  return rewriteViewReferences(sql, scan(sql), "all_tab_columns", kQueries);
}

bool readLookup(const std::string& sql, Lookup& out) {
  return readViewLookup(sql, scan(sql), out);
}

bool opensCursor(const std::string& sql) {
  const std::vector<Token> toks = scan(sql);
  for (const Token& t : toks) {
    if (!significant(t)) continue;
    if (t.kind == Tok::Punct && sql[t.begin] == '(') continue;
    return t.kind == Tok::Word &&
           (equalsNoCase(sql, t.begin, t.end, "select") || equalsNoCase(sql, t.begin, t.end, "with") ||
            equalsNoCase(sql, t.begin, t.end, "values") || equalsNoCase(sql, t.begin, t.end, "table"));
  }
  return false;
}

}  // namespace pg
}  // namespace oci
