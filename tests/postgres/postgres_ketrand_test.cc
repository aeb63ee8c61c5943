// postgres_ketrand_test.cc - ketrand end to end against the PostgreSQL
// test server: the report in its three forms, tables of the same name in
// two schemas, the type table, 120 columns, quoted names, an account
// without TEMP, and planted operators that no lookup runs.  (Failing
// logins are in tests/faults, the password's secrecy in tests/secrecy.)
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/postgres/pg_facts.h"
#include "tests/postgres/pg_planted.h"
#include "tests/report_text.h"
#include "tests/testutil.h"

namespace {

using reporttext::joined;
using reporttext::kHeader;
using reporttext::ketrand;
using reporttext::line;

std::string scottLogin(const std::string& sid = "") {
  return "scott/" + pgtest::facts().scottPassword + "@" + (sid.empty() ? pgtest::sid() : sid);
}

const std::vector<std::string> kOrders = reporttext::ordersLines("NUMBER(0)");

TEST(PostgresKetrand, OrdersInTheThreeForms) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  const std::string reader = "reader/" + f.readerPassword + "@" + pgtest::sid();
  const std::string easy = "//127.0.0.1:" + f.port + "/shop";
  // reader is an account without TEMP.
  reporttext::expectReports(reporttext::ordersRuns(
      scottLogin(), reader, f.scottPassword, easy, joined(kOrders),
      {{"easy-connect form", {"-l", "scott/" + f.scottPassword + "@" + easy, "orders"},
        joined(kOrders)},
       {"postgres scheme",
        {"-l", scottLogin("postgres://127.0.0.1:" + f.port + "/shop"), "orders"},
        joined(kOrders)}}));
}

// The table in two schemas: both tables' columns, in column order and
// within one position by owner name, as on every server.
TEST(PostgresKetrand, SameTableInTwoSchemas) {
  PG_REQUIRE_SERVER();
  reporttext::expectReports(
      {{"dup_table", {"-l", scottLogin(), "dup_table"}, reporttext::dupTableReport()}});
}

TEST(PostgresKetrand, TypeTable) {
  PG_REQUIRE_SERVER();
  const std::vector<std::string> expected = {
      line("C_SMALLINT", false, "NUMBER(5)"),
      line("C_INTEGER", false, "NUMBER(10)"),
      line("C_BIGINT", false, "NUMBER(19)"),
      line("C_NUM_PS", false, "NUMBER(8,3)"),
      line("C_NUM_P", false, "NUMBER(6)"),
      line("C_NUM_NEG", false, "NUMBER(5,-2)"),
      line("C_NUMERIC", false, "NUMBER(0)"),
      line("C_REAL", false, "BINARY_FLOAT(4)"),
      line("C_DOUBLE", false, "BINARY_DOUBLE(8)"),
      line("C_VARCHAR", false, "VARCHAR2(25)"),
      line("C_CHAR", false, "CHAR(3)"),
      line("C_CHAR1", false, "CHAR(1)"),
      line("C_VARCHAR_ANY", false, "CLOB(4000)"),
      line("C_TEXT", false, "CLOB(4000)"),
      line("C_BYTEA", false, "BLOB(4000)"),
      line("C_DATE", false, "DATE(7)"),
      line("C_TS", false, "TIMESTAMP(6)(11)"),
      line("C_TS0", false, "TIMESTAMP(0)(7)"),
      line("C_TS3", false, "TIMESTAMP(3)(11)"),
      line("C_TSTZ", false, "TIMESTAMP(6) WITH TIME ZONE(13)"),
      line("C_TSTZ2", false, "TIMESTAMP(2) WITH TIME ZONE(13)"),
      line("C_UUID", false, "RAW(16)"),
      line("C_BOOL", false, "BOOLEAN(1)"),
      line("C_TIME", false, "TIME WITHOUT TIME ZONE(8)"),
      line("C_INTERVAL", false, "INTERVAL(16)"),
      line("C_JSONB", false, "JSONB(0)"),
      line("C_INTARR", false, "INTEGER[](0)"),
      line("C_MONEY", false, "MONEY(8)"),
  };
  testutil::RunResult r = ketrand({"-l", scottLogin(), "types_t"});
  EXPECT_EQ(r.out, joined(expected));
  EXPECT_EQ(r.status, 0) << r.err;
}

