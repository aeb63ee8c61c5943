// fuzz_args.cc - fuzzing harness of the command line: the input, split at
// NUL bytes into argument words, goes through parseArguments; the result
// must keep every promise of args.h.  A table name is upper-cased, fits
// its buffer and sits in the describe query's one string literal, which
// reads back to exactly that name; the last "-l" value is copied whole
// and every "-l" argument overwritten.  Any broken promise aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/args.h"

namespace {

const char kHead[] =
    "select column_name, nullable, data_type, data_length, data_precision, data_scale"
    " from all_tab_columns where table_name = '";
const char kTail[] = "' order by column_id";

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// The name the query's literal holds, undoing the doubled quotes; the
// statement must be the head, one literal, the tail and nothing else.
std::string literalOf(const char* query) {
  const size_t head = sizeof kHead - 1;
  if (std::strncmp(query, kHead, head) != 0) broken("the query does not begin as it should");
  std::string name;
  const char* p = query + head;
  for (;; ++p) {
    if (*p == '\0') broken("the literal is not closed");
    if (*p == '\'') {
      if (p[1] == '\'') {
        name += '\'';
        ++p;
        continue;
      }
      break;
    }
    name += *p;
  }
  if (std::strcmp(p, kTail) != 0) broken("something follows the literal");
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The words, as the process would get them: NUL-terminated, writable.
  std::vector<std::string> words = {"ketrand"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) words.push_back(word);
  if (words.size() > 64) return 0;
  const std::vector<std::string> given = words;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);

  // Poisoned buffers show any byte the parser should have written and did not.
  char tableName[TABLE_NAME_SIZE];
  char queryText[QUERY_TEXT_SIZE];
  std::memset(tableName, 0x5a, sizeof tableName);
  std::memset(queryText, 0x5a, sizeof queryText);
  resetArguments();
  const int argc = static_cast<int>(words.size());
  const int result = parseArguments(argc, argv.data(), tableName, queryText);
  if (result != 0 && result != 1 && result != -1) broken("a result outside -1, 0, 1");

  // What the parser should have seen: the options in order, the last name.
  int expectTable = -1, expectAccount = -1, help = 0, usage = argc < 2;
  int expectHeader = 0, expectFull = 1;
  std::vector<int> accountArgs;  // every value of "-l" met
  for (int i = 1; i < argc && !help && !usage; ++i) {
    const std::string& a = given[static_cast<size_t>(i)];
    if (a == "-l") {
      if (i + 1 >= argc) {
        usage = 1;
        break;
      }
      expectAccount = ++i;
      accountArgs.push_back(i);
      if (given[static_cast<size_t>(i)].size() >= ACCOUNT_BUFFER_SIZE) usage = 1;
    } else if (a == "-h") {
      expectHeader = 1;
    } else if (a == "-t") {
      expectFull = 0;
    } else if (a == "-help") {
      help = 1;
    } else {
      expectTable = i;
      if (a.size() >= TABLE_NAME_SIZE) usage = 1;
    }
  }
  if (!help && !usage && expectTable < 0) usage = 1;
  const int expected = help ? 1 : usage ? -1 : 0;
  if (result != expected) broken("the result is not what the command line asks for");
  if (result != 0) return 0;

  if (headerWanted != expectHeader || fullMode != expectFull) broken("a flag is wrong");
  std::string upper = given[static_cast<size_t>(expectTable)];
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (std::memchr(tableName, '\0', sizeof tableName) == nullptr) broken("tableName unterminated");
  if (upper != tableName) broken("tableName is not the upper-cased last name");
  if (std::memchr(queryText, '\0', sizeof queryText) == nullptr) broken("queryText unterminated");
  if (literalOf(queryText) != upper) broken("the literal does not hold the name");
  if (expectAccount < 0) {
    if (accountString != nullptr) broken("an account string without -l");
  } else {
    if (accountString != accountBuffer) broken("accountString does not point at its buffer");
    if (given[static_cast<size_t>(expectAccount)] != accountBuffer) broken("the account string is cut");
  }
  for (int i : accountArgs)
    for (const char* p = words[static_cast<size_t>(i)].c_str(); *p != '\0'; ++p)
      if (*p != 'x') broken("a -l argument is not overwritten");
  return 0;
}
