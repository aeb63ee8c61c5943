// mariadb_sql_test.cc - the MariaDB engine's server-free parts: connect
// identifiers (and that none quoting credentials is echoed), statement
// sorting, the dictionary rewrite, result-column descriptions, names,
// values and error codes.  The catalog query itself runs in the tests of
// tests/mariadb against a real server.
#include <gtest/gtest.h>
#include <mysql.h>

#include <string>
#include <vector>

#include "oci/mariadb/mariadb_sql.h"

namespace {

using oci::ErrorRecord;
using oci::my::Kind;
using oci::my::Target;

TEST(MariadbSid, FormsThatAreRead) {
  struct Case {
    const char* sid;
    const char* host;
    unsigned port;
    const char* database;
    const char* socket;
    unsigned timeout;
    Target::Tls tls;
  } cases[] = {
      {"mysql://dbhost/shop", "dbhost", 3306, "shop", "", 10, Target::Tls::Default},
      {"mariadb://10.1.2.3:3307/shop", "10.1.2.3", 3307, "shop", "", 10, Target::Tls::Default},
      {"mysql://[::1]:3310/shop", "::1", 3310, "shop", "", 10, Target::Tls::Default},
      {"mysql://dbhost", "dbhost", 3306, "", "", 10, Target::Tls::Default},
      {"mysql://dbhost/", "dbhost", 3306, "", "", 10, Target::Tls::Default},
      {"mysql://dbhost/my%20db", "dbhost", 3306, "my db", "", 10, Target::Tls::Default},
      {"mysql://dbhost/shop?connect_timeout=3", "dbhost", 3306, "shop", "", 3, Target::Tls::Default},
      {"mysql://dbhost/shop?connect-timeout=7&ssl-mode=REQUIRED", "dbhost", 3306, "shop", "", 7,
       Target::Tls::Required},
      {"mysql://dbhost/shop?ssl_mode=disabled", "dbhost", 3306, "shop", "", 10,
       Target::Tls::Disabled},
      {"mysql://dbhost/shop?ssl-mode=Verify_Identity&ssl-ca=/etc/ca.pem", "dbhost", 3306, "shop",
       "", 10, Target::Tls::VerifyIdentity},
      {"mysql:///shop?socket=/run/my%20sql/s.sock", "", 3306, "shop", "/run/my sql/s.sock", 10,
       Target::Tls::Default},
      {"mariadb://localhost/shop?socket=/tmp/x.sock&connect_timeout=1", "localhost", 3306, "shop",
       "/tmp/x.sock", 1, Target::Tls::Default},
  };
  for (const Case& c : cases) {
    Target t;
    ErrorRecord err;
    ASSERT_TRUE(oci::my::readSid(c.sid, t, err)) << c.sid << ": " << err.message;
    EXPECT_EQ(t.host, c.host) << c.sid;
    EXPECT_EQ(t.port, c.port) << c.sid;
    EXPECT_EQ(t.database, c.database) << c.sid;
    EXPECT_EQ(t.socket, c.socket) << c.sid;
    EXPECT_EQ(t.timeoutSeconds, c.timeout) << c.sid;
    EXPECT_EQ(t.tls, c.tls) << c.sid;
  }
}

TEST(MariadbSid, RefusedWithoutEchoingTheIdentifier) {
  const char* const secret = "S3cr3tPw";
  const std::vector<std::string> sids = {
      std::string("mysql://scott:") + secret + "@dbhost/shop",
      std::string("mysql://") + secret + "@dbhost/shop",
      std::string("mysql://dbhost/shop?password=") + secret,
      std::string("mysql://dbhost/shop?user=scott&x=") + secret,
      std::string("mysql://dbhost/shop?passwd=") + secret,
      std::string("mysql://dbhost/shop?") + secret + "=1",
      std::string("mysql://dbhost/shop?init_command=") + secret,
      std::string("mysql://dbhost/shop?read_default_file=/tmp/") + secret,
      "mysql://dbhost/shop?connect_timeout=0",
      "mysql://dbhost/shop?connect_timeout=x",
      "mysql://dbhost/shop?connect_timeout=99999",
      "mysql://dbhost/shop?ssl-mode=sometimes",
      "mysql://dbhost/shop?socket=",
      "mysql://dbhost/shop?socket",
      "mysql://dbhost:0/shop",
      "mysql://dbhost:65536/shop",
      "mysql://dbhost:/shop",
      "mysql://dbhost:33x/shop",
      "mysql://[::1/shop",
      "mysql://[zz]/shop",
      "mysql://db host/shop",
      "mysql://dbhost/a/b",
      "mysql://dbhost/shop%00x",
      "mysql://dbhost/shop%2",
      "mysql:///shop",
      "mysql://",
      "mysql:/dbhost/shop",
      "mysqlx://dbhost/shop",
  };
  for (const std::string& sid : sids) {
    Target t;
    ErrorRecord err;
    EXPECT_FALSE(oci::my::readSid(sid, t, err)) << sid;
    EXPECT_EQ(err.code, 12154) << sid;
    EXPECT_EQ(err.message.find(secret), std::string::npos) << err.message;
    EXPECT_EQ(err.message.find("dbhost"), std::string::npos) << err.message;
  }
}

TEST(MariadbStatements, SortedIntoWhatAReadOnlyLookupRuns) {
  struct Case {
    const char* sql;
    Kind kind;
  } cases[] = {
      {"select 1", Kind::Query},
      {"  (SELECT 1) union (select 2)", Kind::Query},
      {"/* lead */ -- x\n# y\nwith x as (select 1) select * from x", Kind::Query},
      {"values (1), (2)", Kind::Query},
      {"select 'into' as \"into\", `into` from t", Kind::Query},
      {"select 1 -- into outfile", Kind::Query},
      {"show tables", Kind::Show},
      {"DESCRIBE orders", Kind::Show},
      {"desc orders", Kind::Show},
      {"explain select 1", Kind::Show},
      {"", Kind::Empty},
      {"  /* only */ -- a comment\n", Kind::Empty},
      {"insert into t values (1)", Kind::Refused},
      {"update t set a = 1", Kind::Refused},
      {"delete from t", Kind::Refused},
      {"set session transaction read write", Kind::Refused},
      {"set sql_mode = ''", Kind::Refused},
      {"commit", Kind::Refused},
      {"call p()", Kind::Refused},
      {"do sleep(1)", Kind::Refused},
      {"create table t (a int)", Kind::Refused},
      {"lock tables t write", Kind::Refused},
      {"handler t open", Kind::Refused},
      {"analyze select 1", Kind::Refused},
      {"select * from t into outfile '/tmp/x'", Kind::Refused},
      {"select 1 into @x", Kind::Refused},
      {"select 1 /*! into outfile '/tmp/x' */", Kind::Refused},
      {"/*!50000 insert into t values (1) */", Kind::Refused},
      {"select 1 /*M!100000 , 2 */", Kind::Refused},
      {"select 1--1", Kind::Query},
      {"select 1 --\tinto", Kind::Query},
      {"(", Kind::Refused},
      {"'select'", Kind::Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oci::my::classify(c.sql), c.kind) << c.sql;
  }
}

// What the rewrite leaves of a statement once the catalog query that it
// put in place is taken out again (as "<view>").
std::string shape(const std::string& sql) {
  std::string out = oci::my::rewriteDictionary(sql);
  const std::string& view = oci::my::dictionaryQuery();
  for (size_t at; (at = out.find(view)) != std::string::npos;) out.replace(at, view.size(), "<view>");
  return out;
}

TEST(MariadbDictionary, RewriteReplacesOnlyTheView) {
  struct Case {
    const char* sql;
    const char* shape;
  } cases[] = {
      {"select * from all_tab_columns where owner = 'X'",
       "select * from <view> all_tab_columns where owner = 'X'"},
      {"select * from ALL_TAB_COLUMNS t where t.owner = 'X'",
       "select * from <view> t where t.owner = 'X'"},
      {"select all_tab_columns.owner from all_tab_columns order by 1",
       "select all_tab_columns.owner from <view> all_tab_columns order by 1"},
      {"select 'all_tab_columns', `all_tab_columns`, \"all_tab_columns\" from x.all_tab_columns",
       "select 'all_tab_columns', `all_tab_columns`, \"all_tab_columns\" from x.all_tab_columns"},
      {"select 1 -- all_tab_columns\n# all_tab_columns\n/* all_tab_columns */",
       "select 1 -- all_tab_columns\n# all_tab_columns\n/* all_tab_columns */"},
      // A backslash is an ordinary character in a literal: the quote after
      // it ends the literal, and the view after that is replaced.
      {"select '\\' from all_tab_columns", "select '\\' from <view> all_tab_columns"},
      {"select 'it''s' from all_tab_columns", "select 'it''s' from <view> all_tab_columns"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape(c.sql), c.shape) << c.sql;
  }
}

TEST(MariadbDictionary, ASoleNameConditionNarrowsTheCatalogQuery) {
  struct Case {
    const char* literal;
    std::vector<std::string> lookups;  // the names the catalog is asked for
  } cases[] = {
      {"'ORDERS'", {"'ORDERS'", "'orders'"}},
      {"'Orders'", {"'Orders'"}},
      {"'orders'", {"'orders'"}},
      {"'123'", {"'123'"}},
      {"'IT''S'", {"'IT''S'", "'it''s'"}},
      {"'A\\'", {"'A\\'", "'a\\'"}},
  };
  for (const Case& c : cases) {
    const std::string q = oci::my::dictionaryQueryNamed(c.literal);
    size_t branches = 0;
    for (size_t at = 0; (at = q.find("WHERE TABLE_NAME = ", at)) != std::string::npos; ++at) {
      ++branches;
    }
    EXPECT_EQ(branches, c.lookups.size()) << c.literal;
    for (const std::string& name : c.lookups) {
      EXPECT_NE(q.find("WHERE TABLE_NAME = " + name + " AND CAST(TABLE_NAME AS BINARY) = CAST(" +
                       name + " AS BINARY)"),
                std::string::npos)
          << c.literal << " " << name;
    }
    const std::string sql =
        std::string("select 1 from all_tab_columns where table_name = ") + c.literal +
        " order by column_id";
    EXPECT_EQ(oci::my::rewriteDictionary(sql),
              "select 1 from " + q + " all_tab_columns where table_name = " + c.literal +
                  " order by column_id");
  }
  // Not a sole condition, or not one whole literal: the whole view.
  for (const char* sql : {"select 1 from all_tab_columns where table_name = 'A' or 1 = 1",
                          "select 1 from all_tab_columns where table_name = 'A' 'B'",
                          "select 1 from all_tab_columns where table_name = 'A"}) {
    EXPECT_EQ(oci::my::rewriteDictionary(sql).find("WHERE TABLE_NAME = "), std::string::npos)
        << sql;
  }
  EXPECT_EQ(oci::my::dictionaryQueryNamed("'A' or '1'"), "");
}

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
    unsigned long length;
    unsigned decimals;
    unsigned flags;
    unsigned charset;
    ub2 sqlt;
    ub2 size;
    sb2 precision;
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
    EXPECT_EQ(info.nullable, 1) << c.what;
    EXPECT_EQ(oci::my::fetchKind(f), c.fetch) << c.what;
    f.flags |= NOT_NULL_FLAG;
    EXPECT_EQ(oci::my::describeField(f).nullable, 0) << c.what;
  }
}

