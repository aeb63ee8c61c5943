// mariadb_types_test.cc - reported names, result-column descriptions and
// how a value's text becomes a Value.
#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdint>
#include <string>

#include "oci/mariadb/mariadb_types.h"

namespace {

// Table-driven checks of the name, description and value conversions, needing no server because
// FieldInfo and the value bytes are built by hand. Each test walks an array of cases and labels a
// failure with the case's name or input. The describe test feeds one FieldInfo to both
// describeField and fetchKind, so a row pins the reported type and the fetch form together. A new
// column type therefore needs one row there, and a row in the value test if convertText treats it
// specially.
TEST(MariadbNames, OnlyNamesWithoutCapitalsAreUpperCased) {
  const char* cases[][2] = {
      {"orders", "ORDERS"}, {"ORDERS", "ORDERS"}, {"Orders", "Orders"},
      {"with space", "WITH SPACE"}, {"caf\xc3\xa9", "CAF\xc3\xa9"}, {"it's", "IT'S"},
      {"", ""}, {"c_1", "C_1"},
  };
  for (const auto& c : cases) EXPECT_EQ(oci::my::reportedName(c[0]), c[1]) << c[0];
}

TEST(MariadbDescribe, ResultColumnsInVendorTerms) {
  struct Case {
    const char* what;
    int type;
    // Bytes rather than characters: varchar(40) in a four-byte character set is entered as 160,
    // and varchar(20000) as 80000 to exceed the 32767 cap.
    unsigned long length;
    unsigned decimals;
    unsigned flags;
    // The rows use 63 for binary and 45 for text. This alone separates the text row from the blob
    // row, which share MYSQL_TYPE_BLOB.
    unsigned charset;
    ub2 sqlt;
    ub2 size;
    // Expected to be 0 for the types where describeField sets no precision, which pins the default
    // of ColumnInfo too.
    sb2 precision;
    // The float and double rows enter 31 decimals yet expect 0, because describeField takes a
    // scale from the decimals only for decimal, datetime and timestamp types.
    sb1 scale;
    oci::my::Fetch fetch;
  } cases[] = {
      {"tinyint", MYSQL_TYPE_TINY, 4, 0, 0, 63, SQLT_NUM, 22, 3, 0, oci::my::Fetch::Integer},
      {"smallint", MYSQL_TYPE_SHORT, 6, 0, 0, 63, SQLT_NUM, 22, 5, 0, oci::my::Fetch::Integer},
      {"mediumint", MYSQL_TYPE_INT24, 9, 0, 0, 63, SQLT_NUM, 22, 7, 0, oci::my::Fetch::Integer},
      {"mediumint unsigned", MYSQL_TYPE_INT24, 8, 0, UNSIGNED_FLAG, 63, SQLT_NUM, 22, 8, 0,
       oci::my::Fetch::Unsigned},
      {"int", MYSQL_TYPE_LONG, 11, 0, 0, 63, SQLT_NUM, 22, 10, 0, oci::my::Fetch::Integer},
      {"bigint", MYSQL_TYPE_LONGLONG, 20, 0, 0, 63, SQLT_NUM, 22, 19, 0, oci::my::Fetch::Integer},
      {"bigint unsigned", MYSQL_TYPE_LONGLONG, 20, 0, UNSIGNED_FLAG, 63, SQLT_NUM, 22, 20, 0,
       oci::my::Fetch::Unsigned},
      {"year", MYSQL_TYPE_YEAR, 4, 0, UNSIGNED_FLAG, 63, SQLT_NUM, 22, 4, 0,
       oci::my::Fetch::Integer},
      {"decimal(12,2)", MYSQL_TYPE_NEWDECIMAL, 14, 2, 0, 63, SQLT_NUM, 22, 12, 2,
       oci::my::Fetch::Decimal},
      {"decimal(10) unsigned", MYSQL_TYPE_NEWDECIMAL, 10, 0, UNSIGNED_FLAG, 63, SQLT_NUM, 22, 10, 0,
       oci::my::Fetch::Decimal},
      {"float", MYSQL_TYPE_FLOAT, 12, 31, 0, 63, SQLT_IBFLOAT, 4, 0, 0, oci::my::Fetch::Real},
      {"double", MYSQL_TYPE_DOUBLE, 22, 31, 0, 63, SQLT_IBDOUBLE, 8, 0, 0, oci::my::Fetch::Real},
      {"varchar(40) utf8mb4", MYSQL_TYPE_VAR_STRING, 160, 0, 0, 45, SQLT_CHR, 160, 0, 0,
       oci::my::Fetch::Text},
      {"char(3) utf8mb4", MYSQL_TYPE_STRING, 12, 0, 0, 45, SQLT_AFC, 12, 0, 0,
       oci::my::Fetch::Text},
      {"enum", MYSQL_TYPE_STRING, 24, 0, ENUM_FLAG, 45, SQLT_CHR, 24, 0, 0, oci::my::Fetch::Text},
      {"set", MYSQL_TYPE_STRING, 32, 0, SET_FLAG, 45, SQLT_CHR, 32, 0, 0, oci::my::Fetch::Text},
      {"binary(4)", MYSQL_TYPE_STRING, 4, 0, BINARY_FLAG, 63, SQLT_BIN, 4, 0, 0,
       oci::my::Fetch::Bytes},
      {"varbinary(30)", MYSQL_TYPE_VAR_STRING, 30, 0, BINARY_FLAG, 63, SQLT_BIN, 30, 0, 0,
       oci::my::Fetch::Bytes},
      {"varchar(20000) utf8mb4", MYSQL_TYPE_VAR_STRING, 80000, 0, 0, 45, SQLT_CHR, 32767, 0, 0,
       oci::my::Fetch::Text},
      {"text", MYSQL_TYPE_BLOB, 262140, 0, 0, 45, SQLT_CHR, 4000, 0, 0, oci::my::Fetch::Text},
      {"blob", MYSQL_TYPE_BLOB, 65535, 0, BINARY_FLAG, 63, SQLT_BIN, 4000, 0, 0,
       oci::my::Fetch::Bytes},
      {"date", MYSQL_TYPE_DATE, 10, 0, 0, 63, SQLT_DAT, 7, 0, 0, oci::my::Fetch::Date},
      {"datetime", MYSQL_TYPE_DATETIME, 19, 0, 0, 63, SQLT_TIMESTAMP, 7, 0, 0,
       oci::my::Fetch::Text},
      {"datetime(3)", MYSQL_TYPE_DATETIME, 23, 3, 0, 63, SQLT_TIMESTAMP, 11, 0, 3,
       oci::my::Fetch::Text},
      {"timestamp(6)", MYSQL_TYPE_TIMESTAMP, 26, 6, 0, 63, SQLT_TIMESTAMP_LTZ, 11, 0, 6,
       oci::my::Fetch::Text},
      {"time", MYSQL_TYPE_TIME, 10, 0, 0, 63, SQLT_CHR, 10, 0, 0, oci::my::Fetch::Text},
      {"bit(12)", MYSQL_TYPE_BIT, 12, 0, UNSIGNED_FLAG, 63, SQLT_BIN, 2, 0, 0,
       oci::my::Fetch::Bytes},
      {"geometry", MYSQL_TYPE_GEOMETRY, 4294967295UL, 0, BINARY_FLAG, 63, SQLT_BIN, 4000, 0, 0,
       oci::my::Fetch::Bytes},
      {"null", MYSQL_TYPE_NULL, 0, 0, BINARY_FLAG, 63, SQLT_CHR, 1, 0, 0, oci::my::Fetch::Text},
  };
  for (const Case& c : cases) {
    // A fresh FieldInfo for each row keeps the NOT_NULL_FLAG added at the end of one pass out of
    // the next.
    oci::my::FieldInfo f;
    f.type = c.type;
    f.length = c.length;
    f.decimals = c.decimals;
    f.flags = c.flags;
    f.charset = c.charset;
    const oci::ColumnInfo info = oci::my::describeField(f);
    EXPECT_EQ(info.type, c.sqlt) << c.what;
    EXPECT_EQ(info.size, c.size) << c.what;
    EXPECT_EQ(info.precision, c.precision) << c.what;
    EXPECT_EQ(info.scale, c.scale) << c.what;
    // Holds for every row because no case sets NOT_NULL_FLAG itself; a row that did would fail
    // here.
    EXPECT_EQ(info.nullable, 1) << c.what;
    EXPECT_EQ(oci::my::fetchKind(f), c.fetch) << c.what;
    // Added with |= so that the row's own flags survive and the second describe differs in
    // nullability alone.
    f.flags |= NOT_NULL_FLAG;
    EXPECT_EQ(oci::my::describeField(f).nullable, 0) << c.what;
  }
}

TEST(MariadbValues, TextIntoValues) {
  using oci::Value;
  struct Case {
    oci::my::Fetch kind;
    // A std::string rather than a C string, so the Bytes case can hold a NUL: it is built with an
    // explicit length of 2, where a bare literal would end at its first byte.
    std::string in;
    Value::Kind out;
    // Stays 0 when the result is not an Integer. The decimal rows sit on the 64-bit edge:
    // -9223372036854775808 still parses, while 9223372036854775808 is one too large and is
    // expected back as Text.
    int64_t integer;
    std::string bytes;
  } cases[] = {
      {oci::my::Fetch::Decimal, "42", Value::Integer, 42, ""},
      {oci::my::Fetch::Decimal, "-9223372036854775808", Value::Integer, INT64_MIN, ""},
      {oci::my::Fetch::Decimal, "9223372036854775808", Value::Text, 0, "9223372036854775808"},
      {oci::my::Fetch::Decimal, "12.50", Value::Text, 0, "12.50"},
      {oci::my::Fetch::Date, "2024-02-29", Value::Text, 0, "2024-02-29 00:00:00"},
      {oci::my::Fetch::Date, "0000-00-00", Value::Text, 0, "0000-00-00 00:00:00"},
      {oci::my::Fetch::Text, "2024-02-29 13:14:15.5", Value::Text, 0, "2024-02-29 13:14:15.5"},
      {oci::my::Fetch::Bytes, std::string("\0\xff", 2), Value::Bytes, 0, std::string("\0\xff", 2)},
      {oci::my::Fetch::Text, "", Value::Text, 0, ""},
  };
  for (const Case& c : cases) {
    // Pointer and size are passed separately, so the length comes from the string and not from a
    // terminator; the empty case passes length 0.
    const Value v = oci::my::convertText(c.kind, c.in.data(), c.in.size());
    EXPECT_EQ(v.kind, c.out) << c.in;
    EXPECT_EQ(v.integer, c.integer) << c.in;
    // For Integer results this checks that the source digits were cleared, so a Value does not
    // carry the number twice.
    EXPECT_EQ(v.bytes, c.bytes) << c.in;
  }
}

}  // namespace
