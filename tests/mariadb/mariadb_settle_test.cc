// mariadb_settle_test.cc - a session settled on the test server with the
// statements the engine uses, for the version the server gives and for
// versions that make it take the two-statement way: each ends read-only,
// a write refused, with the pinned settings in force.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "oci/mariadb/mariadb_client.h"
#include "oci/mariadb/mariadb_session.h"
#include "tests/mariadb/my_facts.h"

namespace {

// A plain client connection as scott, who may write scratch_t: only the
// session's access mode stands in the way.
struct Scott {
  MYSQL* my = nullptr;
  int statements = 0;
  Scott() {
    const mytest::Facts& f = mytest::facts();
    my = mysql_init(nullptr);
    if (my == nullptr) return;
    const unsigned timeout = 30;
    mysql_options(my, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(my, MYSQL_OPT_READ_TIMEOUT, &timeout);
    if (mysql_real_connect(my, f.host.c_str(), "scott", f.scottPassword.c_str(),
                           f.database.c_str(), static_cast<unsigned>(std::atoi(f.port.c_str())),
                           nullptr, 0) == nullptr) {
      ADD_FAILURE() << "scott's connection: " << mysql_error(my);
      mysql_close(my);
      my = nullptr;
    }
  }
  ~Scott() {
    if (my != nullptr) mysql_close(my);
  }
  // Runs sql: 0, or the server's error number.
  unsigned query(const std::string& sql) {
    return mysql_real_query(my, sql.data(), static_cast<unsigned long>(sql.size())) == 0
               ? 0
               : mysql_errno(my);
  }
  // The value of a one-row, one-column query; "" on failure.
  std::string value(const char* sql) {
    std::string v;
    if (query(sql) != 0) return v;
    MYSQL_RES* r = mysql_store_result(my);
    if (r == nullptr) return v;
    MYSQL_ROW row = mysql_fetch_row(r);
    if (row != nullptr && row[0] != nullptr) v = row[0];
    mysql_free_result(r);
    return v;
  }
};

unsigned run(void* context, const std::string& sql) {
  Scott& s = *static_cast<Scott*>(context);
  ++s.statements;
  return s.query(sql);
}

TEST(MariadbSettling, EveryWayEndsReadOnlyWithTheSettings) {
  MY_REQUIRE_SERVER();
  std::string serverVersion;
  {
    Scott probe;
    ASSERT_NE(probe.my, nullptr);
    serverVersion = mysql_get_server_info(probe.my);
  }
  // The fixture's server has tx_read_only and not transaction_read_only
  // (MariaDB before 11.1), so a version that names the latter is refused
  // for an unknown variable and settled in two statements.
  ASSERT_STREQ(oci::my::readOnlyVariable(serverVersion.c_str()), "tx_read_only") << serverVersion;
  struct Case {
    std::string version;
    int statements;
  } cases[] = {
      {serverVersion, 1},
      {"8.0.36", 3},
      {"11.4.2-MariaDB", 3},
      {"not a version", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Scott s;
    ASSERT_NE(s.my, nullptr);
    ASSERT_EQ(s.value("select @@tx_read_only"), "0");
    EXPECT_EQ(oci::my::settleSession(c.version.c_str(), run, &s), 0u) << mysql_error(s.my);
    EXPECT_EQ(s.statements, c.statements);
    EXPECT_EQ(s.value("select @@tx_read_only"), "1");
    EXPECT_EQ(s.value("select concat(@@sql_mode, ' ', @@character_set_client, ' ', "
                      "@@sql_select_limit, ' ', @@lc_time_names)"),
              "ANSI_QUOTES,NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION utf8mb4 "
              "18446744073709551615 en_US");
    EXPECT_EQ(s.query("insert into scratch_t values (11)"), 1792u) << mysql_error(s.my);
  }
  EXPECT_EQ(mytest::admin("select count(*) from scratch_t"), (mytest::Rows{{"0"}}));
}

}  // namespace
