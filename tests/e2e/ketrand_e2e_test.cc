// ketrand_e2e_test.cc - runs the built ketrand as a user would, against
// SQLite database files made here, and compares standard output, standard
// error and the exit status exactly: the command line, the credentials,
// the column report, and output that cannot be written.  Every database
// must come out of every run byte for byte unchanged, mtime included.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

const char kUsage[] =
    "\n"
    "ketrand - Oracle database table description query\n"
    "\n"
    "usage: ketrand [-l accout/password@SID] [-t] [-help] table\n"
    "    -l: specify account, password and Oracle SID\n"
    "    -h: header option\n"
    "    -t: print only table name\n"
    " -help: print usage\n";
const char kNotCorrect[] = "account/password@SID is not correct\n";
const char kNoSlash[] = "ketrand: the account string has no '/'\n";
const char kNoAt[] = "ketrand: the account string has no '@' after its '/'\n";
const char kFullHeader[] =
    "Table Name       Nullable Type (size)\n"
    "---------------- -------- --------------\n";
const char kNameHeader[] = "Table Name\n----------------\n";

// The report of the ORDERS table of the sample database, in its three forms.
const char kOrdersPlain[] =
    "ORDER_ID         NOT NULL NUMBER(10)\n"
    "CUSTOMER_NAME             VARCHAR2(40)\n"
    "AMOUNT                    NUMBER(12,2)\n"
    "QUANTITY                  NUMBER(0)\n"
    "CREATED          NOT NULL DATE(7)\n"
    "DELIVERY_INSTRUCTIONS          VARCHAR2(200)\n";
const char kOrdersNames[] =
    "ORDER_ID        \n"
    "CUSTOMER_NAME   \n"
    "AMOUNT          \n"
    "QUANTITY        \n"
    "CREATED         \n"
    "DELIVERY_INSTRUCTIONS\n";

// The record of a SQLite database that cannot be opened, as the tool's
// standard-error line gives it after "ketrand: ".
std::string noDatabase(const std::string& path, const std::string& cause) {
  return "ORA-12154: TNS:could not resolve the connect identifier specified (" +
         (path.empty() ? cause : "'" + path + "': " + cause) + ")\n";
}

// "%-16s" of a name.
std::string field16(const std::string& name) {
  return name.size() >= 16 ? name : name + std::string(16 - name.size(), ' ');
}

// CREATE TABLE text for a table of `count` columns C001.. of alternating
// types, and the lines the full and the name-only report give for it.
struct WideTable {
  std::string sql, full, names;
  WideTable(const std::string& table, int count) {
    sql = "CREATE TABLE " + table + " (";
    for (int i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "C%03d", i);
      // Odd columns NUMBER(p), nullable; even ones VARCHAR2(i) NOT NULL.
      const std::string type = i % 2 == 1 ? "NUMBER(" + std::to_string(i % 38 + 1) + ")"
                                          : "VARCHAR2(" + std::to_string(i) + ")";
      const bool notNull = i % 2 == 0;
      sql += std::string(i > 1 ? ", " : "") + name + " " + type + (notNull ? " NOT NULL" : "");
      full += field16(name) + (notNull ? " NOT NULL " : "          ") + type + "\n";
      names += field16(name) + "\n";
    }
    sql += ");\n";
  }
};

// One run: its arguments, its environment and the whole of what it must
// give, standard error included.
struct Case {
  const char* label;
  std::vector<std::string> args;
  std::string out;
  int status;
  std::vector<std::string> env = {};
  std::string err = "";
};

// A folder with one database file; the file is compared with its first
// state after each test, and no journal may have been left beside it.
class Ketrand : public ::testing::Test {
 protected:
  // Makes the database from `sql` and notes its bytes and mtime.
  void makeDb(const std::string& sql) {
    db_ = dir_.file("t.db");
    ASSERT_LT(db_.size(), 64u) << "set TMPDIR to a shorter folder: the SID holds 63 bytes";
    testutil::makeSqliteDb(db_, sql);
    bytes_ = testutil::fileBytes(db_);
    mtime_ = testutil::fileMtime(db_);
  }

  void TearDown() override {
    if (db_.empty()) return;
    EXPECT_EQ(testutil::fileBytes(db_), bytes_) << "the database was changed";
    struct timespec now = testutil::fileMtime(db_);
    EXPECT_EQ(now.tv_sec, mtime_.tv_sec);
    EXPECT_EQ(now.tv_nsec, mtime_.tv_nsec);
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
      struct stat st {};
      EXPECT_NE(stat((db_ + companion).c_str(), &st), 0) << "left behind: " << companion;
    }
  }

  // The account string for the database.
  std::string account() const { return "scott/tiger@" + db_; }

  // Runs ketrand with args, in which "@ACCOUNT" stands for account().
  testutil::RunResult run(std::vector<std::string> args,
                          const testutil::RunOptions& options = {}) const {
    for (std::string& a : args)
      if (a == "@ACCOUNT") a = account();
    args.insert(args.begin(), KETRAND_EXE);
    return testutil::run(args, options);
  }

  // Runs every case with the three credential variables unset but for
  // the case's own.
  void check(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      testutil::RunOptions options;
      options.env = {"ORA_UID", "ORA_PWD", "ORA_SID"};
      options.env.insert(options.env.end(), c.env.begin(), c.env.end());
      testutil::RunResult r = run(c.args, options);
      EXPECT_EQ(r.out, testutil::textOutput(c.out));
      EXPECT_EQ(r.err, testutil::textOutput(c.err));
      EXPECT_EQ(r.status, c.status);
    }
  }

  testutil::TempDir dir_;
  std::string db_;
  std::string bytes_;
  struct timespec mtime_ {};
};

