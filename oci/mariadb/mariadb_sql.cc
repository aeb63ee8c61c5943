// mariadb_sql.cc - the server-free helpers of the MariaDB engine: connect
// identifiers, the dictionary view over information_schema, statement
// sorting, result-column descriptions, value conversion and error codes.
#include "oci/mariadb/mariadb_sql.h"

#include <mysql.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace oci {
namespace my {

// The scanner and the literal helpers below depend on this mode: NO_BACKSLASH_ESCAPES makes a
// backslash an ordinary character and ANSI_QUOTES makes "..." an identifier. Under another mode a
// string could end elsewhere for the server than it does here, so change them together.
const char kSqlMode[] = "NO_BACKSLASH_ESCAPES,ANSI_QUOTES,NO_ENGINE_SUBSTITUTION";

namespace {

// A text shorter than the prefix compares unequal, since compare() cuts the count to what is
// there.
bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the half-open range [b, e) with word. Only the text is folded, so word must be given in
// lower case or it can never match.
bool equalsNoCase(const std::string& s, size_t b, size_t e, const char* word) {
  size_t n = std::strlen(word);
  if (e - b != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (lowerAscii(s[b + i]) != word[i]) return false;
  }
  return true;
}

// Callers test for a negative result; reading an IPv6 address uses it as a character test, not for
// the value.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes s into out; false on a broken escape or a NUL byte.
bool percentDecode(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // A '%' needs two more characters inside the text, so "%2" at the end is refused instead of
      // being read past.
      if (i + 2 >= s.size()) return false;
      int h = hexDigit(s[i + 1]);
      int l = hexDigit(s[i + 2]);
      if (h < 0 || l < 0) return false;
      c = static_cast<char>(h * 16 + l);
      i += 2;
    }
    // Comes after decoding so that "%00" is refused like a raw NUL.
    if (c == '\0') return false;
    out.push_back(c);
  }
  return true;
}

bool hostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

bool parseUnsigned(const std::string& s, unsigned long max, unsigned long& out) {
  // At most nine digits, so v stays below 1000000000 and cannot overflow even a 32-bit unsigned
  // long. out is written only on success.
  if (s.empty() || s.size() > 9) return false;
  unsigned long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > max) return false;
  out = v;
  return true;
}

void refuse(ErrorRecord& err, const char* why) { raise(err, Ora::CannotResolve, why); }

// ---- A small SQL scanner ---------------------------------------------------

enum class Tok { Space, Comment, Exec, Word, Quoted, String, Punct, Other };

// Tokens hold offsets into the scanned text, the end exclusive, and no copy of it; they mean
// something only beside the same string.
struct Token {
  Tok kind;
  size_t begin;
  size_t end;
};

// Bytes from 0x80 up count as letters, so a UTF-8 name stays one word. The parameter is unsigned
// because a signed char would make those bytes negative and fail the comparison.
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
      // A doubled quote stands for one quote inside the run: in 'it''s' both middle quotes are
      // skipped and the run ends at the last one.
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
  // Every branch below moves i forward by at least one byte, so the loop ends, and the tokens
  // cover the text without gaps or overlap.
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
      // The newline is left out of the comment and starts the next Space token. "--" followed by a
      // visible character, as in 5--3, is no comment and becomes two Punct tokens.
      kind = Tok::Comment;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const bool exec = (i + 2 < n && s[i + 2] == '!') ||
                        (i + 3 < n && (s[i + 2] == 'M' || s[i + 2] == 'm') && s[i + 3] == '!');
      size_t close = s.find("*/", i + 2);
      i = close == std::string::npos ? n : close + 2;
      kind = exec ? Tok::Exec : Tok::Comment;
    } else if (c == '"' || c == '`') {
      // The run ends only at the same kind of quote, so a backquote inside "..." or an apostrophe
      // inside `...` is plain content.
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
      // A number takes its letters and dots with it, so 1.5, 1e5 and 0x1F are one token each and
      // no part of them is mistaken for a word or for the '.' of a qualified name.
      kind = Tok::Other;
    } else {
      ++i;
      // One byte each, which lets callers recognise punctuation by comparing the byte at begin
      // alone.
      kind = Tok::Punct;
    }
    out.push_back({kind, b, i});
  }
  return out;
}

// Exec counts as significant because the server runs its content; it is not skipped like a comment
// when neighbours are looked up.
bool significant(const Token& t) { return t.kind != Tok::Space && t.kind != Tok::Comment; }

