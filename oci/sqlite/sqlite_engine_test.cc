// sqlite_engine_test.cc - tests of the SQLite engine through the engine
// interface: attach failures, the describe of select lists, the values of
// rows, cursors that outlive their session, and the guarantee that nothing
// run through the engine changes, creates or leaves files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "oci/engine.h"
#include "oci/sqlite/sqlite_engine.h"
#include "tests/testutil.h"

namespace {

using oci::ColumnInfo;
using oci::Cursor;
using oci::ErrorRecord;
using oci::Server;
using oci::Session;
using oci::Step;
using oci::Value;

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::unique_ptr<Session> login(const std::string& path, ErrorRecord& err,
                               std::unique_ptr<Server>* keep = nullptr) {
  std::unique_ptr<Server> server = oci::attachSqlite(path, err);
  if (!server) return nullptr;
  std::unique_ptr<Session> s = server->begin("scott", "tiger", err);
  if (keep) *keep = std::move(server);
  return s;
}

// Reads every remaining row; fails the test on an engine error.
std::vector<std::vector<Value>> drain(Cursor& c) {
  std::vector<std::vector<Value>> rows;
  std::vector<Value> row;
  ErrorRecord err;
  for (;;) {
    Step s = c.next(row, err);
    if (s == Step::Done) break;
    EXPECT_EQ(s, Step::Row) << err.message;
    if (s != Step::Row) break;
    rows.push_back(row);
  }
  return rows;
}

class SqliteEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    db = dir.file("fixture.db");
    testutil::makeSqliteDb(db, R"sql(
      CREATE TABLE orders (
        order_id NUMBER(10) NOT NULL PRIMARY KEY,
        customer_name VARCHAR2(40),
        amount NUMBER(12,2),
        quantity NUMBER,
        created DATE NOT NULL,
        delivery_instructions VARCHAR2(200),
        weight FLOAT(49),
        code CHAR(3),
        photo BLOB,
        seen TIMESTAMP(3),
        notes TEXT,
        untyped);
      INSERT INTO orders VALUES (1, 'Ada', 12.5, 3, '2024-01-15 10:30:00', NULL, 1.5, 'ABC',
                                 x'00ff10', '2024-01-15T08:00:00.250', 'n', 7);
      INSERT INTO orders VALUES (2, NULL, NULL, NULL, '2024-02-01', 'leave at door', NULL,
                                 NULL, NULL, NULL, NULL, 'x');
      INSERT INTO orders VALUES (3, 'Cy', -0.25, 9007199254740993, 1700000000, NULL, NULL,
                                 NULL, NULL, NULL, NULL, NULL);
      CREATE VIEW big_orders AS SELECT order_id, amount FROM orders WHERE amount > 10;
    )sql");
    session = login(db, err, &server);
    ASSERT_TRUE(session) << err.message;
  }

  std::unique_ptr<Cursor> run(const std::string& sql) {
    std::unique_ptr<Cursor> c = session->execute(sql, err);
    EXPECT_TRUE(c) << sql << ": " << err.message;
    return c;
  }

  testutil::TempDir dir;
  std::string db;
  ErrorRecord err;
  std::unique_ptr<Server> server;
  std::unique_ptr<Session> session;
};

// ---- Attach ---------------------------------------------------------------

