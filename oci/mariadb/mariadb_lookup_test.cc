// mariadb_lookup_test.cc - the lean lookup without a server: which
// statements of this dialect it answers, its query's candidate names, the
// reading of its catalog rows, and the dictionary's rows made from them.
// The type table against the server's SQL, and the lean lookup against
// the dictionary's query, are in tests/mariadb.
#include "oci/mariadb/mariadb_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci/mariadb/mariadb_dictionary.h"

namespace {

using oci::Value;
using oci::ViewColumn;
using oci::ViewLookup;
namespace my = oci::my;

TEST(MariadbLookup, AnswersTheToolsStatementInThisDialect) {
  struct Case {
    const char* sql;
    bool lean;
    const char* name;
  } cases[] = {
      {"select column_name, nullable, data_type, data_length, data_precision, data_scale from "
       "all_tab_columns where table_name = 'ORDERS' order by column_id",
       true, "ORDERS"},
      // A backslash is an ordinary character of the literal (NO_BACKSLASH_ESCAPES).
      {"select owner from all_tab_columns where table_name = 'A\\'", true, "A\\"},
      {"select owner from all_tab_columns # why\nwhere table_name = 'O''K' -- end\n", true,
       "O'K"},
      // A comment the server runs, a quoted column and a LIMIT are the
      // dictionary's.
      {"select owner from all_tab_columns where table_name = 'X' /*! , 1 */", false, ""},
      {"select /*M!100000 owner, */ owner from all_tab_columns where table_name = 'X'", false,
       ""},
      {"select `owner` from all_tab_columns where table_name = 'X'", false, ""},
      {"select owner from all_tab_columns where table_name = \"X\"", false, ""},
      {"select owner from all_tab_columns where table_name = 'X' limit 5", false, ""},
      {"select owner from `all_tab_columns` where table_name = 'X'", false, ""},
  };
  for (const Case& c : cases) {
    ViewLookup l;
    EXPECT_EQ(my::readLookup(c.sql, l), c.lean) << c.sql;
    if (c.lean) {
      EXPECT_EQ(l.name, c.name) << c.sql;
    }
  }
}

TEST(MariadbLookup, QueryAsksForEachCandidateNameAsALiteral) {
  struct Case {
    const char* name;
    std::vector<std::string> literals;  // each candidate's literal, in order
  } cases[] = {
      {"ORDERS", {"'ORDERS'", "'orders'"}},
      // A name with a small letter is reported only as stored.
      {"Mixed", {"'Mixed'"}},
      {"123", {"'123'"}},
      {"O'NEIL", {"'O''NEIL'", "'o''neil'"}},
      {"CAF\xc3\xa9", {"'CAF\xc3\xa9'", "'caf\xc3\xa9'"}},
  };
  for (const Case& c : cases) {
    const std::string q = my::lookupQuery(c.name);
    size_t branches = 0;
    for (size_t at = q.find("FROM information_schema.COLUMNS"); at != std::string::npos;
         at = q.find("FROM information_schema.COLUMNS", at + 1))
      ++branches;
    EXPECT_EQ(branches, c.literals.size()) << q;
    for (const std::string& lit : c.literals) {
      EXPECT_NE(q.find("TABLE_NAME = " + lit + " AND CAST(TABLE_NAME AS BINARY) = CAST(" + lit),
                std::string::npos)
          << q;
    }
    EXPECT_NE(q.find(" LIMIT " + std::to_string(my::kLookupRowLimit + 1)), std::string::npos);
  }
}

// A catalog row from its ten fields (null for NULL).
bool read(std::vector<const char*> f, my::CatalogRow& row) {
  const char* fields[my::kCatalogColumns];
  unsigned long lengths[my::kCatalogColumns];
  for (int k = 0; k < my::kCatalogColumns; ++k) {
    fields[k] = f[static_cast<size_t>(k)];
    lengths[k] = fields[k] != nullptr ? std::string(fields[k]).size() : 0;
  }
  return my::readCatalogRow(fields, lengths, row);
}

TEST(MariadbLookup, CatalogRowsThatDoNotParseAreRefused) {
  my::CatalogRow row;
  ASSERT_TRUE(read({"shop", "orders", "id", "1", "int", "NO", nullptr, "10", "0", nullptr}, row));
  EXPECT_EQ(row.position, 1);
  EXPECT_TRUE(row.notNull);
  EXPECT_FALSE(row.facts.hasOctets);
  EXPECT_EQ(row.facts.numericPrecision, 10);
  const std::vector<std::vector<const char*>> damaged = {
      {nullptr, "orders", "id", "1", "int", "NO", nullptr, "10", "0", nullptr},
      {"shop", "orders", nullptr, "1", "int", "NO", nullptr, "10", "0", nullptr},
      {"shop", "orders", "id", nullptr, "int", "NO", nullptr, "10", "0", nullptr},
      {"shop", "orders", "id", "1", nullptr, "NO", nullptr, "10", "0", nullptr},
      {"shop", "orders", "id", "x1", "int", "NO", nullptr, "10", "0", nullptr},
      {"shop", "orders", "id", "-1", "int", "NO", nullptr, "10", "0", nullptr},
      {"shop", "orders", "id", "1", "int", "no", nullptr, "10", "0", nullptr},
      {"shop", "orders", "id", "1", "int", "", nullptr, "10", "0", nullptr},
      {"shop", "orders", "id", "1", "int", "NO", "", "10", "0", nullptr},
      {"shop", "orders", "id", "1", "int", "NO", nullptr, "1 0", "0", nullptr},
      {"shop", "orders", "id", "1", "int", "NO", nullptr, "10", "0", "9999999999999999999"},
  };
  for (const auto& f : damaged) {
    my::CatalogRow r;
    EXPECT_FALSE(read(f, r)) << (f[3] ? f[3] : "-") << " " << (f[5] ? f[5] : "-");
  }
}

TEST(MariadbLookup, RowsOfTheReportedNameInTheDictionarysOrder) {
  // Two databases' ORDERS (the server lists them in its order), a table
  // whose stored name has capitals and so is reported as stored.  Owners
  // come in name order (byte order: "Archive" before "SALES"), within one
  // column position when ordered by it.
  std::vector<my::CatalogRow> catalog;
  const std::vector<std::vector<const char*>> rows = {
      {"sales", "orders", "b", "2", "varchar", "YES", "40", nullptr, nullptr, nullptr},
      {"sales", "orders", "a", "1", "decimal", "NO", nullptr, "12", "2", nullptr},
      {"Archive", "orders", "x", "1", "datetime", "YES", nullptr, nullptr, nullptr, "3"},
      {"shop", "Orders", "y", "1", "int", "YES", nullptr, "10", "0", nullptr},
  };
  for (const auto& f : rows) {
    catalog.emplace_back();
    ASSERT_TRUE(read(f, catalog.back()));
  }
  ViewLookup l;
  l.name = "ORDERS";
  l.columns = {ViewColumn::Owner, ViewColumn::ColumnName, ViewColumn::DataType,
               ViewColumn::DataLength, ViewColumn::DataPrecision, ViewColumn::DataScale,
               ViewColumn::Nullable, ViewColumn::ColumnId};
  auto shown = [](const std::vector<std::vector<Value>>& made) {
    std::vector<std::string> out;
    for (const auto& r : made) {
      std::string s;
      for (const Value& v : r)
        s += (v.kind == Value::Null ? "-" : v.kind == Value::Integer ? std::to_string(v.integer)
                                                                    : v.bytes) +
             std::string(" ");
      out.push_back(s);
    }
    return out;
  };
  std::vector<std::vector<Value>> made;
  ASSERT_TRUE(my::lookupRows(l, catalog, made));
  EXPECT_EQ(shown(made), (std::vector<std::string>{
                             "Archive X TIMESTAMP(3) 11 - 3 Y 1 ",
                             "SALES A NUMBER 22 12 2 N 1 ",
                             "SALES B VARCHAR2 40 - - Y 2 ",
                         }));
  l.ordered = true;
  ASSERT_TRUE(my::lookupRows(l, catalog, made));
  EXPECT_EQ(shown(made), (std::vector<std::string>{
                             "Archive X TIMESTAMP(3) 11 - 3 Y 1 ",
                             "SALES A NUMBER 22 12 2 N 1 ",
                             "SALES B VARCHAR2 40 - - Y 2 ",
                         }));
  // Within one position by name, whatever order the server gave.
  std::swap(catalog[1], catalog[2]);
  ASSERT_TRUE(my::lookupRows(l, catalog, made));
  EXPECT_EQ(shown(made)[0], "Archive X TIMESTAMP(3) 11 - 3 Y 1 ");
  // A user's table hides a system schema's of its name.
  catalog[3].owner = "information_schema";
  catalog[3].table = "orders";
  ASSERT_TRUE(my::lookupRows(l, catalog, made));
  EXPECT_EQ(made.size(), 3u);
  for (size_t i = 0; i < 3; ++i) catalog[i].owner = "performance_schema";
  ASSERT_TRUE(my::lookupRows(l, catalog, made));
  EXPECT_EQ(made.size(), 4u) << "system relations alone are listed";
  // A type the C++ leaves to the server's SQL sends the whole lookup there.
  catalog[0].facts.dataType = "varchar ";
  EXPECT_FALSE(my::lookupRows(l, catalog, made));
}

}  // namespace
