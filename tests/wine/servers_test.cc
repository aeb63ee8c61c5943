// servers_test.cc - ketrand.exe, with the libpq.dll and libmariadb.dll the
// zip holds beside it, against the Linux test servers on 127.0.0.1 (the
// PostgreSQL and MariaDB fixtures start them): the ORDERS report, each
// failed login's cause line, a refused port, a listener that never
// answers, a server gone at points across the conversation, and TLS
// required of a server without it.  These are the paths only the Windows
// build has: LoadLibrary of the client libraries, Winsock and WSAPoll
// waits, and the static OpenSSL inside both DLLs.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/server_facts.h"
#include "tests/testutil.h"

namespace {

const char kNotCorrect[] = "account/password@SID is not correct\n";

// One engine's test server and what its SIDs and answers look like.
struct Engine {
  const char* name;
  const char* factsPath;
  const char* scheme;         // of the connect identifier
  const char* quantity;       // the type of ORDERS.QUANTITY
  const char* requireTls;     // the SID parameter that requires TLS
  const char* unknownDbCause; // how the cause line of an unknown database begins
  const char* tlsPortFact;    // the facts of the server that offers TLS:
  const char* tlsCaFact;      // its port and its certificate's file
  serverfacts::FactsFile facts;

  std::string sid(const std::string& port = "", const std::string& database = "shop") const {
    return std::string(scheme) + "://127.0.0.1:" + (port.empty() ? facts["port"] : port) + "/" +
           database;
  }
  std::string scott(const std::string& sid) const {
    return "scott/" + facts["scott_password"] + "@" + sid;
  }
};

std::vector<Engine>& engines() {
  static std::vector<Engine> all = [] {
    std::vector<Engine> e = {
        {"PostgreSQL", KETRAND_PG_FACTS, "postgresql", "NUMBER(0)", "sslmode=require",
         "ketrand: ORA-12514: ", "spare_port", "spare_tls_ca", {}},
        {"MariaDB", KETRAND_MY_FACTS, "mysql", "NUMBER(10)", "ssl-mode=REQUIRED",
         "ketrand: ORA-01017: ", "tls_port", "tls_ca", {}},
    };
    for (Engine& engine : e) engine.facts = serverfacts::read(engine.factsPath);
    return e;
  }();
  return all;
}

std::string orders(const Engine& e) {
  return std::string("ORDER_ID         NOT NULL NUMBER(10)\n"
                     "CUSTOMER_NAME             VARCHAR2(40)\n"
                     "AMOUNT                    NUMBER(12,2)\n"
                     "QUANTITY                  ") +
         e.quantity +
         "\n"
         "CREATED          NOT NULL DATE(7)\n"
         "DELIVERY_INSTRUCTIONS          VARCHAR2(200)\n";
}

// ketrand with args, killed after timeoutSeconds; names, when given, is
// the names file it reads.
testutil::RunResult ketrand(const std::vector<std::string>& args, int timeoutSeconds = 60,
                            const std::string& names = "") {
  std::vector<std::string> argv = {KETRAND_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  testutil::RunOptions options;
  options.env = {"ORA_UID", "ORA_PWD", "ORA_SID", "KETRAND_NAMES"};
  if (!names.empty()) options.env.push_back("KETRAND_NAMES=" + names);
  options.timeoutSeconds = timeoutSeconds;
  return testutil::run(argv, options);
}

// One line on standard error, from "ketrand: ORA-", naming no password.
void expectCauseLine(const Engine& e, const std::string& err, const std::string& begins) {
  EXPECT_EQ(err.rfind(begins, 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(err.find(e.facts["scott_password"]), std::string::npos) << err;
  EXPECT_EQ(err.find(e.facts["reader_password"]), std::string::npos) << err;
}

#define REQUIRE_SERVER(e)                                                         \
  if (!(e).facts.ready) {                                                         \
    std::printf("%s left out: %s\n", (e).name, (e).facts.reason.c_str());         \
    continue;                                                                     \
  }

struct Winsock {
  Winsock() {
    WSADATA wsa;
    ok = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  }
  ~Winsock() {
    if (ok) WSACleanup();
  }
  bool ok = false;
};

// A socket listening on 127.0.0.1 at a free port; INVALID_SOCKET when
// none could be had.
SOCKET listenOnLoopback(int* port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(s, 8) != 0 || getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    return INVALID_SOCKET;
  }
  *port = ntohs(a.sin_port);
  return s;
}

// A listener that takes connections (the system completes them) and never
// sends a byte.
class SilentListener {
 public:
  SilentListener() { fd_ = listenOnLoopback(&port_); }
  ~SilentListener() {
    if (fd_ != INVALID_SOCKET) closesocket(fd_);
  }
  int port() const { return fd_ == INVALID_SOCKET ? 0 : port_; }

 private:
  Winsock winsock_;
  SOCKET fd_ = INVALID_SOCKET;
  int port_ = 0;
};

// Forwards connections from 127.0.0.1:port() to the server at 127.0.0.1:
// target, one at a time, and closes both sides once cut bytes came from
// the server (never when cut is -1).
class CutProxy {
 public:
  explicit CutProxy(int target) : target_(target) {
    fd_ = listenOnLoopback(&port_);
    if (fd_ != INVALID_SOCKET) thread_ = std::thread([this] { serve(); });
  }
  ~CutProxy() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ != INVALID_SOCKET) closesocket(fd_);
  }
  int port() const { return fd_ == INVALID_SOCKET ? 0 : port_; }
  void cutAfter(long bytes) { cut_ = bytes; }
  // Bytes the server sent in the last connection that has ended.
  long lastServerBytes() const { return last_; }

 private:
  // Whether s is readable within 100 ms.
  static bool readable(SOCKET s) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait{0, 100000};
    return select(0, &set, nullptr, nullptr, &wait) == 1;
  }

