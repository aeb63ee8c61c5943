// postgres_engine_test.cc - the PostgreSQL engine against a real server,
// through the engine interface: logins and their failures, the read-only
// session, describe and values, all_tab_columns over the catalog and the
// search path it is read with, batch
// fetching in bounded memory, interleaved cursors, and a server that goes
// away between execution and fetch.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "oci/engine.h"
#include "oci/oci_messages.h"
#include "tests/postgres/pg_facts.h"
#include "tests/postgres/pg_planted.h"
#include "tests/engine_rules.h"
#include "tests/engine_session.h"
#include "tests/testutil.h"

namespace {

using oci::Cursor;
using oci::ErrorRecord;
using oci::Session;
using oci::Step;
using oci::Value;

using enginetest::login;
using enginetest::rows;
using enginetest::show;

std::unique_ptr<Session> scott() {
  return enginetest::mustLogin("scott", pgtest::facts().scottPassword, pgtest::sid());
}

TEST(PostgresLogin, FailuresNameTheirCause) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  const std::string refused = std::to_string(pgtest::freePort());
  const std::string wrong = "Wrong-" + f.scottPassword;
  enginetest::expectLoginFailures(
      enginetest::sharedLoginFailures(pgtest::sid(), f.scottPassword, wrong, f.adminPassword, {
      {"unknown database", "scott", f.scottPassword, pgtest::sid("", "nosuchdb"), 12514},
      {"refused port", "scott", f.scottPassword, pgtest::sid(refused), 12541},
      {"unknown host", "scott", f.scottPassword, "postgresql://nosuchhost.invalid/shop", 12545},
      {"credentials in the identifier", "scott", f.scottPassword,
       "postgresql://scott:" + f.adminPassword + "@127.0.0.1:" + f.port + "/shop", 12154},
  }), {f.scottPassword, wrong, f.adminPassword});
}

TEST(PostgresLogin, AllIdentifierFormsReachTheServer) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  enginetest::expectEveryIdentifierReaches(
      {
          pgtest::sid(),
          "postgres://127.0.0.1:" + f.port + "/shop",
          "//127.0.0.1:" + f.port + "/shop",
          pgtest::sid() + "?connect_timeout=3&sslmode=disable",
      },
      "scott", f.scottPassword, "select current_user, current_database()", {{"scott", "shop"}});
}

TEST(PostgresSession, IsNamedAndReadOnly) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  EXPECT_EQ(rows(*s, "select current_setting('application_name'), "
                     "current_setting('default_transaction_read_only'), "
                     "current_setting('transaction_read_only')"),
            (std::vector<std::vector<std::string>>{{"ketrand", "on", "on"}}));
}

TEST(PostgresSession, NothingRunThroughItChangesData) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  // scott may write scratch_t and owns a TEMP privilege: only the
  // session's read-only mode stands in the way.
  enginetest::runEach(*s, {
      "insert into scratch_t values (1)",
      "with x as (insert into scratch_t values (2) returning n) select * from x",
      "set transaction read write",
      "insert into scratch_t values (3)",
      "set default_transaction_read_only = off",
      "insert into scratch_t values (4)",
      "commit",
      "insert into scratch_t values (5)",
      "begin read write",
      "insert into scratch_t values (6)",
      "create temporary table t_tmp (x integer)",
      "select nextval('kinds_seq')",
      "select 1; insert into scratch_t values (7)",
      "delete from scratch_t",
  });
  EXPECT_EQ(pgtest::admin("select count(*) from scratch_t"),
            (std::vector<std::vector<std::string>>{{"0"}}));
  EXPECT_EQ(pgtest::admin("select last_value, is_called from kinds_seq"),
            (std::vector<std::vector<std::string>>{{"1", "f"}}));
  // And the session still works.
  EXPECT_EQ(rows(*s, "select 41 + 1"), (std::vector<std::vector<std::string>>{{"42"}}));
}

