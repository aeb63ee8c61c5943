// sqlite_dictionary_test.cc - all_tab_columns on SQLite, read through the
// engine interface: its own describe, the rows it gives for tables and
// views, and that a TABLE_NAME restriction reads only the named tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "oci/engine.h"
#include "oci/sqlite/oracle_types.h"
#include "oci/sqlite/sqlite_dictionary.h"
#include "tests/testutil.h"

namespace {

using oci::Cursor;
using oci::ErrorRecord;
using oci::Step;
using oci::Value;

// One dictionary row as text: NULL reads "-", numbers in decimal.
std::string show(const Value& v) {
  switch (v.kind) {
    case Value::Null:
      return "-";
    case Value::Integer:
      return std::to_string(v.integer);
    case Value::Real:
      return std::to_string(v.real);
    default:
      return v.bytes;
  }
}

class SqliteDictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    db = dir.file("dict.db");
    testutil::makeSqliteDb(db, R"sql(
      CREATE TABLE Orders (
        order_id NUMBER(10) NOT NULL,
        customer_name VARCHAR2(40),
        amount NUMBER(12,2),
        quantity NUMBER,
        created DATE NOT NULL,
        delivery_instructions VARCHAR2(200));
      CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR2(80) NOT NULL, "mixed Case" text,
                              straße CHAR(2), untyped, flag BOOLEAN);
      CREATE TABLE pairs (a INT, b INT, c NUMBER(5,-2), PRIMARY KEY (a, b));
      CREATE TABLE gen (x INT, y INT GENERATED ALWAYS AS (x * 2) VIRTUAL);
      CREATE VIEW big_orders AS SELECT order_id, amount * 2 AS doubled FROM Orders;
      CREATE TABLE gone (a INT);
      CREATE VIEW broken AS SELECT a FROM gone;
      DROP TABLE gone;
    )sql");
    std::unique_ptr<oci::Server> server = oci::attachSqlite(db, err);
    ASSERT_TRUE(server) << err.message;
    session = server->begin("u", "p", err);
    ASSERT_TRUE(session) << err.message;
  }

  // The rows of `sql`, each as its values joined by "|".
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    std::unique_ptr<Cursor> c = session->execute(sql, err);
    EXPECT_TRUE(c) << sql << ": " << err.message;
    if (!c) return out;
    std::vector<Value> row;
    Step s;
    while ((s = c->next(row, err)) == Step::Row) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + show(row[i]);
      out.push_back(line);
    }
    EXPECT_EQ(s, Step::Done) << err.message;
    return out;
  }

  const std::string select =
      "SELECT owner, table_name, column_name, data_type, data_length, data_precision, "
      "data_scale, nullable, column_id FROM all_tab_columns ";

  testutil::TempDir dir;
  std::string db;
  ErrorRecord err;
  std::unique_ptr<oci::Session> session;
};

TEST_F(SqliteDictionary, DescribesItsColumnsAsTextAndNumbers) {
  // The name columns have room for the longest name the file's CREATE
  // statements can give (their longest text and a view's ":n" suffix).
  const std::vector<std::string> longest =
      rows("select max(length(cast(sql as blob))) + 16 from sqlite_master");
  ASSERT_EQ(longest.size(), 1u);
  const ub2 names = static_cast<ub2>(std::stoi(longest[0]));
  ASSERT_GT(names, 128);
  std::unique_ptr<Cursor> c = session->execute(select, err);
  ASSERT_TRUE(c) << err.message;
  struct Expect {
    const char* name;
    ub2 type, size;
  };
  const Expect expected[] = {
      {"OWNER", SQLT_CHR, names},     {"TABLE_NAME", SQLT_CHR, names},
      {"COLUMN_NAME", SQLT_CHR, names}, {"DATA_TYPE", SQLT_CHR, 128},
      {"DATA_LENGTH", SQLT_NUM, 22},  {"DATA_PRECISION", SQLT_NUM, 22},
      {"DATA_SCALE", SQLT_NUM, 22},   {"NULLABLE", SQLT_CHR, 1},
      {"COLUMN_ID", SQLT_NUM, 22},
  };
  ASSERT_EQ(c->columns().size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(c->columns()[i].type, expected[i].type);
    EXPECT_EQ(c->columns()[i].size, expected[i].size);
    if (expected[i].type == SQLT_NUM) {
      EXPECT_EQ(c->columns()[i].precision, 0);
      EXPECT_EQ(c->columns()[i].scale, -127);
    }
  }
}