// Words that may follow a table in a FROM list without being its alias.
bool followsRelation(const std::string& s, const Token& t) {
  // The words are in lower case, as equalsNoCase needs. A keyword absent from this list is taken
  // for an alias by rewriteDictionary, which then adds none of its own.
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

// ---- Number helpers ---------------------------------------------------------

bool parseInt64(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  // One leading sign is stepped over; a sign alone is no number.
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  // strtoll would also accept leading blanks, so the digits are checked here first.
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
  // otherwise be read as its own. 9223372036854775808, one above the largest value, fails this
  // way.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

std::string oneLine(const std::string& message) {
  std::string out;
  bool blank = false;
  for (char c : message) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      // A blank is only remembered here and written before the next visible character. Runs thus
      // shrink to one space, and blanks at either end vanish: "\n a \r\n b\n" gives "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace

// ---- Connect identifiers ------------------------------------------------------

bool readSid(const std::string& sid, Target& target, ErrorRecord& err) {
  // Starts from the defaults, so nothing of an earlier identifier survives. After a false result
  // target may be partly filled and is not to be used.
  target = Target();
  size_t pos = 0;
  if (startsWith(sid, "mysql://")) {
    pos = std::strlen("mysql://");
  } else if (startsWith(sid, "mariadb://")) {
    pos = std::strlen("mariadb://");
  } else {
    raise(err, Ora::CannotResolve);
    return false;
  }
  // The authority ends at the first '/' or '?'. With neither, both finds give npos, the largest
  // value, and min keeps it.
  const size_t authorityEnd = std::min(sid.find('/', pos), sid.find('?', pos));
  const std::string authority =
      sid.substr(pos, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - pos);
  // Tested before the host is read, so credentials get their own message and not the one for a bad
  // character.
  if (authority.find('@') != std::string::npos) {
    refuse(err, "a MariaDB connect identifier may not hold a user name or password");
    return false;
  }
  // host, host:port, [v6], [v6]:port; the host may be left out when a
  // socket is given.
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) {
      refuse(err, "not a valid MariaDB connect identifier");
      return false;
    }
    // The brackets are dropped: "[::1]" closes at 4, and three characters from index 1 give "::1".
    target.host = authority.substr(1, close - 1);
    for (char c : target.host) {
      if (hexDigit(c) < 0 && c != ':' && c != '.') {
        refuse(err, "not a valid MariaDB connect identifier");
        return false;
      }
    }
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') {
        refuse(err, "not a valid MariaDB connect identifier");
        return false;
      }
      portText = rest.substr(1);
      // Tells "host:" from "host": an empty portText would keep the default port, while "-" fails
      // parseUnsigned and is refused.
      if (portText.empty()) portText = "-";
    }
    if (target.host.empty()) {
      refuse(err, "not a valid MariaDB connect identifier");
      return false;
    }
  } else {
    const size_t colon = authority.find(':');
    // Splits at the first colon, so an IPv6 address must stand in brackets; without them its
    // remainder is read as a port and fails.
    target.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) portText = "-";
    }
    for (char c : target.host) {
      if (!hostChar(c)) {
        refuse(err, "not a valid MariaDB connect identifier");
        return false;
      }
    }
  }
  if (!portText.empty()) {
    unsigned long port = 0;
    // parseUnsigned accepts 0, so it is ruled out separately; the port must be 1 to 65535.
    if (!parseUnsigned(portText, 65535, port) || port == 0) {
      refuse(err, "not a valid port");
      return false;
    }
    target.port = static_cast<unsigned>(port);
  }
  std::string path;
  std::string query;
  if (authorityEnd != std::string::npos) {
    // Searched from the end of the authority. If '?' itself ended it, there is no path and the
    // database stays empty.
    const size_t q = sid.find('?', authorityEnd);
    if (sid[authorityEnd] == '/') {
      path = sid.substr(authorityEnd + 1, q == std::string::npos ? std::string::npos
                                                                  : q - authorityEnd - 1);
    }
    if (q != std::string::npos) query = sid.substr(q + 1);
  }
  // The raw path is checked for '/' and '#' before decoding, so an escaped one passes as part of
  // the name. The size test runs last, on the decoded bytes.
  if (path.find('/') != std::string::npos || path.find('#') != std::string::npos ||
      !percentDecode(path, target.database) || target.database.size() > 64) {
    refuse(err, "not a valid database name");
    return false;
  }
  size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    size_t amp = query.find('&', start);
    const std::string item =
        query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    // One past the size marks the last item as done; "a=1&&b=2" yields an empty item in between,
    // which is skipped.
    start = amp == std::string::npos ? query.size() + 1 : amp + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    std::string key = item.substr(0, eq);
    // Upper case and '-' are folded first, so "SSL-Mode" and "ssl_mode" reach the same branch.
    for (char& c : key) c = c == '-' ? '_' : lowerAscii(c);
    std::string value;
    // Only the first '=' splits, so a value may hold more of them. A key without '=' is refused
    // even when the key is known.
    if (eq == std::string::npos || !percentDecode(item.substr(eq + 1), value)) {
      refuse(err, "a parameter of the MariaDB connect identifier has no valid value");
      return false;
    }
    if (key == "user" || key == "password" || key == "passwd") {
      refuse(err, "a MariaDB connect identifier may not hold a user name or password");
      return false;
    }
    if (key == "connect_timeout") {
      unsigned long seconds = 0;
      if (!parseUnsigned(value, 3600, seconds) || seconds == 0) {
        refuse(err, "connect_timeout must be 1 to 3600 seconds");
        return false;
      }
      target.timeoutSeconds = static_cast<unsigned>(seconds);
    } else if (key == "ssl_mode") {
      std::string v;
      for (char c : value) v.push_back(lowerAscii(c));
      if (v == "disabled") {
        target.tls = Target::Tls::Disabled;
      } else if (v == "preferred") {
        target.tls = Target::Tls::Default;
      } else if (v == "required") {
        target.tls = Target::Tls::Required;
      } else if (v == "verify_ca") {
        target.tls = Target::Tls::VerifyCa;
      } else if (v == "verify_identity") {
        target.tls = Target::Tls::VerifyIdentity;
      } else {
        refuse(err, "ssl-mode must be DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY");
        return false;
      }
    } else if (key == "ssl_ca") {
      if (value.empty()) {
        refuse(err, "ssl-ca names no file");
        return false;
      }
      // As with the other parameters, a second ssl_ca silently replaces the first.
      target.tlsCa = value;
    } else if (key == "socket") {
      if (value.empty()) {
        refuse(err, "socket names no path");
        return false;
      }
      target.socket = value;
    } else {
      refuse(err, "unknown parameter in the MariaDB connect identifier");
      return false;
    }
  }
  // Can only be decided after all parameters are read, since the socket that permits an empty host
  // is one of them.
  if (target.host.empty() && target.socket.empty()) {
    refuse(err, "a MariaDB connect identifier names a host or a socket");
    return false;
  }
  return true;
}