// What the sink (oci_messages.h) has been handed.
std::vector<std::string> sunk;
void sink(const char* text, size_t length) { sunk.emplace_back(text, length); }

// The server's messages, from the login on, go to the sink and only
// there, whole and without their trailing newline; without a sink they
// are dropped.
TEST(PostgresSession, ServerMessagesGoToTheSinkFromTheLoginOn) {
  PG_REQUIRE_SERVER();
  std::random_device random;
  char password[33];
  std::snprintf(password, sizeof password, "%08x%08x%08x%08x", random(), random(), random(),
                random());
  const std::string role = "chatty_engine";
  pgtest::admin("SET log_statement = 'none'; DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles "
                "WHERE rolname = '" + role + "') THEN CREATE ROLE " + role + "; END IF; END $$; "
                "ALTER ROLE " + role + " LOGIN PASSWORD '" + password + "'");
  pgtest::admin("ALTER ROLE " + role + " SET client_min_messages = 'debug5'");
  sunk.clear();
  ociSetMessageSink(sink);
  ErrorRecord err;
  auto s = login(role, password, pgtest::sid(), err);
  ASSERT_TRUE(s) << err.message;
  // The login's own debug lines.
  ASSERT_FALSE(sunk.empty());
  EXPECT_EQ(sunk[0].rfind("DEBUG:  ", 0), 0u) << sunk[0];
  sunk.clear();
  EXPECT_EQ(rows(*s, "do $$ begin raise notice 'one'; raise warning 'two'; end $$"),
            std::vector<std::vector<std::string>>{});
  std::vector<std::string> raised;
  for (const std::string& m : sunk) {
    EXPECT_NE(m.back(), '\n') << m;
    if (m.rfind("NOTICE:", 0) == 0 || m.rfind("WARNING:", 0) == 0) raised.push_back(m);
  }
  EXPECT_EQ(raised, (std::vector<std::string>{"NOTICE:  one", "WARNING:  two"}));
  ociSetMessageSink(nullptr);
  sunk.clear();
  EXPECT_EQ(rows(*s, "select 1"), (std::vector<std::vector<std::string>>{{"1"}}));
  EXPECT_TRUE(sunk.empty());
}

TEST(PostgresSession, FailedStatementsGetVendorCodesAndTheSessionCarriesOn) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  enginetest::expectStatementFailures(*s, enginetest::sharedStatementFailures({
      {"select * from no_such_table", 942},
      {"selec 1", 900},
      {"select 1 / 0", 1476},
  }));
}

TEST(PostgresDescribe, ColumnsAndValuesInVendorTerms) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  enginetest::expectVendorTerms(*s, {
      {"42::smallint", SQLT_NUM, 22, 5, 0, "42"},
      {"-7::integer", SQLT_NUM, 22, 10, 0, "-7"},
      {"9007199254740993::bigint", SQLT_NUM, 22, 19, 0, "9007199254740993"},
      {"12.50::numeric(12,2)", SQLT_NUM, 22, 12, 2, "12.50"},
      {"3::numeric", SQLT_NUM, 22, 0, -127, "3"},
      {"0.5::real", SQLT_IBFLOAT, 4, 0, 0, "0.5"},
      {"2.25::double precision", SQLT_IBDOUBLE, 8, 0, 0, "2.25"},
      {"'Ann'::varchar(40)", SQLT_CHR, 160, 0, 0, "Ann"},
      {"'ab'::char(3)", SQLT_AFC, 12, 0, 0, "ab "},
      {"'long text'::text", SQLT_CHR, 4000, 0, 0, "long text"},
      {"'\\x00ff'::bytea", SQLT_BIN, 4000, 0, 0, "0x00ff"},
      {"'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid", SQLT_BIN, 16, 0, 0,
       "0xa0eebc999c0b4ef8bb6d6bb9bd380a11"},
      {"date '2024-02-29'", SQLT_DAT, 7, 0, 0, "2024-02-29 00:00:00"},
      {"timestamp '2024-02-29 13:14:15.5'", SQLT_TIMESTAMP, 11, 0, 6, "2024-02-29 13:14:15.5"},
      {"'2024-02-29 13:14:15'::timestamp(0)", SQLT_TIMESTAMP, 7, 0, 0, "2024-02-29 13:14:15"},
      {"true", SQLT_BOL, 1, 0, 0, "1"},
      {"null::integer", SQLT_NUM, 22, 10, 0, "-"},
      {"'{\"a\": 1}'::jsonb", SQLT_CHR, 4000, 0, 0, "{\"a\": 1}"},
  });
}

