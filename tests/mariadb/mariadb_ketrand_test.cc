// mariadb_ketrand_test.cc - ketrand end to end against the MariaDB test
// server: the report in its three forms (TCP, the mariadb scheme, the
// socket, the environment), tables of the same name in two databases, the
// type table, 120 columns, quoted names, a backslash in the table name.
// (Failing logins are in tests/faults, the password's secrecy in
// tests/secrecy.)
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/mariadb/my_facts.h"
#include "tests/report_text.h"
#include "tests/testutil.h"

namespace {

using reporttext::joined;
using reporttext::kHeader;
using reporttext::ketrand;
using reporttext::line;

std::string scottLogin(const std::string& sid = "") {
  return "scott/" + mytest::facts().scottPassword + "@" + (sid.empty() ? mytest::sid() : sid);
}

const std::vector<std::string> kOrders = reporttext::ordersLines("NUMBER(10)");

TEST(MariadbKetrand, OrdersInTheThreeForms) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  const std::string reader = "reader/" + f.readerPassword + "@" + mytest::sid();
  std::vector<reporttext::ReportRun> cases = reporttext::ordersRuns(
      scottLogin(), reader, f.scottPassword, "mariadb://127.0.0.1:" + f.port + "/shop",
      joined(kOrders),
      {{"mariadb scheme", {"-l", scottLogin("mariadb://127.0.0.1:" + f.port + "/shop"), "orders"},
        joined(kOrders)}});
  // The socket form, when its path fits the 63 bytes a SID may have.
  const std::string socketSid = "mysql:///shop?socket=" + f.socket;
  if (socketSid.size() <= 63) {
    cases.push_back({"socket", {"-l", scottLogin(socketSid), "orders"}, joined(kOrders)});
  }
  reporttext::expectReports(cases);
}

// The table in two schemas: both tables' columns, in column order and
// within one position by owner name, as on every server.
TEST(MariadbKetrand, SameTableInTwoDatabases) {
  MY_REQUIRE_SERVER();
  reporttext::expectReports(
      {{"dup_table", {"-l", scottLogin(), "dup_table"}, reporttext::dupTableReport()}});
}

