// postgres_types_test.cc - type descriptions in the vendor's terms,
// encoding widths, reported names and value conversion.
#include "oci/postgres/postgres_types.h"
#include "oci/postgres/postgres_type_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using oci::ColumnInfo;
using oci::Value;
namespace pg = oci::pg;

// Runs each row through describeType and compares the four describe fields it expects. The types
// are given as raw numbers rather than TypeOid names, so the rows also check the identifiers
// themselves. The last row, 3802, has no entry in that enum and must come out as text of 4000
// bytes.
TEST(PostgresTypes, DescribedInVendorTerms) {
  struct Case {
    const char* what;
    unsigned oid;
    // -1 means no modifier. varchar and char carry their length plus 4, so 44 is varchar(40).
    // numeric packs the precision above bit 16 and the scale in the low 11 bits, then adds 4,
    // which is why -2 is masked with 0x7ff. timestamp holds its digit count as it is, so 0 is a
    // declared precision and differs from -1.
    int typmod;
    // Multiplies only lengths counted in characters: varchar(40) gives 40 * 4 = 160 in UTF8 and 40
    // in LATIN1, while name stays at 64 and text at 4000 even with 4.
    int perChar;
    ub2 type;
    // A 16-bit field: 10485760 characters of 4 bytes would not fit, so that row expects the size
    // held at 32767.
    ub2 size;
    sb2 precision;
    sb1 scale;
  } cases[] = {
      {"smallint", 21, -1, 4, SQLT_NUM, 22, 5, 0},
      {"integer", 23, -1, 4, SQLT_NUM, 22, 10, 0},
      {"bigint", 20, -1, 4, SQLT_NUM, 22, 19, 0},
      {"numeric(12,2)", 1700, (12 << 16 | 2) + 4, 4, SQLT_NUM, 22, 12, 2},
      {"numeric(10)", 1700, (10 << 16) + 4, 4, SQLT_NUM, 22, 10, 0},
      {"numeric(5,-2)", 1700, (5 << 16 | (-2 & 0x7ff)) + 4, 4, SQLT_NUM, 22, 5, -2},
      {"numeric", 1700, -1, 4, SQLT_NUM, 22, 0, -127},
      {"real", 700, -1, 4, SQLT_IBFLOAT, 4, 0, 0},
      {"double precision", 701, -1, 4, SQLT_IBDOUBLE, 8, 0, 0},
      {"varchar(40) in UTF8", 1043, 44, 4, SQLT_CHR, 160, 0, 0},
      {"varchar(40) in LATIN1", 1043, 44, 1, SQLT_CHR, 40, 0, 0},
      {"varchar(10485760) is capped", 1043, 10485764, 4, SQLT_CHR, 32767, 0, 0},
      {"varchar", 1043, -1, 4, SQLT_CHR, 4000, 0, 0},
      {"text", 25, -1, 4, SQLT_CHR, 4000, 0, 0},
      {"char(3)", 1042, 7, 1, SQLT_AFC, 3, 0, 0},
      {"name", 19, -1, 4, SQLT_CHR, 64, 0, 0},
      {"bytea", 17, -1, 4, SQLT_BIN, 4000, 0, 0},
      {"uuid", 2950, -1, 4, SQLT_BIN, 16, 0, 0},
      {"date", 1082, -1, 4, SQLT_DAT, 7, 0, 0},
      {"timestamp", 1114, -1, 4, SQLT_TIMESTAMP, 11, 0, 6},
      {"timestamp(0)", 1114, 0, 4, SQLT_TIMESTAMP, 7, 0, 0},
      {"timestamp(3) with time zone", 1184, 3, 4, SQLT_TIMESTAMP_TZ, 13, 0, 3},
      {"boolean", 16, -1, 4, SQLT_BOL, 1, 0, 0},
      {"jsonb", 3802, -1, 4, SQLT_CHR, 4000, 0, 0},
  };
  for (const Case& c : cases) {
    ColumnInfo info = pg::describeType(c.oid, c.typmod, c.perChar);
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all the
    // wrong rows, each labelled by `what`.
    EXPECT_EQ(info.type, c.type) << c.what;
    EXPECT_EQ(info.size, c.size) << c.what;
    EXPECT_EQ(info.precision, c.precision) << c.what;
    EXPECT_EQ(info.scale, c.scale) << c.what;
  }
}

