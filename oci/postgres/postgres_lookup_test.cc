// postgres_lookup_test.cc - the lean lookup without a server: which
// statements it answers, the reading of its catalog rows, and the
// dictionary's rows made from them.
#include "oci/postgres/postgres_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using oci::Value;
namespace pg = oci::pg;
using pg::ViewColumn;

TEST(PostgresLookup, AnswersTheSoleTableNameConditionOnly) {
  struct Case {
    const char* sql;
    bool lean;
    const char* name;
  } cases[] = {
      {"select column_name, nullable, data_type, data_length, data_precision, data_scale from "
       "all_tab_columns where table_name = 'ORDERS' order by column_id",
       true, "ORDERS"},
      {"SELECT OWNER,Column_Id FROM All_Tab_Columns WHERE TABLE_NAME='O''K' ORDER BY column_id "
       "asc;",
       true, "O'K"},
      {"select /* why */ owner from all_tab_columns where table_name = 'A\\' -- end\n", true,
       "A\\"},
      {"select owner from all_tab_columns where table_name = ''", true, ""},
      // Anything more or other goes through the view.
      {"select * from all_tab_columns where table_name = 'X'", false, ""},
      {"select owner, count from all_tab_columns where table_name = 'X'", false, ""},
      {"select \"owner\" from all_tab_columns where table_name = 'X'", false, ""},
      {"select owner from all_tab_columns t where table_name = 'X'", false, ""},
      {"select owner from all_tab_columns where table_name = 'X' and owner = 'Y'", false, ""},
      {"select owner from all_tab_columns where table_name = E'X'", false, ""},
      {"select owner from all_tab_columns where table_name = 'X' 'Y'", false, ""},
      {"select owner from all_tab_columns where table_name = 'X' order by owner", false, ""},
      {"select owner from all_tab_columns where table_name = 'X' order by column_id desc", false,
       ""},
      {"select owner from all_tab_columns where table_name = 'X'; select 1", false, ""},
      {"select owner from all_tab_columns where (table_name = 'X')", false, ""},
      {"select owner from all_tab_columns where table_name = 'X", false, ""},
      {"select owner from x.all_tab_columns where table_name = 'X'", false, ""},
  };
  for (const Case& c : cases) {
    pg::Lookup l;
    EXPECT_EQ(pg::readLookup(c.sql, l), c.lean) << c.sql;
    if (c.lean) {
      EXPECT_EQ(l.name, c.name) << c.sql;
    }
  }
  static const char kNul[] = "select owner from all_tab_columns where table_name = 'A\0B'";
  const std::string nul(kNul, sizeof kNul - 1);
  pg::Lookup l;
  EXPECT_FALSE(pg::readLookup(nul, l));
  ASSERT_TRUE(pg::readLookup("select data_scale, owner, column_id from all_tab_columns "
                             "where table_name = 'T' order by column_id", l));
  EXPECT_EQ(l.columns, (std::vector<ViewColumn>{ViewColumn::DataScale, ViewColumn::Owner,
                                                 ViewColumn::ColumnId}));
  EXPECT_TRUE(l.ordered);
}

TEST(PostgresLookup, CandidatesAreTheNameAndItsAsciiLowerCase) {
  std::string exact, lowered;
  pg::lookupCandidates("ORDERS_\xc3\x89t\xc3\xa9", exact, lowered);
  EXPECT_EQ(exact, "ORDERS_\xc3\x89t\xc3\xa9");
  EXPECT_EQ(lowered, "orders_\xc3\x89t\xc3\xa9");
}

TEST(PostgresLookup, CatalogRowsThatDoNotParseAreRefused) {
  struct Case {
    const char* fields[pg::kCatalogColumns];
    bool ok;
  } cases[] = {
      {{"public", "orders", "order_id", "1", "1700", "655366", "-1", "t"}, true},
      {{"public", "orders", "c", "1", "1083", "-1", "8", "f"}, true},
      {{nullptr, "orders", "c", "1", "23", "-1", "4", "f"}, false},
      {{"public", "orders", "c", "x", "23", "-1", "4", "f"}, false},
      {{"public", "orders", "c", "0", "23", "-1", "4", "f"}, false},
      {{"public", "orders", "c", "1", "-23", "-1", "4", "f"}, false},
      {{"public", "orders", "c", "1", "23", "99999999999", "4", "f"}, false},
      {{"public", "orders", "c", "1", "23", "-1", "40000", "f"}, false},
      {{"public", "orders", "c", "1", "23", "-1", "4", "x"}, false},
      {{"public", "orders", "c", "1", "23", "", "4", "t"}, false},
      {{"public", "orders", "c", "1", "23", "-1", "4", nullptr}, false},
  };
  for (const Case& c : cases) {
    pg::CatalogRow row;
    EXPECT_EQ(pg::readCatalogRow(c.fields, row), c.ok) << c.fields[3] << " " << c.fields[5];
  }
  pg::CatalogRow row;
  ASSERT_TRUE(pg::readCatalogRow(cases[0].fields, row));
  EXPECT_EQ(row.attnum, 1);
  EXPECT_EQ(row.typid, 1700u);
  EXPECT_EQ(row.typmod, 655366);
  EXPECT_TRUE(row.notNull);
  EXPECT_FALSE(row.typeUnnamed);  // numeric: the type table names it
  ASSERT_TRUE(pg::readCatalogRow(cases[1].fields, row));
  EXPECT_TRUE(row.typeUnnamed);  // time: its name comes from the type query
  const char* system[] = {"pg_catalog", "pg_class", "oid", "1", "26", "-1", "4", "t"};
  ASSERT_TRUE(pg::readCatalogRow(system, row));
  EXPECT_TRUE(row.viewOnly);
}

