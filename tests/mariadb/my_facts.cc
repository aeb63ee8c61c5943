// my_facts.cc - reads the test servers' facts file; see my_facts.h.  The
// administrator connection goes through the same on-demand client
// library as the engine, with no option file read.
#include "tests/mariadb/my_facts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "oci/mariadb/mariadb_client.h"

namespace mytest {

const Facts& facts() {
  static const Facts f = [] {
    Facts r;
    std::ifstream in(KETRAND_MY_FACTS);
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
    r.socket = kv["socket"];
    r.database = kv["database"];
    r.root = kv["root"];
    r.generalLog = kv["general_log"];
    r.errorLog = kv["error_log"];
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
  return "mysql://" + f.host + ":" + (port.empty() ? f.port : port) + "/" +
         (database.empty() ? f.database : database);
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
  for (const std::string& s : all) {
    if (mysql_real_query(my, s.data(), static_cast<unsigned long>(s.size())) != 0) {
      if (error != nullptr) {
        *error = mysql_error(my);
      } else {
        ADD_FAILURE() << "admin statement " << s.substr(0, 200) << ": " << mysql_error(my);
      }
      break;
    }
    MYSQL_RES* r = mysql_store_result(my);
    if (r == nullptr) continue;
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

}  // namespace mytest