TEST_F(Ketrand, CommandLines) {
  const std::string a127(127, 'a');
  const std::string a128(128, 'a');
  makeDb(
      "CREATE TABLE emp (empno NUMBER(4) NOT NULL, ename VARCHAR2(10));\n"
      "CREATE TABLE dept (deptno NUMBER(2));\n"
      "CREATE TABLE \"o'brien%\" (id NUMBER(6));\n"
      "CREATE TABLE \"-x\" (flag CHAR(1));\n"
      "CREATE TABLE \"-H\" (hint VARCHAR2(5));\n"
      "CREATE TABLE \"caf\xc3\xa9\" (cr\xc3\xa8me NUMBER(3));\n"
      "CREATE TABLE " + a127 + " (c DATE);\n");
  const std::string emp = "EMPNO            NOT NULL NUMBER(4)\nENAME                     VARCHAR2(10)\n";
  const std::string empNames = "EMPNO           \nENAME           \n";
  // A 127-byte account string that the layer accepts (SQLite takes any
  // account and password; each part holds at most 63 bytes).
  const size_t parts = 127 - 2 - db_.size();
  const std::string long127 =
      std::string(parts / 2, 'u') + "/" + std::string(parts - parts / 2, 'p') + "@" + db_;
  ASSERT_EQ(long127.size(), 127u);

  check({
      {"no arguments", {}, kUsage, 1},
      {"-help alone", {"-help"}, kUsage, 1},
      {"-help after a name and credentials", {"-l", "@ACCOUNT", "emp", "-help"}, kUsage, 1},
      {"-help before the rest", {"-help", "-l", "@ACCOUNT", "emp"}, kUsage, 1},
      {"-l last", {"emp", "-l"}, kUsage, 1},
      {"-l takes -h as its account", {"-l", "-h", "emp"}, kNotCorrect, 1, {}, kNoSlash},
      {"-l takes -help as its account", {"-l", "-help", "emp"}, kNotCorrect, 1, {}, kNoSlash},
      {"plain", {"-l", "@ACCOUNT", "emp"}, emp, 0},
      {"two names: the second", {"-l", "@ACCOUNT", "emp", "dept"},
       "DEPTNO                    NUMBER(2)\n", 0},
      {"-x is a name", {"-l", "@ACCOUNT", "-x"}, "FLAG                      CHAR(1)\n", 0},
      {"-H is a name, not the header", {"-l", "@ACCOUNT", "-H"},
       "HINT                      VARCHAR2(5)\n", 0},
      {"options after the name", {"emp", "-t", "-l", "@ACCOUNT", "-h"},
       std::string(kNameHeader) + empNames, 0},
      {"mixed case", {"-l", "@ACCOUNT", "Emp"}, emp, 0},
      {"unknown table in mixed case", {"-h", "-l", "@ACCOUNT", "Nope"}, kFullHeader, 0},
      {"a quote and a percent sign", {"-l", "@ACCOUNT", "O'Brien%"},
       "ID                        NUMBER(6)\n", 0},
      {"a quote cannot widen the query", {"-l", "@ACCOUNT", "x' or 'a'='a"}, "", 0},
      {"a quote cannot end the statement", {"-l", "@ACCOUNT", "x'; select 1; --"}, "", 0},
      {"a backslash is an ordinary byte", {"-l", "@ACCOUNT", "\\' or 1=1 --"}, "", 0},
      {"format directives are not read", {"-l", "@ACCOUNT", "%s%n%d"}, "", 0},
      {"bytes above 127 are not upper-cased", {"-l", "@ACCOUNT", "caf\xc3\xa9"},
       "CR\xc3\xa8ME" + std::string(11, ' ') + "          NUMBER(3)\n", 0},
      {"name of 127 bytes", {"-l", "@ACCOUNT", a127}, "C                         DATE(7)\n", 0},
      {"name of 128 bytes", {"-l", "@ACCOUNT", a128}, kUsage, 1},
      {"-l value of 127 bytes", {"-l", long127, "emp"}, emp, 0},
      {"-l value of 128 bytes", {"-l", long127 + "x", "emp"}, kUsage, 1},
      {"-h alone", {"-h"}, kUsage, 1},
      {"-t -h alone", {"-t", "-h"}, kUsage, 1},
      {"-l and its value alone", {"-l", "@ACCOUNT"}, kUsage, 1},
      {"-l value and options alone", {"-h", "-l", "@ACCOUNT", "-t"}, kUsage, 1},
  });
}

