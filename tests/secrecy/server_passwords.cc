// server_passwords.cc - the password check both server secrecy suites
// make; see server_passwords.h.
#include "tests/secrecy/server_passwords.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/testutil.h"

namespace secrecy {

std::vector<std::string> secretsOf(const ServerLogins& s) {
  return {s.scott, s.reader, s.admin, s.wrong, s.wrong.substr(0, 8)};
}

void expectNoSecretInAnyOutput(const ServerLogins& s) {
  const std::string logins[] = {
      "scott/" + s.scott + "@" + s.sid,
      "scott/" + s.wrong + "@" + s.sid,
      "reader/" + s.reader + "@" + s.sid,
      "scott/" + s.scott + "@" + s.sid + "?password=" + s.wrong.substr(0, 8),
      "nobody/" + s.wrong + "@" + s.missingDbSid,
  };
  const std::vector<std::string> secrets = secretsOf(s);
  for (const std::string& login : logins) {
    for (const char* flags : {"-h", "-t"}) {
      const testutil::RunResult r = testutil::run({KETRAND_EXE, flags, "-l", login, "orders"});
      for (const std::string& secret : secrets) {
        EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
      }
    }
  }
}

void expectNoSecretInLog(const std::string& log, const ServerLogins& s) {
  const std::vector<std::string> secrets = secretsOf(s);
  std::istringstream in(log);
  std::string l;
  while (std::getline(in, l)) {
    for (const std::string& secret : secrets) {
      EXPECT_EQ(l.find(secret), std::string::npos) << "server log line: " << l;
    }
  }
}

}  // namespace secrecy
