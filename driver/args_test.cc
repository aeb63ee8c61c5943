// args_test.cc - tests of the command-line parser: which argument vectors
// are refused, which flags and account string they set, the table name
// and describe query they leave, and the wiping of the "-l" value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/args.h"

namespace {

const char kHead[] =
    "select column_name, nullable, data_type, data_length, data_precision, data_scale"
    " from all_tab_columns where table_name = '";
const char kTail[] = "' order by column_id";

// One parse over writable copies of the given arguments (the program name
// is added in front), starting from the state of a fresh process.
struct Parse {
  std::vector<std::string> storage;  // the arguments as parseArguments left them
  int result = 0;
  std::string tableName;
  std::string queryText;

  explicit Parse(const std::vector<std::string>& args) {
    resetArguments();
    storage.push_back("ketrand");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    char table[TABLE_NAME_SIZE];
    char query[QUERY_TEXT_SIZE];
    std::memset(table, 0, sizeof table);
    std::memset(query, 0, sizeof query);
    result = parseArguments(static_cast<int>(storage.size()), argv.data(), table, query);
    tableName = table;
    queryText = query;
  }
};

std::string queryFor(const std::string& literalBody) { return kHead + literalBody + kTail; }

struct ParseCase {
  const char* label;
  std::vector<std::string> args;
  int result;
  std::string tableName;  // checked when result is 0
  int fullMode;
  int headerWanted;
  const char* account;  // null: accountString must be null
};

const std::string k127(127, 'a');
const std::string k128(128, 'a');

const ParseCase kCases[] = {
    {"no arguments", {}, -1, "", 1, 0, nullptr},
    {"plain name", {"orders"}, 0, "ORDERS", 1, 0, nullptr},
    {"header", {"-h", "orders"}, 0, "ORDERS", 1, 1, nullptr},
    {"terse", {"-t", "orders"}, 0, "ORDERS", 0, 0, nullptr},
    {"options after the name", {"orders", "-t", "-h"}, 0, "ORDERS", 0, 1, nullptr},
    {"account", {"-l", "scott/tiger@db", "emp"}, 0, "EMP", 1, 0, "scott/tiger@db"},
    {"account after the name", {"emp", "-l", "a/b@c"}, 0, "EMP", 1, 0, "a/b@c"},
    {"later account wins", {"-l", "a/b@c", "-l", "d/e@f", "x"}, 0, "X", 1, 0, "d/e@f"},
    {"-l takes -h as its value", {"-l", "-h", "emp"}, 0, "EMP", 1, 0, "-h"},
    {"-l takes -help as its value", {"-l", "-help", "emp"}, 0, "EMP", 1, 0, "-help"},
    {"-l takes an empty value", {"-l", "", "emp"}, 0, "EMP", 1, 0, ""},
    {"-l last", {"emp", "-l"}, -1, "", 1, 0, nullptr},
    {"-help alone", {"-help"}, 1, "", 1, 0, nullptr},
    {"-help after everything", {"-h", "-l", "a/b@c", "emp", "-help"}, 1, "", 1, 1, "a/b@c"},
    {"-help stops before -t", {"emp", "-help", "-t"}, 1, "", 1, 0, nullptr},
    {"two names: the second wins", {"first", "second"}, 0, "SECOND", 1, 0, nullptr},
    {"-x is a name", {"-x"}, 0, "-X", 1, 0, nullptr},
    {"-H is a name, not the header", {"-H"}, 0, "-H", 1, 0, nullptr},
    {"-HELP is a name", {"-HELP"}, 0, "-HELP", 1, 0, nullptr},
    {"mixed case", {"Emp_Dept9"}, 0, "EMP_DEPT9", 1, 0, nullptr},
    {"bytes above 127 stay", {"caf\xc3\xa9_\xe9t\xff"}, 0, "CAF\xc3\xa9_\xe9T\xff", 1, 0, nullptr},
    {"empty name", {""}, 0, "", 1, 0, nullptr},
    {"-h alone has no name", {"-h"}, -1, "", 1, 1, nullptr},
    {"-t -h alone have no name", {"-t", "-h"}, -1, "", 0, 1, nullptr},
    {"-l value alone has no name", {"-l", "a/b@c"}, -1, "", 1, 0, "a/b@c"},
    {"name of 127 bytes", {k127}, 0, std::string(127, 'A'), 1, 0, nullptr},
    {"name of 128 bytes", {k128}, -1, "", 1, 0, nullptr},
    {"name of 128 bytes after a good one", {"emp", k128}, -1, "", 1, 0, nullptr},
    {"-l value of 127 bytes", {"-l", k127, "emp"}, 0, "EMP", 1, 0, k127.c_str()},
    {"-l value of 128 bytes", {"-l", k128, "emp"}, -1, "", 1, 0, nullptr},
};

TEST(ParseArguments, TableOfCommandLines) {
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.label);
    Parse p(c.args);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(fullMode, c.fullMode);
    EXPECT_EQ(headerWanted, c.headerWanted);
    if (c.account == nullptr) {
      EXPECT_EQ(accountString, nullptr);
    } else {
      ASSERT_NE(accountString, nullptr);
      EXPECT_EQ(accountString, accountBuffer);
      EXPECT_STREQ(accountString, c.account);
    }
    if (c.result == 0) {
      EXPECT_EQ(p.tableName, c.tableName);
      EXPECT_EQ(p.queryText, queryFor(c.tableName));
    }
  }
}

