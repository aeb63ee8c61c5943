// postgres_sql_test.cc - the PostgreSQL engine's server-free parts:
// connect identifiers (and that no refusal echoes a secret), the
// dictionary rewrite, statement sorting, type descriptions, value
// conversion and the vendor-style error codes.
#include "oci/postgres/postgres_sql.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using oci::ColumnInfo;
using oci::ErrorRecord;
using oci::Value;
namespace pg = oci::pg;

TEST(PostgresSid, AcceptedFormsGiveTheUriForLibpq) {
  struct Case {
    const char* sid;
    const char* uri;
    bool timeout;
    const char* options;
  } cases[] = {
      {"postgresql://dbhost:5432/shop", "postgresql://dbhost:5432/shop", false, ""},
      {"postgres://dbhost/shop", "postgres://dbhost/shop", false, ""},
      {"//dbhost:5432/shop", "postgresql://dbhost:5432/shop", false, ""},
      {"//127.0.0.1/shop", "postgresql://127.0.0.1/shop", false, ""},
      {"postgresql://h/db?connect_timeout=2&sslmode=disable", "postgresql://h/db?connect_timeout=2&sslmode=disable",
       true, ""},
      {"postgresql://h/db?options=-c%20work_mem%3D8MB", "postgresql://h/db?options=-c%20work_mem%3D8MB", false,
       "-c work_mem=8MB"},
      {"postgresql://[::1]:5433/db", "postgresql://[::1]:5433/db", false, ""},
      // An '@' after the first '/' is part of the database name, not credentials.
      {"postgresql://h/a@b", "postgresql://h/a@b", false, ""},
  };
  for (const Case& c : cases) {
    std::string uri, options;
    bool timeout = false;
    ErrorRecord err;
    ASSERT_TRUE(pg::readSid(c.sid, uri, timeout, options, err)) << c.sid << ": " << err.message;
    EXPECT_EQ(uri, c.uri) << c.sid;
    EXPECT_EQ(timeout, c.timeout) << c.sid;
    EXPECT_EQ(options, c.options) << c.sid;
  }
}

TEST(PostgresSid, CredentialsAndOtherFormsAreRefusedWithoutEcho) {
  const char* cases[] = {
      "postgresql://scott:Secr3tPw@dbhost/shop",
      "postgresql://scott@dbhost/shop",
      "postgres://:Secr3tPw@dbhost/shop",
      "//scott:Secr3tPw@dbhost:5432/shop",
      "postgresql://dbhost/shop?password=Secr3tPw",
      "postgresql://dbhost/shop?user=scott",
      "postgresql://dbhost/shop?%70assword=Secr3tPw",
      "postgresql://dbhost?x=Secr3tPw@other",  // libpq would read "dbhost?x=..." as a user
      "postgresql://dbhost/shop?Secr3tPw",      // not a valid URI
      "postgresql://dbhost/shop?nosuchkey=Secr3tPw",
      "postgresqlx://dbhost/shop",
      "/dbhost/shop",
      "",
  };
  for (const char* sid : cases) {
    std::string uri, options;
    bool timeout = false;
    ErrorRecord err;
    EXPECT_FALSE(pg::readSid(sid, uri, timeout, options, err)) << sid;
    EXPECT_EQ(err.code, 12154) << sid;
    EXPECT_EQ(err.message.rfind("ORA-12154: ", 0), 0u) << err.message;
    EXPECT_EQ(err.message.find("Secr3tPw"), std::string::npos) << err.message;
    EXPECT_EQ(err.message.find("dbhost"), std::string::npos) << err.message;
  }
}

// The rewritten text with the catalog query shown as <D>.
std::string rewritten(const std::string& sql) {
  std::string out = pg::rewriteDictionary(sql);
  const std::string& q = pg::dictionaryQuery();
  for (size_t at; (at = out.find(q)) != std::string::npos;) out.replace(at, q.size(), "<D>");
  return out;
}