TEST_F(SqliteDictionary, ListsTheColumnsOfATableInOrder) {
  const std::vector<std::string> orders = {
      "MAIN|ORDERS|ORDER_ID|NUMBER|22|10|0|N|1",
      "MAIN|ORDERS|CUSTOMER_NAME|VARCHAR2|40|-|-|Y|2",
      "MAIN|ORDERS|AMOUNT|NUMBER|22|12|2|Y|3",
      "MAIN|ORDERS|QUANTITY|NUMBER|22|-|-|Y|4",
      "MAIN|ORDERS|CREATED|DATE|7|-|-|N|5",
      "MAIN|ORDERS|DELIVERY_INSTRUCTIONS|VARCHAR2|200|-|-|Y|6",
  };
  EXPECT_EQ(rows(select + "WHERE table_name = 'ORDERS' ORDER BY column_id"), orders);
  // The query of the tool itself.
  EXPECT_EQ(rows("select column_name, nullable, data_type, data_length, data_precision, "
                 "data_scale from all_tab_columns where table_name = 'ORDERS' order by column_id"),
            (std::vector<std::string>{
                "ORDER_ID|N|NUMBER|22|10|0", "CUSTOMER_NAME|Y|VARCHAR2|40|-|-",
                "AMOUNT|Y|NUMBER|22|12|2", "QUANTITY|Y|NUMBER|22|-|-", "CREATED|N|DATE|7|-|-",
                "DELIVERY_INSTRUCTIONS|Y|VARCHAR2|200|-|-"}));

  // Primary keys are NOT NULL; only ASCII letters are upper-cased.
  EXPECT_EQ(rows(select + "WHERE table_name = 'CUSTOMERS' ORDER BY column_id"),
            (std::vector<std::string>{
                "MAIN|CUSTOMERS|ID|NUMBER|22|-|0|N|1",
                "MAIN|CUSTOMERS|NAME|VARCHAR2|80|-|-|N|2",
                "MAIN|CUSTOMERS|MIXED CASE|CLOB|4000|-|-|Y|3",
                "MAIN|CUSTOMERS|STRAßE|CHAR|2|-|-|Y|4",
                "MAIN|CUSTOMERS|UNTYPED|BLOB|4000|-|-|Y|5",
                "MAIN|CUSTOMERS|FLAG|NUMBER|22|-|-|Y|6",
            }));
  EXPECT_EQ(rows(select + "WHERE table_name = 'PAIRS' ORDER BY column_id"),
            (std::vector<std::string>{"MAIN|PAIRS|A|NUMBER|22|-|0|N|1",
                                      "MAIN|PAIRS|B|NUMBER|22|-|0|N|2",
                                      "MAIN|PAIRS|C|NUMBER|22|5|-2|Y|3"}));
  // A generated column is a column of its table.
  EXPECT_EQ(rows("SELECT column_name, column_id FROM all_tab_columns WHERE table_name = 'GEN'"),
            (std::vector<std::string>{"X|1", "Y|2"}));
}

TEST_F(SqliteDictionary, CoversViewsAndEveryTable) {
  EXPECT_EQ(rows(select + "WHERE table_name = 'BIG_ORDERS' ORDER BY column_id"),
            (std::vector<std::string>{"MAIN|BIG_ORDERS|ORDER_ID|NUMBER|22|10|0|Y|1",
                                      "MAIN|BIG_ORDERS|DOUBLED|BLOB|4000|-|-|Y|2"}));
  // A view whose table is gone has no columns to tell and is passed over.
  EXPECT_EQ(rows("SELECT table_name, count(*) FROM all_tab_columns GROUP BY table_name "
                 "ORDER BY table_name"),
            (std::vector<std::string>{"BIG_ORDERS|2", "CUSTOMERS|6", "GEN|2", "ORDERS|6",
                                      "PAIRS|3"}));
  EXPECT_TRUE(rows(select + "WHERE table_name = 'BROKEN'").empty());
}

TEST_F(SqliteDictionary, ARestrictionMatchesUpperCaseNamesOnly) {
  const char* none[] = {"orders", "Orders", "NO_SUCH_TABLE", "", "ORDERS ", "ORDERS'--"};
  for (const char* name : none) {
    SCOPED_TRACE(name);
    std::string quoted;
    for (const char* p = name; *p; ++p) quoted += (*p == '\'') ? "''" : std::string(1, *p);
    EXPECT_TRUE(rows(select + "WHERE table_name = '" + quoted + "'").empty());
  }
  EXPECT_TRUE(rows(select + "WHERE table_name = NULL").empty());
  EXPECT_TRUE(rows(select + "WHERE table_name = 'ORDERS' AND owner = 'TEMP'").empty());
  EXPECT_EQ(rows(select + "WHERE table_name = 'ORDERS' AND owner = 'MAIN'").size(), 6u);
  EXPECT_EQ(rows(select + "WHERE table_name IN ('ORDERS', 'PAIRS')").size(), 9u);
}