// Tables whose names information_schema's views also have: the report
// shows the user's table alone; a domain column shows its base type, a
// type of the user's own its name.
TEST(PostgresKetrand, UserTablesNamedLikeSystemViewsAndDomainColumns) {
  PG_REQUIRE_SERVER();
  struct Case {
    const char* table;
    std::vector<std::string> lines;
  } cases[] = {
      {"domains",
       {line("ID", true, "NUMBER(10)"), line("NAME", true, "VARCHAR2(255)"),
        line("TYPE", false, "VARCHAR2(6)")}},
      {"triggers", {line("TRIGGERID", true, "NUMBER(19)"), line("EXPRESSION", false, "VARCHAR2(2048)")}},
      {"domains_t",
       {line("D_PRICE", false, "NUMBER(10,2)"), line("D_SALE", false, "NUMBER(10,2)"),
        line("D_LIST", true, "NUMBER(10,2)"), line("D_NAME", false, "VARCHAR2(20)"),
        line("D_CODE", false, "CHAR(3)"), line("D_NOTE", false, "CLOB(4000)"),
        line("D_QTY", false, "NUMBER(10)"), line("D_STAMP", false, "TIMESTAMP(3)(11)"),
        line("D_INTS", false, "INTEGER[](0)"), line("D_MIXED", false, "Mixed Enum(4)"),
        line("D_MOOD", false, "MOOD(4)"), line("D_FEELING", false, "MOOD(4)"),
        line("D_MOODS", false, "MOOD[](0)"), line("D_PAIR", false, "PAIR(0)")}},
  };
  for (const Case& c : cases) {
    testutil::RunResult r = ketrand({"-l", scottLogin(), c.table});
    EXPECT_EQ(r.out, joined(c.lines)) << c.table;
    EXPECT_EQ(r.err, "") << c.table;
    EXPECT_EQ(r.status, 0) << c.table;
  }
}

