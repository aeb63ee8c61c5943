// oci_convert_test.cc - the value conversions of our OCI library, tested as
// the pure functions they are: NUMBER and DATE forms, number text, and
// every external type a define can ask for, each with a guard zone behind
// its place.
#include "oci/oci_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Gives two upper-case characters per byte, high nibble first, so the result compares directly
// with the literals in the tables: the bytes C1 02 become "C102". With n = 0 the result is empty.
std::string hex(const unsigned char* p, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kHex[p[i] >> 4]);
    out.push_back(kHex[p[i] & 15]);
  }
  return out;
}

oci::Value integer(int64_t i) {
  oci::Value v;
  v.kind = oci::Value::Integer;
  v.integer = i;
  return v;
}
oci::Value real(double d) {
  oci::Value v;
  v.kind = oci::Value::Real;
  v.real = d;
  return v;
}
oci::Value textValue(const std::string& s) {
  oci::Value v;
  v.kind = oci::Value::Text;
  v.bytes = s;
  return v;
}
// Fills the same member as textValue, so kind alone tells the two apart: text that is no number
// gives 1722 for SQLT_INT, bytes give 932. Data holding a zero byte must come as a std::string
// built with its length, since a plain literal would end at that byte.
oci::Value bytesValue(const std::string& s) {
  oci::Value v;
  v.kind = oci::Value::Bytes;
  v.bytes = s;
  return v;
}

// 123.45 splits into the base-100 digits 1, 23, 45, each stored plus 1 as 02 18 2E, behind the
// exponent byte C2 (C1 for one digit before the point, one more for the second). For -123 the
// exponent byte is complemented to 3D, each digit is stored as 101 minus itself (64 4E), and 66
// ends the number. The limits follow: 1e125 is 10 x 100^62, which takes the exponent byte to FF,
// and zero is the single byte 80.
TEST(NumberForm, EncodesDecimalLiterals) {
  struct Case {
    const char* text;
    sb4 code;
    const char* bytes;
  } cases[] = {
      {"0", 0, "80"},
      {"-0.000", 0, "80"},
      {"1", 0, "C102"},
      {"-1", 0, "3E6466"},
      {"100", 0, "C202"},
      {"123.45", 0, "C202182E"},
      {"-123", 0, "3D644E66"},
      {"0.5", 0, "C033"},
      {"-0.5", 0, "3F3366"},
      {"0.01", 0, "C002"},
      {"1e125", 0, "FF0B"},
      {"1e126", 1426, ""},
      {"1e-130", 0, "8002"},
      {"1e-131", 0, "80"},
      // 40 digits fit exactly; 41 nines round up to 10^41.
      {"1234567890123456789012345678901234567890", 0,
       "D40D23394F5B0D23394F5B0D23394F5B0D23394F5B"},
      {"99999999999999999999999999999999999999999", 0, "D50B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    oci::Decimal d;
    // A failed parse ends the whole test here, because encoding d would then say nothing about
    // encodeNumber.
    ASSERT_TRUE(oci::parseDecimal(c.text, d));
    unsigned char out[22];
    size_t len = 0;
    EXPECT_EQ(oci::encodeNumber(d, out, &len), c.code);
    // A refused number has no bytes to compare, so the 1426 row leaves its string empty and out is
    // not read.
    if (c.code == 0) {
      EXPECT_EQ(hex(out, len), c.bytes);
    }
  }
}

TEST(NumberForm, ParsesOnlyDecimalLiterals) {
  const char* good[] = {"1", " -2.5 ", "+.5", "5.", "1e3", "1E-3", "007"};
  // Several of these, such as "0x10", "inf" and "nan", are accepted by strtod, so a parser resting
  // on it alone would fail here. "-" and "." fail for want of a digit, "1e" for want of an
  // exponent.
  const char* bad[] = {"", " ", "abc", "1.2.3", "1e", "e5", "0x10", "inf", "nan", "1 2", "-", "."};
  for (const char* s : good) {
    oci::Decimal d;
    EXPECT_TRUE(oci::parseDecimal(s, d)) << s;
  }
  for (const char* s : bad) {
    oci::Decimal d;
    EXPECT_FALSE(oci::parseDecimal(s, d)) << s;
  }
}

// 0.1 has no exact binary form, so ".1" comes out only because decimalFromReal picks the shortest
// decimal that reads back. The switch to scientific form lies between 1e39, which takes exactly 40
// characters in plain form, and 1e40, which would take 41.
TEST(NumberText, ReadsAsTheDatabaseShowsNumbers) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},       {0.5, ".5"},         {-0.05, "-.05"},  {3.25, "3.25"},
      {100.0, "100"},   {0.1, ".1"},         {1e-5, ".00001"}, {-42.0, "-42"},
      {1e39, "1000000000000000000000000000000000000000"},      {1e40, "1E+40"},
      {1.5e-50, "1.5E-50"},
  };
  for (const Case& c : cases) {
    oci::Decimal d;
    ASSERT_TRUE(oci::decimalFromReal(c.value, d));
    EXPECT_EQ(oci::decimalText(d), c.text) << c.value;
  }
  // The smallest int64_t is written as a subtraction because 9223372036854775808 does not fit a
  // signed literal. Its magnitude does not fit int64_t either, so simply negating the value would
  // overflow.
  EXPECT_EQ(oci::decimalText(oci::decimalFromInteger(-9223372036854775807LL - 1)),
            "-9223372036854775808");
}