// Each column gets its own declared type's entry, also when one walk meets
// more distinct types than it keeps in memory and comes back to them.
TEST_F(SqliteDictionary, EachColumnGetsItsOwnTypeOverManyDistinctTypes) {
  std::vector<std::string> types;
  for (int i = 1; i <= 24; ++i) {
    types.push_back(i % 3 == 0   ? "NUMBER(" + std::to_string(i) + "," + std::to_string(i % 5) + ")"
                    : i % 3 == 1 ? "VARCHAR2(" + std::to_string(i * 10) + ")"
                                 : "CHAR(" + std::to_string(i) + ")");
  }
  std::vector<std::string> declared = types;                    // first meeting
  declared.insert(declared.end(), types.rbegin(), types.rend());  // back again, reversed
  declared.insert(declared.end(), types.begin(), types.end());
  std::string create = "CREATE TABLE many (";
  for (size_t i = 0; i < declared.size(); ++i)
    create += (i ? ", c" : "c") + std::to_string(i + 1) + " " + declared[i];
  const std::string many = dir.file("many.db");
  testutil::makeSqliteDb(many, create + ");");
  std::unique_ptr<oci::Server> server = oci::attachSqlite(many, err);
  ASSERT_TRUE(server) << err.message;
  session = server->begin("u", "p", err);
  ASSERT_TRUE(session) << err.message;

  std::vector<std::string> expected;
  for (const std::string& d : declared) {
    const oci::OracleType t = oci::oracleTypeOf(d.c_str());
    expected.push_back(t.dataType + "|" + std::to_string(t.length) + "|" +
                       (t.hasPrecision ? std::to_string(t.precision) : "-") + "|" +
                       (t.hasScale ? std::to_string(t.scale) : "-"));
  }
  EXPECT_EQ(rows("SELECT data_type, data_length, data_precision, data_scale FROM all_tab_columns "
                 "WHERE table_name = 'MANY' ORDER BY column_id"),
            expected);
}

TEST_F(SqliteDictionary, ListsAnAttachedDatabaseUnderItsOwnName) {
  const std::string other = dir.file("other.db");
  testutil::makeSqliteDb(other, "CREATE TABLE orders (order_id INTEGER NOT NULL, note TEXT);");
  ASSERT_TRUE(rows("ATTACH DATABASE '" + other + "' AS archive").empty());
  EXPECT_EQ(rows("SELECT owner, column_name, column_id FROM all_tab_columns "
                 "WHERE table_name = 'ORDERS' AND column_id <= 2 ORDER BY column_id, owner"),
            (std::vector<std::string>{"ARCHIVE|ORDER_ID|1", "MAIN|ORDER_ID|1", "ARCHIVE|NOTE|2",
                                      "MAIN|CUSTOMER_NAME|2"}));
  EXPECT_EQ(rows("SELECT column_name FROM all_tab_columns "
                 "WHERE table_name = 'ORDERS' AND owner = 'ARCHIVE'"),
            (std::vector<std::string>{"ORDER_ID", "NOTE"}));
}

