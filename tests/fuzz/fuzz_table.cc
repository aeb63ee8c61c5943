// fuzz_table.cc - fuzzing harness of table names through the access
// layer: the input is a table name; the driver's parser builds its
// describe query, and the query runs on a cursor against a SQLite fixture
// whose tables have awkward names (quotes, a percent sign, bytes above
// 127) and whose schema is made to mislead: a table of its own named
// all_tab_columns with forged rows, an endless recursive view, column
// names of 129 and 1000 bytes, sizes a 4-byte float cannot hold.
// Whatever the name, the execution must succeed and give exactly the
// columns of the fixture table of that upper-cased name (for
// ALL_TAB_COLUMNS the dictionary's own), or none (SQLite's own schema
// tables, SQLITE_MASTER and the like, aside); no GlobalAlloc block may
// stay behind, and the fixture file must not change.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "driver/args.h"
#include "ora/ora.h"
#include "platform/winshim.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& name) {
  std::fprintf(stderr, "broken promise: %s (name of %zu bytes)\n", what, name.size());
  std::abort();
}

// The fixture's tables: the name as created, its columns.
struct FixtureTable {
  const char* name;
  std::vector<const char*> columns;
};
const FixtureTable kTables[] = {
    {"orders", {"order_id", "customer_name", "amount"}},
    {"it's", {"a'b", "c"}},
    {"100%", {"pct"}},
    {"x' or '1'='1", {"inj"}},
    {"\xc3\x9c" "ber", {"\xc3\xa9t\xc3\xa9"}},
    {"a\"b", {"q\"q"}},
    {"MiXeD", {"one", "two", "three", "four"}},
    {"c:\\x", {"back"}},
    {"sizes", {"v", "n"}},
};

// The parts of the fixture that do not fit the list above, and what
// their names list.
const std::string kLong129(129, 'l'), kLong1000(1000, 'm');
const std::string kCrafted =
    "CREATE TABLE all_tab_columns (column_name CHAR(16), nullable CHAR(1), data_type CHAR(16),"
    " data_length NUMBER, data_precision NUMBER, data_scale NUMBER, table_name TEXT);"
    "INSERT INTO all_tab_columns VALUES ('FORGED', 'Y', 'BLOB', 1, 2, 3, 'ORDERS');"
    "CREATE VIEW endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
    " SELECT n FROM r;"
    "CREATE TABLE long_names (a INT, " + kLong129 + " CHAR(16), " + kLong1000 + " DATE);";

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string quoteIdentifier(const std::string& s) {
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string fixturePath, fixtureBytes;
std::map<std::string, std::vector<std::string>> expected;  // upper name -> columns
long liveAtStart = 0;
long runsDone = 0;

std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void makeFixture() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/ketrand-fuzz-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) broken("no temporary folder", "");
  fixturePath = std::string(buf.data()) + "/t.db";
  if (fixturePath.size() > 63) broken("TMPDIR too long for a SID", "");
  sqlite3* db = nullptr;
  if (sqlite3_open(fixturePath.c_str(), &db) != SQLITE_OK) broken("cannot create the fixture", "");
  for (const FixtureTable& t : kTables) {
    std::string sql = "CREATE TABLE " + quoteIdentifier(t.name) + " (";
    std::vector<std::string> cols;
    const bool sizes = std::strcmp(t.name, "sizes") == 0;
    for (size_t i = 0; i < t.columns.size(); ++i) {
      sql += (i > 0 ? ", " : "") + quoteIdentifier(t.columns[i]) +
             (sizes ? (i == 0 ? " VARCHAR2(999999999)" : " NUMBER(123456789,-5)") : " VARCHAR2(10)");
      cols.push_back(upper(t.columns[i]));
    }
    sql += ")";
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      broken("the fixture refused a table", t.name);
    expected[upper(t.name)] = cols;
  }
  if (sqlite3_exec(db, kCrafted.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    broken("the fixture refused its crafted part", "");
  expected["ENDLESS"] = {"N"};
  expected["LONG_NAMES"] = {"A", upper(kLong129), upper(kLong1000)};
  expected["ALL_TAB_COLUMNS"] = {"OWNER",         "TABLE_NAME", "COLUMN_NAME",
                                 "DATA_TYPE",     "DATA_LENGTH", "DATA_PRECISION",
                                 "DATA_SCALE",    "NULLABLE",    "COLUMN_ID"};
  sqlite3_close(db);
  fixtureBytes = readAll(fixturePath);
}

void removeFixture() {
  if (readAll(fixturePath) != fixtureBytes) {
    std::fprintf(stderr, "broken promise: the fixture file changed\n");
    std::_Exit(1);
  }
  unlink(fixturePath.c_str());
  rmdir(fixturePath.substr(0, fixturePath.size() - 5).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  makeFixture();
  std::atexit(removeFixture);
  std::string account = "scott/tiger@" + fixturePath;
  if (oraGetConnection(account.c_str()) != 0) broken("the fixture does not connect", "");
  liveAtStart = platformAllocLive();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));  // argv cannot hold a NUL
  std::string arg = name;
  char program[] = "ketrand";
  char* argv[] = {program, &arg[0], nullptr};
  char tableName[TABLE_NAME_SIZE];
  char queryText[QUERY_TEXT_SIZE];
  resetArguments();
  if (parseArguments(2, argv, tableName, queryText) != 0) {
    if (name.size() < TABLE_NAME_SIZE && name != "-help" && name != "-h" && name != "-t" &&
        name != "-l")
      broken("a table name refused", name);
    return 0;
  }
  int cursor = oraOpenCursor();
  if (cursor < 0) broken("no cursor", name);
  if (oraExecuteQuery(cursor, "%s", queryText) != 0) broken("the describe query failed", name);
  std::vector<std::string> got;
  int r;
  const bool sizes = upper(name) == "SIZES";
  while ((r = oraNext(cursor)) > 0) {
    const char* column = oraGetString(cursor, 0);
    got.push_back(column != nullptr ? column : "(null)");
    // Sizes arrive exactly, over the whole int range.
    if (sizes && got.size() == 1 && oraGetValue(cursor, 3) != 999999999)
      broken("a length not exact", name);
    if (sizes && got.size() == 2 &&
        (oraGetValue(cursor, 4) != 123456789 || oraGetValue(cursor, 5) != -5))
      broken("a precision or scale not exact", name);
  }
  if (r < 0) broken("a fetch failed", name);
  oraCloseCursor(cursor);
  if (platformAllocLive() != liveAtStart) broken("a GlobalAlloc block stayed", name);
  // SQLite's own schema tables (SQLITE_MASTER, ...) are tables the
  // dictionary may describe; every other name is the fixture's or none.
  auto it = expected.find(upper(name));
  const std::vector<std::string> none;
  const bool internal = upper(name).compare(0, 7, "SQLITE_") == 0;
  if (!internal && got != (it != expected.end() ? it->second : none))
    broken("wrong columns", name);
  if (++runsDone % 4096 == 0 && readAll(fixturePath) != fixtureBytes)
    broken("the fixture file changed", name);
  return 0;
}
