// postgres_engine_test.cc - the PostgreSQL engine against a real server,
// through the engine interface: logins and their failures, the read-only
// session, describe and values, all_tab_columns over the catalog and the
// search path it is read with, batch
// fetching in bounded memory, interleaved cursors, and a server that goes
// away between execution and fetch.
#include <sys/resource.h>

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
#include "tests/engine_session.h"
#include "tests/testutil.h"

namespace {

using oci::ColumnInfo;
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
  struct Case {
    const char* what;
    std::string user, password, sid;
    sb4 code;
  } cases[] = {
      {"wrong password", "scott", wrong, pgtest::sid(), 1017},
      {"unknown account", "nobody", wrong, pgtest::sid(), 1017},
      {"empty password", "scott", "", pgtest::sid(), 1005},
      {"empty account", "", f.scottPassword, pgtest::sid(), 1017},
      {"unknown database", "scott", f.scottPassword, pgtest::sid("", "nosuchdb"), 12514},
      {"refused port", "scott", f.scottPassword, pgtest::sid(refused), 12541},
      {"unknown host", "scott", f.scottPassword, "postgresql://nosuchhost.invalid/shop", 12545},
      {"credentials in the identifier", "scott", f.scottPassword,
       "postgresql://scott:" + f.adminPassword + "@127.0.0.1:" + f.port + "/shop", 12154},
      {"password parameter in the identifier", "scott", f.scottPassword,
       pgtest::sid() + "?password=" + f.adminPassword, 12154},
  };
  for (const Case& c : cases) {
    ErrorRecord err;
    EXPECT_FALSE(login(c.user, c.password, c.sid, err)) << c.what;
    EXPECT_EQ(err.code, c.code) << c.what << ": " << err.message;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", static_cast<int>(c.code));
    EXPECT_EQ(err.message.rfind(prefix, 0), 0u) << err.message;
    for (const std::string& secret : {f.scottPassword, wrong, f.adminPassword}) {
      EXPECT_EQ(err.message.find(secret), std::string::npos) << c.what << ": " << err.message;
    }
  }
}

TEST(PostgresLogin, AllIdentifierFormsReachTheServer) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  const std::string sids[] = {
      pgtest::sid(),
      "postgres://127.0.0.1:" + f.port + "/shop",
      "//127.0.0.1:" + f.port + "/shop",
      pgtest::sid() + "?connect_timeout=3&sslmode=disable",
  };
  for (const std::string& sid : sids) {
    ErrorRecord err;
    auto s = login("scott", f.scottPassword, sid, err);
    ASSERT_TRUE(s) << sid << ": " << err.message;
    EXPECT_EQ(rows(*s, "select current_user, current_database()"),
              (std::vector<std::vector<std::string>>{{"scott", "shop"}}))
        << sid;
  }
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
  const char* statements[] = {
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
  };
  for (const char* sql : statements) {
    ErrorRecord err;
    std::unique_ptr<Cursor> c = s->execute(sql, err);
    if (c) {
      std::vector<Value> row;
      while (c->next(row, err) == Step::Row) {
      }
    }
  }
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
  struct Case {
    const char* sql;
    sb4 code;
  } cases[] = {
      {"select * from no_such_table", 942},
      {"select no_such_column from orders", 904},
      {"selec 1", 900},
      {"select * from secret_t", 1031},
      {"insert into scratch_t values (1)", 16000},
      {"select 1 / 0", 1476},
      {"", 900},
  };
  for (const Case& c : cases) {
    ErrorRecord err;
    std::unique_ptr<Cursor> cur = s->execute(c.sql, err);
    std::vector<Value> row;
    if (cur) {
      // Some errors come with the first rows.
      while (cur->next(row, err) == Step::Row) {
      }
    }
    EXPECT_EQ(err.code, c.code) << c.sql << ": " << err.message;
    EXPECT_EQ(rows(*s, "select 7"), (std::vector<std::vector<std::string>>{{"7"}})) << c.sql;
  }
}