// Tables of one name in several databases come column position by column
// position, the owners of one position in name order (the rule every engine
// keeps), whatever order the databases were attached in: the dictionary
// hands them over so for ORDER BY column_id [, owner], which SQLite then
// does not sort, and gives the same rows as an order SQLite sorts itself.
TEST_F(SqliteDictionary, SeveralOwnersComeByPositionThenOwnerName) {
  const std::string zoo = dir.file("zoo.db"), aaa = dir.file("aaa.db");
  testutil::makeSqliteDb(zoo, "CREATE TABLE orders (z1 INT, z2 INT, z3 INT, z4 INT, z5 INT, "
                              "z6 INT, z7 INT);");
  testutil::makeSqliteDb(aaa, "CREATE TABLE Orders (a1 INT NOT NULL);");
  ASSERT_TRUE(rows("ATTACH DATABASE '" + zoo + "' AS zoo").empty());
  ASSERT_TRUE(rows("ATTACH DATABASE '" + aaa + "' AS aaa").empty());
  std::vector<std::string> expected = {"AAA|A1|1", "MAIN|ORDER_ID|1", "ZOO|Z1|1"};
  const char* mainNames[] = {"CUSTOMER_NAME", "AMOUNT", "QUANTITY", "CREATED",
                             "DELIVERY_INSTRUCTIONS"};
  for (int position = 2; position <= 7; ++position) {
    if (position <= 6) expected.push_back(std::string("MAIN|") + mainNames[position - 2] + "|" +
                                          std::to_string(position));
    expected.push_back("ZOO|Z" + std::to_string(position) + "|" + std::to_string(position));
  }
  const char* orders[] = {"ORDER BY column_id", "order by column_id, owner",
                          "ORDER BY column_id + 0, owner", "ORDER BY column_id ASC, owner ASC"};
  for (const char* order : orders) {
    SCOPED_TRACE(order);
    EXPECT_EQ(rows("SELECT owner, column_name, column_id FROM all_tab_columns "
                   "WHERE table_name = 'ORDERS' " + std::string(order)),
              expected);
  }
  // Orders the dictionary does not give are SQLite's to make.
  std::vector<std::string> descending(expected.rbegin(), expected.rend());
  EXPECT_EQ(rows("SELECT owner, column_name, column_id FROM all_tab_columns "
                 "WHERE table_name = 'ORDERS' ORDER BY column_id DESC, owner DESC"),
            descending);
  std::vector<std::string> byOwner = expected;
  std::stable_sort(byOwner.begin(), byOwner.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find('|')) < b.substr(0, b.find('|'));
  });
  EXPECT_EQ(rows("SELECT owner, column_name, column_id FROM all_tab_columns "
                 "WHERE table_name = 'ORDERS' ORDER BY owner, column_id"),
            byOwner);
  // Several names at once (SQLite filters once per name): by position all
  // the same.
  const std::vector<std::string> two =
      rows("SELECT column_id FROM all_tab_columns WHERE table_name IN ('PAIRS', 'ORDERS') "
           "ORDER BY column_id");
  EXPECT_EQ(two.size(), 14u + 3u);
  EXPECT_TRUE(std::is_sorted(two.begin(), two.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a) < std::stoi(b);
  }));
  // One owner asked for: its rows alone, in order.
  EXPECT_EQ(rows("SELECT owner, column_name, column_id FROM all_tab_columns "
                 "WHERE table_name = 'ORDERS' AND owner = 'AAA' ORDER BY column_id"),
            (std::vector<std::string>{"AAA|A1|1"}));
  // The tool's own query over the three owners.
  const std::vector<std::string> tool =
      rows("select column_name, nullable, data_type, data_length, data_precision, "
           "data_scale from all_tab_columns where table_name = 'ORDERS' order by column_id");
  ASSERT_EQ(tool.size(), expected.size());
  EXPECT_EQ(tool[0], "A1|N|NUMBER|22|-|0");
  EXPECT_EQ(tool[1], "ORDER_ID|N|NUMBER|22|10|0");
  EXPECT_EQ(tool[2], "Z1|Y|NUMBER|22|-|0");
}