TEST(SqliteAttach, RefusesWhatIsNoDatabaseAndNamesTheCause) {
  testutil::TempDir dir;
  writeFile(dir.file("garbage.db"), std::string(4096, 'x'));
  writeFile(dir.file("unreadable.db"), "");
  writeFile(dir.file("cut.db"), "SQLite format");
  writeFile(dir.file("one.db"), "S");
  writeFile(dir.file("other.db"), std::string("SQLite format 2\0", 16) + std::string(4080, '\0'));
  testutil::makeSqliteDb(dir.file("locked.db"), "CREATE TABLE t(a);");
  chmod(dir.file("locked.db").c_str(), 0);
  testutil::makeDir(dir.file("folder.db"));

  struct Case {
    const char* label;
    std::string sid;
    const char* cause;  // a part of the message
    bool needsReadPermission;  // only where taking it away binds
  };
  const Case cases[] = {
      {"empty", "", "empty database path", false},
      {"missing", dir.file("missing.db"), "no such database file", false},
      {"missing relative", "no/such/dir/shop.db", "no such database file", false},
      {"directory", dir.file("folder.db"), "is a directory", false},
      {"device", testutil::nullDevice(), testutil::nullDeviceCause(), false},
      {"not a database", dir.file("garbage.db"), "file is not a database", false},
      // Files whose bytes do not begin with the SQLite header: one that
      // reports a size of 0 but has bytes, a header cut short, one byte.
      {"bytes behind a size of 0", "/proc/self/environ", "SQLite header", false},
      {"a cut header", dir.file("cut.db"), "SQLite header", false},
      {"one byte", dir.file("one.db"), "SQLite header", false},
      {"another header", dir.file("other.db"), "SQLite header", false},
      {"no read permission", dir.file("locked.db"), "unable to open database file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsReadPermission && !testutil::readPermissionBinds()) continue;
    ErrorRecord err;
    std::unique_ptr<Server> server = oci::attachSqlite(c.sid, err);
    EXPECT_FALSE(server);
    EXPECT_EQ(err.code, 12154);
    EXPECT_EQ(err.message.rfind("ORA-12154: ", 0), 0u) << err.message;
    EXPECT_NE(err.message.find(c.cause), std::string::npos) << err.message;
  }
  EXPECT_FALSE(exists(dir.file("missing.db")));
  EXPECT_FALSE(exists("no/such/dir/shop.db"));
}

// A file of no bytes is an empty database: the login succeeds and the
// dictionary lists nothing.
TEST(SqliteAttach, AFileOfNoBytesIsAnEmptyDatabase) {
  testutil::TempDir dir;
  writeFile(dir.file("empty.db"), "");
  ErrorRecord err;
  std::unique_ptr<Server> server;
  std::unique_ptr<Session> session = login(dir.file("empty.db"), err, &server);
  ASSERT_TRUE(session) << err.message;
  std::unique_ptr<Cursor> c = session->execute("select column_name from all_tab_columns", err);
  ASSERT_TRUE(c) << err.message;
  EXPECT_TRUE(drain(*c).empty());
  EXPECT_EQ(testutil::fileBytes(dir.file("empty.db")), "");
}

TEST(SqliteAttach, TakesPathsWithSpecialCharactersLiterally) {
  testutil::TempDir dir;
  // Names the file system refuses (on Windows ':' and '?') are left out.
  const std::string folder = dir.file(testutil::fileNameAllowed("a@b#c?d") ? "a@b#c?d" : "a@b#c");
  testutil::makeDir(folder);
  const std::vector<std::string> names = {folder + "/shop.db", dir.file("file:x.db"),
                                          dir.file(":memory:"), dir.file("q?mode=rwc")};
  for (const std::string& path : names) {
    SCOPED_TRACE(path);
    if (!testutil::fileNameAllowed(path.substr(dir.path().size() + 1))) continue;
    testutil::makeSqliteDb(path, "CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (42);");
    ErrorRecord err;
    std::unique_ptr<Session> s = login(path, err);
    ASSERT_TRUE(s) << err.message;
    std::unique_ptr<Cursor> c = s->execute("SELECT a FROM t", err);
    ASSERT_TRUE(c) << err.message;
    std::vector<std::vector<Value>> rows = drain(*c);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].integer, 42);
  }
  // A relative "file:" name is a file in the working folder, never a URI.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ErrorRecord err;
  if (testutil::fileNameAllowed("file:x.db")) {
    EXPECT_TRUE(login("file:x.db", err)) << err.message;
    EXPECT_TRUE(login(":memory:", err)) << err.message;
  }
  EXPECT_FALSE(oci::attachSqlite("file:missing.db?mode=rwc", err));
  EXPECT_FALSE(exists(dir.file("file:missing.db?mode=rwc")));
  EXPECT_FALSE(exists(dir.file("missing.db")));
  ASSERT_EQ(chdir(here), 0);
}

TEST(SqliteAttach, AcceptsAnyAccountAndTheCursorOutlivesEverything) {
  testutil::TempDir dir;
  testutil::makeSqliteDb(dir.file("t.db"), "CREATE TABLE t(a); INSERT INTO t VALUES (1),(2);");
  ErrorRecord err;
  std::unique_ptr<Server> server = oci::attachSqlite(dir.file("t.db"), err);
  ASSERT_TRUE(server) << err.message;
  std::unique_ptr<Session> s = server->begin("", "", err);
  ASSERT_TRUE(s) << err.message;
  std::unique_ptr<Cursor> c = s->execute("SELECT a FROM t ORDER BY a", err);
  ASSERT_TRUE(c) << err.message;
  s.reset();
  server.reset();
  EXPECT_EQ(drain(*c).size(), 2u);
}

