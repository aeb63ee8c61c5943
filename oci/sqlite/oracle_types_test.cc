// oracle_types_test.cc - the type table: declared SQLite types against the
// dictionary entry the vendor would show, and the describe codes that go
// with each kind of entry.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "oci/sqlite/oracle_types.h"

namespace {

// 0 and negative numbers are real scales, so neither could mark a NULL. This value cannot clash
// with a parsed one, because the type table reads at most nine digits.
const long long N = LLONG_MIN;  // stands for NULL in the table below

// One declaration and the dictionary entry expected for it. The numbers are long long like the
// fields of OracleType, which also leaves room for N.
struct TypeCase {
  const char* declared;  // null: no declared type
  const char* dataType;
  // Only precision and scale may be N; a length is always present, and is 0 for LONG and LONG RAW.
  long long length, precision, scale;
};

// The named shapes are tried first, and a declaration that fits none falls to the affinity rules,
// which search the whole text without blanks. INT(11) has an argument the INT row does not accept,
// yet still holds "INT" and becomes NUMBER with scale 0. NUMBER(10)X gets the key NUMBERX, matches
// no shape and no affinity word, and ends as a NUMBER with neither precision nor scale. A new row
// belongs in the group of the rule that decides it.
const TypeCase kTypeTable[] = {
    // NUMBER and its shapes
    {"NUMBER", "NUMBER", 22, N, N},
    {"number", "NUMBER", 22, N, N},
    {"NUMBER(10)", "NUMBER", 22, 10, 0},
    {"  Number ( 10 )  ", "NUMBER", 22, 10, 0},
    {"NUMBER(12,2)", "NUMBER", 22, 12, 2},
    {"NUMBER( 12 , 2 )", "NUMBER", 22, 12, 2},
    {"NUMBER(5,-2)", "NUMBER", 22, 5, -2},
    {"NUMBER(*,2)", "NUMBER", 22, N, 2},
    {"NUMBER(*, 0)", "NUMBER", 22, N, 0},
    {"NUMBER(*)", "NUMBER", 22, N, N},
    {"NUMERIC", "NUMBER", 22, N, 0},
    {"NUMERIC(8)", "NUMBER", 22, 8, 0},
    {"DECIMAL(10,5)", "NUMBER", 22, 10, 5},
    {"dec(4, -1)", "NUMBER", 22, 4, -1},
    {"DEC", "NUMBER", 22, N, 0},
    {"INTEGER", "NUMBER", 22, N, 0},
    {"int", "NUMBER", 22, N, 0},
    {"SMALLINT", "NUMBER", 22, N, 0},
    // binary floating point
    {"FLOAT", "FLOAT", 22, 126, N},
    {"FLOAT(49)", "FLOAT", 22, 49, N},
    {"REAL", "FLOAT", 22, 63, N},
    {"DOUBLE PRECISION", "FLOAT", 22, 126, N},
    {"double   precision", "FLOAT", 22, 126, N},
    {"DOUBLE", "FLOAT", 22, 126, N},
    {"BINARY_FLOAT", "BINARY_FLOAT", 4, N, N},
    {"binary_double", "BINARY_DOUBLE", 8, N, N},
    // character types
    {"VARCHAR2(40)", "VARCHAR2", 40, N, N},
    {"varchar2 ( 40 byte )", "VARCHAR2", 40, N, N},
    {"VARCHAR2(40 CHAR)", "VARCHAR2", 160, N, N},
    {"VARCHAR(200)", "VARCHAR2", 200, N, N},
    {"CHARACTER VARYING(12)", "VARCHAR2", 12, N, N},
    {"CHAR VARYING(12 CHAR)", "VARCHAR2", 48, N, N},
    {"CHAR(3)", "CHAR", 3, N, N},
    {"CHARACTER(5)", "CHAR", 5, N, N},
    {"CHAR", "CHAR", 1, N, N},
    {"char(2 char)", "CHAR", 8, N, N},
    {"NCHAR(10)", "NCHAR", 20, N, N},
    {"NVARCHAR2(30)", "NVARCHAR2", 60, N, N},
    // dates and times
    {"DATE", "DATE", 7, N, N},
    {"DATETIME", "DATE", 7, N, N},
    {"TIMESTAMP", "TIMESTAMP(6)", 11, N, 6},
    {"TIMESTAMP(0)", "TIMESTAMP(0)", 7, N, 0},
    {"timestamp (3)", "TIMESTAMP(3)", 11, N, 3},
    {"TIMESTAMP WITH TIME ZONE", "TIMESTAMP(6) WITH TIME ZONE", 13, N, 6},
    {"TIMESTAMP(0) WITH TIME ZONE", "TIMESTAMP(0) WITH TIME ZONE", 13, N, 0},
    {"TIMESTAMP WITH LOCAL TIME ZONE", "TIMESTAMP(6) WITH LOCAL TIME ZONE", 11, N, 6},
    {"TIMESTAMP(0) WITH LOCAL TIME ZONE", "TIMESTAMP(0) WITH LOCAL TIME ZONE", 7, N, 0},
    // large and raw types
    {"CLOB", "CLOB", 4000, N, N},
    {"NCLOB", "NCLOB", 4000, N, N},
    {"blob", "BLOB", 4000, N, N},
    {"RAW(16)", "RAW", 16, N, N},
    {"LONG", "LONG", 0, N, N},
    {"LONG RAW", "LONG RAW", 0, N, N},
    {"ROWID", "ROWID", 10, N, N},
    // SQLite's affinity rules for every other name, in SQLite's order
    {"BIGINT", "NUMBER", 22, N, 0},
    {"TINYINT", "NUMBER", 22, N, 0},
    {"UNSIGNED BIG INT", "NUMBER", 22, N, 0},
    {"INT(11)", "NUMBER", 22, N, 0},
    {"POINT", "NUMBER", 22, N, 0},          // "INT" inside wins, as in SQLite
    {"CHARINT", "NUMBER", 22, N, 0},        // INT before CHAR
    {"TEXT", "CLOB", 4000, N, N},
    {"NVARCHAR(100)", "CLOB", 4000, N, N},
    {"VARCHAR2", "CLOB", 4000, N, N},       // no length: not the VARCHAR2 row
    {"VARCHAR2(abc)", "CLOB", 4000, N, N},
    {"VARCHAR2(40", "CLOB", 4000, N, N},    // unclosed
    {"CLOBBER", "CLOB", 4000, N, N},
    {"MEDIUMBLOB", "BLOB", 4000, N, N},
    {nullptr, "BLOB", 4000, N, N},
    {"", "BLOB", 4000, N, N},
    {"   ", "BLOB", 4000, N, N},
    {"FLOATING", "FLOAT", 22, 126, N},
    {"REALLY", "FLOAT", 22, 126, N},
    {"DOUBLE(8,2)", "FLOAT", 22, 126, N},
    {"FLOAT(x)", "FLOAT", 22, 126, N},
    {"BOOLEAN", "NUMBER", 22, N, N},
    {"MONEY", "NUMBER", 22, N, N},
    {"NUMBER(10)X", "NUMBER", 22, N, N},    // trailing words: only the last row fits
    {"NUMBER(1,2,3)", "NUMBER", 22, N, N},
    {"NUMBER(-1)", "NUMBER", 22, N, N},
    {"NUMBER(9999999999)", "NUMBER", 22, N, N},  // too many digits to be a precision
    {"DATE(3)", "NUMBER", 22, N, N},
};

TEST(OracleTypes, TheTypeTable) {
  for (const TypeCase& c : kTypeTable) {
    // The quotes make blanks visible in a failure message, so "" and "   " can be told apart. Null
    // is checked first because a std::string must not be built from a null pointer.
    SCOPED_TRACE(c.declared ? std::string("\"") + c.declared + "\"" : std::string("(none)"));
    oci::OracleType t = oci::oracleTypeOf(c.declared);
    EXPECT_EQ(t.dataType, c.dataType);
    EXPECT_EQ(t.length, c.length);
    // Compares whether a precision is present, apart from its number, since a NULL precision
    // leaves the number at its default of 0.
    EXPECT_EQ(t.hasPrecision, c.precision != N);
    // The number is compared only when it is both expected and present; a wrong flag has already
    // been reported above and would only add a second, misleading failure.
    if (c.precision != N && t.hasPrecision) {
      EXPECT_EQ(t.precision, c.precision);
    }
    // Checked independently of the precision, because either may be present alone: NUMBER(*,2) has
    // only a scale and FLOAT only a precision.
    EXPECT_EQ(t.hasScale, c.scale != N);
    if (c.scale != N && t.hasScale) {
      EXPECT_EQ(t.scale, c.scale);
    }
  }
}

// Chains oracleTypeOf and describeOracleType, so a row covers the whole way from declaration to
// describe codes. VARCHAR2(10 CHAR) first becomes VARCHAR2 with length 4 * 10 = 40, and then
// SQLT_CHR with size 40. TEXT passes through the CLOB entry and so reports SQLT_CLOB.
TEST(OracleTypes, DescribeCodesOfEachKind) {
  struct Case {
    const char* declared;
    // The size has 16 bits: a length of 100000 is held at 65535, where a plain cast would wrap to
    // 34464.
    ub2 type, size;
    // Unlike the dictionary entry, a describe has no NULL. INTEGER, with a scale but no precision,
    // reports 38, and a bare NUMBER reports 0.
    sb2 precision;
    // A signed 8-bit field, wide enough for the -127 that marks a missing scale; declared scales
    // of 300 and -300 are held at 127 and -128.
    sb1 scale;
  };
  const Case cases[] = {
      {"NUMBER", SQLT_NUM, 22, 0, -127},
      {"NUMBER(10)", SQLT_NUM, 22, 10, 0},
      {"NUMBER(12,2)", SQLT_NUM, 22, 12, 2},
      {"NUMBER(5,-2)", SQLT_NUM, 22, 5, -2},
      {"NUMBER(*,2)", SQLT_NUM, 22, 38, 2},
      {"INTEGER", SQLT_NUM, 22, 38, 0},
      {"BOOLEAN", SQLT_NUM, 22, 0, -127},
      {"FLOAT", SQLT_NUM, 22, 126, -127},
      {"FLOAT(49)", SQLT_NUM, 22, 49, -127},
      {"REAL", SQLT_NUM, 22, 63, -127},
      {"BINARY_FLOAT", SQLT_IBFLOAT, 4, 0, 0},
      {"BINARY_DOUBLE", SQLT_IBDOUBLE, 8, 0, 0},
      {"VARCHAR2(40)", SQLT_CHR, 40, 0, 0},
      {"VARCHAR2(10 CHAR)", SQLT_CHR, 40, 0, 0},
      {"NVARCHAR2(30)", SQLT_CHR, 60, 0, 0},
      {"CHAR", SQLT_AFC, 1, 0, 0},
      {"NCHAR(4)", SQLT_AFC, 8, 0, 0},
      {"DATE", SQLT_DAT, 7, 0, 0},
      {"TIMESTAMP", SQLT_TIMESTAMP, 11, 0, 6},
      {"TIMESTAMP(0)", SQLT_TIMESTAMP, 7, 0, 0},
      {"TIMESTAMP(3) WITH TIME ZONE", SQLT_TIMESTAMP_TZ, 13, 0, 3},
      {"TIMESTAMP WITH LOCAL TIME ZONE", SQLT_TIMESTAMP_LTZ, 11, 0, 6},
      {"CLOB", SQLT_CLOB, 4000, 0, 0},
      {"NCLOB", SQLT_CLOB, 4000, 0, 0},
      {"TEXT", SQLT_CLOB, 4000, 0, 0},
      {"BLOB", SQLT_BLOB, 4000, 0, 0},
      {"RAW(16)", SQLT_BIN, 16, 0, 0},
      {"LONG", SQLT_LNG, 0, 0, 0},
      {"LONG RAW", SQLT_LBI, 0, 0, 0},
      {"ROWID", SQLT_RDD, 10, 0, 0},
      // Beyond what the describe fields hold: kept at their bounds.
      {"VARCHAR2(100000)", SQLT_CHR, 65535, 0, 0},
      {"NUMBER(10,300)", SQLT_NUM, 22, 10, 127},
      {"NUMBER(10,-300)", SQLT_NUM, 22, 10, -128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    oci::ColumnInfo col;
    // Set to recognisable values before the call, so that the checks at the end can tell whether
    // the describe touched them. The other four fields need no preset, as describeOracleType
    // assigns them for every kind of type.
    col.name = "kept";
    col.nullable = 0;
    oci::describeOracleType(oci::oracleTypeOf(c.declared), col);
    EXPECT_EQ(col.type, c.type);
    EXPECT_EQ(col.size, c.size);
    EXPECT_EQ(col.precision, c.precision);
    EXPECT_EQ(col.scale, c.scale);
    // The name and nullability belong to the caller, which may fill them before or after the
    // describe; both must survive it.
    EXPECT_EQ(col.name, "kept");
    EXPECT_EQ(col.nullable, 0);
  }
}

}  // namespace
