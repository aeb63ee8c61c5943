// postgres_types.cc - PostgreSQL types in the vendor's terms: column
// describes, character widths, reported names and value conversion.
#include "oci/postgres/postgres_types.h"

#include "oci/oci_text.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace oci {
namespace pg {

namespace {

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// ---- Number helpers ---------------------------------------------------------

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

}  // namespace

int bytesPerChar(const std::string& encoding) {
  static const char* const kSingleByte[] = {"SQL_ASCII", "LATIN", "WIN", "ISO_8859", "KOI8"};
  for (const char* prefix : kSingleByte) {
    if (startsWith(encoding, prefix)) return 1;
  }
  return 4;
}

namespace {

// ---- The type table ------------------------------------------------------------

// Where one figure of a row comes from; `typmod` is the column's type
// modifier, `typlen` its type's length.
enum class From {
  Null,             // NULL
  Fixed,            // the row's number
  Length,           // typmod - 4: a declared length
  Chars,            // typmod - 4 characters in bytes of the session's encoding
  NumericPrecision, // numeric(p,s): p
  NumericScale,     // numeric(p,s): s, which may be negative
  TimePrecision,    // typmod, 6 when none is declared
  TimestampLength,  // 7 for a precision of 0, else 11
  TypeLength        // typlen when fixed, else 0
};

struct Figure {
  From from;
  int fixed;
};

constexpr Figure kNull = {From::Null, 0};
constexpr Figure fixed(int n) { return {From::Fixed, n}; }
constexpr Figure kLength = {From::Length, 0};
constexpr Figure kChars = {From::Chars, 0};
constexpr Figure kNumP = {From::NumericPrecision, 0};
constexpr Figure kNumS = {From::NumericScale, 0};
constexpr Figure kTimeP = {From::TimePrecision, 0};
constexpr Figure kTsLength = {From::TimestampLength, 0};

// One row: a PostgreSQL type, as the dictionary reports it and as the
// describe of a select list reports it.  The first row whose type (and,
// for `declared`, a declared length or precision: typmod >= 4) fits
// applies.  A row without a dataType is one the dictionary reports as any
// other type (kOther); one without a describe code is described as text.
struct TypeRow {
  unsigned oid;
  bool declared;
  // The dictionary: DATA_TYPE, or its text before the time precision
  // when withPrecision (then dataTypeTail follows the precision).
  const char* dataType;
  bool withPrecision;
  const char* dataTypeTail;
  Figure length, precision, scale;
  // The describe: internal code, size, precision, scale.
  ub2 code;
  Figure size, describedPrecision, describedScale;
};

// The README's PostgreSQL type table, and the describe's counterparts.
constexpr TypeRow kTypes[] = {
    {kInt2, false, "NUMBER", false, "", fixed(22), fixed(5), fixed(0),
     SQLT_NUM, fixed(22), fixed(5), fixed(0)},
    {kInt4, false, "NUMBER", false, "", fixed(22), fixed(10), fixed(0),
     SQLT_NUM, fixed(22), fixed(10), fixed(0)},
    {kInt8, false, "NUMBER", false, "", fixed(22), fixed(19), fixed(0),
     SQLT_NUM, fixed(22), fixed(19), fixed(0)},
    {kNumeric, true, "NUMBER", false, "", fixed(22), kNumP, kNumS,
     SQLT_NUM, fixed(22), kNumP, kNumS},
    {kNumeric, false, "NUMBER", false, "", fixed(22), kNull, kNull,
     SQLT_NUM, fixed(22), fixed(0), fixed(-127)},
    {kFloat4, false, "BINARY_FLOAT", false, "", fixed(4), kNull, kNull,
     SQLT_IBFLOAT, fixed(4), fixed(0), fixed(0)},
    {kFloat8, false, "BINARY_DOUBLE", false, "", fixed(8), kNull, kNull,
     SQLT_IBDOUBLE, fixed(8), fixed(0), fixed(0)},
    {kVarchar, true, "VARCHAR2", false, "", kLength, kNull, kNull,
     SQLT_CHR, kChars, fixed(0), fixed(0)},
    {kBpchar, true, "CHAR", false, "", kLength, kNull, kNull,
     SQLT_AFC, kChars, fixed(0), fixed(0)},
    {kVarchar, false, "CLOB", false, "", fixed(4000), kNull, kNull,
     SQLT_CHR, fixed(4000), fixed(0), fixed(0)},
    {kText, false, "CLOB", false, "", fixed(4000), kNull, kNull,
     SQLT_CHR, fixed(4000), fixed(0), fixed(0)},
    {kBytea, false, "BLOB", false, "", fixed(4000), kNull, kNull,
     SQLT_BIN, fixed(4000), fixed(0), fixed(0)},
    {kDate, false, "DATE", false, "", fixed(7), kNull, kNull,
     SQLT_DAT, fixed(7), fixed(0), fixed(0)},
    {kTimestamp, false, "TIMESTAMP(", true, ")", kTsLength, kNull, kTimeP,
     SQLT_TIMESTAMP, kTsLength, fixed(0), kTimeP},
    {kTimestamptz, false, "TIMESTAMP(", true, ") WITH TIME ZONE", fixed(13), kNull, kTimeP,
     SQLT_TIMESTAMP_TZ, fixed(13), fixed(0), kTimeP},
    {kUuid, false, "RAW", false, "", fixed(16), kNull, kNull,
     SQLT_BIN, fixed(16), fixed(0), fixed(0)},
    {kBool, false, "BOOLEAN", false, "", fixed(1), kNull, kNull,
     SQLT_BOL, fixed(1), fixed(0), fixed(0)},
    // Described only; the dictionary reports them as any other type.
    {kOid, false, nullptr, false, "", kNull, kNull, kNull,
     SQLT_NUM, fixed(22), fixed(10), fixed(0)},
    {kChar, false, nullptr, false, "", kNull, kNull, kNull,
     SQLT_AFC, fixed(1), fixed(0), fixed(0)},
    {kName, false, nullptr, false, "", kNull, kNull, kNull,
     SQLT_CHR, fixed(64), fixed(0), fixed(0)},
};

// Any other type: its name upper-cased, its fixed length or 0; described
// as text of up to 4000 bytes.
constexpr Figure kOtherLength = {From::TypeLength, 0};

// The first row that fits, or null.
const TypeRow* findRow(unsigned oid, int typmod, bool forDictionary) {
  for (const TypeRow& row : kTypes) {
    if (row.oid != oid || (row.declared && typmod < 4)) continue;
    if (forDictionary && row.dataType == nullptr) continue;
    return &row;
  }
  return nullptr;
}

// A figure's value; false for NULL.
bool evaluate(Figure f, int typmod, int typlen, int perChar, long& out) {
  const long m = static_cast<long>(typmod) - 4;
  switch (f.from) {
    case From::Null: return false;
    case From::Fixed: out = f.fixed; break;
    case From::Length: out = m; break;
    case From::Chars:
      out = m * perChar;
      if (out < 1) out = 1;
      if (out > 32767) out = 32767;
      break;
    case From::NumericPrecision: out = (m >> 16) & 0xffff; break;
    case From::NumericScale: out = ((m & 0x7ff) ^ 0x400) - 0x400; break;
    case From::TimePrecision: out = typmod < 0 ? 6 : typmod; break;
    case From::TimestampLength: out = typmod == 0 ? 7 : 11; break;
    case From::TypeLength: out = typlen > 0 ? typlen : 0; break;
  }
  return true;
}

// The SQL for a figure over the input expressions (dictionary figures
// only: Chars is the describe's).  Every operator is named with its
// schema, so no operator of another schema can be picked up.
std::string figureSql(Figure f, const TypeInputs& in) {
  const std::string m = std::string("(") + in.typmod + " OPERATOR(pg_catalog.-) 4)";
  switch (f.from) {
    case From::Null: return "NULL";
    case From::Fixed: return std::to_string(f.fixed);
    case From::Length:
    case From::Chars: return m;
    case From::NumericPrecision:
      return "((" + m + " OPERATOR(pg_catalog.>>) 16) OPERATOR(pg_catalog.&) 65535)";
    case From::NumericScale:
      return "(((" + m + " OPERATOR(pg_catalog.&) 2047) OPERATOR(pg_catalog.#) 1024)"
             " OPERATOR(pg_catalog.-) 1024)";
    case From::TimePrecision:
      return std::string("(CASE WHEN ") + in.typmod + " OPERATOR(pg_catalog.<) 0 THEN 6 ELSE " +
             in.typmod + " END)";
    case From::TimestampLength:
      return std::string("(CASE WHEN ") + in.typmod +
             " OPERATOR(pg_catalog.=) 0 THEN 7 ELSE 11 END)";
    case From::TypeLength:
      return std::string("(CASE WHEN ") + in.typlen + " OPERATOR(pg_catalog.>) 0 THEN " +
             in.typlen + " ELSE 0 END)";
  }
  return "NULL";
}

// A string literal of ours (no quotes inside) as SQL.
std::string literalSql(const char* text) { return std::string("'") + text + "'"; }

// One CASE over the dictionary rows: `value` gives a row's SQL, `other`
// the SQL for any other type.  Adjacent rows of the same value and the
// same condition share one WHEN.
template <typename ValueSql>
std::string caseSql(const TypeInputs& in, ValueSql value, const std::string& other) {
  std::string out = "(CASE";
  std::string pendingValue;
  std::vector<unsigned> pendingOids;
  bool pendingDeclared = false;
  auto flush = [&] {
    if (pendingOids.empty()) return;
    out += " WHEN ";
    out += in.oid;
    if (pendingOids.size() == 1) {
      out += " OPERATOR(pg_catalog.=) " + std::to_string(pendingOids[0]);
    } else {
      out += " OPERATOR(pg_catalog.=) ANY ('{";
      for (size_t i = 0; i < pendingOids.size(); ++i)
        out += (i > 0 ? "," : "") + std::to_string(pendingOids[i]);
      out += "}'::pg_catalog.oid[])";
    }
    if (pendingDeclared) out += std::string(" AND ") + in.typmod + " OPERATOR(pg_catalog.>=) 4";
    out += " THEN " + pendingValue;
    pendingOids.clear();
  };
  for (const TypeRow& row : kTypes) {
    if (row.dataType == nullptr) continue;
    const std::string v = value(row);
    if (pendingOids.empty() || v != pendingValue || row.declared != pendingDeclared) {
      flush();
      pendingValue = v;
      pendingDeclared = row.declared;
    }
    pendingOids.push_back(row.oid);
  }
  flush();
  out += " ELSE " + other + " END)";
  return out;
}

}  // namespace

DictionaryType dictionaryType(unsigned oid, int typmod, int typlen, const std::string& otherName) {
  DictionaryType t;
  const TypeRow* row = findRow(oid, typmod, true);
  long v = 0;
  if (row == nullptr) {
    t.dataType = otherName;
    evaluate(kOtherLength, typmod, typlen, 1, v);
    t.length = v;
    return t;
  }
  t.dataType = row->dataType;
  if (row->withPrecision) {
    evaluate(kTimeP, typmod, typlen, 1, v);
    t.dataType += std::to_string(v);
    t.dataType += row->dataTypeTail;
  }
  if (evaluate(row->length, typmod, typlen, 1, v)) t.length = v;
  t.hasPrecision = evaluate(row->precision, typmod, typlen, 1, v);
  if (t.hasPrecision) t.precision = v;
  t.hasScale = evaluate(row->scale, typmod, typlen, 1, v);
  if (t.hasScale) t.scale = v;
  return t;
}

bool isNamedType(unsigned oid, int typmod) { return findRow(oid, typmod, true) != nullptr; }

std::string dictionaryTypeColumns(const TypeInputs& in) {
  const std::string other = in.otherName;
  std::string out;
  out += caseSql(
      in,
      [&in](const TypeRow& row) {
        if (!row.withPrecision) return literalSql(row.dataType);
        return literalSql(row.dataType) + " OPERATOR(pg_catalog.||) " +
               figureSql(kTimeP, in) + "::pg_catalog.text OPERATOR(pg_catalog.||) " +
               literalSql(row.dataTypeTail);
      },
      other);
  out += "::pg_catalog.text AS data_type, ";
  out += caseSql(in, [&in](const TypeRow& row) { return figureSql(row.length, in); },
                 figureSql(kOtherLength, in));
  out += "::pg_catalog.int4 AS data_length, ";
  out += caseSql(in, [&in](const TypeRow& row) { return figureSql(row.precision, in); }, "NULL");
  out += "::pg_catalog.int4 AS data_precision, ";
  out += caseSql(in, [&in](const TypeRow& row) { return figureSql(row.scale, in); }, "NULL");
  out += "::pg_catalog.int4 AS data_scale";
  return out;
}

ColumnInfo describeType(unsigned oid, int typmod, int perChar) {
  if (perChar < 1) perChar = 1;
  if (perChar > 4) perChar = 4;
  ColumnInfo c;
  c.scale = 0;
  const TypeRow* row = findRow(oid, typmod, false);
  if (row == nullptr) {  // text and every type without a counterpart
    c.type = SQLT_CHR;
    c.size = 4000;
    return c;
  }
  long v = 0;
  c.type = row->code;
  if (evaluate(row->size, typmod, 0, perChar, v)) c.size = static_cast<ub2>(v);
  if (evaluate(row->describedPrecision, typmod, 0, perChar, v)) c.precision = static_cast<sb2>(v);
  if (evaluate(row->describedScale, typmod, 0, perChar, v)) c.scale = static_cast<sb1>(v);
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

}  // namespace pg
}  // namespace oci