// ---- Describe -------------------------------------------------------------

TEST_F(SqliteEngine, DescribesTableColumnsInTheVendorsTerms) {
  std::unique_ptr<Cursor> c = run("SELECT * FROM orders");
  ASSERT_TRUE(c);
  struct Expect {
    const char* name;
    ub2 type, size;
    sb2 precision;
    sb1 scale;
    ub1 nullable;
  };
  const Expect expected[] = {
      {"order_id", SQLT_NUM, 22, 10, 0, 0},
      {"customer_name", SQLT_CHR, 40, 0, 0, 1},
      {"amount", SQLT_NUM, 22, 12, 2, 1},
      {"quantity", SQLT_NUM, 22, 0, -127, 1},
      {"created", SQLT_DAT, 7, 0, 0, 0},
      {"delivery_instructions", SQLT_CHR, 200, 0, 0, 1},
      {"weight", SQLT_NUM, 22, 49, -127, 1},
      {"code", SQLT_AFC, 3, 0, 0, 1},
      {"photo", SQLT_BLOB, 4000, 0, 0, 1},
      {"seen", SQLT_TIMESTAMP, 11, 0, 3, 1},
      {"notes", SQLT_CLOB, 4000, 0, 0, 1},
      // No declared type: the first row holds an integer.
      {"untyped", SQLT_NUM, 22, 0, -127, 1},
  };
  const std::vector<ColumnInfo>& cols = c->columns();
  ASSERT_EQ(cols.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < cols.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(cols[i].name, expected[i].name);
    EXPECT_EQ(cols[i].type, expected[i].type);
    EXPECT_EQ(cols[i].size, expected[i].size);
    EXPECT_EQ(cols[i].precision, expected[i].precision);
    EXPECT_EQ(cols[i].scale, expected[i].scale);
    EXPECT_EQ(cols[i].nullable, expected[i].nullable);
  }
  // Describing made the first step; the first row still comes first.
  std::vector<std::vector<Value>> rows = drain(*c);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0].integer, 1);
}

TEST_F(SqliteEngine, DescribesExpressionsAndViews) {
  struct Case {
    const char* sql;
    ub2 type, size;
    ub1 nullable;
  };
  const Case cases[] = {
      {"SELECT count(*) FROM orders", SQLT_NUM, 22, 1},
      {"SELECT 1.5", SQLT_NUM, 22, 1},
      {"SELECT 'abc'", SQLT_CHR, 4000, 1},
      {"SELECT NULL", SQLT_CHR, 4000, 1},
      {"SELECT x'00'", SQLT_CHR, 4000, 1},
      {"SELECT 1 WHERE 0", SQLT_CHR, 4000, 1},  // no row to tell: text
      {"SELECT order_id + 1 FROM orders", SQLT_NUM, 22, 1},
      {"SELECT order_id FROM big_orders", SQLT_NUM, 22, 0},
      {"SELECT amount FROM big_orders", SQLT_NUM, 22, 1},
      {"SELECT o.customer_name AS who FROM orders o", SQLT_CHR, 40, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    std::unique_ptr<Cursor> c = run(k.sql);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->columns().size(), 1u);
    EXPECT_EQ(c->columns()[0].type, k.type);
    EXPECT_EQ(c->columns()[0].size, k.size);
    EXPECT_EQ(c->columns()[0].nullable, k.nullable);
  }
}

// ---- Values ---------------------------------------------------------------

TEST_F(SqliteEngine, HandsOutValuesByStorageClassAndDatesAsText) {
  std::unique_ptr<Cursor> c =
      run("SELECT order_id, customer_name, amount, quantity, created, photo, seen "
          "FROM orders ORDER BY order_id");
  ASSERT_TRUE(c);
  std::vector<std::vector<Value>> rows = drain(*c);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0].kind, Value::Integer);
  EXPECT_EQ(rows[0][1].kind, Value::Text);
  EXPECT_EQ(rows[0][1].bytes, "Ada");
  EXPECT_EQ(rows[0][2].kind, Value::Real);
  EXPECT_DOUBLE_EQ(rows[0][2].real, 12.5);
  EXPECT_EQ(rows[0][5].kind, Value::Bytes);
  EXPECT_EQ(rows[0][5].bytes, std::string("\x00\xff\x10", 3));
  EXPECT_EQ(rows[1][1].kind, Value::Null);
  EXPECT_EQ(rows[1][2].kind, Value::Null);
  EXPECT_EQ(rows[1][6].kind, Value::Null);
  EXPECT_EQ(rows[2][3].kind, Value::Integer);
  EXPECT_EQ(rows[2][3].integer, 9007199254740993LL);  // all 64 bits survive
}

