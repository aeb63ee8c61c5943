// server_facts.h - what the server fixtures' test helpers share: reading
// the facts file a fixture script writes (one key=value a line) and a
// free loopback port.
#ifndef KETRAND_TESTS_SERVER_FACTS_H
#define KETRAND_TESTS_SERVER_FACTS_H

#include <map>
#include <string>

namespace serverfacts {

// A facts file as read: ready when its status is "ready"; reason says why
// not (the file's own reason, or that it is missing or says no more).
struct FactsFile {
  bool ready = false;
  std::string reason;
  std::map<std::string, std::string> values;

  // The value of key; "" when the file has none.
  std::string operator[](const std::string& key) const;
};

// Reads the facts file at path; a missing file is not ready.
FactsFile read(const char* path);

// What both server fixtures write of their main server: whether it is
// ready (and why not), its host, port, database and folder, the port of
// the spare copy a test stops on purpose, and the accounts' passwords.
struct ServerFacts {
  bool ready = false;
  std::string reason;  // why not ready
  std::string host, port, sparePort, database, root;
  std::string adminUser, adminPassword, scottPassword, readerPassword;
};

// The shared facts of a facts file as read.
void readServer(const FactsFile& in, ServerFacts& out);

// "<scheme>://<host>:<port>/<database>" for the main server, or for
// `port` or `database` when given.
std::string sid(const char* scheme, const ServerFacts& f, const std::string& port,
                const std::string& database);

// A loopback TCP port free at the time of the call; 0 when none was found.
int freePort();

}  // namespace serverfacts

#endif  // KETRAND_TESTS_SERVER_FACTS_H