TEST_F(Ketrand, Credentials) {
  makeDb("CREATE TABLE emp (empno NUMBER(4) NOT NULL);\n");
  const std::string emp = "EMPNO            NOT NULL NUMBER(4)\n";
  const std::string uid = "ORA_UID=scott", pwd = "ORA_PWD=tiger", sid = "ORA_SID=" + db_;
  const std::string missing = dir_.file("missing.db");
  const std::string p64(64, 'p');
  check({
      {"from -l", {"-l", "@ACCOUNT", "emp"}, emp, 0},
      {"from the environment", {"emp"}, emp, 0, {uid, pwd, sid}},
      {"empty account and password in the environment", {"emp"}, emp, 0,
       {"ORA_UID=", "ORA_PWD=", sid}},
      {"ORA_UID missing", {"emp"}, kNotCorrect, 1, {pwd, sid}, "ketrand: ORA_UID is not set\n"},
      {"ORA_PWD missing", {"emp"}, kNotCorrect, 1, {uid, sid}, "ketrand: ORA_PWD is not set\n"},
      {"ORA_SID missing", {"emp"}, kNotCorrect, 1, {uid, pwd}, "ketrand: ORA_SID is not set\n"},
      {"ORA_PWD too long", {"emp"}, kNotCorrect, 1, {uid, "ORA_PWD=" + p64, sid},
       "ketrand: ORA_PWD is longer than 63 bytes\n"},
      {"ORA_SID empty", {"emp"}, kNotCorrect, 1, {uid, pwd, "ORA_SID="},
       "ketrand: " + noDatabase("", "empty database path")},
      {"-l wins over the environment", {"-l", "a/b@" + missing, "emp"}, kNotCorrect, 1,
       {uid, pwd, sid}, "ketrand: " + noDatabase(missing, "no such database file")},
      {"a malformed -l does not fall back", {"-l", "scott", "emp"}, kNotCorrect, 1,
       {uid, pwd, sid}, kNoSlash},
      {"empty account string", {"-l", "", "emp"}, kNotCorrect, 1, {}, kNoSlash},
      // The first slash is the path's, and no '@' follows it.
      {"no slash before the at sign", {"-l", "scott@" + db_, "emp"}, kNotCorrect, 1, {}, kNoAt},
      {"no slash", {"-l", "scott@shop.db", "emp"}, kNotCorrect, 1, {}, kNoSlash},
      {"no at sign", {"-l", "scott/tiger", "emp"}, kNotCorrect, 1, {}, kNoAt},
      {"at sign only before the slash", {"-l", "scott@x/" + db_, "emp"}, kNotCorrect, 1, {},
       kNoAt},
      {"the separators alone", {"-l", "/@", "emp"}, kNotCorrect, 1, {},
       "ketrand: " + noDatabase("", "empty database path")},
      {"a password of 64 bytes", {"-l", "scott/" + p64 + "@" + db_, "emp"}, kNotCorrect, 1, {},
       "ketrand: the password is longer than 63 bytes\n"},
      {"an at sign in the account", {"-l", "sc@tt/tiger@" + db_, "emp"}, emp, 0},
      {"a slash in the password", {"-l", "scott/ti/ger@" + db_, "emp"}, emp, 0},
  });
  EXPECT_EQ(testutil::fileBytes(missing), "") << "a missing database must not be created";
  struct stat st {};
  EXPECT_NE(stat(missing.c_str(), &st), 0);
}

// Each reason a SQLite database cannot be used gives the connection
// message and its own line on standard error; the password is in none.
TEST_F(Ketrand, EachFailedLoginNamesItsCause) {
  makeDb("CREATE TABLE emp (empno NUMBER(4) NOT NULL);\n");
  const std::string missing = dir_.file("missing.db");
  const std::string text = dir_.file("text.db");
  {
    std::FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a database, only text that is long enough to be read as a header\n", f);
    std::fclose(f);
  }
  const std::string secret = "Sekr1t-tiger";
  check({
      {"missing file", {"-l", "scott/" + secret + "@" + missing, "emp"}, kNotCorrect, 1, {},
       "ketrand: " + noDatabase(missing, "no such database file")},
      {"a folder", {"-l", "scott/" + secret + "@" + dir_.path(), "emp"}, kNotCorrect, 1, {},
       "ketrand: " + noDatabase(dir_.path(), "is a directory, not a database file")},
      {"not a database", {"-l", "scott/" + secret + "@" + text, "emp"}, kNotCorrect, 1, {},
       "ketrand: " + noDatabase(text, "file is not a database (it does not begin with the SQLite "
                                      "header)")},
      {"not a regular file", {"-l", "scott/" + secret + "@" + testutil::nullDevice(), "emp"},
       kNotCorrect, 1, {},
       "ketrand: " + noDatabase(testutil::nullDevice(), testutil::nullDeviceCause())},
  });
}

// A writer's lock that outlasts the 5-second busy wait fails the login
// with SQLite's own words for it.
TEST_F(Ketrand, ALockOutlastingTheBusyWaitIsNamed) {
  makeDb("CREATE TABLE emp (empno NUMBER(4) NOT NULL);\n");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  testutil::RunResult r = run({"-l", "@ACCOUNT", "emp"});
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(r.out, testutil::textOutput(kNotCorrect));
  EXPECT_EQ(r.err, testutil::textOutput("ketrand: " + noDatabase(db_, "database is locked")));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Ketrand, SampleOrdersInAllThreeForms) {
  makeDb(testutil::fileBytes(KETRAND_SAMPLE_SQL));
  check({
      {"plain", {"-l", "@ACCOUNT", "orders"}, kOrdersPlain, 0},
      {"-h", {"-h", "-l", "@ACCOUNT", "orders"}, std::string(kFullHeader) + kOrdersPlain, 0},
      {"-t -h", {"-t", "-h", "-l", "@ACCOUNT", "orders"},
       std::string(kNameHeader) + kOrdersNames, 0},
  });
}

