// mariadb_lookup_test.cc - the lean lookup and the type table against a
// real server: the type table's generated SQL gives, for a table of
// catalog facts covering every row of the README's type table, what its
// C++ mapping gives; and the lean lookup gives the same columns, rows and
// values as the dictionary's query, for every account, within the
// server's own privilege rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oci/engine.h"
#include "oci/mariadb/mariadb_lookup.h"
#include "tests/mariadb/my_facts.h"
#include "tests/engine_rules.h"
#include "tests/engine_session.h"

namespace {

using oci::ColumnInfo;
using oci::Cursor;
using oci::ErrorRecord;
using oci::Session;
using oci::Step;
using oci::Value;
namespace my = oci::my;

// A statement's describe, nullability included, and rows.
using enginetest::Answer;

Answer answer(Session& s, const std::string& sql) {
  return enginetest::answer(s, sql, true);
}

// One column's catalog facts; -1 is NULL.
struct FactCase {
  const char* dataType;
  long long octets, numericPrecision, numericScale, datetimePrecision;
};

std::string sqlNumber(long long n) {
  return n < 0 ? "CAST(NULL AS UNSIGNED)" : "CAST(" + std::to_string(n) + " AS UNSIGNED)";
}

TEST(MariadbTypeTable, GeneratedSqlAgreesWithTheCppMapping) {
  MY_REQUIRE_SERVER();
  auto s = enginetest::mustLogin("scott", mytest::facts().scottPassword, mytest::sid());
  ASSERT_TRUE(s);
  // Facts as information_schema gives them for each README row, and names
  // the table has no row for (inet6, geometry, a type in capitals, which
  // the server's comparison matches without case).
  const FactCase cases[] = {
      {"tinyint", -1, 3, 0, -1},        {"smallint", -1, 5, 0, -1},
      {"mediumint", -1, 8, 0, -1},      {"int", -1, 10, 0, -1},
      {"bigint", -1, 20, 0, -1},        {"decimal", -1, 12, 2, -1},
      {"float", -1, 12, -1, -1},        {"double", -1, 22, -1, -1},
      {"char", 40, -1, -1, -1},         {"varchar", 160, -1, -1, -1},
      {"enum", 6, -1, -1, -1},          {"set", 8, -1, -1, -1},
      {"binary", 4, -1, -1, -1},        {"varbinary", 30, -1, -1, -1},
      {"bit", -1, 12, -1, -1},          {"bit", -1, -1, -1, -1},
      {"uuid", -1, -1, -1, -1},         {"tinytext", 255, -1, -1, -1},
      {"text", 65535, -1, -1, -1},      {"mediumtext", 16777215, -1, -1, -1},
      {"longtext", 4294967295LL, -1, -1, -1}, {"json", 4294967295LL, -1, -1, -1},
      {"tinyblob", 255, -1, -1, -1},    {"blob", 65535, -1, -1, -1},
      {"mediumblob", 16777215, -1, -1, -1}, {"longblob", 4294967295LL, -1, -1, -1},
      {"date", -1, -1, -1, -1},         {"datetime", -1, -1, -1, 0},
      {"datetime", -1, -1, -1, 3},      {"datetime", -1, -1, -1, -1},
      {"timestamp", -1, -1, -1, 6},     {"timestamp", -1, -1, -1, 0},
      {"time", -1, -1, -1, 0},          {"time", -1, -1, -1, 2},
      {"year", -1, -1, -1, -1},         {"inet6", 39, -1, -1, -1},
      {"geometry", -1, -1, -1, -1},     {"point", 0, -1, -1, -1},
      {"INT", -1, 10, 0, -1},           {"Varchar", 12, -1, -1, -1},
  };
  std::string facts;
  int i = 0;
  for (const FactCase& c : cases) {
    facts += std::string(facts.empty() ? "" : " UNION ALL ") + "SELECT " + std::to_string(i++) +
             " AS i, '" + c.dataType + "' AS DATA_TYPE, " + sqlNumber(c.octets) +
             " AS CHARACTER_OCTET_LENGTH, " + sqlNumber(c.numericPrecision) +
             " AS NUMERIC_PRECISION, " + sqlNumber(c.numericScale) + " AS NUMERIC_SCALE, " +
             sqlNumber(c.datetimePrecision) + " AS DATETIME_PRECISION";
  }
  const Answer a =
      answer(*s, "select " + my::typeColumnsSql() + " from (" + facts + ") c order by c.i");
  ASSERT_EQ(a.rows.size(), sizeof cases / sizeof cases[0]);
  for (size_t k = 0; k < a.rows.size(); ++k) {
    const FactCase& c = cases[k];
    my::ColumnFacts f;
    f.dataType = c.dataType;
    f.hasOctets = c.octets >= 0;
    f.octets = c.octets;
    f.hasNumericPrecision = c.numericPrecision >= 0;
    f.numericPrecision = c.numericPrecision;
    f.hasNumericScale = c.numericScale >= 0;
    f.numericScale = c.numericScale;
    f.hasDatetimePrecision = c.datetimePrecision >= 0;
    f.datetimePrecision = c.datetimePrecision;
    my::DictionaryType t;
    ASSERT_TRUE(my::dictionaryType(f, t)) << c.dataType;
    auto number = [](bool has, long long n) {
      return has ? std::to_string(Value::Integer) + ":" + std::to_string(n)
                 : std::to_string(Value::Null) + ":";
    };
    const std::string fromCpp = std::to_string(Value::Text) + ":" + t.dataType + " | " +
                                number(t.hasLength, t.length) + " | " +
                                number(t.hasPrecision, t.precision) + " | " +
                                number(t.hasScale, t.scale) + " | ";
    EXPECT_EQ(a.rows[k], fromCpp) << c.dataType << " case " << k;
  }
  // A type name the C++ would have to compare and upper-case as the
  // server's collation does is left to the server.
  for (const char* odd : {"int ", "typ\xc3\xa9", "", "a-b"}) {
    my::ColumnFacts f;
    f.dataType = odd;
    my::DictionaryType t;
    EXPECT_FALSE(my::dictionaryType(f, t)) << odd;
  }
}

// The lean lookup against the dictionary's query: the same statement,
// once as the tool sends it and once with a LIMIT after it, which the
// lean lookup does not take and the dictionary answers with its query
// narrowed to the same two names.
TEST(MariadbLookup, SameAnswerAsTheDictionary) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  // Tables of every kind and privilege of the fixture, a name in two
  // databases, names with capitals and without, a keyword, a non-ASCII
  // name (reported with its a to z upper-cased), information_schema's
  // own COLUMNS and the mysql database's USER (which reader cannot see),
  // and names that are nowhere.
  enginetest::LookupForms forms;
  forms.tables = {"ORDERS",     "TYPES_T",    "DUP_TABLE", "WIDE_T",
                  "MIXED_TABLE", "Mixed",     "MIXED",     "SELECT",
                  "CAF\xc3\xa9", "KINDS_VIEW", "KINDS_SEQ", "SECRET_T",
                  "COLPRIV_T",  "COLUMNS",    "USER",      "NO_SUCH_ONE",
                  "O'NEIL",     "back\\slash"};
  // Without ORDER BY the statement leaves the order open (the lean lookup
  // gives owners in name order); ties in COLUMN_ID (one name in two
  // databases) may come in either order from the server's sort.
  forms.orders = {"", " order by column_id"};
  forms.unordered = {"DUP_TABLE"};
  forms.asDictionary = [](const std::string& condition, const std::string& order) {
    return condition + order + " limit 100000";
  };
  forms.withNullable = true;
  // How often the general log (every statement) holds the lean query.
  auto leanQueries = [] {
    const std::string log = mytest::serverLogs();
    const std::string lean = "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION";
    size_t n = 0;
    for (size_t at = log.find(lean); at != std::string::npos; at = log.find(lean, at + 1)) ++n;
    return n;
  };
  const size_t leanBefore = leanQueries();
  for (const char* user : {"scott", "reader"}) {
    auto s = enginetest::mustLogin(
        user, std::string(user) == "scott" ? f.scottPassword : f.readerPassword, mytest::sid());
    ASSERT_TRUE(s);
    SCOPED_TRACE(std::string("as ") + user);
    enginetest::expectLeanLookupAnswersAsTheDictionary(*s, forms);
  }
  // The lean query did run, not only the dictionary's under two forms.
  EXPECT_GE(leanQueries(), leanBefore + forms.tables.size());
}

}  // namespace