// The second query is asked only for types the type table does not name,
// each pair of type id and modifier once; its answers go to every row of
// their pair, and a pair left unanswered (the type went meanwhile) leaves
// the statement to the view.
TEST(PostgresLookup, TypesOutsideTheTypeTableAreAskedForOnce) {
  const char* rows[][pg::kCatalogColumns] = {
      {"public", "t", "a", "1", "23", "-1", "4", "f"},      // integer: named
      {"public", "t", "b", "2", "1083", "3", "8", "f"},     // time(3)
      {"public", "t", "c", "3", "1083", "-1", "8", "f"},    // time
      {"public", "t", "d", "4", "1083", "3", "8", "t"},     // time(3) again
      {"public", "t", "e", "5", "90001", "-1", "4", "f"},   // a domain
  };
  std::vector<pg::CatalogRow> catalog(5);
  for (size_t i = 0; i < catalog.size(); ++i) ASSERT_TRUE(pg::readCatalogRow(rows[i], catalog[i]));
  std::string ids, mods;
  ASSERT_TRUE(pg::typeQueryInputs(catalog, ids, mods));
  EXPECT_EQ(ids, "{1083,1083,90001}");
  EXPECT_EQ(mods, "{-1,3,-1}");
  EXPECT_FALSE(pg::typeQueryInputs({catalog[0]}, ids, mods));
  EXPECT_EQ(ids, "");

  struct Answer {
    const char* fields[pg::kTypeColumns];
    bool ok;
  } answers[] = {
      {{"1083", "3", "TIME(3) WITHOUT TIME ZONE", "f"}, true},
      {{"1083", "-1", "TIME WITHOUT TIME ZONE", "f"}, true},
      {{"90001", "-1", "NUMERIC(5,0)", "t"}, true},
      {{"77", "-1", nullptr, "t"}, true},  // no name, left to the view
      {{"77", "-1", nullptr, "f"}, false},  // no name for a type not left to it
      {{nullptr, "-1", "X", "f"}, false},
      {{"1042", "x", "X", "f"}, false},
      {{"1042", "14", "X", nullptr}, false},
      {{"1042", "14", "X", "yes"}, false},
      {{"-5", "14", "X", "f"}, false},
  };
  std::vector<pg::TypeAnswer> read;
  for (const Answer& a : answers) {
    pg::TypeAnswer t;
    EXPECT_EQ(pg::readTypeAnswer(a.fields, t), a.ok) << a.fields[0];
    if (a.ok) read.push_back(t);
  }
  std::vector<pg::CatalogRow> partial = catalog;
  EXPECT_EQ(pg::applyTypes(partial, {read[0], read[1]}), pg::TypesApplied::Missing);
  EXPECT_EQ(partial[1].otherName, "");  // left as it was
  ASSERT_EQ(pg::applyTypes(catalog, {read[2], read[0], read[1]}), pg::TypesApplied::Applied);
  EXPECT_EQ(catalog[1].otherName, "TIME(3) WITHOUT TIME ZONE");
  EXPECT_EQ(catalog[3].otherName, "TIME(3) WITHOUT TIME ZONE");
  EXPECT_EQ(catalog[2].otherName, "TIME WITHOUT TIME ZONE");
  EXPECT_EQ(catalog[0].otherName, "");
  EXPECT_FALSE(catalog[1].viewOnly);
  EXPECT_TRUE(catalog[4].viewOnly);
}

