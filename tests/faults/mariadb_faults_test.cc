// mariadb_faults_test.cc - the built ketrand against MariaDB servers that
// fail: every failing login (a wrong account or password, a missing
// database, a refused port, an unknown host, credentials in the
// identifier, a listener that never answers: each the connection message,
// status 1 and its cause line within its bound), a
// server that goes away at every point of the conversation, login
// included (a proxy cuts the connection after n bytes from the server),
// and one byte of its answer damaged: each run ends with a
// documented message or whole report lines, never a crash or a hang.
// And every OCI call failing with each failing status, and the engine's
// own allocations failing one by one.  And what a server or the
// environment may not make the client do: send the password in the clear,
// or load a client plugin of someone else's.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/child.h"
#include "tests/faults/net.h"
#include "tests/faults/server_faults.h"
#include "oci/mariadb/mariadb_client.h"
#include "tests/mariadb/my_facts.h"
#include "tests/testutil.h"

namespace {

const char kNotCorrect[] = "account/password@SID is not correct\n";

faults::ServerEngine engine() {
  const mytest::Facts& f = mytest::facts();
  faults::ServerEngine e;
  e.name = "mariadb";
  e.exe = KETRAND_EXE;
  e.port = f.port;
  e.scottPassword = f.scottPassword;
  e.readerPassword = f.readerPassword;
  e.sid = [](const std::string& port) { return mytest::sid(port); };
  return e;
}

testutil::RunResult ketrand(const std::vector<std::string>& args) {
  return faults::runKetrand(engine(), args);
}

// Every failing login - refused by the server, by the system, by the tool
// itself, or met with silence - ends with the connection message, status
// 1 and its cause line, within its bound: 5 s for a refusal that comes at
// once, the connect timeout in force plus a second for a listener that
// never answers.
TEST(MariadbFaults, FailedLoginsSayNotCorrectWithinTheirBound) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  faults::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  const std::string refused = std::to_string(mytest::freePort());
  const std::string scott = "scott/" + f.scottPassword + "@";
  const std::string denied = "ketrand: ORA-01017: invalid username/password; logon denied";
  faults::failedLoginsSayNotCorrect(engine(), {
      {"wrong password", "scott/wrong-" + f.readerPassword + "@" + mytest::sid(), 5,
       denied + "..."},
      {"unknown account", "nobody/" + f.scottPassword + "@" + mytest::sid(), 5, denied + "..."},
      {"empty password", "scott/@" + mytest::sid(), 5,
       "ketrand: ORA-01005: null password given; logon denied\n"},
      {"unknown database", scott + mytest::sid("", "nosuchdb"), 5,
       denied + ": Access denied..."},
      {"refused port", scott + mytest::sid(refused), 5, "ketrand: ORA-12541: TNS:no listener: ..."},
      {"unknown host", scott + "mysql://nosuchhost.invalid/shop", 5,
       "ketrand: ORA-12545: Connect failed because target host or object does not exist: ..."},
      {"credentials in the identifier", scott + "mysql://scott:x@127.0.0.1:" + f.port + "/shop",
       5,
       "ketrand: ORA-12154: TNS:could not resolve the connect identifier specified (a MariaDB "
       "connect identifier may not hold a user name or password)\n"},
      {"silent listener",
       scott + "mysql://127.0.0.1:" + std::to_string(silent.port()) + "/shop?connect_timeout=2",
       2 + 1.0, "ketrand: ORA-..."},
      {"silent listener, default timeout",
       scott + "mariadb://127.0.0.1:" + std::to_string(silent.port()) + "/shop", 10 + 1.0,
       "ketrand: ORA-..."},
  });
}

// The tool's describe is answered by the lean lookup, whose rows come in
// one reply and are all read before the first line is printed: a cut
// anywhere gives the whole report or a message, never part of a report.
// (A server gone between the fetch batches of a server cursor is the
// engine tests' case.)
TEST(MariadbFaults, ServerGoneAtEveryPointOfTheConversation) {
  MY_REQUIRE_SERVER();
  faults::serverGoneAtEveryPoint(engine(), faults::CutReports::Never);
}

// A damaged byte (in a message length, say) can make the client wait for
// bytes the server never sends: the client library's read timeout (the
// connect timeout, 2 s here) must end such a run.
TEST(MariadbFaults, ServerSendsADamagedByte) {
  MY_REQUIRE_SERVER();
  faults::serverSendsADamagedByte(engine());
}

// As on SQLite.
TEST(MariadbFaults, EveryCallWithEveryFailingStatus) {
  MY_REQUIRE_SERVER();
  faults::everyCallWithEveryFailingStatus(engine());
}

TEST(MariadbFaults, EveryEngineAllocationFailing) {
  MY_REQUIRE_SERVER();
  faults::everyEngineAllocationFailing(engine());
}

// One packet of the client/server protocol: 3-byte length, sequence number.
std::string packet(unsigned char seq, const std::string& payload) {
  std::string p;
  const size_t n = payload.size();
  p.push_back(static_cast<char>(n & 0xff));
  p.push_back(static_cast<char>((n >> 8) & 0xff));
  p.push_back(static_cast<char>((n >> 16) & 0xff));
  p.push_back(static_cast<char>(seq));
  return p + payload;
}