using enginetest::dictionary;

// No setting of the server's changes what a statement returns or how a
// value is written: a database's settings, the role's in that database,
// the identifier's options and the environment's PGDATESTYLE and
// PGCLIENTENCODING all ask for other values, and the session keeps its
// own.  A database of the test's own, so that no other test sees them.
TEST(PostgresSession, ServerSettingsCannotChangeWhatAStatementReturns) {
  PG_REQUIRE_SERVER();
  const std::string db = "ketrand_settings";
  pgtest::admin("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
  pgtest::admin("CREATE DATABASE " + db);
  pgtest::admin("CREATE TABLE public.shapes (j json, b bytea, i interval, f float8, d date,"
                " m money, n integer);"
                " INSERT INTO public.shapes VALUES ('{}', '\\x00ff', '1 day 2 hours', 0.1::float8 + 0.2,"
                " '2024-02-29', 1.5, NULL);"
                " GRANT SELECT ON public.shapes TO scott",
                "", db);
  struct Setting {
    const char* name;
    const char* hostile;  // what the database asks for
    const char* kept;     // what the session shows
  } settings[] = {
      {"quote_all_identifiers", "on", "off"},
      {"DateStyle", "SQL, DMY", "ISO, MDY"},
      {"IntervalStyle", "sql_standard", "postgres"},
      {"extra_float_digits", "-15", "1"},
      {"bytea_output", "escape", "hex"},
      {"standard_conforming_strings", "off", "on"},
      {"default_transaction_read_only", "off", "on"},
      {"lc_monetary", "POSIX", "C"},
      {"lc_numeric", "POSIX", "C"},
      {"lc_time", "POSIX", "C"},
      {"xmlbinary", "hex", "base64"},
      {"xmloption", "document", "content"},
      {"transform_null_equals", "on", "off"},
      {"array_nulls", "off", "on"},
      {"gin_fuzzy_search_limit", "1", "0"},
      {"client_encoding", "LATIN1", "UTF8"},
  };
  std::string alter;
  for (const Setting& k : settings)
    alter += "ALTER DATABASE " + db + " SET " + k.name + " = '" + k.hostile + "'; ";
  pgtest::admin(alter);
  // The role's settings in the database rank above the database's own.
  pgtest::admin("ALTER ROLE scott IN DATABASE " + db +
                " SET quote_all_identifiers = on; ALTER ROLE scott IN DATABASE " + db +
                " SET DateStyle = 'German'");
  setenv("PGDATESTYLE", "Postgres, DMY", 1);
  setenv("PGCLIENTENCODING", "SQL_ASCII", 1);
  ErrorRecord err;
  auto s = login("scott", pgtest::facts().scottPassword,
                 pgtest::sid("", db) +
                     "?options=-c%20IntervalStyle%3Diso_8601%20-c%20quote_all_identifiers%3Don",
                 err);
  unsetenv("PGDATESTYLE");
  unsetenv("PGCLIENTENCODING");
  ASSERT_TRUE(s) << err.message;
  EXPECT_EQ(rows(*s, "select current_setting('server_encoding')"),
            (std::vector<std::vector<std::string>>{{"UTF8"}}));
  for (const Setting& k : settings) {
    EXPECT_EQ(rows(*s, std::string("select current_setting('") + k.name + "')"),
              (std::vector<std::vector<std::string>>{{k.kept}}))
        << k.name;
  }
  // What the settings would have changed, as the session reads it.
  EXPECT_EQ(dictionary(*s, "SHAPES"),
            (std::vector<std::vector<std::string>>{
                {"J", "JSON", "0", "-", "-", "Y", "1"},
                {"B", "BLOB", "4000", "-", "-", "Y", "2"},
                {"I", "INTERVAL", "16", "-", "-", "Y", "3"},
                {"F", "BINARY_DOUBLE", "8", "-", "-", "Y", "4"},
                {"D", "DATE", "7", "-", "-", "Y", "5"},
                {"M", "MONEY", "8", "-", "-", "Y", "6"},
                {"N", "NUMBER", "22", "10", "0", "Y", "7"},
            }));
  EXPECT_EQ(rows(*s, "select b, i::text, f::text, d, m::text, n = null,"
                     " ('{a,NULL}'::text[])[2] is null, quote_ident('shapes'),"
                     " format_type('json'::regtype, null), 'a\\b' from shapes"),
            (std::vector<std::vector<std::string>>{{"0x00ff", "1 day 02:00:00",
                                                    "0.30000000000000004", "2024-02-29 00:00:00",
                                                    "$1.50", "-", "1", "shapes", "json", "a\\b"}}));
  s.reset();
  pgtest::admin("DROP DATABASE " + db + " WITH (FORCE)");
}

TEST(PostgresDictionary, TypesAsTheVendorShowsThem) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  const std::vector<std::vector<std::string>> expected = {
      {"C_SMALLINT", "NUMBER", "22", "5", "0", "Y", "1"},
      {"C_INTEGER", "NUMBER", "22", "10", "0", "Y", "2"},
      {"C_BIGINT", "NUMBER", "22", "19", "0", "Y", "3"},
      {"C_NUM_PS", "NUMBER", "22", "8", "3", "Y", "4"},
      {"C_NUM_P", "NUMBER", "22", "6", "0", "Y", "5"},
      {"C_NUM_NEG", "NUMBER", "22", "5", "-2", "Y", "6"},
      {"C_NUMERIC", "NUMBER", "22", "-", "-", "Y", "7"},
      {"C_REAL", "BINARY_FLOAT", "4", "-", "-", "Y", "8"},
      {"C_DOUBLE", "BINARY_DOUBLE", "8", "-", "-", "Y", "9"},
      {"C_VARCHAR", "VARCHAR2", "25", "-", "-", "Y", "10"},
      {"C_CHAR", "CHAR", "3", "-", "-", "Y", "11"},
      {"C_CHAR1", "CHAR", "1", "-", "-", "Y", "12"},
      {"C_VARCHAR_ANY", "CLOB", "4000", "-", "-", "Y", "13"},
      {"C_TEXT", "CLOB", "4000", "-", "-", "Y", "14"},
      {"C_BYTEA", "BLOB", "4000", "-", "-", "Y", "15"},
      {"C_DATE", "DATE", "7", "-", "-", "Y", "16"},
      {"C_TS", "TIMESTAMP(6)", "11", "-", "6", "Y", "17"},
      {"C_TS0", "TIMESTAMP(0)", "7", "-", "0", "Y", "18"},
      {"C_TS3", "TIMESTAMP(3)", "11", "-", "3", "Y", "19"},
      {"C_TSTZ", "TIMESTAMP(6) WITH TIME ZONE", "13", "-", "6", "Y", "20"},
      {"C_TSTZ2", "TIMESTAMP(2) WITH TIME ZONE", "13", "-", "2", "Y", "21"},
      {"C_UUID", "RAW", "16", "-", "-", "Y", "22"},
      {"C_BOOL", "BOOLEAN", "1", "-", "-", "Y", "23"},
      {"C_TIME", "TIME WITHOUT TIME ZONE", "8", "-", "-", "Y", "24"},
      {"C_INTERVAL", "INTERVAL", "16", "-", "-", "Y", "25"},
      {"C_JSONB", "JSONB", "0", "-", "-", "Y", "26"},
      {"C_INTARR", "INTEGER[]", "0", "-", "-", "Y", "27"},
      {"C_MONEY", "MONEY", "8", "-", "-", "Y", "28"},
  };
  EXPECT_EQ(dictionary(*s, "TYPES_T"), expected);
}