TEST(SqliteValues, DatesLeaveAsDateTimeTextWhateverFormTheyAreKeptIn) {
  struct Case {
    const char* stored;  // an SQL literal
    Value::Kind kind;
    const char* text;
  };
  const Case cases[] = {
      {"'2024-01-15 10:30:00'", Value::Text, "2024-01-15 10:30:00"},
      {"'2024-02-01'", Value::Text, "2024-02-01 00:00:00"},
      {"'2024-01-15T08:00:00.250'", Value::Text, "2024-01-15 08:00:00.250"},
      {"'2024-01-15 08:05'", Value::Text, "2024-01-15 08:05:00"},
      {"'2024-01-15T08:05'", Value::Text, "2024-01-15 08:05:00"},
      {"1700000000", Value::Text, "2023-11-14 22:13:20"},         // Unix seconds
      {"2460324.9375", Value::Text, "2024-01-15 10:30:00"},        // Julian day
      {"'yesterday'", Value::Text, "yesterday"},                   // left to the caller
      {"NULL", Value::Null, ""},
  };
  testutil::TempDir dir;
  std::string sql = "CREATE TABLE d (id INTEGER PRIMARY KEY, day DATE, ts TIMESTAMP, n NUMBER);";
  for (const Case& c : cases)
    sql += std::string("INSERT INTO d (day, ts, n) VALUES (") + c.stored + ", " + c.stored + ", " +
           c.stored + ");";
  testutil::makeSqliteDb(dir.file("d.db"), sql);
  ErrorRecord err;
  std::unique_ptr<Session> s = login(dir.file("d.db"), err);
  ASSERT_TRUE(s) << err.message;
  std::unique_ptr<Cursor> c = s->execute("SELECT day, ts, n FROM d ORDER BY id", err);
  ASSERT_TRUE(c) << err.message;
  std::vector<std::vector<Value>> rows = drain(*c);
  ASSERT_EQ(rows.size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].stored);
    for (size_t col = 0; col < 2; ++col) {
      EXPECT_EQ(rows[i][col].kind, cases[i].kind);
      EXPECT_EQ(rows[i][col].bytes, cases[i].text);
    }
  }
  // A column of another type keeps the value as stored.
  EXPECT_EQ(rows[2][2].bytes, "2024-01-15T08:00:00.250");
  EXPECT_EQ(rows[5][2].kind, Value::Integer);
  EXPECT_EQ(rows[5][2].integer, 1700000000);
}

TEST_F(SqliteEngine, EndsOnceAndStaysEnded) {
  std::unique_ptr<Cursor> c = run("SELECT order_id FROM orders WHERE order_id > 1");
  ASSERT_TRUE(c);
  std::vector<Value> row;
  EXPECT_EQ(c->next(row, err), Step::Row);
  EXPECT_EQ(c->next(row, err), Step::Row);
  EXPECT_EQ(c->next(row, err), Step::Done);
  EXPECT_EQ(c->next(row, err), Step::Done);

  std::unique_ptr<Cursor> empty = run("SELECT order_id FROM orders WHERE 0");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->columns().size(), 1u);
  EXPECT_EQ(empty->next(row, err), Step::Done);
}

TEST_F(SqliteEngine, ReportsAFailingStepAndKeepsReportingIt) {
  // The third row's value overflows abs(); the first two come through.
  std::unique_ptr<Cursor> c = run(
      "SELECT abs(v) FROM (SELECT 1 AS v UNION ALL SELECT 2 UNION ALL "
      "SELECT -9223372036854775807 - 1) ");
  ASSERT_TRUE(c);
  std::vector<Value> row;
  ErrorRecord stepErr;
  EXPECT_EQ(c->next(row, stepErr), Step::Row);
  EXPECT_EQ(c->next(row, stepErr), Step::Row);
  EXPECT_EQ(c->next(row, stepErr), Step::Error);
  EXPECT_NE(stepErr.message.find("integer overflow"), std::string::npos) << stepErr.message;
  ErrorRecord again;
  EXPECT_EQ(c->next(row, again), Step::Error);
  EXPECT_EQ(again.message, stepErr.message);
}

