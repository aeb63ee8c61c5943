// oci_convert.cc - value conversion into define places, and the decimal,
// NUMBER, DATE and text forms behind it; see oci_convert.h.
#include "oci/oci_convert.h"

#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace oci {
namespace {

// Turns one fetched Value into the bytes a define place expects. convertValue picks the form by
// type code: text goes through textIn, integers and NUMBER through a Decimal, floats through a
// double, and dates through encodeDate. A Decimal is the meeting point of the numeric forms: a
// sign, digits with no zero at either end, and an exponent that puts the point before the first
// digit, so 12.5 is digits 125 with exponent 2. Failures travel back as ORA codes, 0 meaning
// success. Sizes are taken as given, so they must already satisfy checkDefine.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string hexOf(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Read as unsigned char: a byte of 0x80 or more in a signed char would make the shift negative
  // and index before the table.
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

// The value as text, the form every text define receives.
std::string textOf(const Value& v) {
  switch (v.kind) {
    case Value::Integer: return std::to_string(v.integer);
    case Value::Real: {
      Decimal d;
      // Fails only for NaN and the infinities, which have no decimal form and get their names
      // below.
      if (decimalFromReal(v.real, d)) return decimalText(d);
      return std::isnan(v.real) ? "NaN" : (v.real < 0 ? "-Inf" : "Inf");
    }
    case Value::Bytes: return hexOf(v.bytes);
    default: return v.bytes;
  }
}

// The value as text, as textOf gives it: a text value's (or a NULL's)
// own bytes, read in place; any other kind converted into held.
const std::string& textIn(const Value& v, std::string& held) {
  // The result refers to v or to held, so both must outlive its use; convertValue declares held
  // outside its switch for that.
  if (v.kind == Value::Text || v.kind == Value::Null) return v.bytes;
  held = textOf(v);
  return held;
}

// The value as a decimal; 0 or the ORA code why not.
sb4 decimalOf(const Value& v, Decimal& d) {
  switch (v.kind) {
    case Value::Integer: d = decimalFromInteger(v.integer); return 0;
    // The conversion fails only for a value that is not finite, reported as 1426; convertInteger
    // tests for that earlier to answer 1455 instead.
    case Value::Real: return decimalFromReal(v.real, d) ? 0 : 1426;
    case Value::Text: return parseDecimal(v.bytes, d) ? 0 : 1722;
    default: return 932;
  }
}

// The value as a double; 0 or the ORA code why not.
sb4 doubleOf(const Value& v, double& out) {
  switch (v.kind) {
    case Value::Integer: out = static_cast<double>(v.integer); return 0;
    case Value::Real: out = v.real; return 0;
    case Value::Text: {
      Decimal d;
      // Checked before strtod, which would also accept hexadecimal, "inf" and "nan" or stop
      // quietly at trailing letters. The double is then read from the text itself, not from the
      // Decimal.
      if (!parseDecimal(v.bytes, d)) return 1722;
      out = std::strtod(trimmed(v.bytes).c_str(), nullptr);
      return 0;
    }
    default: return 932;
  }
}

// Rounds a decimal half away from zero to an integer magnitude; false when
// it passes 2^64 - 1.
bool magnitudeOf(const Decimal& d, uint64_t& out) {
  out = 0;
  // An exponent below 0 means a value under 0.1, which rounds to 0. Exponent 0 must go on, since
  // 0.5 becomes 1.
  if (d.digits.empty() || d.exponent < 0) return true;
  // 2^64 - 1 has 20 digits, so a longer integer part cannot fit. This also bounds the loop below
  // for huge exponents.
  if (d.exponent > 20) return false;
  const size_t intDigits = static_cast<size_t>(d.exponent);
  for (size_t i = 0; i < intDigits; ++i) {
    // Digits past the stored ones are the trailing zeros the Decimal leaves out: 1200 is digits 12
    // with exponent 4, so two zeros are supplied here.
    const unsigned digit = i < d.digits.size() ? static_cast<unsigned>(d.digits[i] - '0') : 0;
    // Tests before multiplying, because unsigned overflow would wrap silently.
    if (out > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    out = out * 10 + digit;
  }
  // The first digit after the point alone decides the rounding: 2.5 is digits 25 with exponent 1,
  // so out is 2, the next digit is 5 and the result is 3.
  if (intDigits < d.digits.size() && d.digits[intDigits] >= '5') {
    if (out == std::numeric_limits<uint64_t>::max()) return false;
    ++out;
  }
  return true;
}

// Writes the integer (negative, magnitude) as a size-byte signed or
// unsigned binary integer; false when it does not fit.
bool putInteger(bool negative, uint64_t mag, bool isSigned, sb4 size, char* dst) {
  const unsigned bits = static_cast<unsigned>(size) * 8;
  if (isSigned) {
    const uint64_t limit = uint64_t{1} << (bits - 1);  // |min|; max is limit - 1
    // The negative side reaches one further: for size 1 the limit is 128, so -128 fits and 128
    // does not.
    if (negative ? mag > limit : mag >= limit) return false;
    const int64_t value = negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    switch (size) {
      case 1: { int8_t x = static_cast<int8_t>(value); std::memcpy(dst, &x, 1); break; }
      case 2: { int16_t x = static_cast<int16_t>(value); std::memcpy(dst, &x, 2); break; }
      case 4: { int32_t x = static_cast<int32_t>(value); std::memcpy(dst, &x, 4); break; }
      default: std::memcpy(dst, &value, 8); break;
    }
    return true;
  }
  // A negative sign with magnitude 0 is let through, as -0.4 rounds to 0 and fits an unsigned
  // place.
  if (negative && mag != 0) return false;
  // Eight bytes hold every magnitude, and shifting a 64-bit value by 64 would be undefined, hence
  // the guard on bits.
  if (bits < 64 && mag >= (uint64_t{1} << bits)) return false;
  switch (size) {
    case 1: { uint8_t x = static_cast<uint8_t>(mag); std::memcpy(dst, &x, 1); break; }
    case 2: { uint16_t x = static_cast<uint16_t>(mag); std::memcpy(dst, &x, 2); break; }
    case 4: { uint32_t x = static_cast<uint32_t>(mag); std::memcpy(dst, &x, 4); break; }
    default: std::memcpy(dst, &mag, 8); break;
  }
  return true;
}

sb4 convertInteger(const Value& v, bool isSigned, char* dst, sb4 size) {
  bool negative;
  uint64_t mag;
  if (v.kind == Value::Integer) {
    negative = v.integer < 0;
    // Negated as unsigned, because the smallest int64_t has no positive counterpart and negating
    // it as signed would overflow.
    mag = negative ? 0 - static_cast<uint64_t>(v.integer) : static_cast<uint64_t>(v.integer);
  } else {
    Decimal d;
    if (v.kind == Value::Real && !std::isfinite(v.real)) return 1455;
    const sb4 code = decimalOf(v, d);
    if (code != 0) return code;
    if (!magnitudeOf(d, mag)) return 1455;
    negative = d.negative;
  }
  return putInteger(negative, mag, isSigned, size, dst) ? 0 : 1455;
}

sb4 convertFloat(const Value& v, char* dst, sb4 size) {
  double x;
  const sb4 code = doubleOf(v, x);
  if (code != 0) return code;
  if (size == 8) {
    std::memcpy(dst, &x, 8);
    return 0;
  }
  float f;
  // Each case outside float's range is handled by hand, since casting a double beyond it is
  // undefined. NaN needs its own test because it compares false with both limits.
  if (std::isnan(x))
    f = std::numeric_limits<float>::quiet_NaN();
  else if (x > FLT_MAX)
    f = std::numeric_limits<float>::infinity();
  else if (x < -FLT_MAX)
    f = -std::numeric_limits<float>::infinity();
  else
    f = static_cast<float>(x);
  std::memcpy(dst, &f, 4);
  return 0;
}

// Copies up to `size` bytes of `bytes` into dst.
Placed putBytes(const std::string& bytes, char* dst, sb4 size) {
  Placed p;
  // The whole length is reported even when the copy is cut, so the caller can tell how much room
  // the value needs.
  p.fullLength = bytes.size();
  p.written = bytes.size() < static_cast<size_t>(size) ? bytes.size() : static_cast<size_t>(size);
  if (p.written > 0) std::memcpy(dst, bytes.data(), p.written);
  if (p.written < bytes.size()) p.code = 1406;
  return p;
}

// The month must be 1 to 12, as it indexes the table; encodeDate tests that first. Century years
// are leap only when divisible by 400: 2000 has a 29 February, 1900 has not.
int daysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// Reads exactly n digits at s[pos]; false when they are not digits.
bool digitsAt(const std::string& s, size_t pos, size_t n, int& out) {
  // Rejects a field that runs past the end before any character is read. After a later failure out
  // may hold a partial number, so it counts only on true.
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

}  // namespace

sb4 checkDefine(ub2 dty, sb4 size) {
  if (size < 0) return 932;
  switch (dty) {
    // A string place needs at least one byte for its terminator; convertValue subtracts that byte
    // from size without checking.
    case SQLT_STR: return size >= 1 ? 0 : 932;
    case SQLT_CHR: case SQLT_LNG: case SQLT_AFC: case SQLT_CLOB:
    case SQLT_BIN: case SQLT_LBI: case SQLT_BLOB:
    case SQLT_NUM: case SQLT_DAT:
      return 0;
    case SQLT_INT: case SQLT_UIN:
      // putInteger writes eight bytes for a size other than 1, 2 or 4, so no other size may pass
      // here.
      return size == 1 || size == 2 || size == 4 || size == 8 ? 0 : 932;
    case SQLT_FLT: return size == 4 || size == 8 ? 0 : 932;
    case SQLT_IBFLOAT: return size == 4 ? 0 : 932;
    case SQLT_IBDOUBLE: return size == 8 ? 0 : 932;
    default: return 932;
  }
}

Placed convertValue(const Value& v, ub2 dty, char* dst, sb4 size) {
  Placed p;
  std::string held;
  switch (dty) {
    case SQLT_STR: {
      const std::string& s = textIn(v, held);
      // One byte is kept for the terminator, which fullLength leaves out. With size 5, "abcdef" is
      // stored as "abcd" plus the zero byte, written is 4, fullLength is 6 and the code is 1406.
      const size_t cap = static_cast<size_t>(size) - 1;
      p.fullLength = s.size();
      p.written = s.size() < cap ? s.size() : cap;
      if (p.written > 0) std::memcpy(dst, s.data(), p.written);
      dst[p.written] = '\0';
      if (p.written < s.size()) p.code = 1406;
      return p;
    }
    case SQLT_CHR: case SQLT_LNG: case SQLT_CLOB:
      return putBytes(textIn(v, held), dst, size);
    case SQLT_AFC: {
      p = putBytes(textIn(v, held), dst, size);
      // Only written grows with the padding; fullLength stays the value's own, so "ab" in 5 bytes
      // gives written 5 and fullLength 2.
      if (p.written < static_cast<size_t>(size)) {
        std::memset(dst + p.written, ' ', static_cast<size_t>(size) - p.written);
        p.written = static_cast<size_t>(size);  // the blanks belong to the value
      }
      return p;
    }
    case SQLT_BIN: case SQLT_LBI: case SQLT_BLOB:
      // Binary values go out as raw bytes here, not as the hex digits a text place gets; numbers
      // still arrive as their text.
      return putBytes(v.kind == Value::Text || v.kind == Value::Bytes ? v.bytes : textOf(v), dst, size);
    case SQLT_INT: case SQLT_UIN:
      p.code = convertInteger(v, dty == SQLT_INT, dst, size);
      p.fullLength = p.written = p.code == 0 ? static_cast<size_t>(size) : 0;
      return p;
    case SQLT_FLT: case SQLT_IBFLOAT: case SQLT_IBDOUBLE:
      p.code = convertFloat(v, dst, size);
      p.fullLength = p.written = p.code == 0 ? static_cast<size_t>(size) : 0;
      return p;
    case SQLT_NUM: {
      Decimal d;
      p.code = decimalOf(v, d);
      if (p.code != 0) return p;
      // Encoded into a local buffer first, because the length is known only afterwards and may
      // exceed the place; putBytes then cuts and reports 1406.
      unsigned char num[22];
      size_t len = 0;
      p.code = encodeNumber(d, num, &len);
      if (p.code != 0) return p;
      return putBytes(std::string(reinterpret_cast<char*>(num), len), dst, size);
    }
    case SQLT_DAT: {
      if (v.kind != Value::Text) {
        p.code = 932;
        return p;
      }
      unsigned char date[7];
      p.code = encodeDate(v.bytes, date);
      if (p.code != 0) return p;
      return putBytes(std::string(reinterpret_cast<char*>(date), 7), dst, size);
    }
    default:
      p.code = 932;
      return p;
  }
}

// Reads an optional sign, digits with at most one point, and an optional exponent, with blanks
// allowed around them. "5." and ".5" pass, while "." and "1e" fail, and out is left alone on
// failure. For "0012.500" four digits precede the point and two leading zeros go, leaving digits
// 125 and exponent 4 - 2 = 2.
bool parseDecimal(const std::string& text, Decimal& out) {
  const std::string s = trimmed(text);
  size_t i = 0;
  Decimal d;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  std::string digits;
  long intDigits = 0;
  bool seenDigit = false, seenPoint = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      seenDigit = true;
      digits.push_back(c);
      if (!seenPoint) ++intDigits;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!seenDigit) return false;
  long exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      // Later digits are still checked but no longer added, so a very long exponent cannot
      // overflow.
      if (exp < 100000) exp = exp * 10 + (s[i] - '0');
    }
    if (expNegative) exp = -exp;
  }
  if (i != s.size()) return false;
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // Zero has a single form without digits, and a sign read before it is dropped, so "-0" equals
  // "0".
  if (digits.empty()) {
    out = Decimal{};
    return true;
  }
  long e = intDigits - static_cast<long>(lead) + exp;
  // The bound keeps the cast to int in range and limits the zeros decimalText may pad. It is far
  // beyond what encodeNumber can hold, so the outcome there is unchanged.
  if (e > 100000) e = 100000;
  if (e < -100000) e = -100000;
  d.digits = digits;
  d.exponent = static_cast<int>(e);
  out = d;
  return true;
}