// A domain is reported as its base type, with the base type's modifier,
// through domains over domains; a type of the user's own keeps its name,
// cased like the other names and without quote marks.
TEST(PostgresDictionary, DomainsAsTheirBaseTypesAndUserTypesByName) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  const std::vector<std::vector<std::string>> expected = {
      {"D_PRICE", "NUMBER", "22", "10", "2", "Y", "1"},
      {"D_SALE", "NUMBER", "22", "10", "2", "Y", "2"},
      {"D_LIST", "NUMBER", "22", "10", "2", "N", "3"},
      {"D_NAME", "VARCHAR2", "20", "-", "-", "Y", "4"},
      {"D_CODE", "CHAR", "3", "-", "-", "Y", "5"},
      {"D_NOTE", "CLOB", "4000", "-", "-", "Y", "6"},
      {"D_QTY", "NUMBER", "22", "10", "0", "Y", "7"},
      {"D_STAMP", "TIMESTAMP(3)", "11", "-", "3", "Y", "8"},
      {"D_INTS", "INTEGER[]", "0", "-", "-", "Y", "9"},
      {"D_MIXED", "Mixed Enum", "4", "-", "-", "Y", "10"},
      {"D_MOOD", "MOOD", "4", "-", "-", "Y", "11"},
      {"D_FEELING", "MOOD", "4", "-", "-", "Y", "12"},
      {"D_MOODS", "MOOD[]", "0", "-", "-", "Y", "13"},
      {"D_PAIR", "PAIR", "0", "-", "-", "Y", "14"},
  };
  EXPECT_EQ(dictionary(*s, "DOMAINS_T"), expected);
  // information_schema's own columns are domains too.
  EXPECT_EQ(rows(*s, "select column_name, data_type, data_length from all_tab_columns "
                     "where owner = 'INFORMATION_SCHEMA' and table_name = 'SCHEMATA' "
                     "and column_id in (1, 7)"),
            (std::vector<std::vector<std::string>>{{"CATALOG_NAME", "NAME", "64"},
                                                   {"SQL_PATH", "CLOB", "4000"}}));
}