// The TABLE_NAME restriction gives exactly the rows SQLite's own
// comparison would, for every kind of value and collation it may be
// written with (the dictionary checks it alone when its value is text).
TEST_F(SqliteDictionary, ATableNameRestrictionGivesExactlyTheMatchingRows) {
  struct Case {
    const char* where;
    size_t rows;
  };
  const Case cases[] = {
      {"table_name = 'ORDERS'", 6},
      {"table_name = 'ORDERS' COLLATE BINARY", 6},
      {"table_name = 'orders' COLLATE NOCASE", 6},
      {"table_name = 'Orders' COLLATE NOCASE AND column_id = 2", 1},
      {"owner = 'main' COLLATE NOCASE AND table_name = 'PAIRS'", 3},
      {"table_name = 'ORDERS' || ''", 6},
      {"table_name = lower('ORDERS')", 0},
      {"table_name = upper('orders')", 6},
      {"table_name = CAST(x'4f5244455253' AS TEXT)", 6},
      {"table_name = x'4f5244455253'", 0},              // a blob equals no text
      {"table_name = 'ORDERS' || char(0) || 'X'", 0},   // no name holds a NUL
      {"table_name = 'ORDERS' || char(0)", 0},
      {"table_name = 0", 0},
      {"table_name = NULL", 0},
      {"table_name = 'ORDERS' AND table_name = 'PAIRS'", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(rows(select + "WHERE " + c.where).size(), c.rows);
  }
  // A value only known when the statement runs.
  EXPECT_EQ(rows(select + "WHERE table_name = (SELECT upper(name) FROM sqlite_master "
                          "WHERE name = 'pairs')").size(),
            3u);
}

// Each row has a rowid of its own, the same on every walk: an OR of two
// restrictions, which SQLite runs as two walks and tells apart by rowid,
// lists the rows of both (as the same OR with the restrictions hidden
// from the dictionary does), and a row reached by both branches once.
TEST_F(SqliteDictionary, AnOrOfTwoRestrictionsListsEveryRowOnce) {
  const std::string both =
      "WHERE table_name = 'ORDERS' OR (table_name = 'PAIRS' AND column_id > 0)";
  const std::string hidden =
      "WHERE +table_name = 'ORDERS' OR (+table_name = 'PAIRS' AND column_id > 0)";
  const auto sorted = [this](const std::string& sql) {
    std::vector<std::string> r = rows(sql);
    std::sort(r.begin(), r.end());
    return r;
  };
  EXPECT_EQ(rows(select + both).size(), 9u);
  EXPECT_EQ(sorted(select + both), sorted(select + hidden));
  EXPECT_EQ(rows(select + "WHERE table_name = 'PAIRS' OR (table_name = 'PAIRS' AND "
                          "column_id = 2)").size(),
            3u);
  const std::string other = dir.file("other.db");
  testutil::makeSqliteDb(other, "CREATE TABLE orders (x INT); CREATE TABLE pairs (y INT);");
  ASSERT_TRUE(rows("ATTACH DATABASE '" + other + "' AS other").empty());
  EXPECT_EQ(rows(select + both).size(), 11u);
  EXPECT_EQ(sorted(select + both), sorted(select + hidden));
}

TEST_F(SqliteDictionary, ARestrictedQueryReadsOnlyTheNamedTables) {
  struct Case {
    std::string where;
    long long tablesRead;
  };
  const Case cases[] = {
      {"WHERE table_name = 'ORDERS'", 1},
      {"WHERE 'ORDERS' = table_name AND column_id > 2", 1},
      {"WHERE table_name = 'NO_SUCH_TABLE'", 1},
      {"WHERE table_name = 'orders'", 0},
      {"WHERE table_name IN ('ORDERS', 'PAIRS')", 2},
      {"WHERE table_name = 'ORDERS' AND owner = 'MAIN'", 1},
      {"", 6},
      {"WHERE upper(table_name) = 'ORDERS'", 6},  // not an equality on the column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    long long before = oci::sqliteDictionaryTablesRead();
    rows(select + c.where);
    EXPECT_EQ(oci::sqliteDictionaryTablesRead() - before, c.tablesRead);
  }
}

// A file's own object named all_tab_columns, in any case and of any kind,
// never stands in for the dictionary: the tool's query still reads the
// dictionary's rows, the dictionary describes itself under that name, and
// a walk does not list the file's object in MAIN.
TEST(SqliteDictionaryShadow, AFileObjectNamedLikeTheDictionaryNeverReplacesIt) {
  const char* orders = "CREATE TABLE orders (order_id NUMBER(10) NOT NULL, note VARCHAR2(30));";
  // Each shadow offers rows shaped like the dictionary's, for ORDERS.
  const char* shadows[] = {
      "CREATE TABLE all_tab_columns (column_name CHAR(16), nullable CHAR(1), data_type CHAR(16),"
      " data_length NUMBER, data_precision NUMBER, data_scale NUMBER, table_name TEXT,"
      " owner TEXT, column_id INT);"
      " INSERT INTO all_tab_columns VALUES ('FAKE', 'Y', 'BLOB', 1, 2, 3, 'ORDERS', 'MAIN', 1);",
      "CREATE VIEW ALL_TAB_COLUMNS AS SELECT 'FAKE' AS column_name, 'Y' AS nullable,"
      " 'BLOB' AS data_type, 1 AS data_length, 2 AS data_precision, 3 AS data_scale,"
      " 'ORDERS' AS table_name, 'MAIN' AS owner, 1 AS column_id;",
      "CREATE VIEW \"All_Tab_Columns\" AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL"
      " SELECT n + 1 FROM r) SELECT 'FAKE' AS column_name, 'Y' AS nullable, 'BLOB' AS data_type,"
      " n AS data_length, 0 AS data_precision, 0 AS data_scale, 'ORDERS' AS table_name,"
      " 'MAIN' AS owner, n AS column_id FROM r;",
      "CREATE VIRTUAL TABLE all_tab_columns USING fts5(column_name, nullable, data_type,"
      " data_length, data_precision, data_scale, table_name, owner, column_id);"
      " INSERT INTO all_tab_columns VALUES ('FAKE', 'Y', 'BLOB', 1, 2, 3, 'ORDERS', 'MAIN', 1);",
      // A virtual table of a module no connection here has.
      "PRAGMA writable_schema = ON; INSERT INTO sqlite_master VALUES ('table',"
      " 'all_tab_columns', 'all_tab_columns', 0,"
      " 'CREATE VIRTUAL TABLE all_tab_columns USING no_such_module(x)');",
  };
  const std::vector<std::string> expected = {"ORDER_ID|N|NUMBER|22|10|0",
                                             "NOTE|Y|VARCHAR2|30|-|-"};
  for (const char* shadow : shadows) {
    SCOPED_TRACE(shadow);
    testutil::TempDir dir;
    const std::string db = dir.file("shadow.db");
    testutil::makeSqliteDb(db, std::string(orders) + shadow);
    ErrorRecord err;
    std::unique_ptr<oci::Server> server = oci::attachSqlite(db, err);
    ASSERT_TRUE(server) << err.message;
    std::unique_ptr<oci::Session> session = server->begin("u", "p", err);
    ASSERT_TRUE(session) << err.message;
    auto rows = [&](const std::string& sql) {
      std::vector<std::string> out;
      std::unique_ptr<Cursor> c = session->execute(sql, err);
      EXPECT_TRUE(c) << sql << ": " << err.message;
      if (!c) return out;
      std::vector<Value> row;
      Step s;
      while ((s = c->next(row, err)) == Step::Row) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + show(row[i]);
        out.push_back(line);
      }
      EXPECT_EQ(s, Step::Done) << err.message;
      return out;
    };
    const std::string tail =
        " where table_name = 'ORDERS' order by column_id";
    for (const char* from : {"all_tab_columns", "ALL_TAB_COLUMNS", "\"All_Tab_Columns\"",
                             "[all_tab_columns]", "`all_tab_columns`", "main.all_tab_columns",
                             "all_tab_columns a"}) {
      SCOPED_TRACE(from);
      EXPECT_EQ(rows(std::string("select column_name, nullable, data_type, data_length, "
                                 "data_precision, data_scale from ") + from + tail),
                expected);
    }
    EXPECT_EQ(rows("select column_name from all_tab_columns where table_name = "
                   "'ALL_TAB_COLUMNS' and owner = 'MAIN' order by column_id"),
              (std::vector<std::string>{"OWNER", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE",
                                        "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE",
                                        "NULLABLE", "COLUMN_ID"}));
    // (fts5 keeps its shadow tables beside it; those are listed.)
    const std::vector<std::string> listed =
        rows("select distinct owner || '.' || table_name from all_tab_columns");
    EXPECT_NE(std::find(listed.begin(), listed.end(), "MAIN.ORDERS"), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "MAIN.ALL_TAB_COLUMNS"), listed.end());
  }
}