// An alias of the user's names file stands for a connect identifier of
// any length, here a database path past the account string's 63 bytes;
// a file other users may write is refused for the aliases it holds.
TEST_F(Ketrand, NamesFileAliasesReachLongIdentifiers) {
  std::string deep = dir_.path();
  while (deep.size() < 90) {
    deep += "/a-long-folder-name";
    ASSERT_EQ(testutil::makeDir(deep), 0);
  }
  const std::string db = deep + "/shop.db";
  testutil::makeSqliteDb(db, testutil::fileBytes(KETRAND_SAMPLE_SQL));
  const std::string names = dir_.file("names");
  std::FILE* f = std::fopen(names.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "# ours\nShop = %s\n", db.c_str());
  std::fclose(f);
#ifndef _WIN32
  chmod(names.c_str(), 0600);
#endif
  const std::string env = "KETRAND_NAMES=" + names;
  check({
      {"alias", {"-l", "scott/tiger@shop", "orders"}, kOrdersPlain, 0, {env}},
      {"alias from the environment", {"orders"}, kOrdersPlain, 0,
       {env, "ORA_UID=scott", "ORA_PWD=tiger", "ORA_SID=SHOP"}},
      {"no such alias: a path as before", {"-l", "scott/tiger@shop2", "orders"}, kNotCorrect, 1,
       {env}, std::string("ketrand: ") + noDatabase("shop2", "no such database file")},
  });
#ifndef _WIN32
  chmod(names.c_str(), 0666);
  check({
      {"names file others may write", {"-l", "scott/tiger@shop", "orders"}, kNotCorrect, 1, {env},
       "ketrand: ORA-12154: TNS:could not resolve the connect identifier specified (names file '" +
           names + "': other users may write it or its folder)\n"},
  });
#endif
}

TEST_F(Ketrand, Reports) {
  WideTable w50("w50", 50), w100("w100", 100), w120("w120", 120);
  makeDb(
      "CREATE TABLE types (\n"
      "  abcdefghijklmnop NUMBER(5,-2),\n"
      "  abcdefghijklmnopq CHAR(12) NOT NULL,\n"
      "  bare NUMBER,\n"
      "  whole INTEGER,\n"
      "  code CHAR(3) NOT NULL,\n"
      "  born DATE,\n"
      "  ratio FLOAT,\n"
      "  stamp TIMESTAMP(3)\n"
      ");\n"
      "CREATE TABLE empty_cols (x NUMBER);\n" +
      w50.sql + w100.sql + w120.sql);
  const std::string types =
      "ABCDEFGHIJKLMNOP          NUMBER(5,-2)\n"
      "ABCDEFGHIJKLMNOPQ NOT NULL CHAR(12)\n"
      "BARE                      NUMBER(0)\n"
      "WHOLE                     NUMBER(0)\n"
      "CODE             NOT NULL CHAR(3)\n"
      "BORN                      DATE(7)\n"
      "RATIO                     FLOAT(22)\n"
      "STAMP                     TIMESTAMP(3)(11)\n";
  check({
      {"types", {"-l", "@ACCOUNT", "types"}, types, 0},
      {"names of 16 and 17 characters, -t", {"-t", "-l", "@ACCOUNT", "types"},
       "ABCDEFGHIJKLMNOP\nABCDEFGHIJKLMNOPQ\nBARE            \nWHOLE           \n"
       "CODE            \nBORN            \nRATIO           \n"
       "STAMP           \n",
       0},
      {"empty result", {"-l", "@ACCOUNT", "no_such_table"}, "", 0},
      {"empty result with -h", {"-h", "-l", "@ACCOUNT", "no_such_table"}, kFullHeader, 0},
      {"empty result with -t -h", {"-t", "-h", "-l", "@ACCOUNT", "no_such_table"},
       kNameHeader, 0},
      {"50 columns: one whole batch", {"-l", "@ACCOUNT", "w50"}, w50.full, 0},
      {"100 columns: two whole batches", {"-l", "@ACCOUNT", "w100"}, w100.full, 0},
      {"120 columns", {"-h", "-l", "@ACCOUNT", "w120"}, std::string(kFullHeader) + w120.full, 0},
      {"120 columns, -t", {"-t", "-l", "@ACCOUNT", "w120"}, w120.names, 0},
  });
}

