// mariadb_engine_test.cc - the MariaDB engine against a real server,
// through the engine interface: logins and their failures, the session's
// forced settings and read-only mode, describe and values, all_tab_columns
// over information_schema row by row, literals that no byte and no
// multi-byte client character set can end early, batch fetching in
// bounded memory, interleaved cursors, and a server that goes away
// between execution and fetch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oci/engine.h"
#include "tests/mariadb/my_facts.h"
#include "tests/engine_rules.h"
#include "tests/engine_session.h"
#include "tests/testutil.h"

namespace {

using mytest::Rows;
using oci::Cursor;
using oci::ErrorRecord;
using oci::Session;
using oci::Step;
using oci::Value;

using enginetest::login;
using enginetest::rows;
using enginetest::show;

std::unique_ptr<Session> scott() {
  return enginetest::mustLogin("scott", mytest::facts().scottPassword, mytest::sid());
}

TEST(MariadbLogin, FailuresNameTheirCause) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  const std::string refused = std::to_string(mytest::freePort());
  const std::string wrong = "Wrong-" + f.scottPassword;
  enginetest::expectLoginFailures(
      enginetest::sharedLoginFailures(mytest::sid(), f.scottPassword, wrong, f.adminPassword, {
      // The server tells an unknown database only to an account that could
      // see it; to others it is one they may not use.
      {"unknown database", f.adminUser, f.adminPassword, mytest::sid("", "nosuchdb"), 12514},
      {"unknown database, ordinary account", "scott", f.scottPassword, mytest::sid("", "nosuchdb"),
       1017},
      {"database the account may not use", "reader", f.readerPassword, mytest::sid("", "sales"),
       1017},
      {"refused port", "scott", f.scottPassword, mytest::sid(refused), 12541},
      {"no socket there", "scott", f.scottPassword, "mysql:///shop?socket=" + f.root + "/none",
       12541},
      {"unknown host", "scott", f.scottPassword, "mysql://nosuchhost.invalid/shop", 12545},
      {"TLS required, none offered", "scott", f.scottPassword, mytest::sid() + "?ssl-mode=REQUIRED",
       12560},
      {"credentials in the identifier", "scott", f.scottPassword,
       "mysql://scott:" + f.adminPassword + "@127.0.0.1:" + f.port + "/shop", 12154},
  }), {f.scottPassword, wrong, f.adminPassword});
}

TEST(MariadbLogin, AllIdentifierFormsReachTheServer) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  enginetest::expectEveryIdentifierReaches(
      {
          mytest::sid(),
          "mariadb://127.0.0.1:" + f.port + "/shop",
          mytest::sid() + "?connect_timeout=3&ssl-mode=DISABLED",
          "mysql:///shop?socket=" + f.socket,
          "mariadb://localhost/shop?socket=" + f.socket + "&connect-timeout=5",
      },
      "scott", f.scottPassword, "select substring_index(current_user(), '@', 1), database()",
      {{"scott", "shop"}});
  // Without a database the dictionary still covers every database.
  ErrorRecord err;
  auto s = login("scott", f.scottPassword, "mysql://127.0.0.1:" + f.port, err);
  ASSERT_TRUE(s) << err.message;
  EXPECT_EQ(rows(*s, "select count(*) from all_tab_columns where table_name = 'ORDERS'"),
            (Rows{{"6"}}));
}

// Against a server that offers TLS: no ssl-mode (PREFERRED) takes it, as
// every stricter mode does; VERIFY_CA and VERIFY_IDENTITY take it when
// the certificate checks out against ssl-ca and refuse it when it does
// not (the system's authorities do not know the run's own); DISABLED
// never takes it.
TEST(MariadbLogin, TlsIsTakenWheneverTheServerOffersIt) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  if (f.tlsPort.empty()) GTEST_SKIP() << "the fixture made no TLS server (no openssl)";
  struct Case {
    std::string parameters;
    bool tls;       // the session runs over TLS
    sb4 refusal;    // or the login fails with this code
  } cases[] = {
      {"", true, 0},
      {"?ssl-mode=PREFERRED", true, 0},
      {"?ssl-mode=REQUIRED", true, 0},
      {"?ssl-mode=VERIFY_CA&ssl-ca=" + f.tlsCa, true, 0},
      {"?ssl-mode=VERIFY_IDENTITY&ssl-ca=" + f.tlsCa, true, 0},
      {"?ssl-mode=VERIFY_IDENTITY", false, 12560},
      {"?ssl-mode=DISABLED", false, 0},
      {"?ssl-mode=DISABLED&ssl-ca=" + f.tlsCa, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    ErrorRecord err;
    auto s = login("scott", f.scottPassword, mytest::sid(f.tlsPort) + c.parameters, err);
    if (c.refusal != 0) {
      EXPECT_FALSE(s);
      EXPECT_EQ(err.code, c.refusal) << err.message;
      continue;
    }
    ASSERT_TRUE(s) << err.message;
    const Rows r = rows(*s, "show session status like 'Ssl_cipher'");
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 2u);
    EXPECT_EQ(r[0][1] != "-" && !r[0][1].empty(), c.tls) << r[0][1];
  }
}