TEST(MariadbKetrand, TypeTable) {
  MY_REQUIRE_SERVER();
  const std::vector<std::string> expected = {
      line("C_TINYINT", false, "NUMBER(3)"),
      line("C_BOOL", false, "NUMBER(3)"),
      line("C_SMALLINT", false, "NUMBER(5)"),
      line("C_MEDIUMINT", false, "NUMBER(7)"),
      line("C_INT", false, "NUMBER(10)"),
      line("C_BIGINT", false, "NUMBER(19)"),
      line("C_UTINYINT", false, "NUMBER(3)"),
      line("C_UMEDIUMINT", false, "NUMBER(8)"),
      line("C_UBIGINT", false, "NUMBER(20)"),
      line("C_DECIMAL", false, "NUMBER(8,3)"),
      line("C_DECIMAL_P", false, "NUMBER(6)"),
      line("C_DECIMAL_ANY", false, "NUMBER(10)"),
      line("C_FLOAT", false, "BINARY_FLOAT(4)"),
      line("C_DOUBLE", false, "BINARY_DOUBLE(8)"),
      line("C_CHAR", false, "CHAR(3)"),
      line("C_CHAR_UTF8", false, "CHAR(12)"),
      line("C_VARCHAR", false, "VARCHAR2(25)"),
      line("C_VARCHAR_UTF8", false, "VARCHAR2(100)"),
      line("C_VARCHAR_UCS2", false, "VARCHAR2(50)"),
      line("C_BINARY", false, "RAW(4)"),
      line("C_VARBINARY", false, "RAW(30)"),
      line("C_TINYTEXT", false, "CLOB(4000)"),
      line("C_TEXT", false, "CLOB(4000)"),
      line("C_MEDIUMTEXT", false, "CLOB(4000)"),
      line("C_LONGTEXT", false, "CLOB(4000)"),
      line("C_TINYBLOB", false, "BLOB(4000)"),
      line("C_BLOB", false, "BLOB(4000)"),
      line("C_MEDIUMBLOB", false, "BLOB(4000)"),
      line("C_LONGBLOB", false, "BLOB(4000)"),
      line("C_DATE", false, "DATE(7)"),
      line("C_DATETIME", false, "TIMESTAMP(0)(7)"),
      line("C_DATETIME3", false, "TIMESTAMP(3)(11)"),
      line("C_TIMESTAMP", false, "TIMESTAMP(0) WITH LOCAL TIME ZONE(7)"),
      line("C_TIMESTAMP6", false, "TIMESTAMP(6) WITH LOCAL TIME ZONE(11)"),
      line("C_TIME", false, "INTERVAL DAY(2) TO SECOND(0)(11)"),
      line("C_TIME2", false, "INTERVAL DAY(2) TO SECOND(2)(11)"),
      line("C_YEAR", false, "NUMBER(4)"),
      line("C_ENUM", false, "VARCHAR2(6)"),
      line("C_SET", false, "VARCHAR2(8)"),
      line("C_ENUM_UTF8", false, "VARCHAR2(8)"),
      line("C_BIT", false, "RAW(1)"),
      line("C_BIT12", false, "RAW(2)"),
      line("C_JSON", false, "CLOB(4000)"),
      line("C_UUID", false, "RAW(16)"),
      line("C_INET6", false, "INET6(0)"),
      line("C_POINT", false, "POINT(0)"),
  };
  testutil::RunResult r = ketrand({"-l", scottLogin(), "types_t"});
  EXPECT_EQ(r.out, joined(expected));
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(MariadbKetrand, HundredTwentyColumnsAcrossFetchBatches) {
  MY_REQUIRE_SERVER();
  testutil::RunResult r = ketrand({"-l", scottLogin(), "wide_t"});
  EXPECT_EQ(r.out, reporttext::wideTableReport(0));
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(MariadbKetrand, QuotedNames) {
  MY_REQUIRE_SERVER();
  reporttext::expectReports(reporttext::quotedNameRuns(
      scottLogin(), line("IT'S", false, "NUMBER(10)"),
      {{"select", {"-l", scottLogin(), "select"}, line("FROM", false, "NUMBER(10)")},
       // The name field is filled out by characters, not bytes.
       {"caf\xc3\xa9", {"-l", scottLogin(), "caf\xc3\xa9"},
        "\xc3\xb1" "AME                      NUMBER(10)\n"
        "\xc3\x91U                        NUMBER(10)\n"
        "NA\xc3\xafVE                     DATE(7)\n"}}));
}

// A backslash before a quote must not end the describe query's literal,
// even for an account whose server default mode reads backslashes as
// escapes (there the name below would read as: '...' OR 1=1, the rest a
// comment).
TEST(MariadbKetrand, BackslashCannotEndTheTableNameLiteral) {
  MY_REQUIRE_SERVER();
  for (const char* name : {"nope\\' or 1=1 -- ", "nope\\' or 1=1 #", "orders\\"}) {
    testutil::RunResult r = ketrand({"-l", scottLogin(), name});
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(r.status, 0) << name;
  }
}

// Every failing login prints the connection message and one line on
// standard error naming its cause; the password is in none of them.
}  // namespace

namespace {

// A relation the dictionary shows no column of has an empty report with
// status 0; one line on standard error says it is there and why its
// columns cannot be read, from the catalog: a view over a dropped table in
// the server's words, a table the account holds only DELETE on in the
// catalog's.  A name that is nowhere says nothing.
TEST(MariadbKetrand, ARelationWithoutReadableColumnsSaysWhy) {
  MY_REQUIRE_SERVER();
  for (const char* sql :
       {"DROP VIEW IF EXISTS shop.orphan_v", "DROP TABLE IF EXISTS shop.gone_t",
        "DROP TABLE IF EXISTS shop.delete_only_t", "CREATE TABLE shop.gone_t (a INT)",
        "CREATE VIEW shop.orphan_v AS SELECT a FROM shop.gone_t", "DROP TABLE shop.gone_t",
        "GRANT SELECT ON shop.orphan_v TO scott@'127.0.0.1'",
        "CREATE TABLE shop.delete_only_t (a INT)",
        "GRANT DELETE ON shop.delete_only_t TO scott@'127.0.0.1'"})
    mytest::admin(sql);
  const std::string cannot = "ketrand: table '";
  const struct {
    const char* name;
    std::string begins;  // what standard error begins with; "" for nothing at all
    const char* holds;
  } kCases[] = {
      {"orphan_v", cannot + "ORPHAN_V' exists, but its columns cannot be read: "
                            "ORA-04063: table or view has errors (ORA-",
       "View 'shop.orphan_v' references invalid table(s)"},
      {"delete_only_t", cannot + "DELETE_ONLY_T' exists, but its columns cannot be read: "
                                 "ORA-01031: insufficient privileges (",
       "shop.delete_only_t"},
      {"nowhere_t", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testutil::RunResult r = ketrand({"-h", "-l", scottLogin(), c.name});
    EXPECT_EQ(r.out, kHeader);
    EXPECT_EQ(r.err.rfind(c.begins, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.holds), std::string::npos) << r.err;
    EXPECT_EQ(r.err.empty() ? 0 : r.err.find('\n'), r.err.empty() ? 0 : r.err.size() - 1) << r.err;
    EXPECT_EQ(r.status, 0);
  }
  mytest::admin("DROP VIEW shop.orphan_v");
  mytest::admin("DROP TABLE shop.delete_only_t");
}

// A describe runs none of another account's code.  Views an account of no
// standing defined (they run as their definer) call its stored function,
// which the tool's account may not execute, in the select list, in a
// derived table and in the condition; the function leaves its trace in
// the error it raises.  The dictionary shows no column of those views, the
// note says why in the server's words from the catalog, and the trace is
// nowhere in the tool's output.
TEST(MariadbKetrand, NoOtherAccountsCodeRunsInADescribe) {
  MY_REQUIRE_SERVER();
  const char kTrace[] = "describe ran the definer function";
  for (const std::string& sql : std::vector<std::string>{
           "DROP DATABASE IF EXISTS planter_db", "DROP USER IF EXISTS describe_planter@localhost",
           "CREATE USER describe_planter@localhost ACCOUNT LOCK",
           "CREATE DATABASE planter_db",
           "GRANT ALL ON planter_db.* TO describe_planter@localhost",
           std::string("CREATE DEFINER = describe_planter@localhost FUNCTION planter_db.f() "
                       "RETURNS INT DETERMINISTIC BEGIN SIGNAL SQLSTATE '45000' SET "
                       "MESSAGE_TEXT = '") + kTrace + "'; RETURN 1; END",
           "CREATE DEFINER = describe_planter@localhost SQL SECURITY DEFINER VIEW "
           "planter_db.listed_v AS SELECT planter_db.f() AS x",
           "CREATE DEFINER = describe_planter@localhost SQL SECURITY DEFINER VIEW "
           "planter_db.derived_v AS SELECT x FROM (SELECT planter_db.f() AS x) d",
           "CREATE DEFINER = describe_planter@localhost SQL SECURITY DEFINER VIEW "
           "planter_db.where_v AS SELECT 1 AS x FROM DUAL WHERE planter_db.f() = 1",
           "GRANT SELECT ON planter_db.* TO scott@'127.0.0.1'"})
    mytest::admin(sql);
  for (const char* name : {"listed_v", "derived_v", "where_v"}) {
    SCOPED_TRACE(name);
    // The view is live: selected from, it runs the function.
    std::string error;
    mytest::admin(std::string("SELECT * FROM planter_db.") + name, "", {}, &error);
    EXPECT_NE(error.find(kTrace), std::string::npos) << error;
    testutil::RunResult r = ketrand({"-h", "-l", scottLogin(), name});
    EXPECT_EQ(r.out, kHeader);
    std::string upper = name;
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    EXPECT_EQ(r.err.rfind("ketrand: table '" + upper + "' exists, but its columns cannot be "
                          "read: ORA-04063: table or view has errors (ORA-",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("planter_db.f"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(kTrace), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0);
  }
  mytest::admin("REVOKE SELECT ON planter_db.* FROM scott@'127.0.0.1'");
  mytest::admin("DROP DATABASE planter_db");
  mytest::admin("DROP USER describe_planter@localhost");
}

}  // namespace

namespace {

// Every run that reached the server ends its session with the protocol's
// goodbye (the quit command), whatever its outcome: the server's error log
// names no aborted connection of the test's own account.
TEST(MariadbKetrand, EveryRunSaysGoodbye) {
  MY_REQUIRE_SERVER();
  const std::string password = reporttext::freshPassword();
  const std::string account = "ketrand_goodbye";
  mytest::admin("CREATE USER IF NOT EXISTS " + account + "@'127.0.0.1'", "",
                {"SET SESSION sql_log_off = 1"});
  mytest::admin("ALTER USER " + account + "@'127.0.0.1' IDENTIFIED BY '" + password + "'", "",
                {"SET SESSION sql_log_off = 1"});
  mytest::admin("GRANT SELECT ON shop.orders TO " + account + "@'127.0.0.1'");
  const std::string login = account + "/" + password + "@" + mytest::sid();
  for (const std::vector<std::string>& args :
       reporttext::goodbyeRuns(login, account + "/wrong" + password + "@" + mytest::sid()))
    ketrand(args);
  std::istringstream in(mytest::serverLogs());
  std::vector<std::string> aborted;
  for (std::string l; std::getline(in, l);) {
    if (l.find("Aborted connection") != std::string::npos &&
        l.find("user: '" + account + "'") != std::string::npos)
      aborted.push_back(l);
  }
  EXPECT_EQ(aborted, std::vector<std::string>{});
  mytest::admin("DROP USER " + account + "@'127.0.0.1'");
}

}  // namespace

namespace {

// The rules every engine shares about the relations a name finds
// (reporttext::sharedRuleCases), on this server; and information_schema's
// EVENTS and TRIGGERS hidden by a user's tables of those names.
TEST(MariadbKetrand, SharedRulesOfANamesRelations) {
  MY_REQUIRE_SERVER();
  const std::string scott = "scott@'127.0.0.1'";
  for (const std::string& sql : std::vector<std::string>{
           "DROP DATABASE IF EXISTS rules_aa", "DROP DATABASE IF EXISTS rules_zz",
           "DROP DATABASE IF EXISTS rules_mon", "CREATE DATABASE rules_aa",
           "CREATE DATABASE rules_zz", "CREATE DATABASE rules_mon",
           "CREATE TABLE rules_aa.pos_t (a1 INT, a2 INT)",
           "CREATE TABLE rules_zz.pos_t (z1 INT, z2 INT)",
           "CREATE TABLE rules_mon.views (v1 INT, v2 INT)",
           "CREATE TABLE rules_mon.events (e1 INT)",
           "CREATE TABLE rules_mon.triggers (t1 INT, t2 INT)",
           "CREATE TABLE rules_aa.granted_t (c1 INT, c2 INT, c3 INT, c4 INT, c5 INT)",
           "GRANT SELECT ON rules_aa.pos_t TO " + scott,
           "GRANT SELECT ON rules_zz.pos_t TO " + scott,
           "GRANT SELECT ON rules_mon.* TO " + scott,
           "GRANT SELECT (c5, c1, c3) ON rules_aa.granted_t TO " + scott})
    mytest::admin(sql);
  std::vector<reporttext::SharedRuleCase> cases = reporttext::sharedRuleCases();
  cases.push_back({"a user's table hides information_schema.EVENTS", "events", {"E1"}});
  cases.push_back({"a user's table hides information_schema.TRIGGERS", "triggers", {"T1", "T2"}});
  reporttext::expectSharedRules(scottLogin(), cases);
  for (const char* db : {"rules_aa", "rules_zz", "rules_mon"})
    mytest::admin(std::string("DROP DATABASE ") + db);
}

}  // namespace

namespace {

// A server that refuses a session for want of a slot (here the account's
// own limit of one connection an hour, used by the first run) is reported
// as too many sessions, ORA-00018, as on every server.
TEST(MariadbKetrand, NoSessionLeftIsOra00018) {
  MY_REQUIRE_SERVER();
  const std::string password = reporttext::freshPassword();
  const std::string account = "ketrand_no_slot@'127.0.0.1'";
  mytest::admin("DROP USER IF EXISTS " + account);
  mytest::admin("CREATE USER " + account + " IDENTIFIED BY '" + password +
                    "' WITH MAX_CONNECTIONS_PER_HOUR 1",
                "", {"SET SESSION sql_log_off = 1"});
  mytest::admin("GRANT SELECT ON shop.orders TO " + account);
  const std::string login = "ketrand_no_slot/" + std::string(password) + "@" + mytest::sid();
  testutil::RunResult first = ketrand({"-t", "-l", login, "orders"});
  EXPECT_EQ(first.status, 0) << first.err;
  testutil::RunResult r = ketrand({"-l", login, "orders"});
  reporttext::expectNoSessionLeft(r);
  mytest::admin("DROP USER " + account);
}

}  // namespace