  void serve() {
    while (!stop_) {
      if (!readable(fd_)) continue;
      SOCKET client = accept(fd_, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      forward(client);
    }
  }

  void forward(SOCKET client) {
    SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u_short>(target_));
    long fromServer = 0;
    const long cut = cut_;
    if (server != INVALID_SOCKET && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      char buf[16384];
      bool open = cut != 0;
      while (open && !stop_) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(client, &set);
        FD_SET(server, &set);
        timeval wait{0, 100000};
        if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
        if (FD_ISSET(client, &set)) {
          int n = recv(client, buf, sizeof buf, 0);
          if (n <= 0 || send(server, buf, n, 0) != n) open = false;
        }
        if (open && FD_ISSET(server, &set)) {
          int n = recv(server, buf, sizeof buf, 0);
          if (n <= 0) {
            open = false;
          } else {
            long pass = n;
            if (cut >= 0 && fromServer + pass >= cut) {
              pass = cut - fromServer;
              open = false;
            }
            if (pass > 0 && send(client, buf, static_cast<int>(pass), 0) != pass) open = false;
            fromServer += pass;
          }
        }
      }
    }
    if (server != INVALID_SOCKET) closesocket(server);
    closesocket(client);
    last_ = fromServer;
  }

  Winsock winsock_;
  SOCKET fd_ = INVALID_SOCKET;
  int port_ = 0;
  int target_ = 0;
  std::atomic<long> cut_{-1};
  std::atomic<long> last_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The ORDERS report of each engine is the Linux build's, with CR LF line
// ends, in its plain, header and name-only forms.
TEST(WineServers, OrdersOfEachEngine) {
  for (const Engine& e : engines()) {
    REQUIRE_SERVER(e);
    SCOPED_TRACE(e.name);
    const std::string header =
        "Table Name       Nullable Type (size)\n---------------- -------- --------------\n";
    const std::string names =
        "Table Name\n----------------\nORDER_ID        \nCUSTOMER_NAME   \nAMOUNT          \n"
        "QUANTITY        \nCREATED         \nDELIVERY_INSTRUCTIONS\n";
    struct Case {
      std::vector<std::string> args;
      std::string out;
    } cases[] = {
        {{"-l", e.scott(e.sid()), "orders"}, orders(e)},
        {{"-h", "-l", e.scott(e.sid()), "ORDERS"}, header + orders(e)},
        {{"-t", "-h", "-l", e.scott(e.sid()), "Orders"}, names},
        {{"-h", "-l", "reader/" + e.facts["reader_password"] + "@" + e.sid(), "orders"},
         header + orders(e)},
    };
    for (const Case& c : cases) {
      testutil::RunResult r = ketrand(c.args);
      EXPECT_EQ(r.out, testutil::textOutput(c.out)) << c.args[0];
      EXPECT_EQ(r.err, "") << c.args[0];
      EXPECT_EQ(r.status, 0) << c.args[0];
    }
  }
}