TEST(MariadbSession, SettingsAreForcedWhateverTheServerSays) {
  MY_REQUIRE_SERVER();
  // A server-wide init_connect that would undo them runs before the
  // session's own settings.
  mytest::admin("SET GLOBAL init_connect = 'SET SESSION sql_mode = '''', NAMES latin1'");
  auto s = scott();
  mytest::admin("SET GLOBAL init_connect = ''");
  ASSERT_TRUE(s);
  EXPECT_EQ(rows(*s, "select @@sql_mode, @@character_set_client, @@character_set_connection, "
                     "@@character_set_results, @@tx_read_only"),
            (Rows{{"ANSI_QUOTES,NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION", "utf8mb4", "utf8mb4",
                   "utf8mb4", "1"}}));
}

// Every setting of the session that changes what a query returns or how a
// value prints is pinned after the server's init_connect: one that cuts
// every result to one row, refuses joins, cuts GROUP_CONCAT, rounds
// divisions, finds the last insert with `IS NULL`, names months in
// German, numbers weeks another way, changes the collation, turns
// autocommit off, or keeps no warning (the cause of a view that cannot be
// opened) changes nothing the session sees.
TEST(MariadbSession, NoInitConnectSettingChangesWhatAQueryReturns) {
  MY_REQUIRE_SERVER();
  struct Case {
    const char* set;       // in the server's init_connect
    const char* variable;  // the session's value after login
    const char* pinned;
  } cases[] = {
      {"sql_select_limit = 1", "@@sql_select_limit", "18446744073709551615"},
      {"max_join_size = 1", "@@max_join_size", "18446744073709551615"},
      {"sql_big_selects = 0", "@@sql_big_selects", "1"},
      {"group_concat_max_len = 4", "@@group_concat_max_len", "1048576"},
      {"div_precision_increment = 0", "@@div_precision_increment", "4"},
      {"sql_auto_is_null = 1", "@@sql_auto_is_null", "0"},
      {"max_sort_length = 64", "@@max_sort_length", "1024"},
      {"lc_time_names = ''de_DE''", "@@lc_time_names", "en_US"},
      {"default_week_format = 3", "@@default_week_format", "0"},
      {"collation_connection = ''utf8mb4_bin''", "@@collation_connection", "utf8mb4_general_ci"},
      {"autocommit = 0", "@@autocommit", "1"},
      // What the exists check's SHOW WARNINGS reads its cause from.
      {"max_error_count = 0", "@@max_error_count", "64"},
      {"sql_notes = 0", "@@sql_notes", "1"},
  };
  std::string init = "SET SESSION ";
  std::string variables = "select ";
  Rows pinned(1);
  for (const Case& c : cases) {
    init += std::string(init.size() > 12 ? ", " : "") + c.set;
    variables += std::string(pinned[0].empty() ? "" : ", ") + c.variable;
    pinned[0].push_back(c.pinned);
  }
  mytest::admin("SET GLOBAL init_connect = '" + init + "'");
  auto s = scott();
  mytest::admin("SET GLOBAL init_connect = ''");
  ASSERT_TRUE(s);
  EXPECT_EQ(rows(*s, variables), pinned);
  // What the settings would have changed.
  EXPECT_EQ(rows(*s, "select column_name from all_tab_columns where table_name = 'ORDERS' "
                     "order by column_id").size(),
            6u);
  EXPECT_EQ(rows(*s, "select 1/3, group_concat(column_name order by column_id) from "
                     "all_tab_columns where table_name = 'ORDERS'"),
            (Rows{{"0.3333", "ORDER_ID,CUSTOMER_NAME,AMOUNT,QUANTITY,CREATED,DELIVERY_INSTRUCTIONS"}}));
  EXPECT_EQ(rows(*s, "select monthname('2024-03-01'), week('2024-03-01')"),
            (Rows{{"March", "8"}}));
}

