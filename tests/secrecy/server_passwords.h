// server_passwords.h - the one check both server engines' secrecy suites
// make of every password in play: logins that succeed and fail, in both
// report forms, show none of them, and no line of the server's log holds
// one (server_passwords.cc).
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