// ---- The dictionary --------------------------------------------------------------

namespace {

// SQL for the name the dictionary reports for column `col` (see
// reportedName): ASCII letters only, whatever the collation.  A name of
// ASCII characters only (as many characters as bytes) is upper-cased by
// UPPER, which then changes nothing but a to z; any other goes through
// one replacement per letter, so that é stays é.
std::string nameSql(const char* col) {
  // Three cases: a name with a capital stays ("Orders"); one whose characters and bytes are equal
  // in number goes through UPPER ("orders" to "ORDERS"); in "café", 4 characters but 5 bytes, only
  // a to z are replaced, giving "CAFé". The cast to BINARY makes the match tell upper from lower
  // case.
  const std::string c = col;
  std::string upper = "CAST(" + c + " AS BINARY)";
  for (char l = 'a'; l <= 'z'; ++l) {
    // Builds 26 nested REPLACE calls, 'a' innermost. They work on bytes, and the bytes of a
    // multi-byte UTF-8 character are all 0x80 or above, so none of them is taken for a letter.
    upper = "REPLACE(" + upper + ", '" + l + "', '" + static_cast<char>(l - 'a' + 'A') + "')";
  }
  return "(CASE WHEN CAST(" + c + " AS BINARY) REGEXP '[A-Z]' THEN CONVERT(" + c +
         " USING utf8mb4) WHEN CHAR_LENGTH(" + c + ") = LENGTH(" + c + ") THEN CONVERT(UPPER(" + c +
         ") USING utf8mb4) ELSE CONVERT(" + upper + " USING utf8mb4) END)";
}

// The part of the catalog query before its FROM, and the FROM over all
// columns.
const std::string& selectList() {
  // Opens a parenthesis that the caller closes, and expects the caller to supply a relation with
  // the alias c. Sizes and precisions here should stay in step with describeField: bit(10), for
  // example, is (10 + 7) DIV 8 = 2 bytes in both. Where a CASE has no ELSE, as for the precision
  // of a varchar, the column is NULL.
  static const std::string list =
      "(SELECT CAST(" + nameSql("c.TABLE_SCHEMA") + " AS CHAR(128)) AS owner,"
      " CAST(" + nameSql("c.TABLE_NAME") + " AS CHAR(128)) AS table_name,"
      " CAST(" + nameSql("c.COLUMN_NAME") + " AS CHAR(128)) AS column_name,"
      " CAST(CASE c.DATA_TYPE"
      " WHEN 'tinyint' THEN 'NUMBER' WHEN 'smallint' THEN 'NUMBER'"
      " WHEN 'mediumint' THEN 'NUMBER' WHEN 'int' THEN 'NUMBER' WHEN 'bigint' THEN 'NUMBER'"
      " WHEN 'decimal' THEN 'NUMBER' WHEN 'year' THEN 'NUMBER'"
      " WHEN 'float' THEN 'BINARY_FLOAT' WHEN 'double' THEN 'BINARY_DOUBLE'"
      " WHEN 'char' THEN 'CHAR' WHEN 'varchar' THEN 'VARCHAR2'"
      " WHEN 'enum' THEN 'VARCHAR2' WHEN 'set' THEN 'VARCHAR2'"
      " WHEN 'binary' THEN 'RAW' WHEN 'varbinary' THEN 'RAW' WHEN 'bit' THEN 'RAW'"
      " WHEN 'uuid' THEN 'RAW'"
      " WHEN 'tinytext' THEN 'CLOB' WHEN 'text' THEN 'CLOB' WHEN 'mediumtext' THEN 'CLOB'"
      " WHEN 'longtext' THEN 'CLOB' WHEN 'json' THEN 'CLOB'"
      " WHEN 'tinyblob' THEN 'BLOB' WHEN 'blob' THEN 'BLOB' WHEN 'mediumblob' THEN 'BLOB'"
      " WHEN 'longblob' THEN 'BLOB'"
      " WHEN 'date' THEN 'DATE'"
      " WHEN 'datetime' THEN CONCAT('TIMESTAMP(', COALESCE(c.DATETIME_PRECISION, 0), ')')"
      " WHEN 'timestamp' THEN CONCAT('TIMESTAMP(', COALESCE(c.DATETIME_PRECISION, 0),"
      " ') WITH LOCAL TIME ZONE')"
      " WHEN 'time' THEN CONCAT('INTERVAL DAY(2) TO SECOND(', COALESCE(c.DATETIME_PRECISION, 0),"
      " ')')"
      " ELSE UPPER(c.DATA_TYPE) END AS CHAR(128)) AS data_type,"
      " CAST(CASE"
      " WHEN c.DATA_TYPE IN ('tinyint', 'smallint', 'mediumint', 'int', 'bigint', 'decimal',"
      " 'year') THEN 22"
      " WHEN c.DATA_TYPE = 'float' THEN 4 WHEN c.DATA_TYPE = 'double' THEN 8"
      " WHEN c.DATA_TYPE IN ('char', 'varchar', 'enum', 'set', 'binary', 'varbinary')"
      " THEN c.CHARACTER_OCTET_LENGTH"
      " WHEN c.DATA_TYPE = 'bit' THEN (c.NUMERIC_PRECISION + 7) DIV 8"
      " WHEN c.DATA_TYPE = 'uuid' THEN 16"
      " WHEN c.DATA_TYPE IN ('tinytext', 'text', 'mediumtext', 'longtext', 'json', 'tinyblob',"
      " 'blob', 'mediumblob', 'longblob') THEN 4000"
      " WHEN c.DATA_TYPE = 'date' THEN 7"
      " WHEN c.DATA_TYPE IN ('datetime', 'timestamp') THEN"
      " (CASE WHEN COALESCE(c.DATETIME_PRECISION, 0) = 0 THEN 7 ELSE 11 END)"
      " WHEN c.DATA_TYPE = 'time' THEN 11"
      " ELSE COALESCE(c.CHARACTER_OCTET_LENGTH, 0) END AS SIGNED) AS data_length,"
      " CAST(CASE"
      " WHEN c.DATA_TYPE IN ('tinyint', 'smallint', 'mediumint', 'int', 'bigint', 'decimal')"
      " THEN c.NUMERIC_PRECISION"
      " WHEN c.DATA_TYPE = 'year' THEN 4 WHEN c.DATA_TYPE = 'time' THEN 2"
      " END AS SIGNED) AS data_precision,"
      " CAST(CASE"
      " WHEN c.DATA_TYPE IN ('tinyint', 'smallint', 'mediumint', 'int', 'bigint', 'year') THEN 0"
      " WHEN c.DATA_TYPE = 'decimal' THEN c.NUMERIC_SCALE"
      " WHEN c.DATA_TYPE IN ('datetime', 'timestamp', 'time') THEN COALESCE(c.DATETIME_PRECISION, 0)"
      " END AS SIGNED) AS data_scale,"
      " CAST(CASE WHEN c.IS_NULLABLE = 'NO' THEN 'N' ELSE 'Y' END AS CHAR(1)) AS nullable,"
      " CAST(c.ORDINAL_POSITION AS SIGNED) AS column_id"
      " FROM ";
  return list;
}

// A literal's text (quotes doubled) from its content.
std::string literal(const std::string& content) {
  std::string out = "'";
  for (char c : content) {
    out.push_back(c);
    // Doubling the quote is enough because kSqlMode makes the backslash ordinary; it's becomes
    // 'it''s'.
    if (c == '\'') out.push_back('\'');
  }
  return out + "'";
}

// True when text is one whole plain string literal: '...' with every
// quote inside doubled; its content goes to `content`.
bool closedLiteral(const std::string& text, std::string& content) {
  content.clear();
  // The shortest literal is the two quotes alone, whose content is empty.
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
    // A quote that is not doubled must be the last character; in 'a' or 'b' it comes too early and
    // the text is refused.
    return i + 1 == text.size();
  }
  // The text ran out with no closing quote, as in ''' where the last two count as one doubled
  // quote. content then holds a partial result that callers must ignore.
  return false;
}

}  // namespace