TEST(MariadbSession, NothingRunThroughItChangesData) {
  MY_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  // scott may write scratch_t and advance the sequence: only the
  // session's read-only mode stands in the way.
  enginetest::runEach(*s, {
      "insert into scratch_t values (1)",
      "set session transaction read write",
      "insert into scratch_t values (3)",
      "set session tx_read_only = 0",
      "commit",
      "insert into scratch_t values (5)",
      "start transaction read write",
      "insert into scratch_t values (6)",
      "/*!40000 insert into scratch_t values (7) */",
      "select nextval(kinds_seq)",
      "select 1 into outfile '/tmp/ketrand-never-written'",
      "create temporary table t_tmp (x int)",
      "set sql_mode = ''",
      "select 1; insert into scratch_t values (8)",
      "delete from scratch_t",
      "do (select count(*) from scratch_t)",
      "lock tables scratch_t write",
  });
  EXPECT_EQ(mytest::admin("select count(*) from scratch_t"), (Rows{{"0"}}));
  EXPECT_EQ(mytest::admin("select next_not_cached_value from kinds_seq"), (Rows{{"1"}}));
  // And the session still works, with its settings.
  EXPECT_EQ(rows(*s, "select 41 + 1, @@tx_read_only, find_in_set('NO_BACKSLASH_ESCAPES', @@sql_mode) > 0"),
            (Rows{{"42", "1", "1"}}));
}

TEST(MariadbSession, FailedStatementsGetVendorCodesAndTheSessionCarriesOn) {
  MY_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  enginetest::expectStatementFailures(*s, enginetest::sharedStatementFailures({
      {"select * from sales.no_such_table", 942},
      {"select from where", 900},
      {"select nextval(kinds_seq)", 16000},
      {"show no_such_thing", 900},
  }));
  // SHOW and DESCRIBE run too.
  EXPECT_EQ(rows(*s, "describe orders").size(), 6u);
  EXPECT_EQ(rows(*s, "show tables like 'orders'"), (Rows{{"orders"}}));
}

TEST(MariadbDescribe, ColumnsAndValuesInVendorTerms) {
  MY_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  enginetest::expectVendorTerms(*s, {
      {"cast(42 as signed)", SQLT_NUM, 22, 10, 0, "42"},
      {"cast(4200000000 as signed)", SQLT_NUM, 22, 19, 0, "4200000000"},
      {"cast(18446744073709551615 as unsigned)", SQLT_NUM, 22, 20, 0, "18446744073709551615"},
      {"order_id", SQLT_NUM, 22, 10, 0, "1"},
      {"amount", SQLT_NUM, 22, 12, 2, "12.50"},
      {"quantity", SQLT_NUM, 22, 10, 0, "3"},
      {"cast(0.5 as float)", SQLT_IBFLOAT, 4, 0, 0, "0.5"},
      {"cast(2.25 as double)", SQLT_IBDOUBLE, 8, 0, 0, "2.25"},
      {"customer_name", SQLT_CHR, 160, 0, 0, "Ann"},
      {"cast('ab' as char(3))", SQLT_CHR, 12, 0, 0, "ab"},
      {"created", SQLT_DAT, 7, 0, 0, "2024-02-29 00:00:00"},
      {"cast('2024-02-29 13:14:15.5' as datetime(1))", SQLT_TIMESTAMP, 11, 0, 1,
       "2024-02-29 13:14:15.5"},
      {"cast('2024-02-29 13:14:15' as datetime)", SQLT_TIMESTAMP, 7, 0, 0, "2024-02-29 13:14:15"},
      {"cast('-12:13:14' as time)", SQLT_CHR, 10, 0, 0, "-12:13:14"},
      {"x'00ff'", SQLT_BIN, 2, 0, 0, "0x00ff"},
      {"b'101010101010'", SQLT_BIN, 2, 0, 0, "0x0aaa"},
      {"repeat('x', 1000)", SQLT_CHR, 4000, 0, 0, std::string(1000, 'x')},
      {"cast(null as char(4))", SQLT_CHR, 16, 0, 0, "-"},
      {"year(created)", SQLT_NUM, 22, 10, 0, "2024"},
  }, "orders");
}

using enginetest::dictionary;

