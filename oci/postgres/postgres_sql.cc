// postgres_sql.cc - the server-free helpers of the PostgreSQL engine:
// connect identifiers, the dictionary view over the catalog, statement
// sorting, type descriptions, value conversion and error codes.
#include "oci/postgres/postgres_sql.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace oci {
namespace pg {

namespace {

// ---- Connect identifiers ---------------------------------------------------

const char kSidUnresolved[] = "TNS:could not resolve the connect identifier specified";

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// ---- A small SQL scanner ---------------------------------------------------

enum class Tok { Space, Comment, Word, Quoted, String, Dollar, Punct, Other };

struct Token {
  Tok kind;
  size_t begin;
  size_t end;
};

bool wordStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool wordPart(unsigned char c) { return wordStart(c) || (c >= '0' && c <= '9') || c == '$'; }

bool equalsNoCase(const std::string& s, size_t b, size_t e, const char* word) {
  size_t n = std::strlen(word);
  if (e - b != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[b + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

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

bool significant(const Token& t) { return t.kind != Tok::Space && t.kind != Tok::Comment; }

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

// ---- Number helpers ---------------------------------------------------------

bool parseInt64(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes of hex text (pairs of digits, hyphens skipped when
// allowed); false on any other character or an odd digit count.
bool decodeHex(const char* p, size_t len, bool hyphens, std::string& out) {
  int high = -1;
  for (size_t i = 0; i < len; ++i) {
    if (hyphens && p[i] == '-' && high < 0) continue;
    int d = hexDigit(p[i]);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  return high < 0;
}

std::string oneLine(const std::string& message) {
  std::string out;
  bool blank = false;
  for (char c : message) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

// ---- Connect identifiers ------------------------------------------------------

bool readSid(const std::string& sid, std::string& uri, bool& connectTimeoutSet,
             std::string& options, ErrorRecord& err) {
  connectTimeoutSet = false;
  options.clear();
  size_t authority = 0;
  if (startsWith(sid, "postgresql://")) {
    uri = sid;
    authority = std::strlen("postgresql://");
  } else if (startsWith(sid, "postgres://")) {
    uri = sid;
    authority = std::strlen("postgres://");
  } else if (startsWith(sid, "//")) {
    uri = "postgresql:" + sid;
    authority = std::strlen("postgresql://");
  } else {
    setError(err, 12154, kSidUnresolved);
    return false;
  }
  // libpq takes everything before an '@' that precedes the first '/' as
  // a user name and password.
  size_t slash = uri.find('/', authority);
  size_t at = uri.find('@', authority);
  if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
    setError(err, 12154, std::string(kSidUnresolved) +
                             " (a PostgreSQL connect identifier may not hold a user name or "
                             "password)");
    return false;
  }
  char* parseError = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(uri.c_str(), &parseError);
  if (parsed == nullptr) {
    // libpq's message quotes the identifier; it is not passed on.
    if (parseError != nullptr) PQfreemem(parseError);
    setError(err, 12154, std::string(kSidUnresolved) + " (not a valid PostgreSQL URI)");
    return false;
  }
  bool credentials = false;
  for (PQconninfoOption* o = parsed; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    if (std::strcmp(o->keyword, "user") == 0 || std::strcmp(o->keyword, "password") == 0) {
      credentials = true;
    } else if (std::strcmp(o->keyword, "connect_timeout") == 0) {
      connectTimeoutSet = true;
    } else if (std::strcmp(o->keyword, "options") == 0) {
      options = o->val;
    }
  }
  PQconninfoFree(parsed);
  if (credentials) {
    setError(err, 12154, std::string(kSidUnresolved) +
                             " (a PostgreSQL connect identifier may not hold a user name or "
                             "password)");
    return false;
  }
  return true;
}

// ---- The dictionary --------------------------------------------------------------

// The close of the catalog query, after its last condition.
#define KETRAND_PG_VIEW_END ") ketrand_columns)"

const std::string& dictionaryQuery() {
  // Names: stored all in lower case (unquoted) are upper-cased, others
  // kept; ASCII letters only, whatever the database's locale.
#define KETRAND_PG_NAME(col)                                                          \
  "(CASE WHEN " col "::text COLLATE \"C\" = pg_catalog.lower(" col "::text COLLATE \"C\") " \
  "THEN pg_catalog.upper(" col "::text COLLATE \"C\") ELSE " col "::text END)"
  static const std::string query =
      "(SELECT owner, table_name, column_name, data_type, data_length, data_precision,"
      " data_scale, nullable,"
      " (pg_catalog.row_number() OVER (PARTITION BY owner, table_name"
      " ORDER BY attnum))::integer AS column_id"
      " FROM (SELECT"
      " " KETRAND_PG_NAME("n.nspname") "::varchar(128) AS owner,"
      " " KETRAND_PG_NAME("c.relname") "::varchar(128) AS table_name,"
      " " KETRAND_PG_NAME("a.attname") "::varchar(128) AS column_name,"
      " (CASE"
      " WHEN a.atttypid IN (20, 21, 23, 1700) THEN 'NUMBER'"
      " WHEN a.atttypid = 700 THEN 'BINARY_FLOAT'"
      " WHEN a.atttypid = 701 THEN 'BINARY_DOUBLE'"
      " WHEN a.atttypid = 1043 AND a.atttypmod >= 4 THEN 'VARCHAR2'"
      " WHEN a.atttypid = 1042 AND a.atttypmod >= 4 THEN 'CHAR'"
      " WHEN a.atttypid IN (25, 1043) THEN 'CLOB'"
      " WHEN a.atttypid = 17 THEN 'BLOB'"
      " WHEN a.atttypid = 1082 THEN 'DATE'"
      " WHEN a.atttypid = 1114 THEN 'TIMESTAMP(' ||"
      " (CASE WHEN a.atttypmod < 0 THEN 6 ELSE a.atttypmod END) || ')'"
      " WHEN a.atttypid = 1184 THEN 'TIMESTAMP(' ||"
      " (CASE WHEN a.atttypmod < 0 THEN 6 ELSE a.atttypmod END) || ') WITH TIME ZONE'"
      " WHEN a.atttypid = 2950 THEN 'RAW'"
      " WHEN a.atttypid = 16 THEN 'BOOLEAN'"
      " ELSE pg_catalog.upper(pg_catalog.format_type(a.atttypid, a.atttypmod) COLLATE \"C\")"
      " END)::text AS data_type,"
      " (CASE"
      " WHEN a.atttypid IN (20, 21, 23, 1700) THEN 22"
      " WHEN a.atttypid = 700 THEN 4"
      " WHEN a.atttypid = 701 THEN 8"
      " WHEN a.atttypid IN (1042, 1043) AND a.atttypmod >= 4 THEN a.atttypmod - 4"
      " WHEN a.atttypid IN (17, 25, 1043) THEN 4000"
      " WHEN a.atttypid = 1082 THEN 7"
      " WHEN a.atttypid = 1114 THEN (CASE WHEN a.atttypmod = 0 THEN 7 ELSE 11 END)"
      " WHEN a.atttypid = 1184 THEN 13"
      " WHEN a.atttypid = 2950 THEN 16"
      " WHEN a.atttypid = 16 THEN 1"
      " WHEN t.typlen > 0 THEN t.typlen"
      " ELSE 0 END)::integer AS data_length,"
      " (CASE"
      " WHEN a.atttypid = 21 THEN 5"
      " WHEN a.atttypid = 23 THEN 10"
      " WHEN a.atttypid = 20 THEN 19"
      " WHEN a.atttypid = 1700 AND a.atttypmod >= 4 THEN ((a.atttypmod - 4) >> 16) & 65535"
      " END)::integer AS data_precision,"
      " (CASE"
      " WHEN a.atttypid IN (20, 21, 23) THEN 0"
      " WHEN a.atttypid = 1700 AND a.atttypmod >= 4 THEN"
      " (((a.atttypmod - 4) & 2047) # 1024) - 1024"
      " WHEN a.atttypid IN (1114, 1184) THEN"
      " (CASE WHEN a.atttypmod < 0 THEN 6 ELSE a.atttypmod END)"
      " END)::integer AS data_scale,"
      // A primary key's columns are always marked NOT NULL.
      " (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::varchar(1) AS nullable,"
      " a.attnum"
      " FROM pg_catalog.pg_attribute a"
      " JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
      " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
      " JOIN pg_catalog.pg_type t ON t.oid = a.atttypid"
      " WHERE c.relkind IN ('r', 'v', 'm', 'f', 'p') AND a.attnum > 0 AND NOT a.attisdropped"
      " AND (pg_catalog.has_table_privilege(c.oid,"
      " 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER')"
      " OR pg_catalog.has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, REFERENCES'))"
      KETRAND_PG_VIEW_END;
#undef KETRAND_PG_NAME
  return query;
}

std::string dictionaryQueryNamed(const std::string& nameLiteral) {
  const std::string& query = dictionaryQuery();
  const size_t end = query.size() - std::strlen(KETRAND_PG_VIEW_END);
  // A reported name X comes from a relname X, or from the all-lower-case
  // relname that upper-cases to X: both candidates are index keys.
  return query.substr(0, end) + " AND c.relname IN (" + nameLiteral + ", pg_catalog.lower(" +
         nameLiteral + "::text COLLATE \"C\")::name)" + query.substr(end);
}
#undef KETRAND_PG_VIEW_END

namespace {

// True when text is one whole plain string literal: '...' with every
// quote inside doubled.
bool closedLiteral(const std::string& text) {
  if (text.size() < 2 || text[0] != '\'') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '\'') continue;
    if (i + 1 < text.size() && text[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i + 1 == text.size();
  }
  return false;
}

// The string literal of "WHERE table_name = '...'" when those tokens
// follow toks[k] and are that WHERE's only condition (the end, ';', ')',
// ORDER or LIMIT comes next); empty otherwise.  Only then is the
// condition one that every row of the result meets.
std::string soleNameFilter(const std::string& sql, const std::vector<Token>& toks, size_t k) {
  const Token* next[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  size_t found = 0;
  for (size_t j = k + 1; j < toks.size() && found < 5; ++j) {
    if (significant(toks[j])) next[found++] = &toks[j];
  }
  if (found < 4) return "";
  if (next[0]->kind != Tok::Word || !equalsNoCase(sql, next[0]->begin, next[0]->end, "where"))
    return "";
  if (next[1]->kind != Tok::Word ||
      !equalsNoCase(sql, next[1]->begin, next[1]->end, "table_name"))
    return "";
  if (next[2]->kind != Tok::Punct || sql[next[2]->begin] != '=') return "";
  if (next[3]->kind != Tok::String) return "";
  const std::string literal = sql.substr(next[3]->begin, next[3]->end - next[3]->begin);
  if (!closedLiteral(literal)) return "";
  const Token* after = next[4];
  if (after != nullptr) {
    const bool ends = after->kind == Tok::Punct
                          ? (sql[after->begin] == ';' || sql[after->begin] == ')')
                          : after->kind == Tok::Word &&
                                (equalsNoCase(sql, after->begin, after->end, "order") ||
                                 equalsNoCase(sql, after->begin, after->end, "limit"));
    if (!ends) return "";
  }
  return literal;
}

}  // namespace

std::string rewriteDictionary(const std::string& sql) {
  const std::vector<Token> toks = scan(sql);
  std::string out;
  out.reserve(sql.size());
  size_t copied = 0;
  for (size_t k = 0; k < toks.size(); ++k) {
    const Token& t = toks[k];
    if (t.kind != Tok::Word || !equalsNoCase(sql, t.begin, t.end, "all_tab_columns")) continue;
    // Neighbours: qualified names and column references are left alone.
    const Token* prev = nullptr;
    for (size_t j = k; j-- > 0;) {
      if (significant(toks[j])) {
        prev = &toks[j];
        break;
      }
    }
    const Token* next = nullptr;
    for (size_t j = k + 1; j < toks.size(); ++j) {
      if (significant(toks[j])) {
        next = &toks[j];
        break;
      }
    }
    if (prev != nullptr && prev->kind == Tok::Punct && sql[prev->begin] == '.') continue;
    if (next != nullptr && next->kind == Tok::Punct && sql[next->begin] == '.') continue;
    bool ownAlias = next != nullptr &&
                    (next->kind == Tok::Quoted ||
                     (next->kind == Tok::Word && (equalsNoCase(sql, next->begin, next->end, "as") ||
                                                  !followsRelation(sql, *next))));
    out.append(sql, copied, t.begin - copied);
    const std::string name = ownAlias ? std::string() : soleNameFilter(sql, toks, k);
    out += name.empty() ? dictionaryQuery() : dictionaryQueryNamed(name);
    if (!ownAlias) out += " all_tab_columns";
    copied = t.end;
  }
  out.append(sql, copied, std::string::npos);
  return out;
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

// ---- Types and values ----------------------------------------------------------------

int bytesPerChar(const std::string& encoding) {
  static const char* const kSingleByte[] = {"SQL_ASCII", "LATIN", "WIN", "ISO_8859", "KOI8"};
  for (const char* prefix : kSingleByte) {
    if (startsWith(encoding, prefix)) return 1;
  }
  return 4;
}

ColumnInfo describeType(unsigned oid, int typmod, int perChar) {
  if (perChar < 1) perChar = 1;
  if (perChar > 4) perChar = 4;
  auto textSize = [perChar](long chars) -> ub2 {
    long bytes = chars * perChar;
    if (bytes < 1) bytes = 1;
    if (bytes > 32767) bytes = 32767;
    return static_cast<ub2>(bytes);
  };
  ColumnInfo c;
  c.scale = 0;
  switch (oid) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      c.type = SQLT_NUM;
      c.size = 22;
      c.precision = oid == kInt2 ? 5 : oid == kInt8 ? 19 : 10;
      c.scale = 0;
      break;
    case kNumeric:
      c.type = SQLT_NUM;
      c.size = 22;
      if (typmod >= 4) {
        int m = typmod - 4;
        c.precision = static_cast<sb2>((m >> 16) & 0xffff);
        c.scale = static_cast<sb1>(((m & 0x7ff) ^ 0x400) - 0x400);
      } else {
        c.precision = 0;
        c.scale = -127;
      }
      break;
    case kFloat4:
      c.type = SQLT_IBFLOAT;
      c.size = 4;
      break;
    case kFloat8:
      c.type = SQLT_IBDOUBLE;
      c.size = 8;
      break;
    case kVarchar:
      c.type = SQLT_CHR;
      c.size = typmod >= 4 ? textSize(typmod - 4) : 4000;
      break;
    case kBpchar:
      c.type = typmod >= 4 ? SQLT_AFC : SQLT_CHR;
      c.size = typmod >= 4 ? textSize(typmod - 4) : 4000;
      break;
    case kChar:
      c.type = SQLT_AFC;
      c.size = 1;
      break;
    case kName:
      c.type = SQLT_CHR;
      c.size = 64;
      break;
    case kBytea:
      c.type = SQLT_BIN;
      c.size = 4000;
      break;
    case kUuid:
      c.type = SQLT_BIN;
      c.size = 16;
      break;
    case kDate:
      c.type = SQLT_DAT;
      c.size = 7;
      break;
    case kTimestamp:
      c.type = SQLT_TIMESTAMP;
      c.scale = static_cast<sb1>(typmod < 0 ? 6 : typmod);
      c.size = c.scale == 0 ? 7 : 11;
      break;
    case kTimestamptz:
      c.type = SQLT_TIMESTAMP_TZ;
      c.scale = static_cast<sb1>(typmod < 0 ? 6 : typmod);
      c.size = 13;
      break;
    case kBool:
      c.type = SQLT_BOL;
      c.size = 1;
      break;
    default:  // text and every type without a counterpart
      c.type = SQLT_CHR;
      c.size = 4000;
      break;
  }
  return c;
}

std::string reportedName(const std::string& name) {
  for (char ch : name) {
    if (ch >= 'A' && ch <= 'Z') return name;
  }
  std::string out = name;
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

Value convertValue(unsigned oid, const char* text, int len) {
  Value v;
  const std::string s(text, len > 0 ? static_cast<size_t>(len) : 0);
  v.kind = Value::Text;
  v.bytes = s;
  switch (oid) {
    case kBool:
      if (s == "t" || s == "f") {
        v.kind = Value::Integer;
        v.integer = s == "t" ? 1 : 0;
        v.bytes.clear();
      }
      break;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kNumeric: {
      int64_t n = 0;
      if (parseInt64(s, n)) {
        v.kind = Value::Integer;
        v.integer = n;
        v.bytes.clear();
      }
      break;
    }
    case kFloat4:
    case kFloat8: {
      char* end = nullptr;
      double d = std::strtod(s.c_str(), &end);
      if (!s.empty() && end == s.c_str() + s.size()) {
        v.kind = Value::Real;
        v.real = d;
        v.bytes.clear();
      }
      break;
    }
    case kBytea: {
      std::string bytes;
      if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x' &&
          decodeHex(s.data() + 2, s.size() - 2, false, bytes)) {
        v.kind = Value::Bytes;
        v.bytes = bytes;
      }
      break;
    }
    case kUuid: {
      std::string bytes;
      if (decodeHex(s.data(), s.size(), true, bytes) && bytes.size() == 16) {
        v.kind = Value::Bytes;
        v.bytes = bytes;
      }
      break;
    }
    case kDate:
      if (s.size() == 10 && s[4] == '-' && s[7] == '-') v.bytes = s + " 00:00:00";
      break;
    default:
      break;
  }
  return v;
}

// ---- Error codes ---------------------------------------------------------------------

void setServerError(ErrorRecord& err, const char* sqlstate, const std::string& message,
                    bool connectionLost) {
  struct Mapping {
    const char* state;  // full code, or a two-letter class
    sb4 code;
    const char* text;
  };
  static const Mapping kMappings[] = {
      {"42P01", 942, "table or view does not exist"},
      {"3F000", 942, "table or view does not exist"},
      {"42703", 904, "invalid identifier"},
      {"42883", 904, "invalid identifier"},
      {"42601", 900, "invalid SQL statement"},
      {"42501", 1031, "insufficient privileges"},
      {"25006", 16000, "database or pluggable database open for read-only access"},
      {"22012", 1476, "divisor is equal to zero"},
      {"22P02", 1722, "invalid number"},
      {"57014", 1013, "user requested cancel of current operation"},
      {"34000", 1001, "invalid cursor"},
      {"25P02", 1002, "fetch out of sequence"},
      {"57P01", 3113, "end-of-file on communication channel"},
      {"57P02", 3113, "end-of-file on communication channel"},
      {"57P03", 3113, "end-of-file on communication channel"},
      {"08", 3113, "end-of-file on communication channel"},
  };
  const std::string detail = oneLine(message);
  const std::string state = sqlstate != nullptr ? sqlstate : "";
  sb4 code = 28500;
  std::string text = "connection from ORACLE to a non-Oracle system returned this message";
  if (connectionLost) {
    code = 3113;
    text = "end-of-file on communication channel";
  } else {
    for (const Mapping& m : kMappings) {
      if (state.compare(0, std::strlen(m.state), m.state) == 0 && !state.empty()) {
        code = m.code;
        text = m.text;
        break;
      }
    }
  }
  if (!detail.empty()) text += ": " + detail;
  if (code == 28500 && !state.empty()) text += " (SQLSTATE " + state + ")";
  setError(err, code, text);
}

void setConnectError(ErrorRecord& err, const std::string& message, bool authFailed,
                     const std::string& password) {
  if (authFailed || contains(message, "password authentication failed") ||
      contains(message, "authentication failed for user") ||
      contains(message, "no pg_hba.conf entry") ||
      (contains(message, "role \"") && contains(message, "does not exist"))) {
    setError(err, 1017, "invalid username/password; logon denied");
    return;
  }
  sb4 code = 12560;
  std::string text = "TNS:protocol adapter error";
  if (contains(message, "database \"") && contains(message, "does not exist")) {
    code = 12514;
    text = "TNS:listener does not currently know of service requested in connect descriptor";
  } else if (contains(message, "Connection refused")) {
    code = 12541;
    text = "TNS:no listener";
  } else if (contains(message, "could not translate host name")) {
    code = 12545;
    text = "Connect failed because target host or object does not exist";
  } else if (contains(message, "timeout expired")) {
    code = 12170;
    text = "TNS:Connect timeout occurred";
  }
  const std::string detail = oneLine(message);
  if (!detail.empty() && (password.empty() || detail.find(password) == std::string::npos)) {
    text += ": " + detail;
  }
  setError(err, code, text);
}

}  // namespace pg
}  // namespace oci