// An object that is there but whose columns cannot be read keeps the
// empty report and status 0, and one line on standard error says so and
// why, in SQLite's words; a name that is nowhere says nothing.
TEST_F(Ketrand, ObjectsThatExistButCannotBeRead) {
  makeDb(
      "CREATE TABLE gone (a NUMBER);\n"
      "CREATE VIEW orphan AS SELECT a FROM gone;\n"
      "DROP TABLE gone;\n"
      "CREATE TABLE fine (x NUMBER(2));\n"
      "PRAGMA writable_schema = ON;\n"
      "INSERT INTO sqlite_master VALUES ('table', 'spatial', 'spatial', 0,\n"
      "  'CREATE VIRTUAL TABLE spatial USING VirtualSpatialIndex(a, b)');\n"
      "PRAGMA writable_schema = OFF;\n");
  const std::string cannot = "ketrand: table '";
  check({
      {"a view over a dropped table", {"-l", "@ACCOUNT", "orphan"}, "", 0, {},
       cannot + "ORPHAN' exists, but its columns cannot be read: ORA-04063: table or view has "
                "errors (no such table: main.gone)\n"},
      {"the same with the header", {"-h", "-l", "@ACCOUNT", "Orphan"}, kFullHeader, 0, {},
       cannot + "ORPHAN' exists, but its columns cannot be read: ORA-04063: table or view has "
                "errors (no such table: main.gone)\n"},
      {"a virtual table whose module is not loaded", {"-t", "-l", "@ACCOUNT", "spatial"}, "", 0,
       {},
       cannot + "SPATIAL' exists, but its columns cannot be read: ORA-04063: table or view has "
                "errors (no such module: VirtualSpatialIndex)\n"},
      {"a readable table", {"-l", "@ACCOUNT", "fine"}, "X                         NUMBER(2)\n", 0},
      {"a name that is nowhere", {"-h", "-l", "@ACCOUNT", "nowhere"}, kFullHeader, 0},
      {"the dropped table itself", {"-l", "@ACCOUNT", "gone"}, "", 0},
  });
}

// R*Tree tables whose node table the file made a view (one that fails
// when run, one without end), and a view over one of them: compiling the
// view would connect the R*Tree, whose module reads that node table, with
// no authorizer in the way.  The tables and the view are refused alike,
// status 0 and the cause, before anything of the file is compiled or run
// (before, the view's describe ran the node view and reported its
// overflow); an ordinary table of the same file is read as ever.
TEST_F(Ketrand, AViewOverAVirtualTableWithAForgedShadowRunsNothing) {
  makeDb(
      "CREATE VIRTUAL TABLE r USING rtree(id, x0, x1);\n"
      "INSERT INTO r VALUES(1,0,1);\n"
      "CREATE VIEW v AS SELECT * FROM r;\n"
      "CREATE TABLE fine (x NUMBER(2));\n"
      "CREATE VIRTUAL TABLE geo USING rtree(id, x0, x1);\n"
      "PRAGMA writable_schema=ON;\n"
      "UPDATE sqlite_schema SET type='view', rootpage=0,\n"
      "  sql='CREATE VIEW r_node(nodeno,data) AS SELECT 1, abs(-9223372036854775807-1)'"
      " WHERE name='r_node';\n"
      "UPDATE sqlite_master SET type = 'view', rootpage = 0, sql = 'CREATE VIEW geo_node(nodeno,"
      " data) AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT 1,"
      " (SELECT count(*) FROM r)' WHERE name = 'geo_node';\n");
  const std::string refused =
      "' exists, but its columns cannot be read: ORA-04063: table or view has errors (a virtual "
      "table reads \"";
  const std::string notOrdinary = "\", which is not an ordinary table)\n";
  check({
      {"the view over it", {"-l", "@ACCOUNT", "v"}, "", 0, {},
       "ketrand: table 'V" + refused + "r_node" + notOrdinary},
      {"the R*Tree table", {"-l", "@ACCOUNT", "r"}, "", 0, {},
       "ketrand: table 'R" + refused + "r_node" + notOrdinary},
      {"an R*Tree whose node table is an endless view", {"-h", "-l", "@ACCOUNT", "geo"},
       kFullHeader, 0, {}, "ketrand: table 'GEO" + refused + "geo_node" + notOrdinary},
      {"an ordinary table", {"-l", "@ACCOUNT", "fine"}, "X                         NUMBER(2)\n",
       0},
  });
}

// Real R*Tree, FTS4 and FTS5 tables are described as ever: their shadow
// tables are ordinary tables.  A view over one of them (one named like the
// R*Tree with an underscore, as a person may name it) is not taken for a
// forged shadow: it meets the untrusted schema's refusal of virtual tables
// in views, as ever.
TEST_F(Ketrand, RealVirtualTablesAndViewsOverThemAreDescribed) {
  makeDb(
      "CREATE VIRTUAL TABLE places USING rtree(id, x0, x1);\n"
      "INSERT INTO places VALUES(1, 0, 1);\n"
      "CREATE VIRTUAL TABLE notes USING fts4(body);\n"
      "CREATE VIRTUAL TABLE docs USING fts5(title, body);\n"
      "CREATE VIEW places_summary AS SELECT id FROM places;\n"
      "CREATE VIEW doc_titles AS SELECT title FROM docs;\n");
  check({
      {"R*Tree", {"-l", "@ACCOUNT", "places"},
       "ID                        NUMBER(0)\n"
       "X0                        FLOAT(22)\n"
       "X1                        FLOAT(22)\n", 0},
      {"FTS4", {"-t", "-l", "@ACCOUNT", "notes"}, "BODY            \n", 0},
      {"FTS5", {"-t", "-l", "@ACCOUNT", "docs"}, "TITLE           \nBODY            \n", 0},
      {"a view over the R*Tree", {"-t", "-l", "@ACCOUNT", "places_summary"}, "", 0, {},
       "ketrand: table 'PLACES_SUMMARY' exists, but its columns cannot be read: ORA-04063: "
       "table or view has errors (unsafe use of virtual table \"places\")\n"},
      {"a view over the FTS5 table", {"-t", "-l", "@ACCOUNT", "doc_titles"}, "", 0, {},
       "ketrand: table 'DOC_TITLES' exists, but its columns cannot be read: ORA-04063: "
       "table or view has errors (unsafe use of virtual table \"docs\")\n"},
  });
}