// The type table, one row per MariaDB type.
TEST(MariadbDictionary, TypesAsTheVendorShowsThem) {
  MY_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  const Rows expected = {
      {"C_TINYINT", "NUMBER", "22", "3", "0", "Y", "1"},
      {"C_BOOL", "NUMBER", "22", "3", "0", "Y", "2"},
      {"C_SMALLINT", "NUMBER", "22", "5", "0", "Y", "3"},
      {"C_MEDIUMINT", "NUMBER", "22", "7", "0", "Y", "4"},
      {"C_INT", "NUMBER", "22", "10", "0", "Y", "5"},
      {"C_BIGINT", "NUMBER", "22", "19", "0", "Y", "6"},
      {"C_UTINYINT", "NUMBER", "22", "3", "0", "Y", "7"},
      {"C_UMEDIUMINT", "NUMBER", "22", "8", "0", "Y", "8"},
      {"C_UBIGINT", "NUMBER", "22", "20", "0", "Y", "9"},
      {"C_DECIMAL", "NUMBER", "22", "8", "3", "Y", "10"},
      {"C_DECIMAL_P", "NUMBER", "22", "6", "0", "Y", "11"},
      {"C_DECIMAL_ANY", "NUMBER", "22", "10", "0", "Y", "12"},
      {"C_FLOAT", "BINARY_FLOAT", "4", "-", "-", "Y", "13"},
      {"C_DOUBLE", "BINARY_DOUBLE", "8", "-", "-", "Y", "14"},
      {"C_CHAR", "CHAR", "3", "-", "-", "Y", "15"},
      {"C_CHAR_UTF8", "CHAR", "12", "-", "-", "Y", "16"},
      {"C_VARCHAR", "VARCHAR2", "25", "-", "-", "Y", "17"},
      {"C_VARCHAR_UTF8", "VARCHAR2", "100", "-", "-", "Y", "18"},
      {"C_VARCHAR_UCS2", "VARCHAR2", "50", "-", "-", "Y", "19"},
      {"C_BINARY", "RAW", "4", "-", "-", "Y", "20"},
      {"C_VARBINARY", "RAW", "30", "-", "-", "Y", "21"},
      {"C_TINYTEXT", "CLOB", "4000", "-", "-", "Y", "22"},
      {"C_TEXT", "CLOB", "4000", "-", "-", "Y", "23"},
      {"C_MEDIUMTEXT", "CLOB", "4000", "-", "-", "Y", "24"},
      {"C_LONGTEXT", "CLOB", "4000", "-", "-", "Y", "25"},
      {"C_TINYBLOB", "BLOB", "4000", "-", "-", "Y", "26"},
      {"C_BLOB", "BLOB", "4000", "-", "-", "Y", "27"},
      {"C_MEDIUMBLOB", "BLOB", "4000", "-", "-", "Y", "28"},
      {"C_LONGBLOB", "BLOB", "4000", "-", "-", "Y", "29"},
      {"C_DATE", "DATE", "7", "-", "-", "Y", "30"},
      {"C_DATETIME", "TIMESTAMP(0)", "7", "-", "0", "Y", "31"},
      {"C_DATETIME3", "TIMESTAMP(3)", "11", "-", "3", "Y", "32"},
      {"C_TIMESTAMP", "TIMESTAMP(0) WITH LOCAL TIME ZONE", "7", "-", "0", "Y", "33"},
      {"C_TIMESTAMP6", "TIMESTAMP(6) WITH LOCAL TIME ZONE", "11", "-", "6", "Y", "34"},
      {"C_TIME", "INTERVAL DAY(2) TO SECOND(0)", "11", "2", "0", "Y", "35"},
      {"C_TIME2", "INTERVAL DAY(2) TO SECOND(2)", "11", "2", "2", "Y", "36"},
      {"C_YEAR", "NUMBER", "22", "4", "0", "Y", "37"},
      {"C_ENUM", "VARCHAR2", "6", "-", "-", "Y", "38"},
      {"C_SET", "VARCHAR2", "8", "-", "-", "Y", "39"},
      {"C_ENUM_UTF8", "VARCHAR2", "8", "-", "-", "Y", "40"},
      {"C_BIT", "RAW", "1", "-", "-", "Y", "41"},
      {"C_BIT12", "RAW", "2", "-", "-", "Y", "42"},
      {"C_JSON", "CLOB", "4000", "-", "-", "Y", "43"},
      {"C_UUID", "RAW", "16", "-", "-", "Y", "44"},
      {"C_INET6", "INET6", "0", "-", "-", "Y", "45"},
      {"C_POINT", "POINT", "0", "-", "-", "Y", "46"},
  };
  const Rows got = dictionary(*s, "TYPES_T");
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << expected[i][0];
}

