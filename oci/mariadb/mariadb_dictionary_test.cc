// mariadb_dictionary_test.cc - statement sorting and the dictionary
// rewrite.  The catalog query itself runs in the tests of tests/mariadb
// against a real server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci/mariadb/mariadb_dictionary.h"

namespace {

using oci::my::Kind;

// The verdict comes from the first significant token after any opening parentheses, so "(SELECT 1)
// union ..." is a Query, while a lone "(" ends with no verb and is Refused. INTO as a bare word or
// an executable comment refuses the statement wherever it stands; inside a string, a quoted
// identifier or a plain comment, INTO does not count. Two dashes open a comment only before a
// blank, a control character or the end of the text: "1--1" is arithmetic, and "--\tinto" hides
// its INTO.
TEST(MariadbStatements, SortedIntoWhatAReadOnlyLookupRuns) {
  struct Case {
    const char* sql;
    Kind kind;
  } cases[] = {
      {"select 1", Kind::Query},
      {"  (SELECT 1) union (select 2)", Kind::Query},
      {"/* lead */ -- x\n# y\nwith x as (select 1) select * from x", Kind::Query},
      {"values (1), (2)", Kind::Query},
      {"select 'into' as \"into\", `into` from t", Kind::Query},
      {"select 1 -- into outfile", Kind::Query},
      {"show tables", Kind::Show},
      {"DESCRIBE orders", Kind::Show},
      {"desc orders", Kind::Show},
      {"explain select 1", Kind::Show},
      {"", Kind::Empty},
      {"  /* only */ -- a comment\n", Kind::Empty},
      {"insert into t values (1)", Kind::Refused},
      {"update t set a = 1", Kind::Refused},
      {"delete from t", Kind::Refused},
      {"set session transaction read write", Kind::Refused},
      {"set sql_mode = ''", Kind::Refused},
      {"commit", Kind::Refused},
      {"call p()", Kind::Refused},
      {"do sleep(1)", Kind::Refused},
      {"create table t (a int)", Kind::Refused},
      {"lock tables t write", Kind::Refused},
      {"handler t open", Kind::Refused},
      {"analyze select 1", Kind::Refused},
      {"select * from t into outfile '/tmp/x'", Kind::Refused},
      {"select 1 into @x", Kind::Refused},
      {"select 1 /*! into outfile '/tmp/x' */", Kind::Refused},
      {"/*!50000 insert into t values (1) */", Kind::Refused},
      {"select 1 /*M!100000 , 2 */", Kind::Refused},
      {"select 1--1", Kind::Query},
      {"select 1 --\tinto", Kind::Query},
      {"(", Kind::Refused},
      {"'select'", Kind::Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oci::my::classify(c.sql), c.kind) << c.sql;
  }
}

// What the rewrite leaves of a statement once the catalog query that it
// put in place is taken out again (as "<view>").
std::string shape(const std::string& sql) {
  // Only the full catalog query is folded back. A query narrowed by table name has a different
  // FROM and would stay in the result, which is why the cases using this helper filter on owner
  // instead.
  std::string out = oci::my::rewriteDictionary(sql);
  const std::string& view = oci::my::dictionaryQuery();
  // The search restarts from the beginning after each replacement; it ends because "<view>" does
  // not contain the query, so each pass leaves one occurrence fewer.
  for (size_t at; (at = out.find(view)) != std::string::npos;) out.replace(at, view.size(), "<view>");
  return out;
}

TEST(MariadbDictionary, RewriteReplacesOnlyTheView) {
  struct Case {
    const char* sql;
    // Expected text after shape(); a row equal to its sql means that nothing was replaced.
    const char* shape;
  } cases[] = {
      {"select * from all_tab_columns where owner = 'X'",
       "select * from <view> all_tab_columns where owner = 'X'"},
      {"select * from ALL_TAB_COLUMNS t where t.owner = 'X'",
       "select * from <view> t where t.owner = 'X'"},
      {"select all_tab_columns.owner from all_tab_columns order by 1",
       "select all_tab_columns.owner from <view> all_tab_columns order by 1"},
      {"select 'all_tab_columns', `all_tab_columns`, \"all_tab_columns\" from x.all_tab_columns",
       "select 'all_tab_columns', `all_tab_columns`, \"all_tab_columns\" from x.all_tab_columns"},
      {"select 1 -- all_tab_columns\n# all_tab_columns\n/* all_tab_columns */",
       "select 1 -- all_tab_columns\n# all_tab_columns\n/* all_tab_columns */"},
      // A backslash is an ordinary character in a literal: the quote after
      // it ends the literal, and the view after that is replaced.
      {"select '\\' from all_tab_columns", "select '\\' from <view> all_tab_columns"},
      {"select 'it''s' from all_tab_columns", "select 'it''s' from <view> all_tab_columns"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape(c.sql), c.shape) << c.sql;
  }
}

// A name without a to z can also be stored in lower case, so 'ORDERS' asks for ORDERS and orders.
// 'Orders' has small letters and is asked for as it stands; '123' folds to itself, so a second
// branch would only repeat the first.
TEST(MariadbDictionary, ASoleNameConditionNarrowsTheCatalogQuery) {
  struct Case {
    // SQL text with its quotes, as dictionaryQueryNamed expects it.
    const char* literal;
    std::vector<std::string> lookups;  // the names the catalog is asked for
  } cases[] = {
      {"'ORDERS'", {"'ORDERS'", "'orders'"}},
      {"'Orders'", {"'Orders'"}},
      {"'orders'", {"'orders'"}},
      {"'123'", {"'123'"}},
      {"'IT''S'", {"'IT''S'", "'it''s'"}},
      {"'A\\'", {"'A\\'", "'a\\'"}},
  };
  for (const Case& c : cases) {
    const std::string q = oci::my::dictionaryQueryNamed(c.literal);
    size_t branches = 0;
    // Each UNION ALL branch holds this text once. The condition hiding system relations writes
    // "WHERE (o.TABLE_NAME", so it is not counted.
    for (size_t at = 0; (at = q.find("WHERE TABLE_NAME = ", at)) != std::string::npos; ++at) {
      ++branches;
    }
    // With the count fixed here, finding each expected name below also rules out extra lookups.
    EXPECT_EQ(branches, c.lookups.size()) << c.literal;
    for (const std::string& name : c.lookups) {
      EXPECT_NE(q.find("WHERE TABLE_NAME = " + name + " AND CAST(TABLE_NAME AS BINARY) = CAST(" +
                       name + " AS BINARY)"),
                std::string::npos)
          << c.literal << " " << name;
    }
    // The trailing ORDER BY must not prevent the narrowing, and the statement keeps its own
    // condition after the rewrite.
    const std::string sql =
        std::string("select 1 from all_tab_columns where table_name = ") + c.literal +
        " order by column_id";
    EXPECT_EQ(oci::my::rewriteDictionary(sql),
              "select 1 from " + q + " all_tab_columns where table_name = " + c.literal +
                  " order by column_id");
  }
  // Not a sole condition, or not one whole literal: the whole view.
  for (const char* sql : {"select 1 from all_tab_columns where table_name = 'A' or 1 = 1",
                          "select 1 from all_tab_columns where table_name = 'A' 'B'",
                          "select 1 from all_tab_columns where table_name = 'A"}) {
    // The search is case-sensitive, so the statement's own lower-case condition cannot match; only
    // a narrowed branch could.
    EXPECT_EQ(oci::my::rewriteDictionary(sql).find("WHERE TABLE_NAME = "), std::string::npos)
        << sql;
  }
  // The quote after A is not doubled and closes the literal before the text ends, so the result is
  // empty.
  EXPECT_EQ(oci::my::dictionaryQueryNamed("'A' or '1'"), "");
}

}  // namespace