#ifndef _WIN32
// Runs ketrand with its standard output on a terminal (a pseudo-terminal
// whose line discipline passes bytes as they are) and standard error
// discarded; gives what the terminal received and the exit status.  (No
// Windows form yet: a console there is not read back.)
testutil::RunResult runOnTerminal(const std::vector<std::string>& args) {
  testutil::RunResult r;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
  const std::string slaveName = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) _exit(126);
    struct termios t {};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(slave, 1);
    dup2(devnull, 2);
    close(master);
    std::vector<char*> argv;
    std::vector<std::string> storage = {KETRAND_EXE};
    storage.insert(storage.end(), args.begin(), args.end());
    for (std::string& a : storage) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      r.out.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO once the program has closed the terminal
  }
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  close(master);
  return r;
}
#endif

// Names line up by the columns a terminal gives them; control bytes reach
// a pipe unchanged and a terminal escaped.
TEST_F(Ketrand, NamesLineUpAndControlBytesAreShownSafely) {
  makeDb(
      "CREATE TABLE names (\n"
      "  \"ST\xc3\x84" "DTE\" NUMBER(3) NOT NULL,\n"
      "  \"\xe8\xa1\xa8\xe6\xa0\xbc\" VARCHAR2(10),\n"
      "  \"CAFE\xcc\x81\" DATE,\n"
      "  \"RAW\xff" "BYTE\" CHAR(2),\n"
      "  \"\xe8\xa1\xa8\xe6\xa0\xbc\xe8\xa1\xa8\xe6\xa0\xbc\xe8\xa1\xa8\xe6\xa0\xbc\xe8\xa1\xa8\" "
      "NUMBER(1),\n"
      "  \"T\x1b]0;owned\x07" "X\" NUMBER(2),\n"
      "  \"A\nB\" CHAR(1)\n"
      ");\n");
  // A name filled out to 16 columns, given the columns it takes.
  auto field = [](const std::string& name, int columns) {
    return name + std::string(static_cast<size_t>(16 - columns), ' ');
  };
  const std::string blanks = "          ";  // the blank, eight for the marker, the blank
  const std::string staedte = "ST\xc3\x84" "DTE", table = "\xe8\xa1\xa8\xe6\xa0\xbc";
  const std::string cafe = "CAFE\xcc\x81", raw = "RAW\xff" "BYTE";
  const std::string seven = table + table + table + "\xe8\xa1\xa8";  // 14 columns
  const std::string common = field(staedte, 6) + " NOT NULL NUMBER(3)\n" + field(table, 4) +
                             blanks + "VARCHAR2(10)\n" + field(cafe, 4) + blanks + "DATE(7)\n" +
                             field(raw, 8) + blanks + "CHAR(2)\n" + field(seven, 14) + blanks +
                             "NUMBER(1)\n";
  const std::string commonNames = field(staedte, 6) + "\n" + field(table, 4) + "\n" +
                                  field(cafe, 4) + "\n" + field(raw, 8) + "\n" +
                                  field(seven, 14) + "\n";
  const std::string title = "T\x1b]0;OWNED\x07X", shownTitle = "T\\033]0;OWNED\\aX";
  // To a pipe each control byte passes as it is and counts one column.
  check({
      {"to a pipe", {"-l", "@ACCOUNT", "names"},
       common + field(title, 12) + blanks + "NUMBER(2)\n" + field("A\nB", 3) + blanks +
           "CHAR(1)\n",
       0},
      {"names only, to a pipe", {"-t", "-l", "@ACCOUNT", "names"},
       commonNames + field(title, 12) + "\n" + field("A\nB", 3) + "\n", 0},
  });
#ifndef _WIN32
  // On a terminal each control byte is shown escaped and counts the
  // columns of its escaped form; the title sequence fills the field.
  testutil::RunResult r = runOnTerminal({"-l", account(), "names"});
  EXPECT_EQ(r.out, common + shownTitle + blanks + "NUMBER(2)\n" + field("A\\nB", 4) + blanks +
                       "CHAR(1)\n");
  EXPECT_EQ(r.status, 0);
  r = runOnTerminal({"-t", "-l", account(), "names"});
  EXPECT_EQ(r.out, commonNames + shownTitle + "\n" + field("A\\nB", 4) + "\n");
  EXPECT_EQ(r.status, 0);
#endif
}