TEST_F(SqliteEngine, RefusesBadStatementsWithVendorCodes) {
  struct Case {
    std::string sql;
    sb4 code;
  };
  const Case cases[] = {
      {"SELECT * FROM no_such_table", 942},
      {"SELECT no_such_column FROM orders", 904},
      {"SELEKT 1", 900},
      {"", 900},
      {"  -- nothing but a comment", 900},
      {"SELECT 1; SELECT 2", 933},
      {"SELECT 1; DELETE FROM orders", 933},
      {"SELECT 1 garbage garbage", 900},
      {std::string("SELECT 1\0; DELETE FROM orders", 29), 911},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    ErrorRecord e;
    EXPECT_FALSE(session->execute(k.sql, e));
    EXPECT_EQ(e.code, k.code) << e.message;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", static_cast<int>(k.code));
    EXPECT_EQ(e.message.rfind(prefix, 0), 0u) << e.message;
  }
  // Trailing semicolons, blanks and comments are no second statement.
  EXPECT_TRUE(run("SELECT 1;  ; -- done\n"));
}

// ---- Read-only guarantee --------------------------------------------------

TEST_F(SqliteEngine, NothingRunChangesCreatesOrLeavesAFile) {
  const std::string before = testutil::fileBytes(db);
  const struct timespec mtime = testutil::fileMtime(db);
  const std::string copy = dir.file("copy.db");
  const std::string attached = dir.file("attached.db");

  const char* writes[] = {
      "INSERT INTO orders (order_id, created) VALUES (9, '2024-01-01')",
      "UPDATE orders SET amount = 0",
      "DELETE FROM orders",
      "DROP TABLE orders",
      "CREATE TABLE t2(a)",
      "CREATE TEMP TABLE t3(a)",
      "ALTER TABLE orders ADD COLUMN z",
      "CREATE INDEX i ON orders(amount)",
      "REPLACE INTO orders (order_id, created) VALUES (1, '2024-01-01')",
      "INSERT INTO orders (order_id, created) VALUES (9, 'x') RETURNING order_id",
      "VACUUM",
      "REINDEX",
      "PRAGMA user_version = 7",
      "PRAGMA journal_mode = WAL",
      "BEGIN IMMEDIATE",
  };
  for (const char* sql : writes) {
    SCOPED_TRACE(sql);
    ErrorRecord e;
    std::unique_ptr<Cursor> c = session->execute(sql, e);
    if (c) {
      // Whatever got through must fail at its first row.
      std::vector<Value> row;
      EXPECT_NE(c->next(row, e), Step::Row);
    } else {
      EXPECT_NE(e.code, 0);
    }
  }
  {
    ErrorRecord e;
    std::unique_ptr<Cursor> c = session->execute("VACUUM INTO '" + copy + "'", e);
    if (c) drain(*c);
    c = session->execute("ATTACH DATABASE '" + attached + "' AS other", e);
    if (c) drain(*c);
  }
  // Reads go on working afterwards.
  std::unique_ptr<Cursor> c = run("SELECT count(*) FROM orders");
  ASSERT_TRUE(c);
  std::vector<std::vector<Value>> rows = drain(*c);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].integer, 3);
  c.reset();
  session.reset();
  server.reset();

  EXPECT_EQ(testutil::fileBytes(db), before);
  const struct timespec after = testutil::fileMtime(db);
  EXPECT_EQ(after.tv_sec, mtime.tv_sec);
  EXPECT_EQ(after.tv_nsec, mtime.tv_nsec);
  EXPECT_FALSE(exists(copy));
  EXPECT_FALSE(exists(attached));
  for (const char* suffix : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(exists(db + suffix)) << suffix;
}

// Runs one writing statement from a connection of its own that will not
// wait for locks; the SQLite result code.
int writeNow(const std::string& path, const std::string& sql) {
  sqlite3* other = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(other);
  return rc;
}

