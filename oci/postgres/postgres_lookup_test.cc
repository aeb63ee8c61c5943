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
      {{"public", "orders", "order_id", "1", "1700", "655366", "-1", "t", nullptr, "f"}, true},
      {{"public", "orders", "c", "1", "1083", "-1", "8", "f", "time without time zone", "f"}, true},
      {{nullptr, "orders", "c", "1", "23", "-1", "4", "f", nullptr, "f"}, false},
      {{"public", "orders", "c", "x", "23", "-1", "4", "f", nullptr, "f"}, false},
      {{"public", "orders", "c", "0", "23", "-1", "4", "f", nullptr, "f"}, false},
      {{"public", "orders", "c", "1", "-23", "-1", "4", "f", nullptr, "f"}, false},
      {{"public", "orders", "c", "1", "23", "99999999999", "4", "f", nullptr, "f"}, false},
      {{"public", "orders", "c", "1", "23", "-1", "40000", "f", nullptr, "f"}, false},
      {{"public", "orders", "c", "1", "23", "-1", "4", "x", nullptr, "f"}, false},
      {{"public", "orders", "c", "1", "23", "", "4", "t", nullptr, "f"}, false},
      {{"public", "orders", "c", "1", "23", "-1", "4", "t", nullptr, "x"}, false},
      {{"public", "orders", "c", "1", "23", "-1", "4", "t", nullptr, nullptr}, false},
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