// A report line longer than any buffer the line is built in arrives
// whole: a name of 5,000 bytes, and one of 1,500 control bytes, which a
// terminal gets escaped (6,000 bytes), each followed by the rest of its
// line, in the full and the name-only report; short lines around them are
// untouched.
TEST_F(Ketrand, LongLinesArriveWhole) {
  const std::string longName(5000, 'L'), controls(1500, '\x01');
  std::string shown;
  for (size_t i = 0; i < controls.size(); ++i) shown += "\\001";
  makeDb("CREATE TABLE long_lines (a NUMBER(38,127), \"" + longName + "\" VARCHAR2(7),"
         " \"" + controls + "\" NUMBER(3,1) NOT NULL, z CHAR(1));\n");
  const std::string first = "A                         NUMBER(38,127)\n";
  const std::string last = "Z                         CHAR(1)\n";
  check({
      {"to a pipe", {"-l", "@ACCOUNT", "long_lines"},
       first + longName + "          VARCHAR2(7)\n" + controls + " NOT NULL NUMBER(3,1)\n" + last,
       0},
      {"names only, to a pipe", {"-t", "-l", "@ACCOUNT", "long_lines"},
       field16("A") + "\n" + longName + "\n" + controls + "\n" + field16("Z") + "\n", 0},
  });
#ifndef _WIN32
  testutil::RunResult r = runOnTerminal({"-l", account(), "long_lines"});
  EXPECT_EQ(r.out, first + longName + "          VARCHAR2(7)\n" + shown + " NOT NULL NUMBER(3,1)\n" +
                       last);
  EXPECT_EQ(r.status, 0);
  r = runOnTerminal({"-t", "-l", account(), "long_lines"});
  EXPECT_EQ(r.out, field16("A") + "\n" + longName + "\n" + shown + "\n" + field16("Z") + "\n");
  EXPECT_EQ(r.status, 0);
#endif
}

// A database file made to mislead: a table of its own named
// all_tab_columns with rows for ORDERS (never read in the dictionary's
// place) and one named pragma_database_list that lists main three times,
// once as MAIN (never read in place of SQLite's list of databases), a 129-byte column name in a three-column table (listed whole,
// not dropped with its batch), and sizes that a 4-byte float cannot hold
// (printed exactly); and a file that reports 0 bytes but has some, which
// is no database.
TEST_F(Ketrand, CraftedFiles) {
  const std::string long129(129, 'l');
  makeDb(
      "CREATE TABLE orders (order_id NUMBER(10) NOT NULL, note VARCHAR2(30));\n"
      "CREATE TABLE all_tab_columns (column_name CHAR(16), nullable CHAR(1), data_type CHAR(16),"
      " data_length NUMBER, data_precision NUMBER, data_scale NUMBER, table_name TEXT,"
      " column_id INT);\n"
      "INSERT INTO all_tab_columns VALUES ('FORGED', 'Y', 'BLOB', 1, 2, 3, 'ORDERS', 1);\n"
      "CREATE TABLE pragma_database_list (seq INT, name TEXT, file TEXT);\n"
      "INSERT INTO pragma_database_list VALUES (0, 'main', ''), (1, 'main', ''),"
      " (2, 'MAIN', '');\n"
      "CREATE TABLE wide (a INT, " + long129 + " VARCHAR2(5), c DATE);\n"
      "CREATE TABLE sizes (v VARCHAR2(999999999), n NUMBER(123456789,-5),"
      " m NUMBER(999999999,-999999999));\n");
  check({
      {"a shadow of the dictionary is not read", {"-l", "@ACCOUNT", "orders"},
       "ORDER_ID         NOT NULL NUMBER(10)\nNOTE                      VARCHAR2(30)\n", 0},
      {"a name of 129 bytes", {"-l", "@ACCOUNT", "wide"},
       "A                         NUMBER(0)\n" + field16(std::string(129, 'L')) +
           "          VARCHAR2(5)\nC                         DATE(7)\n",
       0},
      {"exact sizes", {"-l", "@ACCOUNT", "sizes"},
       "V                         VARCHAR2(999999999)\n"
       "N                         NUMBER(123456789,-5)\n"
       "M                         NUMBER(999999999,-999999999)\n",
       0},
      {"bytes behind a size of 0 are no database",
       {"-l", "scott/tiger@/proc/self/environ", "orders"}, kNotCorrect, 1, {},
       "ketrand: " + noDatabase("/proc/self/environ",
                                "file is not a database (it does not begin with the SQLite header)")},
  });
}

