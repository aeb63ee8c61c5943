/*
 * args.cc - owns the driver's command-line state and its parser: the
 * options, the table name and the describe query built from it; see
 * args.h.
 */
#include "driver/args.h"

#include <cstring>

int fullMode = 1;
int headerWanted = 0;
char *accountString = nullptr;
char accountBuffer[ACCOUNT_BUFFER_SIZE];

/* The describe query around the quoted name; the six select-list
 * positions are read by the report in this order. */
static const char queryHead[] =
    "select column_name, nullable, data_type, data_length, data_precision, data_scale"
    " from all_tab_columns where table_name = '";
static const char queryTail[] = "' order by column_id";

/*
 * Copies src into dst (size bytes) with its terminating NUL.  Returns 0,
 * or -1 when src is size bytes long or longer; dst is then left as an
 * empty string, nothing is cut.
 */
static int copyBounded(char *dst, const char *src, size_t size) {
  size_t length = strlen(src);
  if (length >= size) {
    dst[0] = '\0';
    return -1;
  }
  memcpy(dst, src, length + 1);
  return 0;
}

/* Turns the letters a to z of s into capitals in place; every other byte,
 * those above 127 included, stays as it is, whatever the locale. */
static void upperCase(char *s) {
  for (; *s != '\0'; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

/*
 * Writes the describe query for name into queryText (QUERY_TEXT_SIZE
 * bytes).  The name goes into one string literal with each single quote
 * doubled; that is the only byte that can end such a literal in the
 * engines we speak to (backslash is an ordinary character in their
 * standard string literals, and argv cannot hold a NUL), so no name can
 * change the statement.  Returns 0, or -1 when the query would not fit
 * (it always does for a name shorter than TABLE_NAME_SIZE); queryText is
 * then an empty string.
 */
static int buildQuery(const char *name, char *queryText) {
  size_t at = 0;
  size_t headLength = sizeof queryHead - 1;
  size_t tailLength = sizeof queryTail - 1;
  memcpy(queryText, queryHead, headLength);
  at = headLength;
  for (const char *p = name; *p != '\0'; ++p) {
    size_t need = (*p == '\'') ? 2 : 1;
    if (at + need + tailLength + 1 > QUERY_TEXT_SIZE) {
      queryText[0] = '\0';
      return -1;
    }
    queryText[at++] = *p;
    if (*p == '\'') queryText[at++] = '\'';
  }
  memcpy(queryText + at, queryTail, tailLength + 1);
  return 0;
}

/* Overwrites the bytes of an argument with 'x', keeping its length. */
static void wipeArgument(char *arg) { memset(arg, 'x', strlen(arg)); }

int parseArguments(int argc, char **argv, char *tableName, char *queryText) {
  int haveTable = 0;
  if (argc < 2) return -1;
  for (int i = 1; i < argc; ++i) {
    char *arg = argv[i];
    if (strcmp(arg, "-l") == 0) {
      if (i + 1 >= argc) return -1;
      char *value = argv[++i];
      int fits = copyBounded(accountBuffer, value, ACCOUNT_BUFFER_SIZE);
      wipeArgument(value);
      if (fits != 0) {
        accountString = nullptr;
        return -1;
      }
      accountString = accountBuffer;
    } else if (strcmp(arg, "-h") == 0) {
      headerWanted = 1;
    } else if (strcmp(arg, "-t") == 0) {
      fullMode = 0;
    } else if (strcmp(arg, "-help") == 0) {
      return 1;
    } else {
      if (copyBounded(tableName, arg, TABLE_NAME_SIZE) != 0) return -1;
      upperCase(tableName);
      if (buildQuery(tableName, queryText) != 0) return -1;
      haveTable = 1;
    }
  }
  return haveTable ? 0 : -1;
}

void resetArguments(void) {
  fullMode = 1;
  headerWanted = 0;
  accountString = nullptr;
  memset(accountBuffer, 0, sizeof accountBuffer);
}
