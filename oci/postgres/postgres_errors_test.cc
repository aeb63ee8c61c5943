// postgres_errors_test.cc - the vendor-style codes of server and login
// failures, and that no login failure repeats the password.
#include "oci/postgres/postgres_errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oci::ErrorRecord;
namespace pg = oci::pg;

// Every row passes the same message text, so only the state and the lost flag can change the code.
// The state 42P01 appears twice to show which of them wins: it gives 942 while the connection is
// up and 3113 once it is lost.
TEST(PostgresErrors, ServerErrorsGetVendorCodes) {
  struct Case {
    // Null and empty are separate rows, since both may stand for a statement that came without a
    // state.
    const char* state;
    bool lost;
    sb4 code;
    // Only the beginning of the expected message, so a row may stop at the code or go on into the
    // server's own text.
    const char* start;
  } cases[] = {
      {"42P01", false, 942, "ORA-00942: table or view does not exist: relation \"x\" does not exist"},
      {"42703", false, 904, "ORA-00904: invalid identifier: "},
      {"42601", false, 900, "ORA-00900: invalid SQL statement: "},
      {"25006", false, 16000, "ORA-16000: "},
      {"42501", false, 1031, "ORA-01031: insufficient privileges"},
      {"57P01", false, 3113, "ORA-03113: end-of-file on communication channel"},
      {"08006", false, 3113, "ORA-03113: "},
      {"53300", false, 18, "ORA-00018: maximum number of sessions exceeded: "},
      {"53200", false, 4030, "ORA-04030: "},
      {"55P03", false, 54, "ORA-00054: "},
      {"XX000", false, 28500, "ORA-28500: "},
      {"", false, 28500, "ORA-28500: "},
      {nullptr, true, 3113, "ORA-03113: "},
      {"42P01", true, 3113, "ORA-03113: "},
  };
  for (const Case& c : cases) {
    ErrorRecord err;
    // The message ends in a newline, which must be gone from the record by the last check below.
    pg::setServerError(err, c.state, "relation \"x\" does not exist\n", c.lost);
    EXPECT_EQ(err.code, c.code) << (c.state ? c.state : "null");
    // With a start position of 0, rfind can match only at index 0, which makes this a prefix test.
    EXPECT_EQ(err.message.rfind(c.start, 0), 0u) << err.message;
    EXPECT_EQ(err.message.find('\n'), std::string::npos) << err.message;
  }
}

// Runs each login message through setConnectError with one fixed password and compares the code
// and the text. Only the last row's message contains that password, and it expects the bare
// ORA-12560 text, so libpq's message must be dropped whole there.
TEST(PostgresErrors, LoginFailuresNameTheCauseWithoutSecrets) {
  struct Case {
    const char* message;
    // The first row leaves this false and still expects 1017, so the wording of the message must
    // be enough by itself; the second row sets it.
    bool authFailed;
    sb4 code;
    const char* expected;  // whole message, or its start when ending in '*'
  } cases[] = {
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication "
       "failed for user \"scott\"\n",
       false, 1017, "ORA-01017: invalid username/password; logon denied"},
      {"fe_sendauth: no password supplied\n", true, 1017,
       "ORA-01017: invalid username/password; logon denied"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  database \"nosuch\" does "
       "not exist\n",
       false, 12514, "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor: connection to server*"},
      {"connection to server at \"127.0.0.1\", port 9 failed: Connection refused\n\tIs the server "
       "running on that host and accepting TCP/IP connections?\n",
       false, 12541, "ORA-12541: TNS:no listener: connection to server at \"127.0.0.1\", port 9 failed: Connection refused Is the server*"},
      {"could not translate host name \"x.invalid\" to address: Name or service not known\n", false,
       12545, "ORA-12545: Connect failed because target host or object does not exist: could not*"},
      {"connection to server at \"127.0.0.1\", port 5 failed: timeout expired\n", false, 12170,
       "ORA-12170: TNS:Connect timeout occurred: *"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  sorry, too many "
       "clients already\n",
       false, 18, "ORA-00018: maximum number of sessions exceeded: connection to server*"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  too many connections "
       "for role \"scott\"\n",
       false, 18, "ORA-00018: maximum number of sessions exceeded: *"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  remaining connection "
       "slots are reserved for non-replication superuser connections\n",
       false, 18, "ORA-00018: maximum number of sessions exceeded: *"},
      {"server closed the connection unexpectedly\n", false, 12560, "ORA-12560: TNS:protocol adapter error: server*"},
      {"something about Secr3tPw\n", false, 12560, "ORA-12560: TNS:protocol adapter error"},
  };
  for (const Case& c : cases) {
    ErrorRecord err;
    pg::setConnectError(err, c.message, c.authFailed, "Secr3tPw");
    EXPECT_EQ(err.code, c.code) << c.message;
    std::string expected = c.expected;
    // The empty test comes first because back() on an empty string is undefined.
    if (!expected.empty() && expected.back() == '*') {
      // The star is only a marker and must go before the comparison.
      expected.pop_back();
      // In the refused-port row the newline and tab after "refused" must arrive as a single space
      // for this prefix to match.
      EXPECT_EQ(err.message.rfind(expected, 0), 0u) << err.message;
    } else {
      // An exact match also rules out trailing detail, such as the user name in the first row's
      // message.
      EXPECT_EQ(err.message, expected);
    }
    // Also covers the part of a message that a prefix comparison leaves unread.
    EXPECT_EQ(err.message.find("Secr3tPw"), std::string::npos) << err.message;
  }
}

}  // namespace