TEST(MariadbValues, TextIntoValues) {
  using oci::Value;
  struct Case {
    oci::my::Fetch kind;
    std::string in;
    Value::Kind out;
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
    const Value v = oci::my::convertText(c.kind, c.in.data(), c.in.size());
    EXPECT_EQ(v.kind, c.out) << c.in;
    EXPECT_EQ(v.integer, c.integer) << c.in;
    EXPECT_EQ(v.bytes, c.bytes) << c.in;
  }
}

TEST(MariadbErrors, ServerAndLoginFailuresGetVendorCodes) {
  struct Case {
    unsigned number;
    const char* message;
    bool login;
    sb4 code;
  } cases[] = {
      {1146, "Table 'shop.x' doesn't exist", false, 942},
      {1054, "Unknown column 'x' in 'field list'", false, 904},
      {1064, "You have an error in your SQL syntax", false, 900},
      {1142, "SELECT command denied to user", false, 1031},
      {1792, "Cannot execute statement in a READ ONLY transaction", false, 16000},
      {2013, "Lost connection to server during query", false, 3113},
      {1205, "Lock wait timeout exceeded", false, 28500},
      {1045, "Access denied for user 'scott'@'localhost' (using password: YES)", true, 1017},
      {1044, "Access denied for user 'reader'@'%' to database 'sales'", true, 1017},
      {1049, "Unknown database 'nosuchdb'", true, 12514},
      {2002, "Can't connect to local server through socket '/x' (2)", true, 12541},
      {2003, "Can't connect to server on '127.0.0.1' (111)", true, 12541},
      {2003, "Can't connect to server on '10.255.255.1' (110)", true, 12170},
      {2005, "Unknown server host 'nosuchhost.invalid' (-2)", true, 12545},
      {2013,
       "Lost connection to server at 'handshake: reading initial communication packet', system "
       "error: 110",
       true, 12170},
      {2026, "TLS/SSL error: SSL is required, but the server does not support it", true, 12560},
  };
  for (const Case& c : cases) {
    ErrorRecord err;
    if (c.login) {
      oci::my::setConnectError(err, c.number, c.message, "pw");
    } else {
      oci::my::setServerError(err, c.number, "HY000", c.message, false);
    }
    EXPECT_EQ(err.code, c.code) << c.message << ": " << err.message;
  }
  // A wrong login says nothing more; a message holding the password is
  // not passed on.
  ErrorRecord err;
  oci::my::setConnectError(err, 1045, "Access denied for user 'scott'", "pw");
  EXPECT_EQ(err.message, "ORA-01017: invalid username/password; logon denied");
  oci::my::setConnectError(err, 2003, "Can't connect: hunter2 (111)", "hunter2");
  EXPECT_EQ(err.message, "ORA-12541: TNS:no listener");
}

}  // namespace
