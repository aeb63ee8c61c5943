// server_facts.cc - the facts file reader and free port of server_facts.h.
#include "tests/server_facts.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <fstream>

namespace serverfacts {

// Turns a key=value file about a test server into the fields tests use, joins them into connect
// identifiers, and picks a free loopback port. read fills the map and settles ready and reason;
// readServer then copies the shared keys out through operator[]. Looking up with find lets a
// missing key give an empty string without adding an entry.
std::string FactsFile::operator[](const std::string& key) const {
  const auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

FactsFile read(const char* path) {
  FactsFile r;
  std::ifstream in(path);
  if (!in) {
    r.reason = "no test server facts (run the tests through ctest, which starts the server)";
    return r;
  }
  std::string line;
  while (std::getline(in, line)) {
    // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c". A line without one is
    // skipped, and a repeated key keeps its last value.
    size_t eq = line.find('=');
    if (eq != std::string::npos) r.values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  r.ready = r["status"] == "ready";
  r.reason = r.values.count("reason") ? r["reason"] : "the test server did not start";
  return r;
}

void readServer(const FactsFile& in, ServerFacts& out) {
  out.ready = in.ready;
  out.reason = in.reason;
  out.host = in["host"];
  out.port = in["port"];
  out.sparePort = in["spare_port"];
  out.database = in["database"];
  out.root = in["root"];
  out.adminUser = in["admin_user"];
  out.adminPassword = in["admin_password"];
  out.scottPassword = in["scott_password"];
  out.readerPassword = in["reader_password"];
}

std::string sid(const char* scheme, const ServerFacts& f, const std::string& port,
                const std::string& database) {
  return std::string(scheme) + "://" + f.host + ":" + (port.empty() ? f.port : port) + "/" +
         (database.empty() ? f.database : database);
}

int freePort() {
#ifdef _WIN32
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  int len = sizeof(sockaddr_in);
#else
  int s = socket(AF_INET, SOCK_STREAM, 0);
  socklen_t len = sizeof(sockaddr_in);
#endif
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the system choose a port, which getsockname then reads back. Nothing holds it
  // once the socket is closed, so the caller should bind it soon.
  a.sin_port = 0;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
#ifdef _WIN32
  closesocket(s);
  WSACleanup();
#else
  close(s);
#endif
  return port;
}

}  // namespace serverfacts
