// my_facts.cc - reads the test servers' facts file; see my_facts.h.  The
// administrator connection goes through the same on-demand client
// library as the engine, with no option file read.
#include "tests/mariadb/my_facts.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "oci/mariadb/mariadb_client.h"
#include "tests/server_facts.h"

namespace mytest {

// Loads the servers' facts once into a function-local static, which the other helpers here read
// for ports, passwords and log paths. An administrator call opens its own connection, runs its
// setup statements and then the query in order, and closes the connection, so session settings do
// not carry over to the next call. A failure to connect is reported to the running test and gives
// no rows.
const Facts& facts() {
  static const Facts f = [] {
    const serverfacts::FactsFile in = serverfacts::read(KETRAND_MY_FACTS);
    Facts r;
    serverfacts::readServer(in, r);
    r.tlsPort = in["tls_port"];
    r.tlsCa = in["tls_ca"];
    r.socket = in["socket"];
    r.generalLog = in["general_log"];
    r.errorLog = in["error_log"];
    return r;
  }();
  return f;
}

std::string sid(const std::string& port, const std::string& database) {
  return serverfacts::sid("mysql", facts(), port, database);
}

Rows admin(const std::string& sql, const std::string& port, const std::vector<std::string>& setup,
           std::string* error) {
  const Facts& f = facts();
  Rows rows;
  MYSQL* my = mysql_init(nullptr);
  if (my == nullptr) {
    ADD_FAILURE() << "admin connection: no client library";
    return rows;
  }
  const unsigned timeout = 30;
  mysql_options(my, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(my, MYSQL_OPT_READ_TIMEOUT, &timeout);
  if (mysql_real_connect(my, f.host.c_str(), f.adminUser.c_str(), f.adminPassword.c_str(),
                         f.database.c_str(),
                         static_cast<unsigned>(std::atoi((port.empty() ? f.port : port).c_str())),
                         nullptr, 0) == nullptr) {
    ADD_FAILURE() << "admin connection: " << mysql_error(my);
    mysql_close(my);
    return rows;
  }
  std::vector<std::string> all = setup;
  all.push_back(sql);
  // The first failure ends the run: when a setup statement fails, sql is not sent and the rows
  // stay empty.
  for (const std::string& s : all) {
    if (mysql_real_query(my, s.data(), static_cast<unsigned long>(s.size())) != 0) {
      if (error != nullptr) {
        *error = mysql_error(my);
      } else {
        ADD_FAILURE() << "admin statement " << s.substr(0, 200) << ": " << mysql_error(my);
      }
      break;
    }
    // A statement without a result set, such as SET, gives null here. A result set has to be freed
    // before the loop moves on.
    MYSQL_RES* r = mysql_store_result(my);
    if (r == nullptr) continue;
    // Compares addresses, not text, so a setup statement worded like sql still has its rows
    // dropped. This needs s to be a reference into all.
    if (&s == &all.back()) {
      const unsigned n = mysql_num_fields(r);
      while (MYSQL_ROW row = mysql_fetch_row(r)) {
        unsigned long* lengths = mysql_fetch_lengths(r);
        std::vector<std::string> values;
        for (unsigned k = 0; k < n; ++k)
          values.push_back(row[k] != nullptr ? std::string(row[k], lengths[k]) : "-");
        rows.push_back(values);
      }
    }
    mysql_free_result(r);
  }
  mysql_close(my);
  return rows;
}

std::string serverLogs() {
  std::ostringstream out;
  for (const std::string& path : {facts().generalLog, facts().errorLog}) {
    std::ifstream in(path, std::ios::binary);
    out << in.rdbuf() << "\n";
  }
  return out.str();
}

int freePort() { return serverfacts::freePort(); }

}  // namespace mytest