Decimal decimalFromInteger(int64_t value) {
  Decimal d;
  // Going through text strips trailing zeros and handles the smallest int64_t without negating it.
  parseDecimal(std::to_string(value), d);
  return d;
}

bool decimalFromReal(double real, Decimal& out) {
  if (!std::isfinite(real)) return false;
  char buf[40];
  // Takes the fewest digits that read back as the same double, so 0.1 becomes digit 1 and not its
  // long binary expansion. Seventeen digits are enough for an IEEE double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, real);
    if (std::strtod(buf, nullptr) == real) break;
  }
  return parseDecimal(buf, out);
}

std::string decimalText(const Decimal& d) {
  if (d.digits.empty()) return "0";
  const std::string& D = d.digits;
  const long n = static_cast<long>(D.size());
  const long e = d.exponent;
  std::string plain;
  // The exponent places the point: digits 125 give 12500 with exponent 5, 12.5 with 2 and .00125
  // with -2. No zero is written before a leading point.
  if (e > 0) {
    if (e >= n) {
      plain = D + std::string(static_cast<size_t>(e - n), '0');
    } else {
      plain = D.substr(0, static_cast<size_t>(e)) + "." + D.substr(static_cast<size_t>(e));
    }
  } else {
    plain = "." + std::string(static_cast<size_t>(-e), '0') + D;
  }
  std::string sign = d.negative ? "-" : "";
  // Past 40 characters, sign and point included, the scientific form is used. It has one digit
  // before the point where the Decimal has none, hence e - 1: digit 1 with exponent 51 prints as
  // 1E+50.
  if (plain.size() + sign.size() <= 40) return sign + plain;
  char exp[16];
  std::snprintf(exp, sizeof exp, "E%c%02ld", e - 1 < 0 ? '-' : '+', std::labs(e - 1));
  std::string sci = sign + D.substr(0, 1);
  if (n > 1) sci += "." + D.substr(1);
  return sci + exp;
}

