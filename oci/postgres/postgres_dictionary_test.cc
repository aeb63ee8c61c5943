// postgres_dictionary_test.cc - the dictionary rewrite (what is replaced,
// what is left alone, when the catalog query is narrowed) and statement
// sorting.
#include "oci/postgres/postgres_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

namespace pg = oci::pg;

// The rewritten text with the catalog query shown as <D>.
std::string rewritten(const std::string& sql) {
  // A copy of the whole catalog query turns into the mark only where it matches dictionaryQuery()
  // exactly, so a case that expects <D> also proves that the query was not narrowed.
  std::string out = pg::rewriteDictionary(sql);
  const std::string& q = pg::dictionaryQuery();
  // Each pass replaces one copy and searches again from the start, so two rewritten names would
  // show two marks. The loop ends only because the query text is not empty and does not occur
  // inside "<D>".
  for (size_t at; (at = out.find(q)) != std::string::npos;) out.replace(at, q.size(), "<D>");
  return out;
}

// A name without an alias gets all_tab_columns, in lower case, as the alias of the inserted query,
// so a reference such as all_tab_columns.owner still resolves; an alias already there is kept, and
// a keyword such as where or join is not taken for one. PgSession::execute treats changed text as
// a dictionary read and pins the search path, so a mention in a literal, a comment or a longer
// name must come back byte for byte.
TEST(PostgresDictionaryRewrite, ReplacesTheRelationNameOnly) {
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"select column_name from all_tab_columns where owner = 'SCOTT' order by column_id",
       "select column_name from <D> all_tab_columns where owner = 'SCOTT' order by column_id"},
      {"SELECT * FROM ALL_TAB_COLUMNS", "SELECT * FROM <D> all_tab_columns"},
      {"select * from All_Tab_Columns;", "select * from <D> all_tab_columns;"},
      {"select * from all_tab_columns t where t.owner = 'X'", "select * from <D> t where t.owner = 'X'"},
      {"select * from all_tab_columns as t", "select * from <D> as t"},
      {"select * from all_tab_columns \"T\"", "select * from <D> \"T\""},
      {"select * from all_tab_columns\nwhere 1=1", "select * from <D> all_tab_columns\nwhere 1=1"},
      {"select * from all_tab_columns join x on true", "select * from <D> all_tab_columns join x on true"},
      {"select all_tab_columns.owner from all_tab_columns",
       "select all_tab_columns.owner from <D> all_tab_columns"},
      {"select * from sys.all_tab_columns", "select * from sys.all_tab_columns"},
      {"select * from (select 1) x, all_tab_columns", "select * from (select 1) x, <D> all_tab_columns"},
      {"select 'all_tab_columns' from t", "select 'all_tab_columns' from t"},
      {"select 'it''s all_tab_columns' from t", "select 'it''s all_tab_columns' from t"},
      {"select E'\\' all_tab_columns' from t", "select E'\\' all_tab_columns' from t"},
      {"select \"all_tab_columns\" from t", "select \"all_tab_columns\" from t"},
      {"select 1 -- all_tab_columns\n", "select 1 -- all_tab_columns\n"},
      {"select /* a /* all_tab_columns */ all_tab_columns */ 1", "select /* a /* all_tab_columns */ all_tab_columns */ 1"},
      {"select $$all_tab_columns$$, $q$ all_tab_columns $q$", "select $$all_tab_columns$$, $q$ all_tab_columns $q$"},
      {"select my_all_tab_columns, all_tab_columns_x from t", "select my_all_tab_columns, all_tab_columns_x from t"},
      {"select * from all_tab_columns where $1 = 'a'", "select * from <D> all_tab_columns where $1 = 'a'"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rewritten(c.sql), c.expected) << c.sql;
}

// A sole "table_name = '...'" condition narrows the catalog query to that
// name's index keys; any other condition leaves the catalog query whole.
TEST(PostgresDictionaryRewrite, NarrowsOnlyASoleTableNameCondition) {
  // What follows the literal decides: order by, limit, a semicolon or a closing parenthesis still
  // allows narrowing. With "table_name = 'A' or table_name = 'B'", narrowing to 'A' would lose the
  // rows of B. In 'A'' the doubled quote stands for a quote character, so the literal never closes
  // and the query stays whole.
  struct Case {
    const char* sql;
    // Held with its quotes and doubled quotes, as dictionaryQueryNamed is given it: the name O'X
    // is 'O''X' here.
    const char* literal;  // the narrowing name, or null for the whole query
  } cases[] = {
      {"select column_name from all_tab_columns where table_name = 'ORDERS' order by column_id",
       "'ORDERS'"},
      {"select * from all_tab_columns WHERE TABLE_NAME='O''X';", "'O''X'"},
      {"select * from all_tab_columns where table_name = 'T' limit 1", "'T'"},
      {"select (select count(*) from all_tab_columns where table_name = 'T') n", "'T'"},
      {"select * from all_tab_columns where /* c */ table_name = 'T'", "'T'"},
      {"select * from all_tab_columns where table_name = 'A' or table_name = 'B'", nullptr},
      {"select * from all_tab_columns where table_name = 'A' and owner = 'X'", nullptr},
      {"select * from all_tab_columns where table_name = 'A' union select * from t", nullptr},
      {"select * from all_tab_columns where table_name = E'A'", nullptr},
      {"select * from all_tab_columns where table_name = 'A", nullptr},
      {"select * from all_tab_columns where table_name = 'A''", nullptr},
      {"select * from all_tab_columns where table_name = $1", nullptr},
      {"select * from all_tab_columns where table_name <> 'A'", nullptr},
      {"select * from all_tab_columns where owner = 'A'", nullptr},
  };
  for (const Case& c : cases) {
    std::string expected = c.sql;
    // The first lower-case occurrence must be the relation itself. A case that spelled it in
    // capitals would give npos, and replace would throw std::out_of_range.
    const size_t at = expected.find("all_tab_columns");
    expected.replace(at, std::strlen("all_tab_columns"),
                     (c.literal != nullptr ? pg::dictionaryQueryNamed(c.literal)
                                           : pg::dictionaryQuery()) +
                         " all_tab_columns");
    // Compares the full text rather than the marked form, so that a narrowed query and a whole one
    // cannot be confused.
    EXPECT_EQ(pg::rewriteDictionary(c.sql), expected) << c.sql;
  }
  // The alias form keeps the whole query.
  EXPECT_EQ(rewritten("select * from all_tab_columns t where table_name = 'A'"),
            "select * from <D> t where table_name = 'A'");
}

// The first whole word after blanks, comments and opening parentheses decides, so selectx is no
// query. PgSession::execute sends true to declare and false to runDirect, which keeps the whole
// result; an empty text goes there too and ends as ORA-00900.
TEST(PostgresStatements, QueriesOpenCursors) {
  struct Case {
    const char* sql;
    bool cursor;
  } cases[] = {
      {"select 1", true},
      {"  \n SELECT 1", true},
      {"-- note\n/* x */ select 1", true},
      {"((select 1))", true},
      {"WITH x AS (SELECT 1) SELECT * FROM x", true},
      {"values (1), (2)", true},
      {"table orders", true},
      {"show search_path", false},
      {"explain select 1", false},
      {"insert into t values (1)", false},
      {"set x = 1", false},
      {"selectx 1", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pg::opensCursor(c.sql), c.cursor) << c.sql;
}

}  // namespace
