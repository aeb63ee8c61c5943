// server_passwords.cc - the password check both server secrecy suites
// make; see server_passwords.h.
#include "tests/secrecy/server_passwords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tests/faults/child.h"
#include "tests/testutil.h"

namespace secrecy {

// Builds command lines that carry known passwords, runs ketrand on them, and fails the calling
// gtest test when a password turns up in captured output or log text. canaryRuns makes the table
// that expectCanaryInNoOutput walks, and a caller may append runs of its own in between. The other
// path starts from a ServerLogins, which secretsOf turns into the strings that both the output
// check and the log check search for. The log check sees only the text handed to it, so the logins
// must run before that log is fetched.
std::vector<CanaryRun> canaryRuns(const std::string& account, const std::string& sid,
                                  const std::string& missingDbSid) {
  const std::string pw = faults::canary();
  return {
      {"login with -l", {"-h", "-l", account + "/" + pw + "@" + sid, "orders"}, {}, true},
      {"login from the environment", {"orders"},
       {"ORA_UID=" + account, "ORA_PWD=" + pw, "ORA_SID=" + sid}, true},
      {"wrong password of another account", {"-l", "scott/" + pw + "@" + sid, "orders"}, {},
       false},
      {"unknown database", {"-l", account + "/" + pw + "@" + missingDbSid, "orders"}, {}, false},
      {"a table it may not read", {"-l", account + "/" + pw + "@" + sid, "secret_t"}, {}, true},
  };
}

void expectCanaryInNoOutput(const std::vector<CanaryRun>& cases, long& runs, long& failures) {
  const std::string pw = faults::canary();
  for (const CanaryRun& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {KETRAND_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testutil::RunOptions options;
    options.env = c.env;
    const testutil::RunResult r = testutil::run(argv, options);
    EXPECT_EQ(r.status, c.reportWanted ? 0 : 1) << r.out;
    // The same run in a child, the layer's diagnostic lines on.
    faults::Arming arming;
    arming.debugOn = true;
    // runTool takes no environment, so the variables are set in this process and unset after the
    // call, before the next case. Each entry needs an '=': without one, npos + 1 wraps to 0 and
    // the whole entry would become the value.
    for (const std::string& e : c.env) setenv(e.substr(0, e.find('=')).c_str(),
                                             e.substr(e.find('=') + 1).c_str(), 1);
    const faults::Outcome o = faults::runTool(c.args, arming);
    for (const std::string& e : c.env) unsetenv(e.substr(0, e.find('=')).c_str());
    runs += 2;
    const bool leaked = r.out.find(pw) != std::string::npos || r.err.find(pw) != std::string::npos ||
                        o.out.find(pw) != std::string::npos || o.err.find(pw) != std::string::npos;
    // A case adds two runs but at most one failure; a wrong exit status fails the test without
    // being counted here.
    if (leaked || o.signal != 0) ++failures;
    EXPECT_FALSE(leaked) << r.out << r.err << o.describe();
    EXPECT_EQ(o.signal, 0) << o.describe();
    EXPECT_EQ(o.status, c.reportWanted ? 0 : 1) << o.describe();
  }
}

std::vector<std::string> secretsOf(const ServerLogins& s) {
  // No password may be empty, since find("") matches at 0 in every text and each check would fail.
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
      // The exit status is not checked, so a login that never reached the server passes here too;
      // the callers look for the logins in the server log.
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