// Output that cannot be written (closed, or a full device) turns any
// status into 1 with one line on standard error naming the cause, for
// each kind of text the tool prints: the usage text, a failure message,
// a report short or larger than the output buffer, a line larger than it.
// A run that failed before says its own cause in the line above.
TEST_F(Ketrand, UnwritableOutputFails) {
  std::string wide = "CREATE TABLE wide (";
  for (int i = 0; i < 250; ++i) wide += (i > 0 ? ", c" : "c") + std::to_string(i) + " DATE";
  makeDb("CREATE TABLE emp (empno NUMBER(4) NOT NULL);\n" + wide + ");\n" +
         "CREATE TABLE long_line (\"" + std::string(5000, 'L') + "\" DATE);\n");
  struct OutCase {
    const char* label;
    std::vector<std::string> args;
    std::string cause = "";  // the line of a run that fails before the output is lost
  };
  const OutCase cases[] = {
      {"usage text", {"-help"}},
      {"failure message", {"-l", "x", "emp"}, kNoSlash},
      {"connection message", {"-l", "scott/tiger@" + dir_.file("missing.db"), "emp"},
       "ketrand: " + noDatabase(dir_.file("missing.db"), "no such database file")},
      {"header only", {"-h", "-l", "@ACCOUNT", "nosuch"}},
      {"a report", {"-h", "-l", "@ACCOUNT", "emp"}},
      {"a report of 250 lines", {"-h", "-l", "@ACCOUNT", "wide"}},
      {"a report of 250 names", {"-t", "-l", "@ACCOUNT", "wide"}},
      {"a line of 5,000 bytes", {"-l", "@ACCOUNT", "long_line"}},
  };
  long runs = 0, failures = 0;
  for (const OutCase& c : cases) {
    for (bool closed : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (closed ? ", closed" : ", full"));
      testutil::RunOptions options;
      if (closed)
        options.closeStdout = true;
      else
        options.stdoutPath = testutil::fullDevice();
      const testutil::RunResult r = run(c.args, options);
      const std::string err = testutil::textOutput(
          c.cause + (closed ? "ketrand: cannot write output: Bad file descriptor\n"
                            : "ketrand: cannot write output: No space left on device\n"));
      ++runs;
      if (r.out != "" || r.err != err || r.status != 1) ++failures;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, err);
      EXPECT_EQ(r.status, 1);
    }
  }
  // A line for the test log that CI gathers.
  std::printf("figure: unwritable output runs=%ld failures=%ld\n", runs, failures);
  // The same report to a file that takes it ends with 0.  An empty report
  // writes nothing, so even a full device loses nothing of it: 0 too.
  testutil::RunOptions toFile;
  toFile.stdoutPath = dir_.file("report.txt");
  testutil::RunResult r = run({"-h", "-l", "@ACCOUNT", "emp"}, toFile);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testutil::fileBytes(toFile.stdoutPath),
            testutil::textOutput(std::string(kFullHeader) + "EMPNO            NOT NULL NUMBER(4)\n"));
  toFile.stdoutPath = testutil::fullDevice();
  r = run({"-l", "@ACCOUNT", "nothing"}, toFile);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

#ifndef _WIN32
// The machine as it is once a server engine's client library is
// removed: ketrand run in a mount namespace of its own in which every
// file the loader would take libpq or the MariaDB client from reads as
// the null device.  Without the right to make one the test is skipped.
const char kWithoutClientLibraries[] =
    "for name in \"$KETRAND_HIDE_PQ\" \"$KETRAND_HIDE_MY\"; do\n"
    "  for file in $(/sbin/ldconfig -p | sed -n \"s|^[[:space:]]*$name .*=> ||p\"); do\n"
    "    mount --bind /dev/null \"$(readlink -f \"$file\")\" || exit 125\n"
    "  done\n"
    "done\n"
    "exec \"$@\"\n";

testutil::RunResult runWithoutClientLibraries(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/unshare", "--mount", "--map-root-user", "/bin/sh",
                                   "-c", kWithoutClientLibraries, "sh", KETRAND_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  testutil::RunOptions options;
  options.env = {"ORA_UID", "ORA_PWD", "ORA_SID", "KETRAND_HIDE_PQ=" KETRAND_LIBPQ_SONAME,
                 "KETRAND_HIDE_MY=" KETRAND_MARIADB_SONAME};
  return testutil::run(argv, options);
}
#endif

// A server SID whose engine's client library is not installed fails the
// login, and its cause names the file and the package that brings it.
// (On Windows the zip brings the DLLs and names no package.)
TEST(KetrandWithoutClientLibraries, TheCauseNamesThePackageToInstall) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build names no package";
#else
  testutil::RunResult probe = runWithoutClientLibraries({"-help"});
  if (probe.status != 1 || probe.out.find("usage: ketrand") == std::string::npos)
    GTEST_SKIP() << "no mount namespace could be made here to hide the libraries in: " << probe.err;
  const std::string cannot =
      "ketrand: ORA-12154: TNS:could not resolve the connect identifier specified (the ";
  const std::string pq = cannot + "PostgreSQL client library " KETRAND_LIBPQ_SONAME
                                  " cannot be loaded; install the package " KETRAND_LIBPQ_PACKAGE
                                  ")\n";
  const std::string my = cannot + "MariaDB client library " KETRAND_MARIADB_SONAME
                                  " cannot be loaded; install the package " KETRAND_MARIADB_PACKAGE
                                  ")\n";
  const struct {
    const char* sid;
    std::string err;
  } cases[] = {
      {"postgresql://127.0.0.1:1/shop", pq},
      {"postgres://127.0.0.1:1/shop", pq},
      {"//127.0.0.1:1/shop", pq},
      {"mysql://127.0.0.1:1/shop", my},
      {"mariadb://127.0.0.1:1/shop", my},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sid);
    testutil::RunResult r = runWithoutClientLibraries({"-l", std::string("scott/tiger@") + c.sid,
                                                       "orders"});
    EXPECT_EQ(r.out, kNotCorrect);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
  }
  // SQLite needs neither: the sample database is described as ever.
  testutil::TempDir dir;
  const std::string db = dir.file("shop.db");
  testutil::makeSqliteDb(db, testutil::fileBytes(KETRAND_SAMPLE_SQL));
  testutil::RunResult r = runWithoutClientLibraries({"-l", "scott/tiger@" + db, "orders"});
  EXPECT_EQ(r.out, kOrdersPlain);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
#endif
}

}  // namespace