TEST(PostgresDictionary, NamesOwnersNullabilityAndDroppedColumns) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  enginetest::expectNamesOwnersAndNullability(*s, {{"PUBLIC", "MixedCol", "Y"},
                                                   {"PUBLIC", "LOWER_COL", "Y"},
                                                   {"PUBLIC", "UPPER_COL", "Y"},
                                                   {"PUBLIC", "WITH SPACE", "N"}});
}

TEST(PostgresDictionary, RelationKindsAndPrivileges) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  ErrorRecord err;
  auto sc = scott();
  auto rd = login("reader", f.readerPassword, pgtest::sid(), err);
  ASSERT_TRUE(sc);
  ASSERT_TRUE(rd) << err.message;
  enginetest::expectVisibility(*sc, *rd, {
      {"PUBLIC", "ORDERS", "6", "6"},
      {"PUBLIC", "KINDS_VIEW", "2", ""},
      {"PUBLIC", "KINDS_MATVIEW", "1", ""},
      {"PUBLIC", "KINDS_FOREIGN", "1", ""},
      {"PUBLIC", "KINDS_PARTED", "2", ""},
      {"PUBLIC", "KINDS_PART_2024", "2", ""},
      {"PUBLIC", "KINDS_SEQ", "", ""},
      {"PUBLIC", "KINDS_COMPOSITE", "", ""},
      {"PUBLIC", "KINDS_INDEX", "", ""},
      {"PUBLIC", "SECRET_T", "", ""},
      // reader holds SELECT on one of its two columns: that one is shown.
      {"PUBLIC", "COLPRIV_T", "2", "1"},
      {"PG_CATALOG", "PG_NAMESPACE", "4", "4"},
      {"INFORMATION_SCHEMA", "SCHEMATA", "7", "7"},
      // A system relation goes unlisted where another schema holds a
      // relation listed under its name, also one the account may not read.
      {"INFORMATION_SCHEMA", "DOMAINS", "", ""},
      {"DNS", "DOMAINS", "3", ""},
      {"INFORMATION_SCHEMA", "TRIGGERS", "", ""},
      {"MONITORING", "TRIGGERS", "2", ""},
      {"INFORMATION_SCHEMA", "TABLES", "12", "12"},
  });
}

