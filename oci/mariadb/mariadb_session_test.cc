// mariadb_session_test.cc - which variable holds the access mode for a
// server's version string, and the statements a session is settled with,
// the fallback to two statements included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oci/mariadb/mariadb_session.h"

namespace {

using oci::my::readOnlyVariable;

TEST(MariadbSettling, TheVersionNamesTheAccessModesVariable) {
  const char* const kTx = "tx_read_only";
  const char* const kTransaction = "transaction_read_only";
  struct Case {
    const char* version;
    const char* variable;  // null: the access mode by a statement of its own
  } cases[] = {
      // MariaDB, with and without the prefix for old clients.
      {"10.11.19-MariaDB-0+deb12u1", kTx},
      {"5.5.5-10.11.0-MariaDB", kTx},
      {"10.4.32-MariaDB-log", kTx},
      {"11.0.6-MariaDB", kTx},
      {"11.1.0-MariaDB", kTransaction},
      {"11.4.4-MariaDB-ubu2404", kTransaction},
      {"5.5.5-11.8.1-MariaDB", kTransaction},
      {"12.0.1-mariadb", kTransaction},
      {"5.5.5-11.0.2", kTx},  // the prefix alone says MariaDB
      // MySQL.
      {"5.6.51", kTx},
      {"5.6.51-log", kTx},
      {"5.7.19", kTx},
      {"5.7.20", kTransaction},
      {"5.7.44-log", kTransaction},
      {"8.0.36", kTransaction},
      {"8.0.36-0ubuntu0.22.04.1", kTransaction},
      {"9.1.0", kTransaction},
      {"5.7", kTx},
      {"5.5.5-log", kTx},  // a real 5.5.5
      // Strings of no version's shape.
      {"", nullptr},
      {"MariaDB", nullptr},
      {"v8.0.36", nullptr},
      {"8", nullptr},
      {"8.", nullptr},
      {"8.0.", nullptr},
      {"8.x.1", nullptr},
      {"10.11.6.1", nullptr},
      {"8.0.36'; SET SESSION tx_read_only = 0; --", nullptr},
      {"99999.0.0", nullptr},
      {"11.00001.0-MariaDB", nullptr},
      {"4294967296.1.1", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version != nullptr ? c.version : "(null)");
    const char* got = readOnlyVariable(c.version);
    if (c.variable == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.variable);
    }
  }
}

// A server stand-in that refuses the statements it is told to, by their
// place in the run, and keeps every statement it is given.
struct Script {
  std::vector<unsigned> answers;  // one per statement; missing ones succeed
  std::vector<std::string> run;
};

unsigned answer(void* context, const std::string& sql) {
  Script& s = *static_cast<Script*>(context);
  s.run.push_back(sql);
  return s.run.size() <= s.answers.size() ? s.answers[s.run.size() - 1] : 0;
}

TEST(MariadbSettling, SettledInOneStatementOrTwoOrNotAtAll) {
  const std::string settings = oci::my::sessionSettings(nullptr);
  const std::string withTx = oci::my::sessionSettings("tx_read_only");
  const std::string withTransaction = oci::my::sessionSettings("transaction_read_only");
  const std::string mode = oci::my::kReadOnlySession;
  struct Case {
    const char* version;
    std::vector<unsigned> answers;
    unsigned result;
    std::vector<std::string> run;
  } cases[] = {
      {"10.11.6-MariaDB", {}, 0, {withTx}},
      {"8.0.36", {}, 0, {withTransaction}},
      // The variable the version named is unknown there: two statements.
      {"8.0.36", {1193}, 0, {withTransaction, settings, mode}},
      {"5.6.51", {1193}, 0, {withTx, settings, mode}},
      // No version to go by: two statements from the start.
      {"odd", {}, 0, {settings, mode}},
      // Any other refusal, or a lost connection, ends it there.
      {"10.11.6-MariaDB", {1231}, 1231, {withTx}},
      {"10.11.6-MariaDB", {2013}, 2013, {withTx}},
      // A setting of its own unknown: the fallback fails too, and the
      // access mode's statement is not run alone.
      {"10.11.6-MariaDB", {1193, 1193}, 1193, {withTx, settings}},
      {"10.11.6-MariaDB", {1193, 0, 1193}, 1193, {withTx, settings, mode}},
      {"odd", {0, 1227}, 1227, {settings, mode}},
      {"odd", {2013}, 2013, {settings}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " answers " + std::to_string(c.answers.size()));
    Script s;
    s.answers = c.answers;
    EXPECT_EQ(oci::my::settleSession(c.version, answer, &s), c.result);
    EXPECT_EQ(s.run, c.run);
  }
  // The one statement sets the access mode after every setting.
  EXPECT_EQ(withTx, settings + ", SESSION tx_read_only = 1");
}

}  // namespace