TEST(PostgresDictionaryRewrite, ReplacesTheRelationNameOnly) {
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"select column_name from all_tab_columns where owner = 'SCOTT' order by column_id",
       "select column_name from <D> all_tab_columns where owner = 'SCOTT' order by column_id"},
      {"SELECT * FROM ALL_TAB_COLUMNS", "SELECT * FROM <D> all_tab_columns"},
      {"select * from All_Tab_Columns;", "select * from <D> all_tab_columns;"},
      {"select * from all_tab_columns t where t.owner = 'X'", "select * from <D> t where t.owner = 'X'"},
      {"select * from all_tab_columns as t", "select * from <D> as t"},
      {"select * from all_tab_columns \"T\"", "select * from <D> \"T\""},
      {"select * from all_tab_columns\nwhere 1=1", "select * from <D> all_tab_columns\nwhere 1=1"},
      {"select * from all_tab_columns join x on true", "select * from <D> all_tab_columns join x on true"},
      {"select all_tab_columns.owner from all_tab_columns",
       "select all_tab_columns.owner from <D> all_tab_columns"},
      {"select * from sys.all_tab_columns", "select * from sys.all_tab_columns"},
      {"select * from (select 1) x, all_tab_columns", "select * from (select 1) x, <D> all_tab_columns"},
      {"select 'all_tab_columns' from t", "select 'all_tab_columns' from t"},
      {"select 'it''s all_tab_columns' from t", "select 'it''s all_tab_columns' from t"},
      {"select E'\\' all_tab_columns' from t", "select E'\\' all_tab_columns' from t"},
      {"select \"all_tab_columns\" from t", "select \"all_tab_columns\" from t"},
      {"select 1 -- all_tab_columns\n", "select 1 -- all_tab_columns\n"},
      {"select /* a /* all_tab_columns */ all_tab_columns */ 1", "select /* a /* all_tab_columns */ all_tab_columns */ 1"},
      {"select $$all_tab_columns$$, $q$ all_tab_columns $q$", "select $$all_tab_columns$$, $q$ all_tab_columns $q$"},
      {"select my_all_tab_columns, all_tab_columns_x from t", "select my_all_tab_columns, all_tab_columns_x from t"},
      {"select * from all_tab_columns where $1 = 'a'", "select * from <D> all_tab_columns where $1 = 'a'"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rewritten(c.sql), c.expected) << c.sql;
}

// A sole "table_name = '...'" condition narrows the catalog query to that
// name's index keys; any other condition leaves the catalog query whole.
TEST(PostgresDictionaryRewrite, NarrowsOnlyASoleTableNameCondition) {
  struct Case {
    const char* sql;
    const char* literal;  // the narrowing name, or null for the whole query
  } cases[] = {
      {"select column_name from all_tab_columns where table_name = 'ORDERS' order by column_id",
       "'ORDERS'"},
      {"select * from all_tab_columns WHERE TABLE_NAME='O''X';", "'O''X'"},
      {"select * from all_tab_columns where table_name = 'T' limit 1", "'T'"},
      {"select (select count(*) from all_tab_columns where table_name = 'T') n", "'T'"},
      {"select * from all_tab_columns where /* c */ table_name = 'T'", "'T'"},
      {"select * from all_tab_columns where table_name = 'A' or table_name = 'B'", nullptr},
      {"select * from all_tab_columns where table_name = 'A' and owner = 'X'", nullptr},
      {"select * from all_tab_columns where table_name = 'A' union select * from t", nullptr},
      {"select * from all_tab_columns where table_name = E'A'", nullptr},
      {"select * from all_tab_columns where table_name = 'A", nullptr},
      {"select * from all_tab_columns where table_name = 'A''", nullptr},
      {"select * from all_tab_columns where table_name = $1", nullptr},
      {"select * from all_tab_columns where table_name <> 'A'", nullptr},
      {"select * from all_tab_columns where owner = 'A'", nullptr},
  };
  for (const Case& c : cases) {
    std::string expected = c.sql;
    const size_t at = expected.find("all_tab_columns");
    expected.replace(at, std::strlen("all_tab_columns"),
                     (c.literal != nullptr ? pg::dictionaryQueryNamed(c.literal)
                                           : pg::dictionaryQuery()) +
                         " all_tab_columns");
    EXPECT_EQ(pg::rewriteDictionary(c.sql), expected) << c.sql;
  }
  // The alias form keeps the whole query.
  EXPECT_EQ(rewritten("select * from all_tab_columns t where table_name = 'A'"),
            "select * from <D> t where table_name = 'A'");
}