TEST_F(SqliteEngine, HoldsNoLockOnceItsRowsAreThrough) {
  // Attached and logged in, nothing running: a writer commits at once.
  EXPECT_EQ(writeNow(db, "UPDATE orders SET amount = 1 WHERE order_id = 1"), SQLITE_OK);
  std::unique_ptr<Cursor> c = run("SELECT order_id FROM orders");
  ASSERT_TRUE(c);
  std::vector<Value> row;
  ASSERT_EQ(c->next(row, err), Step::Row);
  // Mid-result the read lock is held, as by any reader...
  EXPECT_EQ(writeNow(db, "UPDATE orders SET amount = 2 WHERE order_id = 1"), SQLITE_BUSY);
  drain(*c);
  // ...and let go as soon as the result ends, with the cursor still alive.
  EXPECT_EQ(writeNow(db, "UPDATE orders SET amount = 3 WHERE order_id = 1"), SQLITE_OK);
  // A dictionary query lets go the same way.
  std::unique_ptr<Cursor> d = run("SELECT column_name FROM all_tab_columns WHERE table_name = 'ORDERS'");
  ASSERT_TRUE(d);
  EXPECT_EQ(drain(*d).size(), 12u);
  EXPECT_EQ(writeNow(db, "UPDATE orders SET amount = 4 WHERE order_id = 1"), SQLITE_OK);
}

// ---- Bounds ---------------------------------------------------------------

// Sets smaller bounds for one test and puts the defaults back after it.
class SqliteBounds : public ::testing::Test {
 protected:
  void TearDown() override { oci::setSqliteBounds(oci::SqliteBounds{}); }
  testutil::TempDir dir;
  ErrorRecord err;
};

// Statements a file can make endless (a recursive view, a cross join of
// big tables) end with ORA-03156 once their SQLite time passes the bound,
// whether that comes in the describe's first step or in a later one.  The
// bound is made small here; the test looks only at how the statements end.
TEST_F(SqliteBounds, AnEndlessStatementEndsWithAnError) {
  oci::SqliteBounds small;
  small.statementMs = 50;
  oci::setSqliteBounds(small);
  const std::string db = dir.file("endless.db");
  testutil::makeSqliteDb(db,
                         "CREATE VIEW endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                         "SELECT n + 1 FROM r) SELECT n FROM r;"
                         "CREATE TABLE big (x INTEGER);"
                         "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                         "WHERE n < 2000) INSERT INTO big SELECT n FROM r;"
                         "CREATE VIEW crossed AS SELECT a.x + b.x + c.x AS s FROM big a, big b, big c;");
  std::unique_ptr<Server> server;
  std::unique_ptr<Session> session = login(db, err, &server);
  ASSERT_TRUE(session) << err.message;
  const char* statements[] = {
      "select count(*) from endless",      // fails in the describe's first step
      "select n from endless order by n",  // a sort that never gets its last row
      "select s from crossed",             // rows without end, one by one
      "select max(s) from crossed",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    ErrorRecord e;
    std::unique_ptr<Cursor> c = session->execute(sql, e);
    std::vector<Value> row;
    Step step = Step::Error;
    if (c) {
      while ((step = c->next(row, e)) == Step::Row) {
      }
    }
    EXPECT_EQ(step, Step::Error);
    EXPECT_EQ(e.code, 3156) << e.message;
    EXPECT_EQ(e.message.rfind("ORA-03156: OCI call timed out", 0), 0u) << e.message;
  }
  // The connection serves the next statement as before.
  std::unique_ptr<Cursor> c = session->execute("select count(*) from big", err);
  ASSERT_TRUE(c) << err.message;
  std::vector<std::vector<Value>> rows = drain(*c);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].integer, 2000);
}

// Temporary storage is kept in memory, and SQLite's heap stays under the
// cap: a sort bigger than the cap ends with ORA-04030 instead of writing a
// temporary file.
TEST_F(SqliteBounds, TemporaryStorageStaysInMemoryUnderTheCap) {
  oci::SqliteBounds small;
  small.heapBytes = 16LL * 1024 * 1024;
  oci::setSqliteBounds(small);
  const std::string db = dir.file("sort.db");
  testutil::makeSqliteDb(db, "CREATE TABLE t (x INTEGER);");
  std::unique_ptr<Server> server;
  std::unique_ptr<Session> session = login(db, err, &server);
  ASSERT_TRUE(session) << err.message;
  std::unique_ptr<Cursor> c = session->execute("pragma temp_store", err);
  ASSERT_TRUE(c) << err.message;
  std::vector<std::vector<Value>> rows = drain(*c);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].integer, 2);  // MEMORY

  // About 100 MB to sort.
  ErrorRecord e;
  c = session->execute(
      "with recursive r(n) as (select 1 union all select n + 1 from r limit 400000) "
      "select n, randomblob(250) as b from r order by b",
      e);
  std::vector<Value> row;
  Step step = Step::Error;
  if (c) {
    while ((step = c->next(row, e)) == Step::Row) {
    }
  }
  EXPECT_EQ(step, Step::Error);
  EXPECT_EQ(e.code, 4030) << e.message;
}