const std::string& dictionaryQuery() {
  // Built once, on first use, and handed out by reference. The added ')' closes the one selectList
  // opens, so the result can stand in a FROM list as a derived table.
  static const std::string query = selectList() + "information_schema.COLUMNS c)";
  return query;
}

std::string dictionaryQueryNamed(const std::string& nameLiteral) {
  std::string content;
  // An empty result means no narrowed view could be made; rewriteDictionary then uses the full
  // one.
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
  // "ORDERS" asks for ORDERS and orders. "Orders" holds a small letter, so only a table stored
  // under that very name can be reported so, and "T_1" gets two names while "123" folds to itself
  // and gets one.
  if (!lower && folded != content) names.push_back(folded);
  std::string from = "(";
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string lit = literal(names[i]);
    if (i > 0) from += " UNION ALL ";
    // The plain comparison lets the server look the table up by name; the binary one then drops
    // rows that only the collation considers equal.
    from += "SELECT * FROM information_schema.COLUMNS WHERE TABLE_NAME = " + lit +
            " AND CAST(TABLE_NAME AS BINARY) = CAST(" + lit + " AS BINARY)";
  }
  // The first ')' ends the inner relation, c is the alias selectList relies on, and the last ')'
  // closes the view.
  return selectList() + from + ") c)";
}