TEST(PostgresStatements, QueriesOpenCursors) {
  struct Case {
    const char* sql;
    bool cursor;
  } cases[] = {
      {"select 1", true},
      {"  \n SELECT 1", true},
      {"-- note\n/* x */ select 1", true},
      {"((select 1))", true},
      {"WITH x AS (SELECT 1) SELECT * FROM x", true},
      {"values (1), (2)", true},
      {"table orders", true},
      {"show search_path", false},
      {"explain select 1", false},
      {"insert into t values (1)", false},
      {"set x = 1", false},
      {"selectx 1", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pg::opensCursor(c.sql), c.cursor) << c.sql;
}

TEST(PostgresTypes, DescribedInVendorTerms) {
  struct Case {
    const char* what;
    unsigned oid;
    int typmod;
    int perChar;
    ub2 type;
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
  EXPECT_EQ(pg::bytesPerChar(""), 4);

  EXPECT_EQ(pg::reportedName("column_name"), "COLUMN_NAME");
  EXPECT_EQ(pg::reportedName("a1_$x"), "A1_$X");
  EXPECT_EQ(pg::reportedName("MixedCol"), "MixedCol");
  EXPECT_EQ(pg::reportedName("UPPER"), "UPPER");
  EXPECT_EQ(pg::reportedName("with space"), "WITH SPACE");
  EXPECT_EQ(pg::reportedName("caf\xc3\xa9"), "CAF\xc3\xa9");
}

TEST(PostgresValues, TextFormsBecomeValues) {
  struct Case {
    unsigned oid;
    const char* text;
    Value::Kind kind;
    int64_t integer;
    double real;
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
    if (c.kind == Value::Integer) {
      EXPECT_EQ(v.integer, c.integer) << c.text;
    } else if (c.kind == Value::Real) {
      EXPECT_EQ(v.real, c.real) << c.text;
    } else {
      EXPECT_EQ(v.bytes, c.bytes) << c.text;
    }
  }
}

TEST(PostgresErrors, ServerErrorsGetVendorCodes) {
  struct Case {
    const char* state;
    bool lost;
    sb4 code;
    const char* start;
  } cases[] = {
      {"42P01", false, 942, "ORA-00942: table or view does not exist: relation \"x\" does not exist"},
      {"42703", false, 904, "ORA-00904: invalid identifier: "},
      {"42601", false, 900, "ORA-00900: invalid SQL statement: "},
      {"25006", false, 16000, "ORA-16000: "},
      {"42501", false, 1031, "ORA-01031: insufficient privileges"},
      {"57P01", false, 3113, "ORA-03113: end-of-file on communication channel"},
      {"08006", false, 3113, "ORA-03113: "},
      {"XX000", false, 28500, "ORA-28500: "},
      {"", false, 28500, "ORA-28500: "},
      {nullptr, true, 3113, "ORA-03113: "},
      {"42P01", true, 3113, "ORA-03113: "},
  };
  for (const Case& c : cases) {
    ErrorRecord err;
    pg::setServerError(err, c.state, "relation \"x\" does not exist\n", c.lost);
    EXPECT_EQ(err.code, c.code) << (c.state ? c.state : "null");
    EXPECT_EQ(err.message.rfind(c.start, 0), 0u) << err.message;
    EXPECT_EQ(err.message.find('\n'), std::string::npos) << err.message;
  }
}

TEST(PostgresErrors, LoginFailuresNameTheCauseWithoutSecrets) {
  struct Case {
    const char* message;
    bool authFailed;
    sb4 code;
    const char* expected;  // whole message, or its start when ending in '*'
  } cases[] = {
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication "
       "failed for user \"scott\"\n",
       false, 1017, "ORA-01017: invalid username/password; logon denied"},
      {"fe_sendauth: no password supplied\n", true, 1017,
       "ORA-01017: invalid username/password; logon denied"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  database \"nosuch\" does "
       "not exist\n",
       false, 12514, "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor: connection to server*"},
      {"connection to server at \"127.0.0.1\", port 9 failed: Connection refused\n\tIs the server "
       "running on that host and accepting TCP/IP connections?\n",
       false, 12541, "ORA-12541: TNS:no listener: connection to server at \"127.0.0.1\", port 9 failed: Connection refused Is the server*"},
      {"could not translate host name \"x.invalid\" to address: Name or service not known\n", false,
       12545, "ORA-12545: Connect failed because target host or object does not exist: could not*"},
      {"connection to server at \"127.0.0.1\", port 5 failed: timeout expired\n", false, 12170,
       "ORA-12170: TNS:Connect timeout occurred: *"},
      {"server closed the connection unexpectedly\n", false, 12560, "ORA-12560: TNS:protocol adapter error: server*"},
      {"something about Secr3tPw\n", false, 12560, "ORA-12560: TNS:protocol adapter error"},
  };
  for (const Case& c : cases) {
    ErrorRecord err;
    pg::setConnectError(err, c.message, c.authFailed, "Secr3tPw");
    EXPECT_EQ(err.code, c.code) << c.message;
    std::string expected = c.expected;
    if (!expected.empty() && expected.back() == '*') {
      expected.pop_back();
      EXPECT_EQ(err.message.rfind(expected, 0), 0u) << err.message;
    } else {
      EXPECT_EQ(err.message, expected);
    }
    EXPECT_EQ(err.message.find("Secr3tPw"), std::string::npos) << err.message;
  }
}

}  // namespace