sb4 encodeNumber(const Decimal& d, unsigned char out[22], size_t* len) {
  if (d.digits.empty()) {
    out[0] = 0x80;
    *len = 1;
    return 0;
  }
  std::string D = d.digits;
  long e = d.exponent;
  // Base-100 pairs must line up with the point, so an odd exponent gets a leading zero. For
  // 123.45, digits 12345 with exponent 3 become 012345 with exponent 4: pairs 1, 23, 45 and E = 1.
  if (e % 2 != 0) {
    D.insert(D.begin(), '0');
    ++e;
  }
  if (D.size() % 2 != 0) D.push_back('0');
  std::vector<int> pairs;
  for (size_t i = 0; i < D.size(); i += 2) pairs.push_back((D[i] - '0') * 10 + (D[i + 1] - '0'));
  long E = e / 2 - 1;  // the value is pairs[0] x 100^E + pairs[1] x 100^(E-1) + ...
  if (pairs.size() > 20) {
    // Rounds on the 21st pair, half away from zero; a first pair below 10 therefore leaves 39
    // significant digits instead of 40.
    const bool up = pairs[20] >= 50;
    pairs.resize(20);
    if (up) {
      size_t i = 20;
      while (i-- > 0) {
        if (++pairs[i] < 100) break;
        pairs[i] = 0;
        // Every pair was 99, so the carry becomes a new leading 1 and the exponent rises. The
        // range test on E must come after this.
        if (i == 0) {
          pairs.insert(pairs.begin(), 1);
          pairs.resize(20);
          ++E;
        }
      }
    }
  }
  while (!pairs.empty() && pairs.back() == 0) pairs.pop_back();
  if (E > 62) return 1426;
  // Too small to represent, so it is stored as zero without an error, unlike an overflow.
  if (E < -65) {
    out[0] = 0x80;
    *len = 1;
    return 0;
  }
  size_t n = 0;
  if (!d.negative) {
    // With E from -65 to 62 this byte runs from 128 to 255, and the negative form below from 127
    // down to 0, so signs sort correctly byte by byte. 123.45 is stored as 194, 2, 24, 46.
    out[n++] = static_cast<unsigned char>(193 + E);
    for (int p : pairs) out[n++] = static_cast<unsigned char>(p + 1);
  } else {
    out[n++] = static_cast<unsigned char>(62 - E);
    for (int p : pairs) out[n++] = static_cast<unsigned char>(101 - p);
    // The closing 102 exceeds any negative pair byte, so a shorter negative sorts after a longer
    // one: -1 is 62, 100, 102 and -1.5 is 62, 100, 51, 102. With 20 pairs there is no room for it.
    if (pairs.size() < 20) out[n++] = 102;
  }
  *len = n;
  return 0;
}