// An answer that does not fit the question (a pair named twice, a pair
// not asked for) is no reply to trust; char(n) with its length is the
// type table's own and is not asked for.
TEST(PostgresLookup, TypeAnswersThatDoNotFitTheQuestionAreRefused) {
  const char* row[pg::kCatalogColumns] = {"public", "t", "b", "1", "1015", "14", "-1", "f"};
  std::vector<pg::CatalogRow> catalog(1);
  ASSERT_TRUE(pg::readCatalogRow(row, catalog[0]));
  pg::TypeAnswer a{1015, 14, "A[]", false}, b{1015, 14, "B[]", false}, c{4242, -1, "X", false};
  std::vector<pg::CatalogRow> twice = catalog, extra = catalog;
  EXPECT_EQ(pg::applyTypes(twice, {a, b}), pg::TypesApplied::Damaged);
  EXPECT_EQ(twice[0].otherName, "");
  EXPECT_EQ(pg::applyTypes(extra, {a, c}), pg::TypesApplied::Damaged);
  const char* character[pg::kCatalogColumns] = {"public", "t", "c", "2", "1042", "7", "-1", "f"};
  pg::CatalogRow r;
  ASSERT_TRUE(pg::readCatalogRow(character, r));
  EXPECT_FALSE(r.typeUnnamed);
}

// A catalog row of a column (no type name: the type table names it).
pg::CatalogRow column(const char* owner, const char* rel, const char* att, int attnum,
                      unsigned typid, int typmod, bool notNull) {
  pg::CatalogRow r;
  r.owner = owner;
  r.relname = rel;
  r.attname = att;
  r.attnum = attnum;
  r.typid = typid;
  r.typmod = typmod;
  r.typlen = -1;
  r.notNull = notNull;
  return r;
}

std::string show(const std::vector<std::vector<Value>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (const Value& v : row) {
      out += v.kind == Value::Null      ? "-"
             : v.kind == Value::Integer ? "#" + std::to_string(v.integer)
                                        : v.bytes;
      out += ' ';
    }
    out += '\n';
  }
  return out;
}

// The view's numbering and order: the columns of each reported owner
// counted in column-number order (dropped columns leave gaps in attnum),
// names that do not report as the one looked for left out.
TEST(PostgresLookup, RowsAsTheViewNumbersAndOrdersThem) {
  const std::vector<pg::CatalogRow> catalog = {
      column("sales", "dup", "s_when", 4, 1082, -1, false),
      column("sales", "dup", "s_id", 1, 23, -1, true),
      column("archive", "dup", "a_id", 1, 20, -1, false),
      column("archive", "dup", "a_note", 3, 25, -1, true),
      column("sales", "Dup", "other", 1, 23, -1, false),
      column("Mixed", "dup", "x", 2, 1043, 14, false),
  };
  pg::Lookup l;
  ASSERT_TRUE(pg::readLookup("select owner, column_name, data_type, data_length, data_precision, "
                             "data_scale, nullable, column_id from all_tab_columns "
                             "where table_name = 'DUP'",
                             l));
  EXPECT_EQ(show(pg::lookupRows(l, catalog)),
            "ARCHIVE A_ID NUMBER #22 #19 #0 Y #1 \n"
            "ARCHIVE A_NOTE CLOB #4000 - - N #2 \n"
            "Mixed X VARCHAR2 #10 - - Y #1 \n"
            "SALES S_ID NUMBER #22 #10 #0 N #1 \n"
            "SALES S_WHEN DATE #7 - - Y #2 \n");
  ASSERT_TRUE(pg::readLookup("select owner, column_id from all_tab_columns "
                             "where table_name = 'DUP' order by column_id",
                             l));
  EXPECT_EQ(show(pg::lookupRows(l, catalog)),
            "ARCHIVE #1 \nMixed #1 \nSALES #1 \nARCHIVE #2 \nSALES #2 \n");
  // "abc" and "ABC" of one schema both report as ABC: one count.
  const std::vector<pg::CatalogRow> twins = {
      column("public", "ABC", "b", 1, 23, -1, false),
      column("public", "abc", "a", 2, 23, -1, false),
  };
  ASSERT_TRUE(pg::readLookup("select table_name, column_name, column_id from all_tab_columns "
                             "where table_name = 'ABC'",
                             l));
  EXPECT_EQ(show(pg::lookupRows(l, twins)), "ABC B #1 \nABC A #2 \n");
}

TEST(PostgresLookup, ColumnsDescribedAsTheViewsColumns) {
  pg::Lookup l;
  ASSERT_TRUE(pg::readLookup("select owner, data_type, data_length, nullable from all_tab_columns "
                             "where table_name = 'X'",
                             l));
  const std::vector<oci::ColumnInfo> cols = pg::lookupColumns(l, 4);
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[0].name, "OWNER");
  EXPECT_EQ(cols[0].type, SQLT_CHR);
  EXPECT_EQ(cols[0].size, 512);
  EXPECT_EQ(cols[1].size, 4000);
  EXPECT_EQ(cols[2].type, SQLT_NUM);
  EXPECT_EQ(cols[2].precision, 10);
  EXPECT_EQ(cols[3].name, "NULLABLE");
  EXPECT_EQ(cols[3].size, 4);
}

}  // namespace
