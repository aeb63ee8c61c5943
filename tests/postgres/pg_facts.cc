// pg_facts.cc - reads the test servers' facts file; see pg_facts.h.
#include "tests/postgres/pg_facts.h"

#include <libpq-fe.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/server_facts.h"

namespace pgtest {

const Facts& facts() {
  static const Facts f = [] {
    const serverfacts::FactsFile in = serverfacts::read(KETRAND_PG_FACTS);
    Facts r;
    serverfacts::readServer(in, r);
    r.standbyPort = in["standby_port"];
    r.log = in["log"];
    r.bindir = in["bindir"];
    return r;
  }();
  return f;
}

std::string sid(const std::string& port, const std::string& database) {
  return serverfacts::sid("postgresql", facts(), port, database);
}

std::vector<std::vector<std::string>> admin(const std::string& sql, const std::string& port,
                                            const std::string& database) {
  const Facts& f = facts();
  const std::string uri = sid(port, database);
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
  // Two tests granting on the same table at once can collide on its
  // catalog row ("tuple concurrently updated"); the text ran as one
  // implicit transaction and was undone whole, so it is run again.
  PGresult* r = PQexec(conn, sql.c_str());
  for (int attempt = 1; attempt < 5 && PQresultStatus(r) == PGRES_FATAL_ERROR &&
                        std::strstr(PQresultErrorMessage(r), "tuple concurrently updated");
       ++attempt) {
    PQclear(r);
    r = PQexec(conn, sql.c_str());
  }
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

int freePort() { return serverfacts::freePort(); }

}  // namespace pgtest