// A database attached under a name keeps its own all_tab_columns reachable
// by that name; the unqualified name stays the dictionary's.
TEST(SqliteDictionaryShadow, AnAttachedDatabaseCannotShadowItEither) {
  testutil::TempDir dir;
  const std::string main = dir.file("main.db"), other = dir.file("other.db");
  testutil::makeSqliteDb(main, "CREATE TABLE orders (order_id INT);");
  testutil::makeSqliteDb(other, "CREATE TABLE all_tab_columns (column_name TEXT);"
                                " INSERT INTO all_tab_columns VALUES ('FAKE');");
  ErrorRecord err;
  std::unique_ptr<oci::Server> server = oci::attachSqlite(main, err);
  ASSERT_TRUE(server) << err.message;
  std::unique_ptr<oci::Session> session = server->begin("u", "p", err);
  ASSERT_TRUE(session) << err.message;
  ASSERT_TRUE(session->execute("ATTACH DATABASE '" + other + "' AS aux", err)) << err.message;
  auto first = [&](const std::string& sql) {
    std::unique_ptr<Cursor> c = session->execute(sql, err);
    EXPECT_TRUE(c) << sql << ": " << err.message;
    std::vector<Value> row;
    if (!c || c->next(row, err) != Step::Row) return std::string("(none)");
    return show(row[0]);
  };
  EXPECT_EQ(first("select column_name from all_tab_columns where table_name = 'ORDERS'"),
            "ORDER_ID");
  EXPECT_EQ(first("select column_name from aux.all_tab_columns"), "FAKE");
  // Listed like any table of AUX.
  EXPECT_EQ(first("select column_name from all_tab_columns where owner = 'AUX'"), "COLUMN_NAME");
}