sb4 encodeDate(const std::string& text, unsigned char out[7]) {
  const std::string s = trimmed(text);
  int year, month, day, hour = 0, minute = 0, second = 0;
  // The length test comes before s[4] and s[7] are read; keep that order.
  if (!digitsAt(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !digitsAt(s, 5, 2, month) ||
      s[7] != '-' || !digitsAt(s, 8, 2, day))
    return 1861;
  size_t pos = 10;
  if (pos < s.size()) {
    // Once a separator follows the date, hours and minutes are required, while seconds stay
    // optional.
    if ((s[pos] != ' ' && s[pos] != 'T') || !digitsAt(s, pos + 1, 2, hour) || pos + 3 >= s.size() ||
        s[pos + 3] != ':' || !digitsAt(s, pos + 4, 2, minute))
      return 1861;
    pos += 6;
    if (pos < s.size()) {
      if (s[pos] != ':' || !digitsAt(s, pos + 1, 2, second)) return 1861;
      pos += 3;
      if (pos < s.size()) {
        // A fraction must consist of digits and is dropped, not rounded. Anything after it, such
        // as a zone suffix, is refused.
        if (s[pos] != '.' || pos + 1 >= s.size()) return 1861;
        for (size_t i = pos + 1; i < s.size(); ++i)
          if (s[i] < '0' || s[i] > '9') return 1861;
      }
    }
  }
  // The month is checked before daysIn uses it as an index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysIn(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return 1861;
  // Century and year are stored plus 100 and the time fields plus 1, so "2024-02-29 13:05" becomes
  // 120, 124, 2, 29, 14, 6, 1.
  out[0] = static_cast<unsigned char>(year / 100 + 100);
  out[1] = static_cast<unsigned char>(year % 100 + 100);
  out[2] = static_cast<unsigned char>(month);
  out[3] = static_cast<unsigned char>(day);
  out[4] = static_cast<unsigned char>(hour + 1);
  out[5] = static_cast<unsigned char>(minute + 1);
  out[6] = static_cast<unsigned char>(second + 1);
  return 0;
}

}  // namespace oci