// The lines of the server log that hold `part`, for a failure message.
std::string logLinesWith(const std::string& part) {
  std::istringstream in(pgtest::serverLog());
  std::string l, out;
  while (std::getline(in, l)) {
    if (l.find(part) != std::string::npos) out += l + "\n";
  }
  return out;
}

// A statement over all_tab_columns takes every operator and function from
// pg_catalog, its caller's conditions included, whatever the session's
// search path puts ahead of pg_catalog; the caller's other statements, also
// while a dictionary cursor is open, resolve through the session's path.
TEST(PostgresDictionary, LookupsRunNothingPlantedAndOtherStatementsKeepTheSessionPath) {
  PG_REQUIRE_SERVER();
  const pgtest::Planted planted = pgtest::plant("planted_engine");
  ASSERT_EQ(pgtest::deadPlants(planted), std::vector<size_t>{});
  std::random_device random;
  char password[33];
  std::snprintf(password, sizeof password, "%08x%08x%08x%08x", random(), random(), random(),
                random());
  const std::string victim = "planted_engine_victim";
  pgtest::admin("SET log_statement = 'none'; DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles "
                "WHERE rolname = '" + victim + "') THEN CREATE ROLE " + victim + "; END IF; END $$; "
                "ALTER ROLE " + victim + " LOGIN PASSWORD '" + password + "'");
  pgtest::admin("ALTER ROLE " + victim + " SET search_path = planted_engine, pg_catalog, sales; "
                "GRANT SELECT ON orders, sales.dup_table TO " + victim);
  ErrorRecord err;
  auto s = login(victim, password, pgtest::sid(), err);
  ASSERT_TRUE(s) << err.message;
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    const char* sql;
    Rows expected;
  } cases[] = {
      {"select column_name from all_tab_columns where table_name = 'ORDERS' order by column_id",
       {{"ORDER_ID"}, {"CUSTOMER_NAME"}, {"AMOUNT"}, {"QUANTITY"}, {"CREATED"},
        {"DELIVERY_INSTRUCTIONS"}}},
      {"select count(*) from all_tab_columns where owner = 'PUBLIC' and table_name like 'ORDER%'",
       {{"6"}}},
      {"select column_name from all_tab_columns where table_name = 'ORDERS' and column_id = 1.0",
       {{"ORDER_ID"}}},
      {"select max(column_id) + 1 from all_tab_columns where lower(table_name) = 'orders'",
       {{"7"}}},
      {"select column_name || '#' || column_id from all_tab_columns "
       "where table_name = 'ORDERS' and column_id < 2",
       {{"ORDER_ID#1"}}},
      {"select data_type, data_length from all_tab_columns where table_name = 'TYPES_T' "
       "and column_id >= 20 and column_id <= 21",
       {}},  // types_t is not granted to the account
      {"select d.column_name from all_tab_columns d join public.orders o "
       "on d.column_id = o.order_id where d.table_name = 'ORDERS'",
       {{"ORDER_ID"}}},
      {"select data_type from all_tab_columns where table_name = 'DUP_TABLE' "
       "and owner = 'SALES' and column_id = 3",
       {{"DATE"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows(*s, c.sql), c.expected) << c.sql;
  // An own table without its schema is not found in a dictionary statement.
  EXPECT_FALSE(s->execute("select count(*) from all_tab_columns, dup_table", err));
  EXPECT_EQ(err.code, 942) << err.message;
  EXPECT_EQ(logLinesWith(planted.logTrace("ketrand")), "");

  // Other statements see the session's path: its tables, and the planted
  // operator, which leaves its trace.  So does one run while a dictionary
  // cursor is open; the cursor carries on.
  std::unique_ptr<Cursor> lookup =
      s->execute("select column_name from all_tab_columns where table_name = 'ORDERS' "
                 "order by column_id",
                 err);
  ASSERT_TRUE(lookup) << err.message;
  EXPECT_EQ(rows(*s, "show search_path"),
            (Rows{{"planted_engine, pg_catalog, sales"}}));
  EXPECT_EQ(rows(*s, "select s_name from dup_table"), Rows{});
  EXPECT_EQ(rows(*s, "select relname from pg_catalog.pg_class where oid = 1259"),
            (Rows{{"pg_class"}}));
  EXPECT_NE(logLinesWith(planted.logTrace("ketrand") + "0"), "");
  // A dictionary statement that fails while the cursor is open is undone
  // to its savepoint, and the next statement still sees the session's path.
  EXPECT_FALSE(s->execute("select no_such_column from all_tab_columns", err));
  EXPECT_EQ(err.code, 904) << err.message;
  EXPECT_EQ(rows(*s, "show search_path"), (Rows{{"planted_engine, pg_catalog, sales"}}));
  EXPECT_EQ(rows(*s, "select count(*) from all_tab_columns where table_name = 'ORDERS'"),
            (Rows{{"6"}}));
  EXPECT_EQ(rows(*s, "select s_id from dup_table"), Rows{});
  std::vector<Value> row;
  ASSERT_EQ(lookup->next(row, err), Step::Row) << err.message;
  EXPECT_EQ(show(row[0]), "ORDER_ID");
  // The session's only planted calls are those its own statement made.
  std::istringstream traces(logLinesWith(planted.logTrace("ketrand")));
  for (std::string l; std::getline(traces, l);) {
    EXPECT_EQ(l.substr(l.size() - planted.logTrace("ketrand").size() - 1),
              planted.logTrace("ketrand") + "0")
        << l;
  }
}

TEST(PostgresFetch, AMillionRowsInBoundedMemory) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  // About 300 MB if the result were held whole.
  enginetest::expectLargeResultInBoundedMemory(
      *s, "select g, repeat('x', 200) from generate_series(1, 1000000) g", 1000000, 64 * 1024);
}

TEST(PostgresFetch, TenCursorsInterleaveAndSurviveAFailingStatement) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  enginetest::expectTenCursorsInterleave(
      *s,
      [](int k) { return "select g * " + std::to_string(k) + " from generate_series(1, 600) g"; },
      "select * from no_such_table");
}

TEST(PostgresFetch, ServerStoppedBetweenExecuteAndFetch) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  enginetest::expectServerGoneBetweenExecuteAndFetch(
      "scott", f.scottPassword, pgtest::sid(f.sparePort), "select * from orders", [] {
    const testutil::RunResult stop =
        testutil::run({"/bin/bash", KETRAND_PG_FIXTURE, "stop-spare", KETRAND_PG_STATE});
    return stop.status == 0 ? std::string() : "stop-spare: " + stop.err;
  });
}

TEST(PostgresFetch, BackendEndedMidFetch) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  enginetest::expectCutMidFetch(
      *s, "select pg_backend_pid()", "select g from generate_series(1, 100000) g",
      [](const std::string& pid) { pgtest::admin("select pg_terminate_backend(" + pid + ")"); });
}

}  // namespace