// Reads the string literal that starts the rest of a describe query, the
// way a SQL engine reads it ('' is one quote, a lone ' ends it), and
// checks that nothing but the fixed tail follows it.
bool literalEndsAtTail(const std::string& query, std::string& value) {
  if (query.compare(0, sizeof kHead - 1, kHead) != 0) return false;
  std::string::size_type i = sizeof kHead - 1;
  value.clear();
  for (; i < query.size(); ++i) {
    if (query[i] != '\'') {
      value += query[i];
    } else if (i + 1 < query.size() && query[i + 1] == '\'') {
      value += '\'';
      ++i;
    } else {
      break;
    }
  }
  return query.compare(i, std::string::npos, kTail) == 0;
}

TEST(ParseArguments, NoNameCanLeaveTheLiteral) {
  std::vector<std::string> names = {
      "o'brien",
      "'",
      "''",
      "x' or 'a'='a",
      "x'; drop table t; --",
      "\\",
      "\\'",
      "a\\' or 1=1 --",
      "100%",
      "%s%n%d",
      "/* x */",
      "--",
      std::string(127, '\''),
  };
  for (int b = 1; b < 256; ++b) names.push_back(std::string(1, static_cast<char>(b)));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Parse p({name});
    ASSERT_EQ(p.result, 0);
    std::string value;
    EXPECT_TRUE(literalEndsAtTail(p.queryText, value)) << p.queryText;
    EXPECT_EQ(value, p.tableName);
  }
}

TEST(ParseArguments, AccountValueIsWipedFromArgv) {
  struct WipeCase {
    std::vector<std::string> args;
    std::vector<std::string> after;  // argv[1..] once parsed
  };
  const WipeCase cases[] = {
      {{"-l", "scott/tiger@db", "emp"}, {"-l", "xxxxxxxxxxxxxx", "emp"}},
      {{"-l", "a/b@c", "-l", "d/e@f", "t"}, {"-l", "xxxxx", "-l", "xxxxx", "t"}},
      // A refused value is wiped too.
      {{"-l", k128, "emp"}, {"-l", std::string(128, 'x'), "emp"}},
  };
  for (const WipeCase& c : cases) {
    Parse p(c.args);
    std::vector<std::string> rest(p.storage.begin() + 1, p.storage.end());
    for (std::string& s : rest) s = s.c_str();  // as the process list shows it
    EXPECT_EQ(rest, c.after);
  }
  // The copy keeps the value that was given.
  Parse p({"-l", "scott/tiger@db", "emp"});
  EXPECT_STREQ(accountBuffer, "scott/tiger@db");
}

}  // namespace