// Every failed login prints the connection message, one cause line and
// ends with status 1; a listener that never answers is given up on after
// the SID's connect timeout.
TEST(WineServers, EachFailedLoginNamesItsCause) {
  for (const Engine& e : engines()) {
    REQUIRE_SERVER(e);
    SCOPED_TRACE(e.name);
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    const std::string refused = std::to_string(serverfacts::freePort());
    const std::string denied = "ketrand: ORA-01017: invalid username/password; logon denied";
    struct Case {
      const char* what;
      std::string login;
      std::string begins;
    } cases[] = {
        {"wrong password", "scott/wrong-" + e.facts["reader_password"] + "@" + e.sid(), denied},
        {"unknown account", "nobody/" + e.facts["scott_password"] + "@" + e.sid(), denied},
        {"unknown database", e.scott(e.sid("", "nosuchdb")), e.unknownDbCause},
        {"refused port", e.scott(e.sid(refused)), "ketrand: ORA-12541: TNS:no listener: "},
        {"silent listener", e.scott(e.sid(std::to_string(silent.port())) + "?connect_timeout=2"),
         "ketrand: ORA-"},
        {"TLS required of a server without it", e.scott(e.sid() + "?" + e.requireTls),
         "ketrand: ORA-12560: TNS:protocol adapter error"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const auto start = std::chrono::steady_clock::now();
      testutil::RunResult r = ketrand({"-h", "-l", c.login, "orders"}, 30);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_EQ(r.out, testutil::textOutput(kNotCorrect));
      expectCauseLine(e, r.err, c.begins);
      EXPECT_EQ(r.status, 1);
      EXPECT_LT(seconds, 20.0) << "a hang";
    }
  }
}

// A server cut off after n of the bytes it sends, for n across the whole
// conversation: each run ends with the whole report and status 0, or with
// one of the tool's three failure messages, one cause line and status 1 -
// never part of a report, never a wait without end.
TEST(WineServers, ServerGoneAtPointsAcrossTheConversation) {
  for (const Engine& e : engines()) {
    REQUIRE_SERVER(e);
    SCOPED_TRACE(e.name);
    CutProxy proxy(std::atoi(e.facts["port"].c_str()));
    ASSERT_NE(proxy.port(), 0);
    const std::vector<std::string> args = {"-l",
                                           e.scott(e.sid(std::to_string(proxy.port())) +
                                                   "?connect_timeout=5"),
                                           "orders"};
    testutil::RunResult whole = ketrand(args);
    ASSERT_EQ(whole.out, testutil::textOutput(orders(e))) << whole.err;
    long total = 0;
    for (int i = 0; i < 100 && (total = proxy.lastServerBytes()) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(total, 0);
    const int points = 12;
    for (int i = 0; i < points; ++i) {
      const long cut = total * i / points;
      SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(total) + " bytes");
      proxy.cutAfter(cut);
      testutil::RunResult r = ketrand(args, 30);
      if (r.status == 0) {
        EXPECT_EQ(r.out, whole.out);
        EXPECT_EQ(r.err, "");
        continue;
      }
      EXPECT_EQ(r.status, 1);
      // ORDERS fits one fetch batch: a fetch that failed printed none of it.
      EXPECT_TRUE(r.out.empty() || r.out == testutil::textOutput(kNotCorrect) ||
                  r.out == testutil::textOutput("oci error: can't open cursor\n") ||
                  r.out == testutil::textOutput("table 'ORDERS' does not exist\n"))
          << r.out;
      expectCauseLine(e, r.err, "ketrand: ORA-");
    }
  }
}

// TLS required of a server that offers it: the session is made (through
// the OpenSSL inside each DLL) and the report is the usual one, also when
// the server's certificate must verify against the run's own CA file.
// Verification against OpenSSL's default store alone, which never heard of
// the run's certificate, fails with a cause line.  PostgreSQL's log shows
// the TLS connections.  The SIDs, longer than an account string may be,
// are aliases of a names file.
TEST(WineServers, TlsRequiredOfAServerWithTls) {
  testutil::TempDir dir;
  const std::string names = dir.file("names");
  for (const Engine& e : engines()) {
    REQUIRE_SERVER(e);
    SCOPED_TRACE(e.name);
    const std::string ca = e.facts[e.tlsCaFact];
    ASSERT_NE(ca, "") << "the fixture started no server with TLS";
    const std::string spare = e.sid(e.facts[e.tlsPortFact]);
    struct Case {
      std::string sid;
      bool verifies;
    };
    const std::vector<Case> cases =
        std::string(e.scheme) == "postgresql"
            ? std::vector<Case>{{spare + "?sslmode=require", true},
                                {spare + "?sslmode=verify-full&sslrootcert=" + ca, true},
                                {spare + "?sslmode=verify-ca", false}}
            : std::vector<Case>{{spare + "?ssl-mode=REQUIRED", true},
                                {spare + "?ssl-mode=VERIFY_CA&ssl-ca=" + ca, true},
                                {spare + "?ssl-mode=VERIFY_IDENTITY&ssl-ca=" + ca, true},
                                {spare + "?ssl-mode=VERIFY_CA", false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sid);
      FILE* f = std::fopen(names.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fprintf(f, "tls = %s\n", c.sid.c_str());
      std::fclose(f);
      testutil::RunResult r = ketrand({"-l", e.scott("tls"), "orders"}, 60, names);
      if (c.verifies) {
        EXPECT_EQ(r.out, testutil::textOutput(orders(e)));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
      } else {
        EXPECT_EQ(r.out, testutil::textOutput(kNotCorrect));
        expectCauseLine(e, r.err, "ketrand: ORA-");
        EXPECT_EQ(r.status, 1);
      }
    }
    if (std::string(e.scheme) == "postgresql") {
      EXPECT_NE(testutil::fileBytes(e.facts["spare_log"]).find("SSL enabled"), std::string::npos)
          << "no TLS connection in the spare server's log";
    }
  }
}

}  // namespace
