// mariadb_errors_test.cc - vendor codes for server and login failures, and
// that a message holding the password is not passed on.
#include <gtest/gtest.h>

#include "oci/mariadb/mariadb_errors.h"

namespace {

using oci::ErrorRecord;

// One table drives both setters. The login flag picks setConnectError or setServerError, so the
// same number can be checked in each setting: 2013 is 3113 for a statement but 12170 for a login
// whose message says "system error: 110".
TEST(MariadbErrors, ServerAndLoginFailuresGetVendorCodes) {
  struct Case {
    unsigned number;
    const char* message;
    bool login;
    // The number after "ORA-". Two rows exercise the fallbacks: 1062 has no mapping and gives
    // 28500, and 2026 at login gives 12560.
    sb4 code;
  } cases[] = {
      {1146, "Table 'shop.x' doesn't exist", false, 942},
      {1054, "Unknown column 'x' in 'field list'", false, 904},
      {1064, "You have an error in your SQL syntax", false, 900},
      {1142, "SELECT command denied to user", false, 1031},
      {1792, "Cannot execute statement in a READ ONLY transaction", false, 16000},
      {2013, "Lost connection to server during query", false, 3113},
      {1205, "Lock wait timeout exceeded", false, 54},
      {1062, "Duplicate entry '1' for key 'PRIMARY'", false, 28500},
      {1370, "execute command denied to user 'scott'@'%' for routine 'a.f'", false, 1031},
      {1356, "View 'shop.v' references invalid table(s) or column(s)", false, 4063},
      {1040, "Too many connections", true, 18},
      {1203, "User scott already has more than 'max_user_connections' active connections",
       true, 18},
      {1226, "User 'scott' has exceeded the 'max_connections_per_hour' resource", true, 18},
      {1045, "Access denied for user 'scott'@'localhost' (using password: YES)", true, 1017},
      {1044, "Access denied for user 'reader'@'%' to database 'sales'", true, 1017},
      {1049, "Unknown database 'nosuchdb'", true, 12514},
      {2002, "Can't connect to local server through socket '/x' (2)", true, 12541},
      {2003, "Can't connect to server on '127.0.0.1' (111)", true, 12541},
      {2003, "Can't connect to server on '10.255.255.1' (110)", true, 12170},
      {2005, "Unknown server host 'nosuchhost.invalid' (-2)", true, 12545},
      {2013,
       "Lost connection to server at 'handshake: reading initial communication packet', system "
       "error: 110",
       true, 12170},
      {2026, "TLS/SSL error: SSL is required, but the server does not support it", true, 12560},
  };
  for (const Case& c : cases) {
    ErrorRecord err;
    if (c.login) {
      oci::my::setConnectError(err, c.number, c.message, "pw");
    } else {
      // The lost-connection flag stays false, so 2013 has to reach 3113 through the number table.
      oci::my::setServerError(err, c.number, "HY000", c.message, false);
    }
    EXPECT_EQ(err.code, c.code) << c.message << ": " << err.message;
  }
  // A wrong login says nothing more; a message holding the password is
  // not passed on.
  ErrorRecord err;
  // From here err is reused, so the exact comparisons also show that a later call replaces the
  // earlier text.
  oci::my::setConnectError(err, 1045, "Access denied for user 'scott'", "pw");
  EXPECT_EQ(err.message, "ORA-01017: invalid username/password; logon denied");
  // The message contains the password "hunter2", so the detail is dropped whole, while 2003 with
  // (111) still chooses the code. The expected text is the bare ORA-12541 line.
  oci::my::setConnectError(err, 2003, "Can't connect: hunter2 (111)", "hunter2");
  EXPECT_EQ(err.message, "ORA-12541: TNS:no listener");
}

}  // namespace
