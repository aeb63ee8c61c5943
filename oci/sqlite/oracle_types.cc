// oracle_types.cc - owns the type table that turns a declared SQLite
// column type into the vendor's dictionary entry and describe codes; see
// oracle_types.h.
#include "oci/sqlite/oracle_types.h"

#include <vector>

namespace oci {

namespace {

// A declared type taken apart: upper-cased with every blank removed, then
// split into the words before the parenthesis, the comma-separated
// arguments inside it, and whatever follows it (the WITH TIME ZONE of a
// timestamp).  `key` is head + tail.
struct Declared {
  std::string compact;  // the whole declaration, upper-cased, no blanks
  std::string key;
  bool hasArgs = false;
  bool wellFormed = true;  // false for an unclosed parenthesis
  std::vector<std::string> args;
};

// True for the blanks that declarations may hold between words.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Takes a declaration (null reads as empty) apart; see Declared.
Declared takeApart(const char* declared) {
  Declared d;
  for (const char* p = declared ? declared : ""; *p != '\0'; ++p) {
    char c = *p;
    if (isBlank(c)) continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    d.compact.push_back(c);
  }
  std::string::size_type open = d.compact.find('(');
  if (open == std::string::npos) {
    d.key = d.compact;
    return d;
  }
  std::string::size_type close = d.compact.find(')', open);
  if (close == std::string::npos) {
    d.wellFormed = false;
    return d;
  }
  d.hasArgs = true;
  d.key = d.compact.substr(0, open) + d.compact.substr(close + 1);
  std::string inside = d.compact.substr(open + 1, close - open - 1);
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type comma = inside.find(',', start);
    d.args.push_back(inside.substr(start, comma == std::string::npos ? std::string::npos
                                                                      : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return d;
}

// Reads a whole argument as a decimal number of at most nine digits, with
// a sign only when `signedOk`.  False for anything else.
bool number(const std::string& s, bool signedOk, long long& out) {
  std::string::size_type i = 0;
  bool negative = false;
  if (signedOk && i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i == s.size() || s.size() - i > 9) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = negative ? -v : v;
  return true;
}

// Reads a length argument "n", "nBYTE" or "nCHAR"; `chars` tells whether
// the length counts characters (four bytes each at most).
bool lengthArg(const std::string& s, long long& n, bool& chars) {
  chars = false;
  std::string digits = s;
  auto endsWith = [&digits](const char* word, std::string::size_type len) {
    return digits.size() > len && digits.compare(digits.size() - len, len, word) == 0;
  };
  if (endsWith("BYTE", 4)) {
    digits.resize(digits.size() - 4);
  } else if (endsWith("CHAR", 4)) {
    digits.resize(digits.size() - 4);
    chars = true;
  }
  return number(digits, false, n);
}

// True when part occurs in s.
bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Entries without precision or scale, and the two number families.
OracleType make(const char* dataType, long long length) {
  OracleType t;
  t.dataType = dataType;
  t.length = length;
  return t;
}

OracleType numeric(bool hasP, long long p, bool hasS, long long s) {
  OracleType t = make("NUMBER", 22);
  t.hasPrecision = hasP;
  t.precision = p;
  t.hasScale = hasS;
  t.scale = s;
  return t;
}

OracleType floating(long long binaryPrecision) {
  OracleType t = make("FLOAT", 22);
  t.hasPrecision = true;
  t.precision = binaryPrecision;
  return t;
}

// The named rows of the table: true with `t` filled when `d` has one of
// the shapes they list.
bool namedType(const Declared& d, OracleType& t) {
  const std::string& k = d.key;
  const std::vector<std::string>& a = d.args;
  const bool bare = !d.hasArgs;
  long long p = 0, s = 0, n = 0;
  bool chars = false;

  if (k == "NUMBER") {
    if (bare || (a.size() == 1 && a[0] == "*")) {
      t = numeric(false, 0, false, 0);
      return true;
    }
    if (a.size() == 1 && number(a[0], false, p)) {
      t = numeric(true, p, true, 0);
      return true;
    }
    if (a.size() == 2 && number(a[1], true, s)) {
      if (a[0] == "*") {
        t = numeric(false, 0, true, s);
        return true;
      }
      if (number(a[0], false, p)) {
        t = numeric(true, p, true, s);
        return true;
      }
    }
    return false;
  }
  if (k == "NUMERIC" || k == "DECIMAL" || k == "DEC") {
    if (bare) {
      t = numeric(false, 0, true, 0);
      return true;
    }
    if (a.size() == 1 && number(a[0], false, p)) {
      t = numeric(true, p, true, 0);
      return true;
    }
    if (a.size() == 2 && number(a[0], false, p) && number(a[1], true, s)) {
      t = numeric(true, p, true, s);
      return true;
    }
    return false;
  }
  if (bare && (k == "INTEGER" || k == "INT" || k == "SMALLINT")) {
    t = numeric(false, 0, true, 0);
    return true;
  }
  if (k == "FLOAT") {
    if (bare) {
      t = floating(126);
      return true;
    }
    if (a.size() == 1 && number(a[0], false, p)) {
      t = floating(p);
      return true;
    }
    return false;
  }
  if (bare && k == "REAL") {
    t = floating(63);
    return true;
  }
  if (bare && (k == "DOUBLEPRECISION" || k == "DOUBLE")) {
    t = floating(126);
    return true;
  }
  if (bare && k == "BINARY_FLOAT") {
    t = make("BINARY_FLOAT", 4);
    return true;
  }
  if (bare && k == "BINARY_DOUBLE") {
    t = make("BINARY_DOUBLE", 8);
    return true;
  }
  if (k == "VARCHAR2" || k == "VARCHAR" || k == "CHARACTERVARYING" || k == "CHARVARYING") {
    if (a.size() == 1 && lengthArg(a[0], n, chars)) {
      t = make("VARCHAR2", chars ? 4 * n : n);
      return true;
    }
    return false;
  }
  if (k == "CHAR" || k == "CHARACTER") {
    if (bare) {
      t = make("CHAR", 1);
      return true;
    }
    if (a.size() == 1 && lengthArg(a[0], n, chars)) {
      t = make("CHAR", chars ? 4 * n : n);
      return true;
    }
    return false;
  }
  if (k == "NCHAR" || k == "NVARCHAR2") {
    if (k == "NCHAR" && bare) {
      t = make("NCHAR", 2);
      return true;
    }
    if (a.size() == 1 && number(a[0], false, n)) {
      t = make(k == "NCHAR" ? "NCHAR" : "NVARCHAR2", 2 * n);
      return true;
    }
    return false;
  }
  if (bare && (k == "DATE" || k == "DATETIME")) {
    t = make("DATE", 7);
    return true;
  }
  if (k == "TIMESTAMP" || k == "TIMESTAMPWITHTIMEZONE" || k == "TIMESTAMPWITHLOCALTIMEZONE") {
    p = 6;
    if (!bare && !(a.size() == 1 && number(a[0], false, p))) return false;
    std::string name = "TIMESTAMP(" + std::to_string(p) + ")";
    long long size = p == 0 ? 7 : 11;
    if (k == "TIMESTAMPWITHTIMEZONE") {
      name += " WITH TIME ZONE";
      size = 13;
    } else if (k == "TIMESTAMPWITHLOCALTIMEZONE") {
      name += " WITH LOCAL TIME ZONE";
    }
    t = make(name.c_str(), size);
    t.hasScale = true;
    t.scale = p;
    return true;
  }
  if (bare && (k == "CLOB" || k == "NCLOB" || k == "BLOB")) {
    t = make(k.c_str(), 4000);
    return true;
  }
  if (k == "RAW" && a.size() == 1 && number(a[0], false, n)) {
    t = make("RAW", n);
    return true;
  }
  if (bare && k == "LONG") {
    t = make("LONG", 0);
    return true;
  }
  if (bare && k == "LONGRAW") {
    t = make("LONG RAW", 0);
    return true;
  }
  if (bare && k == "ROWID") {
    t = make("ROWID", 10);
    return true;
  }
  return false;
}

// v held within the range of each describe field.
ub2 clampSize(long long v) {
  if (v < 0) return 0;
  return v > 65535 ? ub2(65535) : static_cast<ub2>(v);
}

sb2 clampPrecision(long long v) {
  if (v < -32768) return -32768;
  return v > 32767 ? sb2(32767) : static_cast<sb2>(v);
}

sb1 clampScale(long long v) {
  if (v < -128) return -128;
  return v > 127 ? sb1(127) : static_cast<sb1>(v);
}

}  // namespace

OracleType oracleTypeOf(const char* declared) {
  Declared d = takeApart(declared);
  OracleType t;
  if (d.wellFormed && namedType(d, t)) return t;
  // SQLite's own affinity rules, in SQLite's order, over the whole text.
  const std::string& c = d.compact;
  if (contains(c, "INT")) return numeric(false, 0, true, 0);
  if (contains(c, "CHAR") || contains(c, "CLOB") || contains(c, "TEXT")) return make("CLOB", 4000);
  if (contains(c, "BLOB") || c.empty()) return make("BLOB", 4000);
  if (contains(c, "REAL") || contains(c, "FLOA") || contains(c, "DOUB")) return floating(126);
  return numeric(false, 0, false, 0);
}

void describeOracleType(const OracleType& t, ColumnInfo& col) {
  const std::string& n = t.dataType;
  col.precision = 0;
  col.scale = 0;
  col.size = clampSize(t.length);
  if (n == "NUMBER") {
    col.type = SQLT_NUM;
    // The vendor describes NUMBER(*,s) (INTEGER, say) with its largest
    // precision, and a NUMBER without either number as precision 0, scale -127.
    col.precision = clampPrecision(t.hasPrecision ? t.precision : (t.hasScale ? 38 : 0));
    col.scale = t.hasScale ? clampScale(t.scale) : sb1(-127);
  } else if (n == "FLOAT") {
    col.type = SQLT_NUM;
    col.precision = clampPrecision(t.precision);
    col.scale = -127;
  } else if (n == "BINARY_FLOAT") {
    col.type = SQLT_IBFLOAT;
  } else if (n == "BINARY_DOUBLE") {
    col.type = SQLT_IBDOUBLE;
  } else if (n == "VARCHAR2" || n == "NVARCHAR2") {
    col.type = SQLT_CHR;
  } else if (n == "CHAR" || n == "NCHAR") {
    col.type = SQLT_AFC;
  } else if (n == "DATE") {
    col.type = SQLT_DAT;
  } else if (n.compare(0, 9, "TIMESTAMP") == 0) {
    col.type = contains(n, "LOCAL")       ? ub2(SQLT_TIMESTAMP_LTZ)
               : contains(n, "TIME ZONE") ? ub2(SQLT_TIMESTAMP_TZ)
                                          : ub2(SQLT_TIMESTAMP);
    col.scale = clampScale(t.scale);
  } else if (n == "CLOB" || n == "NCLOB") {
    col.type = SQLT_CLOB;
  } else if (n == "BLOB") {
    col.type = SQLT_BLOB;
  } else if (n == "RAW") {
    col.type = SQLT_BIN;
  } else if (n == "LONG") {
    col.type = SQLT_LNG;
  } else if (n == "LONG RAW") {
    col.type = SQLT_LBI;
  } else if (n == "ROWID") {
    col.type = SQLT_RDD;
  } else {
    col.type = SQLT_CHR;
  }
}

}  // namespace oci