namespace {

// The string literal of "WHERE table_name = '...'" when those tokens
// follow toks[k] and are that WHERE's only condition (the end, ';', ')',
// ORDER or LIMIT comes next); empty otherwise.
std::string soleNameFilter(const std::string& sql, const std::vector<Token>& toks, size_t k) {
  // Holds the next significant tokens: WHERE, table_name, '=', the literal and whatever follows
  // it. Blanks and comments between them do not matter.
  const Token* next[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  size_t found = 0;
  for (size_t j = k + 1; j < toks.size() && found < 5; ++j) {
    if (significant(toks[j])) next[found++] = &toks[j];
  }
  // Four tokens make the whole condition; the fifth may be missing because the statement can end
  // there.
  if (found < 4) return "";
  if (next[0]->kind != Tok::Word || !equalsNoCase(sql, next[0]->begin, next[0]->end, "where"))
    return "";
  if (next[1]->kind != Tok::Word ||
      !equalsNoCase(sql, next[1]->begin, next[1]->end, "table_name"))
    return "";
  if (next[2]->kind != Tok::Punct || sql[next[2]->begin] != '=') return "";
  if (next[3]->kind != Tok::String) return "";
  const Token* after = next[4];
  // Narrowing is right only if no other condition follows. With "table_name = 'A' OR table_name =
  // 'B'", a view limited to A would lose the rows of B, so OR here leads to the full view.
  if (after != nullptr) {
    const bool ends = after->kind == Tok::Punct
                          ? (sql[after->begin] == ';' || sql[after->begin] == ')')
                          : after->kind == Tok::Word &&
                                (equalsNoCase(sql, after->begin, after->end, "order") ||
                                 equalsNoCase(sql, after->begin, after->end, "limit"));
    if (!ends) return "";
  }
  // Returned as written, quotes included; dictionaryQueryNamed undoes the doubling.
  return sql.substr(next[3]->begin, next[3]->end - next[3]->begin);
}

}  // namespace

std::string rewriteDictionary(const std::string& sql) {
  const std::vector<Token> toks = scan(sql);
  std::string out;
  out.reserve(sql.size());
  // Everything before this offset is already in out. Text between replacements is copied byte for
  // byte, so strings, comments and layout stay as they were.
  size_t copied = 0;
  for (size_t k = 0; k < toks.size(); ++k) {
    const Token& t = toks[k];
    // Only a bare word counts. The name inside a string, a comment or quotes has another token
    // kind and is left alone.
    if (t.kind != Tok::Word || !equalsNoCase(sql, t.begin, t.end, "all_tab_columns")) continue;
    const Token* prev = nullptr;
    // The decrement sits in the condition so that the unsigned index can reach 0 without wrapping.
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
    // A dot on either side makes the word part of a qualified name: in all_tab_columns.owner it
    // qualifies a column, and after a schema it names that schema's table. Neither is the bare
    // view.
    if (prev != nullptr && prev->kind == Tok::Punct && sql[prev->begin] == '.') continue;
    if (next != nullptr && next->kind == Tok::Punct && sql[next->begin] == '.') continue;
    // "all_tab_columns t" brings its own alias, while in "all_tab_columns where ..." the next word
    // belongs to the statement.
    const bool ownAlias =
        next != nullptr &&
        (next->kind == Tok::Quoted ||
         (next->kind == Tok::Word && (equalsNoCase(sql, next->begin, next->end, "as") ||
                                      !followsRelation(sql, *next))));
    out.append(sql, copied, t.begin - copied);
    // The statement's WHERE stays in place and still filters the rows; a name found here only
    // makes the view beneath it smaller.
    const std::string name = ownAlias ? std::string() : soleNameFilter(sql, toks, k);
    const std::string named = name.empty() ? std::string() : dictionaryQueryNamed(name);
    out += named.empty() ? dictionaryQuery() : named;
    // The server requires an alias for a derived table, and this one also keeps references such as
    // all_tab_columns.owner valid.
    if (!ownAlias) out += " all_tab_columns";
    copied = t.end;
  }
  out.append(sql, copied, std::string::npos);
  return out;
}

Kind classify(const std::string& sql) {
  const std::vector<Token> toks = scan(sql);
  Kind kind = Kind::Empty;
  // Stays true until a token other than a leading '(' has been seen; that token alone sets the
  // kind.
  bool first = true;
  bool any = false;
  for (const Token& t : toks) {
    // Refused wherever it stands, because the server would run text that this sorting has not
    // looked into.
    if (t.kind == Tok::Exec) return Kind::Refused;
    if (!significant(t)) continue;
    any = true;
    // Checked for every token, not just the first, since INTO comes late in a SELECT and sends its
    // result elsewhere. A quoted identifier of that name is a Quoted token and passes.
    if (t.kind == Tok::Word && equalsNoCase(sql, t.begin, t.end, "into")) return Kind::Refused;
    if (!first) continue;
    // Lets "(select 1) union (select 2)" be sorted by its first select.
    if (t.kind == Tok::Punct && sql[t.begin] == '(') continue;
    first = false;
    if (t.kind == Tok::Word && (equalsNoCase(sql, t.begin, t.end, "select") ||
                                equalsNoCase(sql, t.begin, t.end, "with") ||
                                equalsNoCase(sql, t.begin, t.end, "values"))) {
      // No return here: the rest of the statement must still be searched for INTO and executable
      // comments.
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
  // first is still set when there was nothing but blanks and comments, which is Empty, or nothing
  // but opening parentheses, which is Refused.
  return first ? (any ? Kind::Refused : Kind::Empty) : kind;
}

std::string reportedName(const std::string& name) {
  // The same rule as nameSql, applied to bytes: one ASCII capital keeps the name, otherwise only a
  // to z are raised. The two must agree, or a result column and its dictionary row would carry
  // different names.
  for (char ch : name) {
    if (ch >= 'A' && ch <= 'Z') return name;
  }
  std::string out = name;
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

// ---- Types and values ----------------------------------------------------------------

namespace {

// CHAR and BINARY, or TEXT and BLOB, arrive under the same type codes, so the character set number
// has to tell them apart.
bool isBinary(const FieldInfo& f) { return f.charset == 63; }

// Limits before the cast to 16 bits, where a length of 65536 would otherwise wrap to 0. A length
// of 0 becomes 1.
ub2 clampSize(unsigned long bytes) {
  if (bytes < 1) return 1;
  if (bytes > 32767) return 32767;
  return static_cast<ub2>(bytes);
}

}  // namespace

ColumnInfo describeField(const FieldInfo& f) {
  ColumnInfo c;
  c.nullable = (f.flags & NOT_NULL_FLAG) != 0 ? 0 : 1;
  c.scale = 0;
  const bool isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
  auto integer = [&c](sb2 precision) {
    c.type = SQLT_NUM;
    c.size = 22;
    c.precision = precision;
    c.scale = 0;
  };
  // Both timestamp kinds take their scale from the fractional digits, at most 6. The size is 7
  // without a fraction and 11 with one, the same as the dictionary's data_length.
  auto timestamp = [&c, &f](ub2 type) {
    c.type = type;
    c.scale = static_cast<sb1>(f.decimals <= 6 ? f.decimals : 6);
    c.size = c.scale == 0 ? 7 : 11;
  };
  switch (f.type) {
    case MYSQL_TYPE_TINY: integer(3); break;
    case MYSQL_TYPE_SHORT: integer(5); break;
    // The digits of the largest value: 16777215 has 8 unsigned, 8388607 has 7 signed. For the
    // 32-bit type both limits have 10, so it needs no such choice.
    case MYSQL_TYPE_INT24: integer(isUnsigned ? 8 : 7); break;
    case MYSQL_TYPE_LONG: integer(10); break;
    case MYSQL_TYPE_LONGLONG: integer(isUnsigned ? 20 : 19); break;
    case MYSQL_TYPE_YEAR: integer(4); break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: {
      c.type = SQLT_NUM;
      c.size = 22;
      // The length is a display width that counts the point and the sign. A signed DECIMAL(10,2)
      // has 12, less one for each, which gives 10; an unsigned DECIMAL(10,0) has 10 and loses
      // nothing.
      long precision = static_cast<long>(f.length) - (f.decimals > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
      c.precision = static_cast<sb2>(precision < 1 ? 1 : precision > 65 ? 65 : precision);
      c.scale = static_cast<sb1>(f.decimals <= 38 ? f.decimals : 38);
      break;
    }
    case MYSQL_TYPE_FLOAT:
      c.type = SQLT_IBFLOAT;
      c.size = 4;
      break;
    case MYSQL_TYPE_DOUBLE:
      c.type = SQLT_IBDOUBLE;
      c.size = 8;
      break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      c.type = SQLT_DAT;
      c.size = 7;
      break;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2: timestamp(SQLT_TIMESTAMP); break;
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2: timestamp(SQLT_TIMESTAMP_LTZ); break;
    case MYSQL_TYPE_BIT:
      c.type = SQLT_BIN;
      c.size = clampSize((f.length + 7) / 8);
      break;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
      if (isBinary(f)) {
        c.type = SQLT_BIN;
      } else if (f.type == MYSQL_TYPE_STRING && (f.flags & (ENUM_FLAG | SET_FLAG)) == 0) {
        c.type = SQLT_AFC;
      } else {
        c.type = SQLT_CHR;
      }
      c.size = clampSize(f.length);
      break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
      c.type = isBinary(f) ? SQLT_BIN : SQLT_CHR;
      // A fixed size whatever the column can hold, equal to the data_length the dictionary gives
      // for these types.
      c.size = 4000;
      break;
    case MYSQL_TYPE_GEOMETRY:
      c.type = SQLT_BIN;
      c.size = 4000;
      break;
    case MYSQL_TYPE_NULL:
      c.type = SQLT_CHR;
      c.size = 1;
      break;
    default:  // TIME and every type without a counterpart
      c.type = SQLT_CHR;
      c.size = f.type == MYSQL_TYPE_TIME || f.type == MYSQL_TYPE_TIME2 ? clampSize(f.length) : 4000;
      break;
  }
  return c;
}

Fetch fetchKind(const FieldInfo& f) {
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
      // An unsigned BIGINT goes up to 18446744073709551615, beyond a signed 64-bit integer, so the
      // sign decides how the value is fetched.
      return (f.flags & UNSIGNED_FLAG) != 0 ? Fetch::Unsigned : Fetch::Integer;
    // Fetched as signed whatever its flags say, since four digits fit either way.
    case MYSQL_TYPE_YEAR: return Fetch::Integer;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: return Fetch::Real;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return Fetch::Decimal;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: return Fetch::Date;
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_GEOMETRY: return Fetch::Bytes;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
      return isBinary(f) ? Fetch::Bytes : Fetch::Text;
    // DATETIME, TIMESTAMP, TIME, ENUM and SET end here with the types not named above, and
    // convertText passes their text on unchanged.
    default: return Fetch::Text;
  }
}

Value convertText(Fetch kind, const char* p, unsigned long len) {
  Value v;
  v.kind = Value::Text;
  // Takes the length from the caller instead of looking for a terminator, so NUL bytes inside
  // binary values are kept.
  v.bytes.assign(p, len);
  switch (kind) {
    case Fetch::Decimal: {
      int64_t n = 0;
      // Only a whole number that fits 64 bits becomes an Integer. "42" does; "42.00" and a number
      // of 25 digits stay Text, so no digit is lost.
      if (parseInt64(v.bytes, n)) {
        v.kind = Value::Integer;
        v.integer = n;
        v.bytes.clear();
      }
      break;
    }
    case Fetch::Date:
      // Adds midnight to a plain date: "2024-01-31" becomes "2024-01-31 00:00:00". The length is
      // tested first, which keeps p[4] and p[7] inside the buffer; any other shape is passed on as
      // it came.
      if (len == 10 && p[4] == '-' && p[7] == '-') v.bytes += " 00:00:00";
      break;
    case Fetch::Bytes: v.kind = Value::Bytes; break;
    default: break;
  }
  return v;
}

// ---- Error codes ---------------------------------------------------------------------

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

void setServerError(ErrorRecord& err, unsigned number, const char* sqlstate,
                    const std::string& message, bool connectionLost) {
  struct Mapping {
    unsigned number;
    Ora code;
  };
  // Searched from the top with the first match taken, so a number should appear once.
  static const Mapping kMappings[] = {
      {1146, Ora::NoSuchTable},
      {1049, Ora::NoSuchTable},
      {1054, Ora::InvalidIdentifier},
      {1305, Ora::InvalidIdentifier},
      {1064, Ora::InvalidSql},
      {1065, Ora::InvalidSql},
      {1142, Ora::InsufficientPrivileges},
      {1143, Ora::InsufficientPrivileges},
      {1044, Ora::InsufficientPrivileges},
      {1227, Ora::InsufficientPrivileges},
      {1792, Ora::ReadOnly},
      {1365, Ora::DivisorIsZero},
      {1317, Ora::Cancelled},
      {1969, Ora::Cancelled},
      {2006, Ora::ConnectionLost},
      {2013, Ora::ConnectionLost},
      {2055, Ora::ConnectionLost},
  };
  Ora code = Ora::ForeignMessage;
  // The caller's flag outranks the number: once the connection is gone, that is reported even if
  // the number has an entry of its own in the table.
  if (connectionLost) {
    code = Ora::ConnectionLost;
  } else {
    for (const Mapping& m : kMappings) {
      if (m.number == number) {
        code = m.code;
        break;
      }
    }
  }
  // An error without a counterpart is named, so that it can be looked up.
  std::string note;
  if (code == Ora::ForeignMessage) {
    note = "MariaDB error " + std::to_string(number);
    // With number 1205 and state HY000 the note reads "MariaDB error 1205, SQLSTATE HY000"; a null
    // or empty state leaves the second part out.
    if (sqlstate != nullptr && *sqlstate != '\0') note += std::string(", SQLSTATE ") + sqlstate;
  }
  raiseReply(err, code, oneLine(message), note);
}

void setConnectError(ErrorRecord& err, unsigned number, const std::string& message,
                     const std::string& password) {
  // These refusals are raised without the server's text and before it is looked at, so every
  // failed logon reads the same.
  if (number == 1045 || number == 1698 || number == 1524 || number == 1251) {
    raise(err, Ora::LogonDenied);
    return;
  }
  Ora code = Ora::ProtocolAdapter;
  // A timeout has no number of its own in the chain below, so it is recognised by the message; 110
  // is Linux's ETIMEDOUT.
  const bool timedOut = contains(message, "(110)") || contains(message, "errno 110") ||
                        contains(message, "system error: 110") || contains(message, "timed out") ||
                        contains(message, "timeout");
  if (number == 1044) {
    code = Ora::LogonDenied;  // the account may not use the database
  } else if (number == 1049) {
    // While connecting, an unknown database means that the identifier named a wrong one, so the
    // code differs from the NoSuchTable that setServerError gives for the same number.
    code = Ora::UnknownService;
  } else if (timedOut) {
    // Must come before 2002 and 2003, which can carry a timeout in their text and would otherwise
    // be reported as a missing listener.
    code = Ora::ConnectTimeout;
  } else if (number == 2005) {
    code = Ora::UnknownHost;
  } else if (number == 2002 || number == 2003) {
    code = Ora::NoListener;
  }
  const std::string detail = oneLine(message);
  // A detail that contains the password is dropped whole. The empty password needs its own test,
  // because find() locates an empty string in any text and every detail would be lost.
  const bool quotable = password.empty() || detail.find(password) == std::string::npos;
  raiseReply(err, code, quotable ? detail : std::string());
}

}  // namespace my
}  // namespace oci