TEST(MariadbDictionary, NamesOwnersNullabilityAndPrivileges) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  auto s = scott();
  ASSERT_TRUE(s);
  enginetest::expectNamesOwnersAndNullability(*s, {{"SHOP", "MixedCol", "Y"},
                                                   {"SHOP", "LOWER_COL", "Y"},
                                                   {"SHOP", "UPPER_COL", "Y"},
                                                   {"SHOP", "WITH SPACE", "N"},
                                                   {"SHOP", "IT'S", "Y"}});
  EXPECT_EQ(rows(*s, "select column_name from all_tab_columns where table_name = 'SELECT'"),
            (Rows{{"FROM"}}));
  // Only a to z are upper-cased, as the tool upper-cases the name it is
  // given: caf\u00e9 is reported as CAF\u00e9, and found under it.
  EXPECT_EQ(rows(*s, "select table_name, column_name from all_tab_columns "
                     "where table_name = 'CAF\xc3\xa9' order by column_id"),
            (Rows{{"CAF\xc3\xa9", "\xc3\xb1" "AME"}, {"CAF\xc3\xa9", "\xc3\x91U"},
                  {"CAF\xc3\xa9", "NA\xc3\xafVE"}}));
  EXPECT_EQ(rows(*s, "select count(*) from all_tab_columns where table_name = 'CAF\xc3\xa9' "
                     "and 1 = 1"),
            (Rows{{"3"}}));
  // The same answers without the narrowed lookup (not the sole condition).
  EXPECT_EQ(rows(*s, "select count(*) from all_tab_columns where table_name = 'DUP_TABLE' "
                     "and 1 = 1"),
            (Rows{{"6"}}));
  // What each account may see: the server's own privilege rules.
  ErrorRecord err;
  auto rd = login("reader", f.readerPassword, mytest::sid(), err);
  ASSERT_TRUE(rd) << err.message;
  enginetest::expectVisibility(*s, *rd, {
      {"SHOP", "ORDERS", "6", "6"},
      {"SHOP", "KINDS_VIEW", "2", ""},
      {"SHOP", "SECRET_T", "", ""},
      {"SHOP", "COLPRIV_T", "2", "1"},
      {"SALES", "DUP_TABLE", "3", ""},
      {"INFORMATION_SCHEMA", "SCHEMATA", "6", "6"},
  });
}

// The describe query's literal, with every quote doubled as the driver
// doubles it.
std::string literalOf(const std::string& name) {
  std::string out = "'";
  for (char c : name) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out + "'";
}

// No byte from 1 to 255, alone or after a byte that leads a multi-byte
// character in some character set, can end the literal: each name is an
// attempt to append a row of its own, and none may come back.
TEST(MariadbLiterals, NoByteEndsTheNameLiteral) {
  MY_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  long runs = 0, escaped = 0;
  for (int lead : {0, 0x81, 0x8e, 0xa1, 0xbf, 0xe0, 0xf0, 0xfe}) {
    for (int b = 1; b <= 255; ++b) {
      std::string name;
      if (lead != 0) name.push_back(static_cast<char>(lead));
      name.push_back(static_cast<char>(b));
      name += "' union select 'INJECTED', 'Y', 'X', 1, 1, 1 -- ";
      const std::string sql =
          "select column_name, nullable, data_type, data_length, data_precision, data_scale from "
          "all_tab_columns where table_name = " + literalOf(name) + " order by column_id";
      ErrorRecord err;
      std::unique_ptr<Cursor> c = s->execute(sql, err);
      ++runs;
      if (!c) continue;  // a refused statement is no escape
      std::vector<Value> row;
      if (c->next(row, err) == Step::Row) {
        ++escaped;
        ADD_FAILURE() << "lead " << lead << " byte " << b << " gave a row: " << show(row[0]);
      }
    }
  }
  EXPECT_EQ(escaped, 0);
  EXPECT_EQ(runs, 8 * 255);
}

