// oci_tokens_test.cc - the shared view-reference rewrite over hand-made
// tokens: which references are replaced, which alias each gets, when the
// query is narrowed to one name, and that other text is kept as it was.
#include "oci/oci_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using oci::SqlToken;
using oci::TokenKind;

// A plain scanner for the test: blanks, words, '...' strings, "..."
// quoted names, /* */ comments, and single punctuation.
std::vector<SqlToken> tokens(const std::string& s) {
  // Each pass takes at least one character and pushes one token, so the tokens cover the text
  // without gaps or overlaps.
  std::vector<SqlToken> out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t b = i;
    const char c = s[i];
    TokenKind kind = TokenKind::Punct;
    if (c == ' ') {
      while (i < s.size() && s[i] == ' ') ++i;
      kind = TokenKind::Space;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      i = s.find("*/", i + 2);
      i = i == std::string::npos ? s.size() : i + 2;
      kind = TokenKind::Comment;
    } else if (c == '\'' || c == '"') {
      // Doubled quotes are not joined: 'a''b' comes out as two String tokens, so cases here keep
      // to literals without inner quotes.
      i = s.find(c, i + 1);
      i = i == std::string::npos ? s.size() : i + 1;
      kind = c == '\'' ? TokenKind::String : TokenKind::Quoted;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
      // Digits are not word characters here; each one becomes a Punct token of its own.
      while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z') ||
                              s[i] == '_'))
        ++i;
      kind = TokenKind::Word;
    } else {
      ++i;
    }
    out.push_back({kind, b, i});
  }
  return out;
}

// Only WHERE and ORDER are known to follow a relation, so any other word after the view, JOIN
// included, counts as its alias in these tests.
bool follows(const std::string& sql, const SqlToken& t) {
  return oci::equalsNoCase(sql, t.begin, t.end, "where") ||
         oci::equalsNoCase(sql, t.begin, t.end, "order");
}
std::string query() { return "(Q)"; }
// The literal is echoed in the result, so a case shows both that narrowing happened and which text
// was passed. 'SKIP' plays an engine that cannot narrow, which must lead back to (Q).
std::string named(const std::string& lit) { return lit == "'SKIP'" ? "" : "(Q " + lit + ")"; }

// Initialised by position, so the order must follow the members of ViewQueries; query and
// queryNamed differ in signature, so swapping them would not compile.
const oci::ViewQueries kQueries = {follows, query, named};

std::string rewrite(const std::string& sql) {
  return oci::rewriteViewReferences(sql, tokens(sql), "all_tab_columns", kQueries);
}

// An expected "(Q) all_tab_columns" means the view's own lower-case name was added as the alias,
// even where the input wrote it in mixed case. The comment around the dot checks that neighbours
// are found past tokens that are not significant.
TEST(OciTokens, RewritesUnqualifiedReferencesOnly) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"select * from all_tab_columns", "select * from (Q) all_tab_columns"},
      {"SELECT * FROM All_Tab_Columns", "SELECT * FROM (Q) all_tab_columns"},
      {"select * from all_tab_columns c", "select * from (Q) c"},
      {"select * from all_tab_columns as c", "select * from (Q) as c"},
      {"select * from all_tab_columns \"c\"", "select * from (Q) \"c\""},
      {"select * from sys.all_tab_columns", "select * from sys.all_tab_columns"},
      {"select all_tab_columns.owner from t", "select all_tab_columns.owner from t"},
      {"select * from sys /* x */ . all_tab_columns", "select * from sys /* x */ . all_tab_columns"},
      {"select 'all_tab_columns' from t", "select 'all_tab_columns' from t"},
      {"select * from all_tab_columnsx", "select * from all_tab_columnsx"},
      {"select * from all_tab_columns, all_tab_columns",
       "select * from (Q) all_tab_columns, (Q) all_tab_columns"},
  };
  for (const auto& c : kCases) EXPECT_EQ(rewrite(c.in), c.out) << c.in;
}

// The WHERE clause stays in every expected text: narrowing adds to the condition and does not
// replace it. A double-quoted "T" is a name, not a string, so it gives the full query, as does the
// last case, where only three significant tokens follow the view.
TEST(OciTokens, NarrowsOnASoleTableNameCondition) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"select * from all_tab_columns where table_name = 'T'",
       "select * from (Q 'T') all_tab_columns where table_name = 'T'"},
      {"select * from all_tab_columns where TABLE_NAME='T' order by 1",
       "select * from (Q 'T') all_tab_columns where TABLE_NAME='T' order by 1"},
      {"(select * from all_tab_columns where table_name = 'T')",
       "(select * from (Q 'T') all_tab_columns where table_name = 'T')"},
      {"select * from all_tab_columns where table_name = 'T' and owner = 'O'",
       "select * from (Q) all_tab_columns where table_name = 'T' and owner = 'O'"},
      {"select * from all_tab_columns where table_name = \"T\"",
       "select * from (Q) all_tab_columns where table_name = \"T\""},
      {"select * from all_tab_columns where table_name = 'SKIP'",
       "select * from (Q) all_tab_columns where table_name = 'SKIP'"},
      {"select * from all_tab_columns where table_name =", "select * from (Q) all_tab_columns where table_name ="},
  };
  for (const auto& c : kCases) EXPECT_EQ(rewrite(c.in), c.out) << c.in;
}

}  // namespace
