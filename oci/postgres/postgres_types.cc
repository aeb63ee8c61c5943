// postgres_types.cc - PostgreSQL types in the vendor's terms: column
// describes, character widths, reported names and value conversion.
#include "oci/postgres/postgres_types.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace oci {
namespace pg {

namespace {

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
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

}  // namespace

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

}  // namespace pg
}  // namespace oci