TEST(PostgresTypes, EncodingWidthsAndReportedNames) {
  EXPECT_EQ(pg::bytesPerChar("UTF8"), 4);
  EXPECT_EQ(pg::bytesPerChar("SQL_ASCII"), 1);
  EXPECT_EQ(pg::bytesPerChar("LATIN1"), 1);
  EXPECT_EQ(pg::bytesPerChar("WIN1252"), 1);
  EXPECT_EQ(pg::bytesPerChar("EUC_JP"), 4);
  // An empty name counts as unknown and gets the widest answer, since too small a width would
  // describe columns shorter than their values can be.
  EXPECT_EQ(pg::bytesPerChar(""), 4);

  EXPECT_EQ(pg::reportedName("column_name"), "COLUMN_NAME");
  EXPECT_EQ(pg::reportedName("a1_$x"), "A1_$X");
  // A single upper-case letter is enough to keep the whole name as it is.
  EXPECT_EQ(pg::reportedName("MixedCol"), "MixedCol");
  EXPECT_EQ(pg::reportedName("UPPER"), "UPPER");
  // A blank is not an upper-case letter, so the name still counts as all lower-case and is
  // upper-cased.
  EXPECT_EQ(pg::reportedName("with space"), "WITH SPACE");
  // Only ASCII letters change; the two UTF-8 bytes of the accented letter must pass through
  // untouched.
  EXPECT_EQ(pg::reportedName("caf\xc3\xa9"), "CAF\xc3\xa9");
}

TEST(PostgresValues, TextFormsBecomeValues) {
  struct Case {
    unsigned oid;
    const char* text;
    Value::Kind kind;
    int64_t integer;
    double real;
    // A std::string because a value may hold zero bytes: the bytea row passes length 3 explicitly,
    // as its leading \x00 would otherwise end the literal at once and leave it empty.
    std::string bytes;
  } cases[] = {
      {16, "t", Value::Integer, 1, 0, ""},
      {16, "f", Value::Integer, 0, 0, ""},
      {23, "-42", Value::Integer, -42, 0, ""},
      {20, "9223372036854775807", Value::Integer, INT64_MAX, 0, ""},
      {1700, "12", Value::Integer, 12, 0, ""},
      {1700, "12.50", Value::Text, 0, 0, "12.50"},
      {1700, "99999999999999999999", Value::Text, 0, 0, "99999999999999999999"},
      {1700, "NaN", Value::Text, 0, 0, "NaN"},
      {701, "2.5", Value::Real, 0, 2.5, ""},
      {700, "-0.125", Value::Real, 0, -0.125, ""},
      {17, "\\x00ff41", Value::Bytes, 0, 0, std::string("\x00\xff" "A", 3)},
      {17, "\\x", Value::Bytes, 0, 0, ""},
      {17, "\\x0", Value::Text, 0, 0, "\\x0"},
      {2950, "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", Value::Bytes, 0, 0,
       "\xa0\xee\xbc\x99\x9c\x0b\x4e\xf8\xbb\x6d\x6b\xb9\xbd\x38\x0a\x11"},
      {1082, "2024-02-29", Value::Text, 0, 0, "2024-02-29 00:00:00"},
      {1082, "infinity", Value::Text, 0, 0, "infinity"},
      {1114, "2024-02-29 13:14:15.123456", Value::Text, 0, 0, "2024-02-29 13:14:15.123456"},
      {25, "caf\xc3\xa9 'x'", Value::Text, 0, 0, "caf\xc3\xa9 'x'"},
  };
  for (const Case& c : cases) {
    Value v = pg::convertValue(c.oid, c.text, static_cast<int>(std::string(c.text).size()));
    EXPECT_EQ(v.kind, c.kind) << c.text;
    // The kind decides which member is compared; the columns a row does not use are just filled
    // with 0 or "".
    if (c.kind == Value::Integer) {
      EXPECT_EQ(v.integer, c.integer) << c.text;
    } else if (c.kind == Value::Real) {
      // Exact equality is sound here because 2.5 and -0.125 have exact binary forms.
      EXPECT_EQ(v.real, c.real) << c.text;
    } else {
      // Text and Bytes both keep their content in `bytes`, so one comparison serves the two kinds.
      EXPECT_EQ(v.bytes, c.bytes) << c.text;
    }
  }
}

}  // namespace

namespace {

// Every row of the README's type table, through the type table's C++
// mapping (tests/postgres checks its generated SQL against the same rows).
TEST(PostgresTypes, DictionaryRowsOfTheReadmeTable) {
  for (const pg::TypeCase& c : pg::kReadmeTypes) {
    const pg::DictionaryType t = pg::dictionaryType(c.oid, c.typmod, c.typlen, c.otherName);
    EXPECT_EQ(t.dataType, c.dataType) << c.postgres;
    EXPECT_EQ(t.length, c.length) << c.postgres;
    // "-" stands for NULL, so a single comparison checks both the flag and the number, and a NULL
    // cannot pass for a precision of 0.
    EXPECT_EQ(t.hasPrecision ? std::to_string(t.precision) : "-", c.precision) << c.postgres;
    EXPECT_EQ(t.hasScale ? std::to_string(t.scale) : "-", c.scale) << c.postgres;
  }
}

}  // namespace
