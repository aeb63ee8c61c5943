// server_passwords.h - the checks both server engines' secrecy suites
// make: the canary password of an account made for the test, on the runs
// every server has (a report from "-l" and from the environment, a wrong
// password, a missing database, a table the account may not read), shows
// in no output, also with the access layer's diagnostic lines on; and of
// every password in play, logins that succeed and fail, in both report
// forms, show none, and no line of the server's log holds one
// (server_passwords.cc).
#ifndef KETRAND_TESTS_SECRECY_SERVER_PASSWORDS_H
#define KETRAND_TESTS_SECRECY_SERVER_PASSWORDS_H

#include <string>
#include <vector>

namespace secrecy {

// A test server's accounts: its connect identifier, one naming a database
// it does not have, and the passwords of scott, reader and the
// administrator, and a wrong one.
struct ServerLogins {
  std::string sid, missingDbSid;
  std::string scott, reader, admin, wrong;
};

// A run of the tool with the canary password: its arguments, its
// environment (NAME=value), and whether it gives a report (status 0) or
// fails (status 1).
struct CanaryRun {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> env;
  bool reportWanted;
};

// The runs every server has for `account`, whose password is the canary,
// on `sid` and on `missingDbSid` (a database the server does not have);
// scott is given the canary as a wrong password.
std::vector<CanaryRun> canaryRuns(const std::string& account, const std::string& sid,
                                  const std::string& missingDbSid);

// Each run, plain and again in a child with the access layer's
// diagnostic lines on: its status as wanted, no signal, the canary in no
// standard output or error.  Adds the runs made and those that failed.
void expectCanaryInNoOutput(const std::vector<CanaryRun>& cases, long& runs, long& failures);

// The secrets: the three accounts' passwords, the wrong one, and the first
// 8 bytes of it, which one login writes into the identifier itself.
std::vector<std::string> secretsOf(const ServerLogins& s);

// Runs ketrand with -h and with -t for scott (right and wrong password),
// reader, scott with a password in the identifier, and an unknown account
// on a missing database; fails the calling test for a secret on standard
// output or standard error.
void expectNoSecretInAnyOutput(const ServerLogins& s);

// Fails the calling test for each line of log that holds a secret.
void expectNoSecretInLog(const std::string& log, const ServerLogins& s);

}  // namespace secrecy

#endif  // KETRAND_TESTS_SECRECY_SERVER_PASSWORDS_H