// A loopback stand-in for a server that asks for the password with an
// authentication method of its choosing: it names the method in its
// greeting and, after the client's first answer, asks again with a switch
// to the same method.  It keeps every byte the client sends.
class AskingServer {
 public:
  explicit AskingServer(std::string method) : method_(std::move(method)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port_ = ntohs(a.sin_port);
      thread_ = std::thread([this] { serve(); });
    }
  }
  ~AskingServer() {
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  // What the client sent; waits until the conversation is over.
  std::string received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void serve() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) return;
    const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    const unsigned caps = 0x1 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x80000;
    std::string g(1, '\x0a');
    g += std::string("5.5.5-10.11.0-MariaDB") + '\0';
    g += std::string("\x01\0\0\0", 4) + "abcdefgh" + '\0';
    g.push_back(static_cast<char>(caps & 0xff));
    g.push_back(static_cast<char>((caps >> 8) & 0xff));
    g.push_back(33);
    g += std::string("\x02\0", 2);
    g.push_back(static_cast<char>((caps >> 16) & 0xff));
    g.push_back(static_cast<char>((caps >> 24) & 0xff));
    g.push_back(21);
    g += std::string(10, '\0') + "ijklmnopqrst" + '\0' + method_ + '\0';
    const std::string greeting = packet(0, g);
    bool asked = false;
    if (write(c, greeting.data(), greeting.size()) == static_cast<ssize_t>(greeting.size())) {
      char buf[4096];
      for (;;) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 3000) != 1) break;
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        received_.append(buf, static_cast<size_t>(n));
        if (!asked) {
          asked = true;
          const std::string data = method_ == "dialog" ? std::string("\x04Password: ")
                                                       : std::string("abcdefghijklmnopqrst") + '\0';
          const std::string ask = packet(2, '\xfe' + method_ + '\0' + data);
          if (write(c, ask.data(), ask.size()) != static_cast<ssize_t>(ask.size())) break;
        }
      }
    }
    close(c);
  }

  std::string method_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string received_;
};

// A server (or whoever sits between) that asks for the password in the
// clear gets no answer from the tool; the control shows that the client
// library, left to itself, would have sent it.
TEST(MariadbFaults, NoServerGetsThePasswordInTheClear) {
  const std::string pw = faults::canary();
  long runs = 0, failures = 0;
  for (const char* method : {"mysql_clear_password", "dialog"}) {
    SCOPED_TRACE(method);
    AskingServer server(method);
    ASSERT_NE(server.port(), 0);
    const testutil::RunResult r = ketrand(
        {"-l", "scott/" + pw + "@mysql://127.0.0.1:" + std::to_string(server.port()) +
                   "/shop?connect_timeout=3",
         "orders"});
    ++runs;
    const bool sent = server.received().find(pw) != std::string::npos;
    if (sent || r.status != 1) ++failures;
    EXPECT_FALSE(sent) << "the password went to the server in the clear";
    EXPECT_EQ(r.out, kNotCorrect);
    EXPECT_EQ(r.status, 1);

    AskingServer control(method);
    ASSERT_NE(control.port(), 0);
    MYSQL* m = mysql_init(nullptr);
    ASSERT_NE(m, nullptr);
    const unsigned timeout = 3;
    const my_bool on = 1;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_options(m, MYSQL_ENABLE_CLEARTEXT_PLUGIN, &on);
    mysql_real_connect(m, "127.0.0.1", "scott", pw.c_str(), "shop",
                       static_cast<unsigned>(control.port()), nullptr, 0);
    mysql_close(m);
    EXPECT_NE(control.received().find(pw), std::string::npos)
        << "control: the client library did not answer the method with the password";
  }
  faults::figure("mariadb password in the clear runs=" + std::to_string(runs) +
                 " failures=" + std::to_string(failures));
}

// The client library loads the plugins LIBMYSQL_PLUGINS names from the
// folder MARIADB_PLUGIN_DIR names when it starts: not in the tool.  The
// control opens the library as it is, and the plugin leaves its mark.
TEST(MariadbFaults, TheEnvironmentLoadsNoClientPlugin) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  testutil::TempDir dir;
  const std::string marker = dir.file("loaded");
  const std::vector<std::string> env = {"LIBMYSQL_PLUGINS=ketrand_evil",
                                        std::string("MARIADB_PLUGIN_DIR=") + KETRAND_EVIL_PLUGIN_DIR,
                                        "KETRAND_PLUGIN_MARKER=" + marker};
  testutil::RunOptions options;
  options.env = env;
  std::vector<std::string> argv = {KETRAND_EXE, "-l",
                                   "scott/" + f.scottPassword + "@" + mytest::sid(), "orders"};
  const testutil::RunResult r = testutil::run(argv, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6) << r.out;
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the tool loaded the plugin";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (const std::string& e : env)
      setenv(e.substr(0, e.find('=')).c_str(), e.substr(e.find('=') + 1).c_str(), 1);
    void* handle = dlopen(KETRAND_MARIADB_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
      auto init = reinterpret_cast<MYSQL* (*)(MYSQL*)>(dlsym(handle, "mysql_init"));
      if (init != nullptr) init(nullptr);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "control: the library loaded no plugin";
}

}  // namespace