// In 2024-02-29 13:45:07 the century 20 and the year 24 are stored plus 100 (78 7C), month and day
// as they are (02 1D), and the time fields plus 1 (0E 2E 08). A missing time is midnight, 01 01
// 01, and a fraction of a second is dropped. An hour without minutes is refused, as is February 29
// outside a leap year.
TEST(DateForm, EncodesCalendarTextOnly) {
  struct Case {
    const char* text;
    sb4 code;
    const char* bytes;
  } cases[] = {
      {"2024-02-29 13:45:07", 0, "787C021D0E2E08"},
      {"1999-12-31", 0, "77C70C1F010101"},
      {" 2024-01-01T00:00 ", 0, "787C0101010101"},
      {"2024-01-01 23:59:59.123", 0, "787C0101183C3C"},
      {"2023-02-29", 1861, ""},
      {"2024-13-01", 1861, ""},
      {"2024-01-01 24:00:00", 1861, ""},
      {"2024-01-01 10", 1861, ""},
      {"2024-1-01", 1861, ""},
      {"hello", 1861, ""},
      {"", 1861, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char out[7];
    EXPECT_EQ(oci::encodeDate(c.text, out), c.code);
    if (c.code == 0) {
      EXPECT_EQ(hex(out, 7), c.bytes);
    }
  }
}

// SQLT_STR needs at least one byte for its NUL, while SQLT_CHR may have a place of size 0. The
// numeric types take only the widths they can fill, so 3 is refused for SQLT_INT and 8 for
// SQLT_IBFLOAT.
TEST(DefineCheck, AcceptsOnlyConvertibleTypesAndSizes) {
  struct Case {
    ub2 dty;
    sb4 size;
    sb4 code;
  } cases[] = {
      {SQLT_STR, 1, 0},      {SQLT_STR, 0, 932},     {SQLT_CHR, 0, 0},      {SQLT_INT, 4, 0},
      {SQLT_INT, 3, 932},    {SQLT_UIN, 8, 0},       {SQLT_FLT, 4, 0},      {SQLT_FLT, 8, 0},
      {SQLT_FLT, 2, 932},    {SQLT_IBFLOAT, 4, 0},   {SQLT_IBFLOAT, 8, 932}, {SQLT_IBDOUBLE, 8, 0},
      {SQLT_NUM, 22, 0},     {SQLT_DAT, 7, 0},       {SQLT_CLOB, 100, 0},   {SQLT_BLOB, 100, 0},
      {SQLT_RID, 10, 932},   {SQLT_TIMESTAMP, 11, 932}, {SQLT_BOL, 4, 932},  {SQLT_CHR, -1, 932},
      {999, 4, 932},
  };
  for (const Case& c : cases) EXPECT_EQ(oci::checkDefine(c.dty, c.size), c.code) << c.dty << "/" << c.size;
}

// The expected integers and floats are in little-endian order: -2 in two bytes is FE FF. The int64
// limits given as text check that the digits do not pass through a double, which would round
// 9223372036854775807 up to 9223372036854775808 and out of range.
TEST(ConvertValue, WritesEachExternalFormWithinItsPlace) {
  struct Case {
    const char* what;
    oci::Value value;
    ub2 dty;
    sb4 size;
    sb4 code;
    const char* bytes;  // what the place holds afterwards (hex), errors: untouched
    // The length before any cut, without NUL or padding: "hello" in a SQLT_STR place of 4 gives 5
    // though three characters fit, and "hi" padded to 5 for SQLT_AFC gives 2. For binary numbers
    // it is the width of the place.
    size_t fullLength;
  } cases[] = {
      {"text into STR", textValue("hello"), SQLT_STR, 10, 0, "68656C6C6F00", 5},
      {"text cut for STR", textValue("hello"), SQLT_STR, 4, 1406, "68656C00", 5},
      {"text into STR of 1", textValue("hello"), SQLT_STR, 1, 1406, "00", 5},
      {"text cut for CHR", textValue("hello"), SQLT_CHR, 3, 1406, "68656C", 5},
      {"text into LNG", textValue("hi"), SQLT_LNG, 4, 0, "6869", 2},
      {"text into CLOB, cut", textValue("hello"), SQLT_CLOB, 2, 1406, "6865", 5},
      {"text padded for AFC", textValue("hi"), SQLT_AFC, 5, 0, "6869202020", 2},
      {"integer into STR", integer(42), SQLT_STR, 8, 0, "343200", 2},
      {"real into STR", real(7.5), SQLT_STR, 8, 0, "372E3500", 3},
      {"bytes into STR as hex", bytesValue("\x01\xAB"), SQLT_STR, 8, 0, "3031414200", 4},
      {"bytes into BIN", bytesValue(std::string("\0\x01", 2)), SQLT_BIN, 4, 0, "0001", 2},
      {"bytes cut for LBI", bytesValue(std::string("\0\x01", 2)), SQLT_LBI, 1, 1406, "00", 2},
      {"text into BLOB", textValue("ab"), SQLT_BLOB, 4, 0, "6162", 2},
      {"int8 max", integer(127), SQLT_INT, 1, 0, "7F", 1},
      {"int8 min", integer(-128), SQLT_INT, 1, 0, "80", 1},
      {"int8 overflow", integer(128), SQLT_INT, 1, 1455, "", 0},
      {"int8 underflow", integer(-129), SQLT_INT, 1, 1455, "", 0},
      {"int16", integer(-2), SQLT_INT, 2, 0, "FEFF", 2},
      {"uint8 max", integer(255), SQLT_UIN, 1, 0, "FF", 1},
      {"uint of negative", integer(-1), SQLT_UIN, 4, 1455, "", 0},
      {"real rounds half up", real(7.5), SQLT_INT, 4, 0, "08000000", 4},
      {"negative real rounds away", real(-7.5), SQLT_INT, 4, 0, "F8FFFFFF", 4},
      {"real rounds down", real(2.4), SQLT_INT, 4, 0, "02000000", 4},
      {"text into INT", textValue(" 12 "), SQLT_INT, 2, 0, "0C00", 2},
      {"exponent text into INT", textValue("1e3"), SQLT_INT, 4, 0, "E8030000", 4},
      {"int64 max text", textValue("9223372036854775807"), SQLT_INT, 8, 0, "FFFFFFFFFFFFFF7F", 8},
      {"int64 min text", textValue("-9223372036854775808"), SQLT_INT, 8, 0, "0000000000000080", 8},
      {"int64 overflow text", textValue("9223372036854775808"), SQLT_INT, 8, 1455, "", 0},
      {"huge text", textValue("1e30"), SQLT_UIN, 8, 1455, "", 0},
      {"not a number into INT", textValue("abc"), SQLT_INT, 4, 1722, "", 0},
      {"bytes into INT", bytesValue("ab"), SQLT_INT, 4, 932, "", 0},
      {"real into FLT 4", real(1.5), SQLT_FLT, 4, 0, "0000C03F", 4},
      {"real into FLT 8", real(1.5), SQLT_FLT, 8, 0, "000000000000F83F", 8},
      {"text into FLT", textValue("2.5"), SQLT_FLT, 4, 0, "00002040", 4},
      {"integer into IBDOUBLE", integer(2), SQLT_IBDOUBLE, 8, 0, "0000000000000040", 8},
      {"too large for a float", real(1e300), SQLT_IBFLOAT, 4, 0, "0000807F", 4},
      {"not a number into FLT", textValue("1,5"), SQLT_FLT, 4, 1722, "", 0},
      {"integer into NUM", integer(1), SQLT_NUM, 22, 0, "C102", 2},
      {"real into NUM", real(-0.5), SQLT_NUM, 22, 0, "3F3366", 3},
      {"NUM cut to its place", textValue("123.45"), SQLT_NUM, 2, 1406, "C202", 4},
      {"not a number into NUM", textValue("x"), SQLT_NUM, 22, 1722, "", 0},
      {"text into DAT", textValue("2024-02-29"), SQLT_DAT, 7, 0, "787C021D010101", 7},
      {"bad date", textValue("29.02.2024"), SQLT_DAT, 7, 1861, "", 0},
      {"number into DAT", integer(5), SQLT_DAT, 7, 932, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Larger than the biggest place in the table, 22 bytes, so a write past the place lands in
    // this array and is seen by the loop below.
    unsigned char buf[64];
    // The fill byte occurs in none of the expected results, so an untouched byte cannot pass for a
    // written NUL, blank or digit.
    std::memset(buf, 0xEE, sizeof buf);
    const oci::Placed p = oci::convertValue(c.value, c.dty, reinterpret_cast<char*>(buf), c.size);
    EXPECT_EQ(p.code, c.code);
    const std::string expected = c.bytes;
    // Two hex characters stand for one byte. A row that expects an error has an empty string, so n
    // is 0 and the loop below requires the whole buffer to be untouched.
    const size_t n = expected.size() / 2;
    EXPECT_EQ(hex(buf, n), expected);
    // A cut value still reports its full length, so 1406 is compared like success; for the other
    // codes the 0 in the table is only a filler.
    if (c.code == 0 || c.code == 1406) {
      EXPECT_EQ(p.fullLength, c.fullLength);
    }
    // Nothing past what the form wrote; never past the place.
    ASSERT_LE(n, static_cast<size_t>(c.size));
    for (size_t i = n; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xEE) << "byte " << i;
  }
}

}  // namespace