// Reading a view's columns compiles the view, and SQLite's compiler checks
// no bound while it resolves the names of one SELECT; connecting a virtual
// table compiles the statements its module prepares over its shadow
// tables, and a view compiled in turn connects the virtual tables it names
// with no authorizer in the way.  A view whose compile takes seconds
// (35,000 references resolved over the 80,000 columns of its FROM clause)
// ends within the bound with ORA-03156; a virtual table one of whose shadow
// tables a view stands in for (a view without end, a view as slow to
// compile as that one, a view that fails when run), and every view of the
// file (one over such a table), are refused before anything is compiled or
// connected: with a bound well below the compile, the refusal comes, never
// the time-out, in the dictionary's listing (no rows) and in the exists
// check alike, and the session serves the next statement.
TEST_F(SqliteBounds, CompilingAViewIsBoundedToo) {
  std::string columns, tables, references;
  for (int i = 0; i < 2000; ++i) columns += (i > 0 ? ", c" : "c") + std::to_string(i);
  for (int i = 0; i < 40; ++i) tables += "t t" + std::to_string(i) + ", ";
  for (int i = 0; i < 35000; ++i) references += i > 0 ? ", zz" : "zz";
  const std::string slowFrom = "FROM " + tables + "u WHERE zz IN (" + references + ")";
  const std::string compile = dir.file("compile.db");
  testutil::makeSqliteDb(compile, "CREATE TABLE t (" + columns + "); CREATE TABLE u (zz);"
                                  "CREATE VIEW slow AS SELECT 1 AS one " + slowFrom + ";");
  const std::string shadows = dir.file("shadows.db");
  testutil::makeSqliteDb(
      shadows,
      "CREATE TABLE t (" + columns + "); CREATE TABLE u (zz);"
      "CREATE VIRTUAL TABLE geo USING rtree(id, x0, x1);"
      "CREATE VIRTUAL TABLE box USING rtree(id, x0, x1);"
      "CREATE VIRTUAL TABLE words USING fts5(a);"
      "CREATE VIEW over_geo AS SELECT id FROM geo;"
      "CREATE VIEW plain AS SELECT zz FROM u;"
      "PRAGMA writable_schema = ON;"
      "UPDATE sqlite_master SET type = 'view', rootpage = 0, sql = 'CREATE VIEW "
      "geo_node(nodeno, data) AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
      "FROM r) SELECT 1, (SELECT count(*) FROM r)' WHERE name = 'geo_node';"
      "UPDATE sqlite_master SET type = 'view', rootpage = 0, sql = 'CREATE VIEW "
      "box_node(nodeno, data) AS SELECT 1, 2 " + slowFrom + "' WHERE name = 'box_node';"
      "UPDATE sqlite_master SET type = 'view', rootpage = 0, sql = 'CREATE VIEW "
      "words_config(k, v) AS SELECT 1, abs(-9223372036854775807 - 1)' "
      "WHERE name = 'words_config';"
      "PRAGMA writable_schema = OFF;");
  // The refusals get a bound that leaves room for opening the file on a
  // busy machine, still well below the seconds the compile would take.
  struct {
    const std::string& file;
    const char* object;
    int statementMs;
    int code;  // of the listing's failure; 0: no rows, refused
  } cases[] = {
      {compile, "SLOW", 100, 3156},     {shadows, "GEO", 1000, 0},
      {shadows, "BOX", 1000, 0},        {shadows, "WORDS", 1000, 0},
      {shadows, "OVER_GEO", 1000, 0},   {shadows, "PLAIN", 1000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    oci::SqliteBounds small;
    small.statementMs = c.statementMs;
    oci::setSqliteBounds(small);
    std::unique_ptr<Server> server;
    std::unique_ptr<Session> session = login(c.file, err, &server);
    ASSERT_TRUE(session) << err.message;
    ErrorRecord e;
    std::unique_ptr<Cursor> cursor = session->execute(
        std::string("select column_name from all_tab_columns where table_name = '") + c.object +
            "'",
        e);
    std::vector<Value> row;
    Step step = Step::Error;
    if (cursor) {
      while ((step = cursor->next(row, e)) == Step::Row) {
      }
    }
    ErrorRecord d;
    const oci::Presence presence = session->describeObject(c.object, d);
    if (c.code != 0) {
      EXPECT_EQ(step, Step::Error);
      EXPECT_EQ(e.code, c.code) << e.message;
      EXPECT_EQ(presence, oci::Presence::Failed);
      EXPECT_EQ(d.code, c.code) << d.message;
    } else {
      EXPECT_EQ(step, Step::Done) << e.message;
      EXPECT_EQ(presence, oci::Presence::Unreadable) << d.message;
      EXPECT_NE(d.message.find("which is not an ordinary table"), std::string::npos)
          << d.message;
    }
    cursor = session->execute("select count(*) from u", err);
    ASSERT_TRUE(cursor) << err.message;
    EXPECT_EQ(drain(*cursor).size(), 1u);
  }
}

// A view's or virtual table's columns are read on a connection of our own
// opened on the same path, which reads only the file the login opened: once
// something else stands at the path (another database file with a view of
// the same name, a directory, a file that is no database), the exists
// check and the listing fail, never read that thing, while the login's
// own tables are read as ever.  (Not on Windows: a file held open there
// is not renamed away.)
#ifndef _WIN32
TEST(SqliteAttach, ReadsAViewOnlyFromTheFileItOpened) {
  const std::vector<std::string> replacements = {"another database", "a directory",
                                                 "a file that is no database"};
  for (const std::string& replacement : replacements) {
    SCOPED_TRACE(replacement);
    testutil::TempDir dir;
    const std::string db = dir.file("a.db");
    testutil::makeSqliteDb(db, "CREATE TABLE t (a NUMBER); CREATE VIEW w AS SELECT a FROM t;");
    ErrorRecord err;
    std::unique_ptr<Server> server;
    std::unique_ptr<Session> session = login(db, err, &server);
    ASSERT_TRUE(session) << err.message;
    const std::string moved = dir.file("moved.db");
    ASSERT_EQ(std::rename(db.c_str(), moved.c_str()), 0);
    if (replacement == "another database") {
      testutil::makeSqliteDb(db, "CREATE TABLE t (other NUMBER); CREATE VIEW w AS SELECT other FROM t;");
    } else if (replacement == "a directory") {
      ASSERT_EQ(mkdir(db.c_str(), 0700), 0);
    } else {
      std::ofstream(db) << "SQLite format 2\n not a database at all";
    }
    ErrorRecord d;
    EXPECT_EQ(session->describeObject("W", d), oci::Presence::Failed) << d.message;
    EXPECT_NE(d.message.find("no longer the one opened"), std::string::npos) << d.message;
    ErrorRecord e;
    std::unique_ptr<Cursor> c =
        session->execute("select column_name from all_tab_columns where table_name = 'W'", e);
    std::vector<Value> row;
    Step step = Step::Error;
    if (c) {
      while ((step = c->next(row, e)) == Step::Row) {
        EXPECT_NE(row[0].bytes, "OTHER");
      }
    }
    EXPECT_EQ(step, Step::Error);
    c = session->execute("select column_name from all_tab_columns where table_name = 'T'", e);
    ASSERT_TRUE(c) << e.message;
    std::vector<std::vector<Value>> rows = drain(*c);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].bytes, "A");
  }
}
#endif

TEST(SqliteWal, ReadsAWalDatabaseWithoutTouchingTheFile) {
  testutil::TempDir dir;
  const std::string db = dir.file("wal.db");
  testutil::makeSqliteDb(db, "PRAGMA journal_mode = WAL; CREATE TABLE t(a NUMBER(3) NOT NULL);"
                             "INSERT INTO t VALUES (1), (2);");
  const std::string before = testutil::fileBytes(db);
  const struct timespec mtime = testutil::fileMtime(db);
  {
    ErrorRecord err;
    std::unique_ptr<Session> s = login(db, err);
    ASSERT_TRUE(s) << err.message;
    std::unique_ptr<Cursor> c = s->execute("SELECT a FROM t", err);
    ASSERT_TRUE(c) << err.message;
    EXPECT_EQ(drain(*c).size(), 2u);
    EXPECT_FALSE(s->execute("INSERT INTO t VALUES (3)", err));
  }
  EXPECT_EQ(testutil::fileBytes(db), before);
  EXPECT_EQ(testutil::fileMtime(db).tv_sec, mtime.tv_sec);
  EXPECT_EQ(testutil::fileMtime(db).tv_nsec, mtime.tv_nsec);
}

}  // namespace