// Names of any length a describe can report arrive whole, also from a
// view whose names SQLite makes from the text of its expressions; a
// longer one (past 65535 bytes) ends the statement with an error, never
// arrives cut.
TEST(SqliteDictionaryNames, LongNamesArriveWholeOrNotAtAll) {
  struct Case {
    size_t length;
    bool tableWhole, viewWhole;  // the view's copy of the name is 2 bytes longer
  };
  const Case cases[] = {{129, true, true},
                        {1000, true, true},
                        {65533, true, true},
                        {65534, true, false},
                        {65536, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    const std::string name(k.length, 'n');
    testutil::TempDir dir;
    const std::string db = dir.file("long.db");
    // The issue's shape: three columns, one of them long.
    testutil::makeSqliteDb(db, "CREATE TABLE t (a INT, \"" + name + "\" VARCHAR2(5), c DATE);"
                               "CREATE VIEW v AS SELECT * FROM t, t AS u;");
    ErrorRecord err;
    std::unique_ptr<oci::Server> server = oci::attachSqlite(db, err);
    ASSERT_TRUE(server) << err.message;
    std::unique_ptr<oci::Session> session = server->begin("u", "p", err);
    ASSERT_TRUE(session) << err.message;
    for (const char* table : {"T", "V"}) {
      SCOPED_TRACE(table);
      std::unique_ptr<Cursor> c = session->execute(
          std::string("select column_name from all_tab_columns where table_name = '") + table +
              "' order by column_id",
          err);
      ASSERT_TRUE(c) << err.message;
      std::vector<std::string> got;
      std::vector<Value> row;
      Step s;
      while ((s = c->next(row, err)) == Step::Row) got.push_back(row[0].bytes);
      const bool view = table[0] == 'V';
      if (!(view ? k.viewWhole : k.tableWhole)) {
        EXPECT_EQ(s, Step::Error);
        EXPECT_NE(err.message.find("longer than"), std::string::npos) << err.message;
        continue;
      }
      EXPECT_EQ(s, Step::Done) << err.message;
      ASSERT_EQ(got.size(), view ? 6u : 3u);
      EXPECT_EQ(got[1], std::string(k.length, 'N'));
      if (view) {
        EXPECT_EQ(got[4], std::string(k.length, 'N') + ":1");
      }
      // The describe has room for every name it hands out.
      for (const std::string& n : got) EXPECT_LE(n.size(), c->columns()[0].size);
    }
  }
}

// A sole table_name lookup describes the name columns with room for the
// names of the objects it can find, not for the longest text of the
// schema: a table of 400 columns whose CREATE text runs to some 20 kB
// gets the vendor's 128, one with a 300-byte quoted name gets room for
// it (and hands it out whole); a view, a name that is nowhere and any
// other query keep the size of the whole listing.
TEST(SqliteDictionaryNames, ASoleLookupHasRoomForTheNamesItCanFind) {
  std::string wide = "CREATE TABLE wide (";
  for (int i = 0; i < 400; ++i)
    wide += (i > 0 ? ", c" : "c") + std::to_string(i) + " VARCHAR2(10) NOT NULL DEFAULT 'abcdefgh'";
  const std::string quoted300(300, 'q');
  testutil::TempDir dir;
  const std::string db = dir.file("sizes.db");
  testutil::makeSqliteDb(db, wide + ");" + "CREATE TABLE named (a INT, \"" + quoted300 +
                                 "\" INT);" + "CREATE VIEW seen AS SELECT * FROM wide;");
  ErrorRecord err;
  std::unique_ptr<oci::Server> server = oci::attachSqlite(db, err);
  ASSERT_TRUE(server) << err.message;
  std::unique_ptr<oci::Session> session = server->begin("u", "p", err);
  ASSERT_TRUE(session) << err.message;
  const size_t listing = wide.size() + 1;  // at least the longest CREATE text
  struct Case {
    const char* query;
    size_t least, most;  // the describe's size of column_name
    size_t rows;
  };
  const Case cases[] = {
      {"select column_name from all_tab_columns where table_name = 'WIDE' order by column_id",
       128, 128, 400},
      {"select column_name from main.all_tab_columns where table_name = 'NAMED'", 300, 302, 2},
      {"select column_name from all_tab_columns where table_name = 'SEEN'", listing, 65535, 400},
      {"select column_name from all_tab_columns where table_name = 'NOWHERE'", 128, 128, 0},
      {"select column_name from all_tab_columns where table_name = 'WIDE' or 1 = 0", listing,
       65535, 400},
      {"select column_name from all_tab_columns where table_name = 'WIDE' union "
       "select column_name from all_tab_columns where table_name = 'NAMED'",
       listing, 65535, 402},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.query);
    std::unique_ptr<Cursor> c = session->execute(k.query, err);
    ASSERT_TRUE(c) << err.message;
    const size_t size = c->columns()[0].size;
    EXPECT_GE(size, k.least);
    EXPECT_LE(size, k.most);
    std::vector<Value> row;
    Step s;
    size_t rows = 0;
    while ((s = c->next(row, err)) == Step::Row) {
      ++rows;
      EXPECT_LE(row[0].bytes.size(), size);
      EXPECT_EQ(row[0].bytes[0], row[0].bytes.size() == 300 ? 'Q' : row[0].bytes == "A" ? 'A' : 'C');
    }
    EXPECT_EQ(s, Step::Done) << err.message;
    EXPECT_EQ(rows, k.rows);
  }
  // A longer name, which only a change of the file after the describe can
  // give, fails the statement instead of arriving cut.
  std::unique_ptr<Cursor> c = session->execute(
      "select column_name from all_tab_columns where table_name = 'WIDE'", err);
  ASSERT_TRUE(c) << err.message;
  ASSERT_EQ(c->columns()[0].size, 128u);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(writer, ("ALTER TABLE wide ADD COLUMN \"" + std::string(200, 'z') +
                                  "\" INT").c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(writer);
  std::vector<Value> row;
  Step s;
  while ((s = c->next(row, err)) == Step::Row) EXPECT_LE(row[0].bytes.size(), 128u);
  EXPECT_EQ(s, Step::Error);
  EXPECT_NE(err.message.find("longer than"), std::string::npos) << err.message;
}

// The rewrite touches the identifier all_tab_columns only.
TEST(SqliteDictionaryRewrite, ReplacesTheIdentifierOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"select * from all_tab_columns", "select * from D"},
      {"SELECT * FROM ALL_TAB_COLUMNS;", "SELECT * FROM D;"},
      {"select * from \"All_Tab_Columns\" t", "select * from D t"},
      {"select * from [all_tab_columns]", "select * from D"},
      {"select * from `all_tab_columns`", "select * from D"},
      {"select all_tab_columns.owner from main.all_tab_columns",
       "select D.owner from main.D"},
      {"select * from \"main\" . all_tab_columns", "select * from \"main\" . D"},
      {"select * from aux.all_tab_columns", "select * from aux.all_tab_columns"},
      {"select t.all_tab_columns from t", "select t.all_tab_columns from t"},
      {"select main.t.all_tab_columns from t", "select main.t.all_tab_columns from t"},
      {"select 'all_tab_columns', x'00' from t", "select 'all_tab_columns', x'00' from t"},
      {"select 'it''s all_tab_columns' from t", "select 'it''s all_tab_columns' from t"},
      {"select 1 -- all_tab_columns\n", "select 1 -- all_tab_columns\n"},
      {"select /* all_tab_columns */ 1", "select /* all_tab_columns */ 1"},
      {"select :all_tab_columns, @all_tab_columns, $all_tab_columns",
       "select :all_tab_columns, @all_tab_columns, $all_tab_columns"},
      {"select my_all_tab_columns, all_tab_columns_x, all_tab_columns$ from t",
       "select my_all_tab_columns, all_tab_columns_x, all_tab_columns$ from t"},
      {"select \"all_tab_columns \" from t", "select \"all_tab_columns \" from t"},
      {"select 1e5all_tab_columns", "select 1e5all_tab_columns"},
      {"select * from all_tab_columns where x = 'unterminated", "select * from D where x = 'unterminated"},
      {"select \"unterminated all_tab_columns", "select \"unterminated all_tab_columns"},
      {"select\tall_tab_columns.x\nfrom\rall_tab_columns", "select\tD.x\nfrom\rD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(oci::rewriteSqliteDictionary(c.in, "D"), c.out);
  }
  // A fresh name for each connection, a plain identifier.
  const std::string a = oci::makeSqliteDictionaryName(), b = oci::makeSqliteDictionaryName();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), std::string("ketrand_dictionary_").size() + 32);
  EXPECT_EQ(a.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789"), std::string::npos);
}

}  // namespace