TEST(PostgresDescribe, ColumnsAndValuesInVendorTerms) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  struct Case {
    const char* expr;
    ub2 type;
    ub2 size;
    sb2 precision;
    sb1 scale;
    const char* value;
  } cases[] = {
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
  };
  std::string sql = "select ";
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    sql += std::string(i ? ", " : "") + cases[i].expr + " as c" + std::to_string(i);
  }
  ErrorRecord err;
  std::unique_ptr<Cursor> c = s->execute(sql, err);
  ASSERT_TRUE(c) << err.message;
  const std::vector<ColumnInfo>& cols = c->columns();
  ASSERT_EQ(cols.size(), sizeof cases / sizeof cases[0]);
  std::vector<Value> row;
  ASSERT_EQ(c->next(row, err), Step::Row) << err.message;
  for (size_t i = 0; i < cols.size(); ++i) {
    const Case& k = cases[i];
    EXPECT_EQ(cols[i].name, "C" + std::to_string(i)) << k.expr;
    EXPECT_EQ(cols[i].type, k.type) << k.expr;
    EXPECT_EQ(cols[i].size, k.size) << k.expr;
    EXPECT_EQ(cols[i].precision, k.precision) << k.expr;
    EXPECT_EQ(cols[i].scale, k.scale) << k.expr;
    EXPECT_EQ(show(row[i]), k.value) << k.expr;
  }
  EXPECT_EQ(c->next(row, err), Step::Done);
  EXPECT_EQ(c->next(row, err), Step::Done);
}

// The dictionary's rows for a table: column_name, data_type, data_length,
// data_precision, data_scale, nullable, column_id.
std::vector<std::vector<std::string>> dictionary(Session& s, const std::string& table) {
  return rows(s, "select column_name, data_type, data_length, data_precision, data_scale, nullable, "
                 "column_id from all_tab_columns where table_name = '" + table +
                     "' order by owner, column_id");
}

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
  EXPECT_EQ(rows(*s, "select owner, column_name, nullable, column_id from all_tab_columns "
                     "where table_name = 'DUP_TABLE' order by owner, column_id"),
            (std::vector<std::vector<std::string>>{{"ARCHIVE", "A_ID", "Y", "1"},
                                                   {"ARCHIVE", "A_NOTE", "N", "2"},
                                                   {"ARCHIVE", "A_EXTRA", "Y", "3"},
                                                   {"SALES", "S_ID", "N", "1"},
                                                   {"SALES", "S_NAME", "Y", "2"},
                                                   {"SALES", "S_WHEN", "Y", "3"}}));
  EXPECT_EQ(rows(*s, "select owner, column_name, nullable from all_tab_columns "
                     "where table_name = 'MIXED_TABLE' order by column_id"),
            (std::vector<std::vector<std::string>>{{"PUBLIC", "MixedCol", "Y"},
                                                   {"PUBLIC", "LOWER_COL", "Y"},
                                                   {"PUBLIC", "UPPER_COL", "Y"},
                                                   {"PUBLIC", "WITH SPACE", "N"}}));
  EXPECT_EQ(rows(*s, "select column_name from all_tab_columns where table_name = 'Mixed'"),
            (std::vector<std::vector<std::string>>{{"ID"}}));
  EXPECT_TRUE(rows(*s, "select 1 from all_tab_columns where table_name = 'MIXED'").empty());
  // The primary key is NOT NULL; the view keeps working with an alias,
  // as a column reference, and inside a join.
  EXPECT_EQ(rows(*s, "select t.column_name, t.nullable from all_tab_columns t "
                     "where t.table_name = 'ORDERS' and t.column_id = 1"),
            (std::vector<std::vector<std::string>>{{"ORDER_ID", "N"}}));
  EXPECT_EQ(rows(*s, "select count(*) from all_tab_columns a join all_tab_columns b "
                     "on a.owner = b.owner and a.table_name = b.table_name "
                     "where a.table_name = 'ORDERS' and b.column_name = 'CREATED'"),
            (std::vector<std::vector<std::string>>{{"6"}}));
}