TEST(PostgresKetrand, HundredTwentyColumnsAcrossFetchBatches) {
  PG_REQUIRE_SERVER();
  testutil::RunResult r = ketrand({"-l", scottLogin(), "wide_t"});
  EXPECT_EQ(r.out, reporttext::wideTableReport(1));
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(PostgresKetrand, QuotedNames) {
  PG_REQUIRE_SERVER();
  reporttext::expectReports(reporttext::quotedNameRuns(scottLogin(), "", {}));
}

// The lines of `log` that hold `part`, for a failure message.
std::string linesWith(const std::string& log, const std::string& part) {
  std::istringstream in(log);
  std::string l, out;
  while (std::getline(in, l)) {
    if (l.find(part) != std::string::npos) out += l + "\n";
  }
  return out;
}

// Operators and functions planted with the argument types that beat
// pg_catalog's, in a schema ahead of pg_catalog on the search path or
// behind it, never run in a lookup: not for an ordinary account, not for a
// superuser (whom a planted COPY would have made write a file on the
// server), and the report is the one the dictionary gives.
TEST(PostgresKetrand, PlantedOperatorsAndFunctionsNeverRunInALookup) {
  PG_REQUIRE_SERVER();
  const pgtest::Planted planted = pgtest::plant("planted_e2e");
  // Each planted object is live: it runs where the search path reaches it.
  ASSERT_EQ(pgtest::deadPlants(planted), std::vector<size_t>{});
  // Two accounts of the test's own, whose search path it sets.
  const std::string password = reporttext::freshPassword();
  const std::string victim = "planted_e2e_victim";
  const std::string superuser = "planted_e2e_root";
  for (const std::string& role : {victim, superuser}) {
    pgtest::admin("SET log_statement = 'none'; DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles "
                  "WHERE rolname = '" + role + "') THEN CREATE ROLE " + role + "; END IF; END $$; "
                  "ALTER ROLE " + role + " LOGIN PASSWORD '" + password + "'");
  }
  pgtest::admin("ALTER ROLE " + superuser + " SUPERUSER; GRANT SELECT ON orders, types_t TO " +
                victim);
  // TYPES_T's types outside the type table are named by a second query.
  const testutil::RunResult typesRef = ketrand({"-h", "-l", scottLogin(), "types_t"});
  ASSERT_EQ(typesRef.status, 0) << typesRef.err;
  const char* paths[] = {
      "planted_e2e, pg_catalog, public",  // pg_catalog behind the planted schema
      "\"$user\", planted_e2e, public",    // pg_catalog first, implicitly
  };
  for (const char* path : paths) {
    pgtest::admin("ALTER ROLE " + victim + " SET search_path = " + path + "; ALTER ROLE " +
                  superuser + " SET search_path = " + path);
    for (const std::string& who : {victim, superuser}) {
      for (const char* flags : {"-h", "-t"}) {
        testutil::RunResult r =
            ketrand({flags, "-l", who + "/" + password + "@" + pgtest::sid(), "orders"});
        const std::string want =
            std::string(flags) == "-h"
                ? kHeader + joined(kOrders)
                : "ORDER_ID        \nCUSTOMER_NAME   \n"
                  "AMOUNT          \nQUANTITY        \nCREATED         \n"
                  "DELIVERY_INSTRUCTIONS\n";
        EXPECT_EQ(r.out, want) << who << ", search path " << path;
        EXPECT_EQ(r.err, "") << who << ", search path " << path;
        EXPECT_EQ(r.status, 0) << who << ", search path " << path;
      }
      const testutil::RunResult t =
          ketrand({"-h", "-l", who + "/" + password + "@" + pgtest::sid(), "types_t"});
      EXPECT_EQ(t.out, typesRef.out) << who << ", search path " << path;
      EXPECT_EQ(t.status, 0) << who << ", search path " << path;
    }
  }
  const std::string log = pgtest::serverLog();
  EXPECT_EQ(linesWith(log, planted.logTrace("ketrand")), "");
  for (size_t i = 0; i < pgtest::plantedObjects().size(); ++i) {
    struct stat st;
    EXPECT_NE(stat(planted.fileTrace("ketrand", i).c_str(), &st), 0)
        << "a lookup by the superuser ran " << pgtest::plantedObjects()[i].name << "("
        << pgtest::plantedObjects()[i].arguments << ")";
  }
}

// Whatever the server sends beside its replies, from the login on (every
// debug line of a role set to debug5, the statements it echoes at log),
// stays on the diagnostic channel, which is off: standard output carries
// the report alone and standard error nothing.
TEST(PostgresKetrand, ServerMessagesStayOutOfTheOutput) {
  PG_REQUIRE_SERVER();
  const std::string password = reporttext::freshPassword();
  for (const char* level : {"debug5", "log", "notice"}) {
    const std::string role = std::string("chatty_") + level;
    pgtest::admin("SET log_statement = 'none'; DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles "
                  "WHERE rolname = '" + role + "') THEN CREATE ROLE " + role + "; END IF; END $$; "
                  "ALTER ROLE " + role + " LOGIN PASSWORD '" + password + "'");
    pgtest::admin("ALTER ROLE " + role + " SET client_min_messages = '" + level +
                  "'; GRANT SELECT ON orders TO " + role);
    for (const char* flags : {"-h", "-t"}) {
      testutil::RunResult r =
          ketrand({flags, "-l", role + "/" + password + "@" + pgtest::sid(), "orders"});
      const std::string want = std::string(flags) == "-h"
                                   ? kHeader + joined(kOrders)
                                   : "Table Name\n----------------\nORDER_ID        \n"
                                     "CUSTOMER_NAME   \nAMOUNT          \nQUANTITY        \n"
                                     "CREATED         \nDELIVERY_INSTRUCTIONS\n";
      EXPECT_EQ(r.out, std::string(flags) == "-h" ? want : want.substr(want.find("ORDER_ID")))
          << level << " " << flags;
      EXPECT_EQ(r.err, "") << level << " " << flags;
      EXPECT_EQ(r.status, 0) << level << " " << flags;
    }
  }
}

// A backslash before a quote must not end the describe query's literal,
// even for a role whose own setting treats backslashes in '...' as escapes
// (there the name below would read as: '...' OR 1=1, the rest a comment).
TEST(PostgresKetrand, BackslashCannotEndTheTableNameLiteral) {
  PG_REQUIRE_SERVER();
  const std::string password = reporttext::freshPassword();
  pgtest::admin(std::string("SET log_statement = 'none'; DROP ROLE IF EXISTS legacy; ") +
                "CREATE ROLE legacy LOGIN PASSWORD '" + password + "'; " +
                "ALTER ROLE legacy SET standard_conforming_strings = off");
  testutil::RunResult r = ketrand(
      {"-l", std::string("legacy/") + password + "@" + pgtest::sid(), "nope\\' or 1=1 --"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace

namespace {

// A fetch the client encoding cannot hold fails the run: the lines of the
// batches before it stay, one line on standard error names the cause, and
// the status is 1.  The engine reads 256 rows per round trip, so the name
// LATIN1 cannot hold, in column 300, fails its second; the access layer's
// sixth batch of 50 needs it, so 250 lines stand.
TEST(PostgresKetrand, AFailedFetchEndsWithItsCause) {
  PG_REQUIRE_SERVER();
  std::string ddl = "DROP TABLE IF EXISTS public.latin_t; CREATE TABLE public.latin_t (";
  std::string first;
  for (int i = 1; i <= 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "c%03d", i);
    ddl += std::string(i > 1 ? ", " : "") +
           (i == 300 ? std::string("\"\xe8\xa1\xa8\"") : std::string(name)) + " integer";
    if (i <= 250) {
      std::string upper = name;
      upper[0] = 'C';
      first += line(upper, false, "NUMBER(10)");
    }
  }
  ddl += "); GRANT SELECT ON public.latin_t TO scott";
  pgtest::admin(ddl);
  const std::string utf8 = "\xe8\xa1\xa8";
  testutil::RunResult whole = ketrand({"-l", scottLogin(), "latin_t"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_NE(whole.out.find(utf8), std::string::npos);
  testutil::RunResult r =
      ketrand({"-l", scottLogin(pgtest::sid() + "?client_encoding=LATIN1"), "latin_t"});
  EXPECT_EQ(r.out, first);
  EXPECT_EQ(r.err.rfind("ketrand: ORA-", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("has no equivalent in encoding \"LATIN1\""), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.status, 1);
  pgtest::admin("DROP TABLE public.latin_t");
}

}  // namespace

namespace {

// A table the account holds no privilege on is left out of the dictionary,
// so its report is empty with status 0; one line on standard error says it
// is there and, in the server's words, why its columns cannot be read.  A
// name that is nowhere says nothing.
TEST(PostgresKetrand, ATableWithoutPrivilegeSaysWhy) {
  PG_REQUIRE_SERVER();
  // secret_t of the fixture: scott holds no privilege on it.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {"no privilege", {"-l", scottLogin(), "secret_t"}, "",
       "ketrand: table 'SECRET_T' exists, but its columns cannot be read: ORA-01031: "
       "insufficient privileges: permission denied for table secret_t\n"},
      {"no privilege, with the header", {"-h", "-l", scottLogin(), "SECRET_T"}, kHeader,
       "ketrand: table 'SECRET_T' exists, but its columns cannot be read: ORA-01031: "
       "insufficient privileges: permission denied for table secret_t\n"},
      {"a name that is nowhere", {"-h", "-l", scottLogin(), "nowhere_t"}, kHeader, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::RunResult r = ketrand(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace

namespace {

// A describe runs none of another account's code.  A role with CREATE on
// the database plants IMMUTABLE functions where a statement over its
// relations would run them as the tool's account (the planner folds
// them): a row-level security policy, a view's select list, an index's
// predicate.  The account holds no privilege on those relations, so the
// report is empty and the note says why, from the catalog; each function
// would leave a line naming the account that ran it in the server log, and
// none names the tool's.
const char kDropPlanter[] =
    "DO $$ BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'describe_planter') THEN "
    "DROP OWNED BY describe_planter; DROP ROLE describe_planter; END IF; END $$; ";

TEST(PostgresKetrand, NoOtherAccountsCodeRunsInADescribe) {
  PG_REQUIRE_SERVER();
  std::random_device random;
  char token[17];
  std::snprintf(token, sizeof token, "%08x%08x", random(), random());
  // The trace is written as two literals, so the logged statement that
  // makes a function never holds it whole.
  const std::string trace = std::string("describe ran planted code ") + token;
  auto function = [&](const std::string& name) {
    return "CREATE FUNCTION planter_s." + name + "() RETURNS integer LANGUAGE plpgsql IMMUTABLE"
           " AS $$ BEGIN RAISE LOG '%', 'describe ran planted code ' || '" + token + " " + name +
           " as ' || current_user; RETURN 1; END $$; ";
  };
  pgtest::admin(
      std::string(kDropPlanter) + "CREATE ROLE describe_planter; GRANT CREATE ON DATABASE shop TO describe_planter; "
      "SET ROLE describe_planter; CREATE SCHEMA planter_s; "
      "GRANT USAGE ON SCHEMA planter_s TO PUBLIC; " + function("policy_f") +
      function("view_f") + function("index_f") +
      "CREATE TABLE planter_s.payroll (pay integer); "
      "ALTER TABLE planter_s.payroll ENABLE ROW LEVEL SECURITY; "
      "CREATE POLICY p ON planter_s.payroll USING (planter_s.policy_f() = 1); "
      "CREATE VIEW planter_s.pay_view AS SELECT planter_s.view_f() AS pay; "
      "CREATE TABLE planter_s.pay_index (pay integer); "
      "CREATE INDEX ON planter_s.pay_index (pay) WHERE planter_s.index_f() = 1; RESET ROLE");
  const struct {
    const char* name;
    const char* note;
  } kCases[] = {
      {"payroll", "permission denied for table payroll"},
      {"pay_view", "permission denied for view pay_view"},
      {"pay_index", "permission denied for table pay_index"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testutil::RunResult r = ketrand({"-h", "-l", scottLogin(), c.name});
    EXPECT_EQ(r.out, kHeader);
    std::string upper = c.name;
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    EXPECT_EQ(r.err, "ketrand: table '" + upper + "' exists, but its columns cannot be read: "
                     "ORA-01031: insufficient privileges: " + c.note + "\n");
    EXPECT_EQ(r.status, 0);
  }
  // Each function is live: run by the administrator, it leaves its line.
  pgtest::admin("SELECT planter_s.policy_f(), planter_s.view_f(), planter_s.index_f()");
  const std::string log = pgtest::serverLog();
  for (const char* name : {"policy_f", "view_f", "index_f"}) {
    const std::string run = trace + " " + name + " as ";
    EXPECT_EQ(linesWith(log, run + "scott"), "") << name << " ran in a describe";
    EXPECT_NE(linesWith(log, run + pgtest::facts().adminUser), "") << name << " left no trace";
  }
  pgtest::admin(kDropPlanter);
}

}  // namespace

namespace {

// Every run that reached the server ends its session with the protocol's
// goodbye (Terminate), whatever its outcome.  The test's own account logs
// at debug1, where the server notes a session that ended without one
// ("unexpected EOF on client connection"); no session of that account
// does.
TEST(PostgresKetrand, EveryRunSaysGoodbye) {
  PG_REQUIRE_SERVER();
  const std::string password = reporttext::freshPassword();
  const std::string role = "ketrand_goodbye";
  pgtest::admin("SET log_statement = 'none'; DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles "
                "WHERE rolname = '" + role + "') THEN CREATE ROLE " + role + "; END IF; END $$; "
                "ALTER ROLE " + role + " LOGIN PASSWORD '" + password + "'; GRANT SELECT ON "
                "orders TO " + role + "; ALTER ROLE " + role + " SET log_min_messages = debug1");
  const std::string login = role + "/" + password + "@" + pgtest::sid();
  for (const std::vector<std::string>& args :
       reporttext::goodbyeRuns(login, role + "/wrong" + password + "@" + pgtest::sid()))
    ketrand(args);
  // The sessions of the account, by the process the server gave each.
  std::istringstream in(pgtest::serverLog());
  std::vector<std::string> sessions, unended;
  for (std::string l; std::getline(in, l);) {
    const size_t open = l.find(" ["), close = l.find("] ");
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string process = l.substr(open, close - open + 1);
    if (l.find("connection authorized: user=" + role + " ") != std::string::npos)
      sessions.push_back(process);
    if (l.find("unexpected EOF on client connection") != std::string::npos &&
        std::find(sessions.begin(), sessions.end(), process) != sessions.end())
      unended.push_back(l);
  }
  EXPECT_GE(sessions.size(), 4u) << "the account's sessions are not in the log";
  EXPECT_EQ(unended, std::vector<std::string>{});
  pgtest::admin("DROP OWNED BY " + role + "; DROP ROLE " + role);
}

}  // namespace

namespace {

// The rules every engine shares about the relations a name finds
// (reporttext::sharedRuleCases), on this server; and the note for a user's
// table the account cannot read under a name information_schema has too.
TEST(PostgresKetrand, SharedRulesOfANamesRelations) {
  PG_REQUIRE_SERVER();
  const char kDrop[] =
      "DROP SCHEMA IF EXISTS rules_aa CASCADE; DROP SCHEMA IF EXISTS rules_zz CASCADE; "
      "DROP SCHEMA IF EXISTS rules_mon CASCADE; DROP SCHEMA IF EXISTS rules_hidden CASCADE; ";
  pgtest::admin(std::string(kDrop) +
                "CREATE SCHEMA rules_aa; CREATE SCHEMA rules_zz; CREATE SCHEMA rules_mon; "
                "CREATE SCHEMA rules_hidden; "
                "GRANT USAGE ON SCHEMA rules_aa, rules_zz, rules_mon, rules_hidden TO scott; "
                "CREATE TABLE rules_aa.pos_t (a1 integer, a2 integer); "
                "CREATE TABLE rules_zz.pos_t (z1 integer, z2 integer); "
                "CREATE TABLE rules_mon.views (v1 integer, v2 integer); "
                "CREATE TABLE rules_aa.granted_t (c1 integer, c2 integer, c3 integer, "
                "c4 integer, c5 integer); "
                "CREATE TABLE rules_hidden.routines (r1 integer); "
                "GRANT SELECT ON rules_aa.pos_t, rules_zz.pos_t, rules_mon.views TO scott; "
                "GRANT SELECT (c5, c1, c3) ON rules_aa.granted_t TO scott");
  reporttext::expectSharedRules(scottLogin(), reporttext::sharedRuleCases());
  testutil::RunResult r = ketrand({"-t", "-l", scottLogin(), "routines"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ketrand: table 'ROUTINES' exists, but its columns cannot be read: "
                   "ORA-01031: insufficient privileges: permission denied for table routines\n");
  EXPECT_EQ(r.status, 0);
  pgtest::admin(kDrop);
}

}  // namespace

namespace {

// A server that refuses a session for want of a slot (here the account's
// own connection limit, the same refusal as a full server's) is reported
// as too many sessions, ORA-00018, as on every server.
TEST(PostgresKetrand, NoSessionLeftIsOra00018) {
  PG_REQUIRE_SERVER();
  const std::string password = reporttext::freshPassword();
  const std::string role = "ketrand_no_slot";
  pgtest::admin("SET log_statement = 'none'; DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles "
                "WHERE rolname = '" + role + "') THEN CREATE ROLE " + role + "; END IF; END $$; "
                "ALTER ROLE " + role + " LOGIN CONNECTION LIMIT 0 PASSWORD '" + password + "'");
  testutil::RunResult r = ketrand({"-l", role + "/" + password + "@" + pgtest::sid(), "orders"});
  reporttext::expectNoSessionLeft(r);
  pgtest::admin("DROP ROLE " + role);
}

}  // namespace