// Why NO_BACKSLASH_ESCAPES matters, in every multi-byte client character
// set the server offers: with it, a literal with its quotes doubled holds
// exactly its bytes, whatever byte follows whatever lead byte; without it,
// a backslash before a quote ends the literal early (the control).
TEST(MariadbLiterals, QuoteDoublingHoldsInEveryClientCharacterSet) {
  MY_REQUIRE_SERVER();
  const char* const charsets[] = {"sjis", "cp932", "gbk", "big5", "euckr", "ujis", "eucjpms",
                                  "gb2312", "utf8mb4", "latin1", "ucs2"};
  auto hex = [](const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  };
  for (const char* mode : {"NO_BACKSLASH_ESCAPES", ""}) {
    long statements = 0, wrong = 0;
    for (const char* cs : charsets) {
      // ucs2 cannot be a client character set; the server refuses it.
      if (std::string(cs) == "ucs2") continue;
      for (int lead = 0x7f; lead <= 0xff; ++lead) {
        // One statement per lead byte: the sum of 255 comparisons, each
        // true when the literal reached the server as exactly its bytes.
        std::string sql = "select 0";
        for (int b = 1; b <= 255; ++b) {
          std::string content;
          if (lead != 0x7f) content.push_back(static_cast<char>(lead));
          content.push_back(static_cast<char>(b));
          content += "'x";
          sql += " + (cast(" + literalOf(content) + " as binary) = x'" + hex(content) + "')";
        }
        std::string error;
        const Rows r = mytest::admin(sql, "",
                                     {std::string("SET NAMES ") + cs,
                                      std::string("SET SESSION sql_mode = '") + mode + "'"},
                                     &error);
        if (*mode != '\0') {
          EXPECT_EQ(error, "") << cs << " lead " << lead;
        }
        ++statements;
        if (r != Rows{{"255"}}) ++wrong;
      }
    }
    if (*mode != '\0') {
      EXPECT_EQ(wrong, 0) << mode;
    } else {
      EXPECT_GT(wrong, 0) << "the control found no literal ended early";
    }
    EXPECT_GT(statements, 0);
  }
}

TEST(MariadbFetch, ALargeResultInBoundedMemory) {
  MY_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  // About 60 MB if the result were held whole.
  enginetest::expectLargeResultInBoundedMemory(
      *s, "select seq, repeat('x', 200) from sales.seq_1_to_300000", 300000, 24 * 1024);
}

TEST(MariadbFetch, TenCursorsInterleaveAndSurviveAFailingStatement) {
  MY_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  enginetest::expectTenCursorsInterleave(
      *s, [](int k) { return "select seq * " + std::to_string(k) + " from sales.seq_1_to_600"; },
      "select * from sales.no_such_table");
}

TEST(MariadbFetch, ServerStoppedBetweenExecuteAndFetch) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  enginetest::expectServerGoneBetweenExecuteAndFetch(
      "scott", f.scottPassword, mytest::sid(f.sparePort), "select * from orders", [] {
    const testutil::RunResult stop =
        testutil::run({"/bin/bash", KETRAND_MY_FIXTURE, "stop-spare", KETRAND_MY_STATE});
    return stop.status == 0 ? std::string() : "stop-spare: " + stop.err;
  });
}

TEST(MariadbFetch, ConnectionKilledMidFetch) {
  MY_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  enginetest::expectCutMidFetch(
      *s, "select connection_id()", "select seq from sales.seq_1_to_100000",
      [](const std::string& id) { mytest::admin("kill connection " + id); });
}

// The dictionary's own query (a condition the lean lookup does not take)
// leaves out a system schema's relation under a name a user's table is
// listed under, as the lean lookup does; a system relation alone is
// listed.
TEST(MariadbDictionary, AUserTableHidesTheSystemRelationOfItsName) {
  MY_REQUIRE_SERVER();
  for (const char* sql : {"DROP DATABASE IF EXISTS hide_mon", "CREATE DATABASE hide_mon",
                          "CREATE TABLE hide_mon.partitions (t1 INT, t2 INT)",
                          "GRANT SELECT ON hide_mon.* TO scott@'127.0.0.1'"})
    mytest::admin(sql);
  auto s = scott();
  ASSERT_TRUE(s);
  const struct {
    const char* table;
    Rows owners;
  } kCases[] = {
      // Names no other test gives a table of its own (the end-to-end
      // suite's rules_mon has views, events and triggers).
      {"PARTITIONS", {{"HIDE_MON"}}},
      {"ENGINES", {{"INFORMATION_SCHEMA"}}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(rows(*s, std::string("select distinct owner from all_tab_columns where "
                                   "table_name = '") + c.table + "' and 1 = 1"),
              c.owners)
        << c.table;
  }
  mytest::admin("DROP DATABASE hide_mon");
}

}  // namespace
