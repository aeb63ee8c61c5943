// postgres_lookup_test.cc - the lean lookup and the type table against a
// real server: the type table's generated SQL gives, for every row of the
// README's type table, what its C++ mapping gives; and the lean lookup
// gives the same columns, rows and values as the dictionary view, with
// libpq's pipeline mode and with the plain sequence, within the server's
// own privilege filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "oci/engine.h"
#include "oci/postgres/postgres_libpq.h"
#include "oci/postgres/postgres_lookup.h"
#include "oci/postgres/postgres_type_cases.h"
#include "oci/postgres/postgres_types.h"
#include "tests/engine_rules.h"
#include "tests/postgres/pg_facts.h"

namespace {

using oci::ColumnInfo;
using oci::Cursor;
using oci::ErrorRecord;
using oci::Session;
using oci::Step;
using oci::Value;
namespace pg = oci::pg;

std::unique_ptr<Session> login(const std::string& user, const std::string& password) {
  ErrorRecord err;
  std::unique_ptr<oci::Server> server = oci::attachServer(pgtest::sid(), err);
  std::unique_ptr<Session> s = server ? server->begin(user, password, err) : nullptr;
  EXPECT_TRUE(s) << err.message;
  return s;
}

// A statement's describe and rows.
using enginetest::Answer;

Answer answer(Session& s, const std::string& sql) {
  return enginetest::answer(s, sql, false);
}

TEST(PostgresTypeTable, GeneratedSqlAgreesWithTheCppMappingOnEveryReadmeRow) {
  PG_REQUIRE_SERVER();
  auto s = login("scott", pgtest::facts().scottPassword);
  ASSERT_TRUE(s);
  std::string values;
  for (const pg::TypeCase& c : pg::kReadmeTypes) {
    std::string name;  // as a literal: no quote in any case's name
    name = c.otherName;
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(values.size()) +
              ", " + std::to_string(c.oid) + "::pg_catalog.oid, " + std::to_string(c.typmod) +
              ", " + std::to_string(c.typlen) + "::pg_catalog.int2, '" + name + "'::text)";
  }
  const std::string sql =
      "select " + pg::dictionaryTypeColumns({"v.oid", "v.typmod", "v.typlen", "v.name"}) +
      " from (values " + values + ") v(i, oid, typmod, typlen, name) order by v.i";
  const Answer a = answer(*s, sql);
  ASSERT_EQ(a.rows.size(), sizeof pg::kReadmeTypes / sizeof pg::kReadmeTypes[0]);
  for (size_t i = 0; i < a.rows.size(); ++i) {
    const pg::TypeCase& c = pg::kReadmeTypes[i];
    const pg::DictionaryType t = pg::dictionaryType(c.oid, c.typmod, c.typlen, c.otherName);
    auto number = [](bool has, long n) {
      return has ? std::to_string(Value::Integer) + ":" + std::to_string(n)
                 : std::to_string(Value::Null) + ":";
    };
    const std::string fromCpp = std::to_string(Value::Text) + ":" + t.dataType + " | " +
                                number(true, t.length) + " | " +
                                number(t.hasPrecision, t.precision) + " | " +
                                number(t.hasScale, t.scale) + " | ";
    EXPECT_EQ(a.rows[i], fromCpp) << c.postgres;
    EXPECT_EQ(t.dataType, c.dataType) << c.postgres;
  }
}

// The lean lookup against the view: the same statement, once as the tool
// sends it and once with its condition in parentheses, which the lean
// lookup does not take and the view answers.
TEST(PostgresLookup, SameAnswerAsTheViewWithAndWithoutPipelineMode) {
  PG_REQUIRE_SERVER();
  const pgtest::Facts& f = pgtest::facts();
  // Domains (the view answers those), a name both in information_schema
  // and in a schema of the user's (DOMAINS, TRIGGERS) and one only in
  // information_schema (SCHEMATA).
  enginetest::LookupForms forms;
  forms.tables = {"ORDERS",    "TYPES_T",     "DUP_TABLE",  "MIXED_TABLE",
                  "Mixed",     "WIDE_T",      "KINDS_VIEW", "KINDS_PARTED",
                  "SECRET_T",  "COLPRIV_T",   "KINDS_SEQ",  "PG_NAMESPACE",
                  "SCHEMATA",  "DOMAINS",     "TRIGGERS",   "DOMAINS_T",
                  "NO_SUCH_ONE", "O'NEIL"};
  // Ties in COLUMN_ID (one name in two schemas) may come in either order
  // from the view: the owner decides them here.
  forms.orders = {" order by column_id"};
  forms.unordered = {"DUP_TABLE", "DOMAINS"};
  forms.asDictionary = [](const std::string& condition, const std::string& order) {
    return "(" + condition + ")" + order;
  };
  forms.withNullable = false;
  ASSERT_NE(oci::pqPipeline(), nullptr) << "the installed libpq has no pipeline mode";
  const size_t logBefore = pgtest::serverLog().size();
  for (bool pipeline : {true, false}) {
    oci::pqUsePipeline(pipeline);
    for (const char* user : {"scott", "reader"}) {
      auto s = login(user, std::string(user) == "scott" ? f.scottPassword : f.readerPassword);
      ASSERT_TRUE(s);
      SCOPED_TRACE(std::string("as ") + user + (pipeline ? ", pipelined" : ""));
      enginetest::expectLeanLookupAnswersAsTheDictionary(*s, forms);
    }
  }
  oci::pqUsePipeline(true);
  // The lean query did run (the server logs every statement), not only the
  // view's answer under two forms.
  const std::string log = pgtest::serverLog().substr(logBefore);
  EXPECT_NE(log.find("ANY (ARRAY[$1::pg_catalog.name, $2::pg_catalog.name])"), std::string::npos);
  EXPECT_NE(log.find("SET LOCAL search_path = pg_catalog, pg_temp"), std::string::npos);
  // TYPES_T's types outside the type table were named by the second query.
  EXPECT_NE(log.find("pg_catalog.unnest($1::pg_catalog.oid[])"), std::string::npos);
}

// The second query is one the server answers, with the names the view
// gives (the server's log is shared with the tests running beside this
// one, so the query is asked here by itself).
TEST(PostgresLookup, TypeQueryIsAnsweredByTheServer) {
  PG_REQUIRE_SERVER();
  auto s = login("scott", pgtest::facts().scottPassword);
  ASSERT_TRUE(s);
  std::string sql = pg::typeQuery();
  sql.replace(sql.find("$1"), 2, "'{1083,1186,1083}'");
  sql.replace(sql.find("$2"), 2, "'{-1,-1,3}'");
  const Answer a = answer(*s, sql);
  ASSERT_FALSE(a.columns.empty());
  std::vector<std::string> rows = a.rows;
  std::sort(rows.begin(), rows.end());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0].find("TIME WITHOUT TIME ZONE"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("TIME(3) WITHOUT TIME ZONE"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("INTERVAL"), std::string::npos) << rows[2];
}

}  // namespace