TEST(PostgresDictionary, RelationKindsAndPrivileges) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  ErrorRecord err;
  auto sc = scott();
  auto rd = login("reader", f.readerPassword, pgtest::sid(), err);
  ASSERT_TRUE(sc);
  ASSERT_TRUE(rd) << err.message;
  struct Case {
    const char* owner;
    const char* table;
    const char* scottSees;  // the column count shown, "" when not listed
    const char* readerSees;
  } cases[] = {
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
  };
  for (const Case& c : cases) {
    const std::string sql = std::string("select count(*) from all_tab_columns where owner = '") +
                            c.owner + "' and table_name = '" + c.table + "' having count(*) > 0";
    for (auto* who : {sc.get(), rd.get()}) {
      const char* want = who == sc.get() ? c.scottSees : c.readerSees;
      std::vector<std::vector<std::string>> expected;
      if (*want) expected.push_back({want});
      EXPECT_EQ(rows(*who, sql), expected) << c.table << (who == sc.get() ? " scott" : " reader");
    }
  }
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
  ErrorRecord err;
  std::unique_ptr<Cursor> c =
      s->execute("select g, repeat('x', 200) from generate_series(1, 1000000) g", err);
  ASSERT_TRUE(c) << err.message;
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  std::vector<Value> row;
  int64_t n = 0, sum = 0;
  Step st;
  while ((st = c->next(row, err)) == Step::Row) {
    ++n;
    sum += row[0].integer;
    if (row[1].bytes.size() != 200) break;
  }
  EXPECT_EQ(st, Step::Done) << err.message;
  EXPECT_EQ(n, 1000000);
  EXPECT_EQ(sum, int64_t{1000000} * 1000001 / 2);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "peak memory grew by KiB";
}

TEST(PostgresFetch, TenCursorsInterleaveAndSurviveAFailingStatement) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  ErrorRecord err;
  std::vector<std::unique_ptr<Cursor>> cursors;
  for (int k = 0; k < 10; ++k) {
    cursors.push_back(s->execute("select g * " + std::to_string(k + 1) +
                                     " from generate_series(1, 600) g",
                                 err));
    ASSERT_TRUE(cursors.back()) << err.message;
  }
  std::vector<Value> row;
  size_t live = cursors.size();
  for (int i = 1; i <= 600; ++i) {
    for (size_t k = 0; k < live; ++k) {
      ASSERT_EQ(cursors[k]->next(row, err), Step::Row) << err.message;
      ASSERT_EQ(row[0].integer, int64_t{i} * static_cast<int64_t>(k + 1));
    }
    if (i == 300) {
      // Statements that fail, and one that succeeds, while all are open.
      EXPECT_FALSE(s->execute("select * from no_such_table", err));
      EXPECT_EQ(err.code, 942);
      EXPECT_EQ(rows(*s, "select 5"), (std::vector<std::vector<std::string>>{{"5"}}));
      cursors.pop_back();
      live = cursors.size();
    }
  }
  for (auto& c : cursors) EXPECT_EQ(c->next(row, err), Step::Done);
  cursors.clear();
  EXPECT_EQ(rows(*s, "select 8"), (std::vector<std::vector<std::string>>{{"8"}}));
}

TEST(PostgresFetch, ServerStoppedBetweenExecuteAndFetch) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  ErrorRecord err;
  auto s = login("scott", f.scottPassword, pgtest::sid(f.sparePort), err);
  if (!s) GTEST_SKIP() << "the spare server is not running (already stopped?): " << err.message;
  std::unique_ptr<Cursor> c = s->execute("select * from orders", err);
  ASSERT_TRUE(c) << err.message;
  testutil::RunResult stop =
      testutil::run({"/bin/bash", KETRAND_PG_FIXTURE, "stop-spare", KETRAND_PG_STATE});
  ASSERT_EQ(stop.status, 0) << stop.err;
  std::vector<Value> row;
  EXPECT_EQ(c->next(row, err), Step::Error);
  EXPECT_EQ(err.code, 3113) << err.message;
  EXPECT_EQ(c->next(row, err), Step::Error);
  EXPECT_FALSE(s->execute("select 1", err));
  EXPECT_EQ(err.code, 3114) << err.message;
}

TEST(PostgresFetch, BackendEndedMidFetch) {
  PG_REQUIRE_SERVER();
  auto s = scott();
  ASSERT_TRUE(s);
  const std::string pid = rows(*s, "select pg_backend_pid()").at(0).at(0);
  ErrorRecord err;
  std::unique_ptr<Cursor> c = s->execute("select g from generate_series(1, 100000) g", err);
  ASSERT_TRUE(c) << err.message;
  std::vector<Value> row;
  ASSERT_EQ(c->next(row, err), Step::Row) << err.message;
  pgtest::admin("select pg_terminate_backend(" + pid + ")");
  int served = 1;
  Step st;
  while ((st = c->next(row, err)) == Step::Row) ++served;
  EXPECT_EQ(st, Step::Error);
  EXPECT_EQ(err.code, 3113) << err.message;
  EXPECT_LT(served, 100000);
}

}  // namespace
