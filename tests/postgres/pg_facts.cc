// pg_facts.cc - reads the test servers' facts file; see pg_facts.h.
#include "tests/postgres/pg_facts.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace pgtest {

const Facts& facts() {
  static const Facts f = [] {
    Facts r;
    std::ifstream in(KETRAND_PG_FACTS);
    if (!in) {
      r.reason = "no test server facts (run the tests through ctest, which starts the server)";
      return r;
    }
    std::map<std::string, std::string> kv;
    std::string line;
    while (std::getline(in, line)) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    r.ready = kv["status"] == "ready";
    r.reason = kv.count("reason") ? kv["reason"] : "the test server did not start";
    r.host = kv["host"];
    r.port = kv["port"];
    r.sparePort = kv["spare_port"];
    r.database = kv["database"];
    r.root = kv["root"];
    r.log = kv["log"];
    r.bindir = kv["bindir"];
    r.adminUser = kv["admin_user"];
    r.adminPassword = kv["admin_password"];
    r.scottPassword = kv["scott_password"];
    r.readerPassword = kv["reader_password"];
    return r;
  }();
  return f;
}

std::string sid(const std::string& port, const std::string& database) {
  const Facts& f = facts();
  return "postgresql://" + f.host + ":" + (port.empty() ? f.port : port) + "/" +
         (database.empty() ? f.database : database);
}

std::vector<std::vector<std::string>> admin(const std::string& sql, const std::string& port) {
  const Facts& f = facts();
  const std::string uri = sid(port);
  const char* keys[] = {"dbname", "user", "password", nullptr};
  const char* values[] = {uri.c_str(), f.adminUser.c_str(), f.adminPassword.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  std::vector<std::vector<std::string>> rows;
  if (PQstatus(conn) != CONNECTION_OK) {
    ADD_FAILURE() << "admin connection: " << PQerrorMessage(conn);
    PQfinish(conn);
    return rows;
  }
  // The server's notices and warnings (a planted function's among them)
  // are not the administrator's output.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(conn, sql.c_str());
  if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
    ADD_FAILURE() << "admin statement " << sql << ": " << PQresultErrorMessage(r);
  } else {
    for (int i = 0; i < PQntuples(r); ++i) {
      std::vector<std::string> row;
      for (int k = 0; k < PQnfields(r); ++k) row.emplace_back(PQgetvalue(r, i, k));
      rows.push_back(row);
    }
  }
  PQclear(r);
  PQfinish(conn);
  return rows;
}

std::string serverLog() {
  std::ifstream in(facts().log, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

}  // namespace pgtest