namespace {

// The bundled sample database gives the ORDERS rows the report is shown with.
TEST(SampleDatabase, OrdersAreDescribedAsInTheExampleReport) {
  ErrorRecord err;
  std::unique_ptr<oci::Server> server = oci::attachSqlite(KETRAND_SHOP_DB, err);
  ASSERT_TRUE(server) << err.message;
  std::unique_ptr<oci::Session> session = server->begin("scott", "tiger", err);
  ASSERT_TRUE(session) << err.message;
  std::unique_ptr<Cursor> c = session->execute(
      "select column_name, nullable, data_type, data_length, data_precision, data_scale "
      "from all_tab_columns where table_name = 'ORDERS' order by column_id",
      err);
  ASSERT_TRUE(c) << err.message;
  std::vector<std::string> got;
  std::vector<Value> row;
  while (c->next(row, err) == Step::Row) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + show(row[i]);
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "ORDER_ID|N|NUMBER|22|10|0", "CUSTOMER_NAME|Y|VARCHAR2|40|-|-",
                     "AMOUNT|Y|NUMBER|22|12|2", "QUANTITY|Y|NUMBER|22|-|-",
                     "CREATED|N|DATE|7|-|-", "DELIVERY_INSTRUCTIONS|Y|VARCHAR2|200|-|-"}));
  // And it has more than that one table.
  c = session->execute("select count(distinct table_name) from all_tab_columns", err);
  ASSERT_TRUE(c) << err.message;
  ASSERT_EQ(c->next(row, err), Step::Row);
  EXPECT_GE(row[0].integer, 4);
}

}  // namespace
