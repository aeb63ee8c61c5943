// mariadb_types.cc - MariaDB result columns in the vendor's terms: the
// reported name, the describe of a column, how its values are fetched,
// and a value's text turned into a Value.
#include "oci/mariadb/mariadb_types.h"

#include "oci/oci_text.h"

#include <mysql.h>

#include <cstdlib>

namespace oci {
namespace my {

// Translates MariaDB result columns and values into the vendor's terms. Two separate switches read
// the same FieldInfo: describeField yields the internal code, size, precision and scale, while
// fetchKind picks the form in which values are fetched, which convertText then takes along with
// the bytes. No state is kept between calls, so the two switches must be changed together. A type
// named in neither becomes text.
std::string reportedName(const std::string& name) {
  for (char ch : name) {
    if (ch >= 'A' && ch <= 'Z') return name;
  }
  std::string out = name;
  for (char& ch : out) {
    // Plain ASCII ranges keep the locale out and leave UTF-8 bytes alone, so "caf\xc3\xa9" becomes
    // "CAF\xc3\xa9".
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

namespace {

// Consulted for string and blob types only, since numbers and dates can carry 63 as well.
bool isBinary(const FieldInfo& f) { return f.charset == 63; }

// Clamping comes before the cast because ub2 would wrap: 80000 would turn into 14464 instead of
// 32767. A zero length becomes 1.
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
  auto timestamp = [&c, &f](ub2 type) {
    c.type = type;
    // The scale must be set before the size, which depends on it: 3 decimals give scale 3 and size
    // 11, none give size 7.
    c.scale = static_cast<sb1>(f.decimals <= 6 ? f.decimals : 6);
    c.size = c.scale == 0 ? 7 : 11;
  };
  switch (f.type) {
    case MYSQL_TYPE_TINY: integer(3); break;
    case MYSQL_TYPE_SHORT: integer(5); break;
    // The unsigned maximum 16777215 has one digit more than the signed 8388607.
    case MYSQL_TYPE_INT24: integer(isUnsigned ? 8 : 7); break;
    case MYSQL_TYPE_LONG: integer(10); break;
    case MYSQL_TYPE_LONGLONG: integer(isUnsigned ? 20 : 19); break;
    case MYSQL_TYPE_YEAR: integer(4); break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: {
      c.type = SQLT_NUM;
      c.size = 22;
      // The display length counts the point and the sign, so decimal(12,2) arrives as 14 and gives
      // 14 - 1 - 1 = 12. Signed arithmetic lets a zero length go negative and be raised to 1
      // below.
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
      // Rounds bits up to whole bytes: 12 bits give 19 / 8 = 2.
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
      return (f.flags & UNSIGNED_FLAG) != 0 ? Fetch::Unsigned : Fetch::Integer;
    // The unsigned flag is ignored here, as a year fits a signed integer.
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
    default: return Fetch::Text;
  }
}

Value convertText(Fetch kind, const char* p, unsigned long len) {
  Value v;
  v.kind = Value::Text;
  v.bytes.assign(p, len);
  switch (kind) {
    case Fetch::Decimal: {
      int64_t n = 0;
      if (parseInt64(v.bytes, n)) {
        // Reached only when the whole parse succeeds; otherwise the digits stay as Text, so
        // "12.50" loses nothing.
        v.kind = Value::Integer;
        v.integer = n;
        v.bytes.clear();
      }
      break;
    }
    case Fetch::Date:
      // The length test must come first, as it guards the reads of p[4] and p[7]. Digits are not
      // checked, so "0000-00-00" also gains a midnight time.
      if (len == 10 && p[4] == '-' && p[7] == '-') v.bytes += " 00:00:00";
      break;
    case Fetch::Bytes: v.kind = Value::Bytes; break;
    default: break;
  }
  return v;
}

}  // namespace my
}  // namespace oci
