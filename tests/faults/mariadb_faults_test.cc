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
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/child.h"
#include "tests/faults/fake_mariadb.h"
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

// A stand-in that names `method` in its greeting and, after the client's
// first answer, asks again with a switch to the same method.
faults::FakeMariadb::Script asking(const char* method) {
  faults::FakeMariadb::Script s;
  s.method = method;
  s.login = faults::FakeMariadb::Login::AskAgain;
  return s;
}

// A server (or whoever sits between) that asks for the password in the
// clear gets no answer from the tool; the control shows that the client
// library, left to itself, would have sent it.
TEST(MariadbFaults, NoServerGetsThePasswordInTheClear) {
  const std::string pw = faults::canary();
  long runs = 0, failures = 0;
  for (const char* method : {"mysql_clear_password", "dialog"}) {
    SCOPED_TRACE(method);
    faults::FakeMariadb server(asking(method));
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

    faults::FakeMariadb control(asking(method));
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

// The client library, left to itself, against a stand-in: with the
// connect and read timeouts at 3 s, TCP or the stand-in's socket.
void controlLogin(const faults::FakeMariadb& server, const std::string& socketPath,
                  const std::string& password) {
  MYSQL* m = mysql_init(nullptr);
  ASSERT_NE(m, nullptr);
  const unsigned timeout = 3;
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &timeout);
  mysql_real_connect(m, socketPath.empty() ? "127.0.0.1" : "localhost", "scott", password.c_str(),
                     "shop", static_cast<unsigned>(server.port()),
                     socketPath.empty() ? nullptr : socketPath.c_str(), 0);
  mysql_close(m);
}

// The login methods that send the password (in the clear over a socket)
// or encrypt it with a key the server hands over (over TCP) get no answer
// at all unless TLS is in force with the server's certificate checked:
// not even a first packet, by TCP or a socket, whatever ssl-mode short of
// a checked certificate says.  The control shows what the client library
// does left to itself: caching_sha2's password in the clear on the socket,
// and an answer to the request for full authentication (asking for the
// key, or made with it) otherwise.
TEST(MariadbFaults, NoLoginMethodShowsThePasswordToAnUncheckedServer) {
  const std::string pw = faults::canary();
  // A short folder for the stand-in's socket: an identifier holds at most
  // 63 bytes.
  char folder[] = "/tmp/kmy-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  struct RemoveFolder {
    const char* path;
    ~RemoveFolder() { rmdir(path); }
  } removeFolder{folder};
  // controlClear: the control sends the password itself (else an answer
  // made with the server's key).
  struct Case {
    const char* method;
    bool socket;
    const char* parameters;
    bool controlClear;
  } cases[] = {
      {"caching_sha2_password", false, "", false},
      {"caching_sha2_password", false, "&ssl-mode=DISABLED", false},
      {"caching_sha2_password", false, "&ssl-mode=REQUIRED", false},
      {"caching_sha2_password", true, "", true},
      {"sha256_password", false, "", false},
      {"sha256_password", true, "&ssl-mode=PREFERRED", false},
  };
  long runs = 0, failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.socket ? " over a socket" : " over TCP") +
                 c.parameters);
    faults::FakeMariadb::Script script;
    script.method = c.method;
    script.login = faults::FakeMariadb::Login::FullAuth;
    const std::string socketPath = c.socket ? std::string(folder) + "/s" : "";
    script.socketPath = socketPath;
    {
      faults::FakeMariadb server(script);
      ASSERT_TRUE(server.listening());
      const std::string sid = c.socket ? "mysql:///s?socket=" + socketPath
                                       : "mysql://127.0.0.1:" + std::to_string(server.port()) +
                                             "/s?connect_timeout=3";
      ASSERT_LE(sid.size() + std::strlen(c.parameters), 63u) << "the test's folder is too long";
      const testutil::RunResult r = ketrand({"-l", "scott/" + pw + "@" + sid + c.parameters, "orders"});
      ++runs;
      const std::string got = server.received();
      const bool gave = got.find(pw) != std::string::npos || server.clientPackets() != 0;
      if (gave || r.status != 1) ++failures;
      EXPECT_EQ(got.find(pw), std::string::npos) << "the password went to the server";
      EXPECT_EQ(server.clientPackets(), 0) << "the client answered the greeting";
      EXPECT_EQ(r.out, kNotCorrect);
      EXPECT_EQ(r.err.rfind("ketrand: ORA-", 0), 0u) << r.err;
      EXPECT_EQ(r.status, 1);
    }
    faults::FakeMariadb control(script);
    ASSERT_TRUE(control.listening());
    controlLogin(control, socketPath, pw);
    if (c.controlClear) {
      EXPECT_NE(control.received().find(pw), std::string::npos)
          << "control: the library did not send the password over the socket";
    } else {
      EXPECT_GE(control.clientPackets(), 2)
          << "control: the library did not answer the request for full authentication";
    }
  }
  faults::figure("mariadb password-showing login methods runs=" + std::to_string(runs) +
                 " failures=" + std::to_string(failures));
}

// An identifier that asks for TLS (REQUIRED, VERIFY_CA, VERIFY_IDENTITY)
// meets a server whose greeting offers none: the login ends with its
// cause before the client answers the greeting, so neither the account
// nor anything made from the password reaches the server.  The control
// (ssl-mode=DISABLED) shows the stand-in takes a login.
TEST(MariadbFaults, TlsAskedForAndNotOfferedEndsBeforeTheClientAnswers) {
  const std::string pw = faults::canary();
  for (const char* mode : {"REQUIRED", "VERIFY_CA", "VERIFY_IDENTITY", "DISABLED"}) {
    SCOPED_TRACE(mode);
    faults::FakeMariadb server(faults::FakeMariadb::Script{});
    ASSERT_NE(server.port(), 0);
    const testutil::RunResult r = ketrand(
        {"-l", "scott/" + pw + "@mysql://127.0.0.1:" + std::to_string(server.port()) +
                   "/s?ssl-mode=" + mode,
         "orders"});
    const std::string got = server.received();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    if (std::string(mode) == "DISABLED") {
      EXPECT_NE(got.find("scott"), std::string::npos) << "control: no login reached the stand-in";
      continue;
    }
    EXPECT_EQ(r.out, kNotCorrect);
    EXPECT_EQ(r.err,
              "ketrand: ORA-12560: TNS:protocol adapter error (the server offers no TLS, which the "
              "identifier requires)\n");
    EXPECT_EQ(server.clientPackets(), 0) << "the client answered the greeting";
    EXPECT_EQ(got.find("scott"), std::string::npos);
    EXPECT_EQ(got.find(pw), std::string::npos);
  }
}

// ssl-mode=PREFERRED, and no ssl-mode at all, take TLS whenever the
// server's greeting offers it: the client's first packet asks for TLS.
// DISABLED never does.
TEST(MariadbFaults, PreferredTlsIsTakenWhenTheServerOffersIt) {
  struct Case {
    const char* parameters;
    bool tls;
  } cases[] = {{"", true}, {"&ssl-mode=PREFERRED", true}, {"&ssl-mode=DISABLED", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    faults::FakeMariadb::Script script;
    script.offerTls = true;
    faults::FakeMariadb server(script);
    ASSERT_NE(server.port(), 0);
    const testutil::RunResult r =
        ketrand({"-l", "scott/" + faults::canary() + "@mysql://127.0.0.1:" +
                           std::to_string(server.port()) + "/s?connect_timeout=3" + c.parameters,
                 "orders"});
    EXPECT_EQ(server.tlsRequested(), c.tls);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
  }
}

// A server that sends its greeting, its side of the TLS handshake (its
// greeting offers TLS, which PREFERRED takes and REQUIRED demands), or its
// reply to the describe's query (the lean lookup's, or the prepared
// dictionary query's) one byte at a time keeps every single wait for a
// byte short of the connect timeout (2 s): the tool still ends within that
// timeout and a little, with the connection message or the describe's,
// status 1 and a cause line.  (The client library's own read timeout
// counts each wait, and would wait the whole 1000 bytes; it does the TLS
// handshake waiting by itself.)
TEST(MariadbFaults, ATricklingServerIsHeldToOneDeadlinePerReply) {
  const char* const kLoginLate =
      "ketrand: ORA-12170: TNS:Connect timeout occurred (the server did not complete the login "
      "within 2 s)\n";
  const char* const kReplyLate =
      "ketrand: ORA-03113: end-of-file on communication channel: no whole reply from the server "
      "within 2 s\n";
  struct Case {
    faults::FakeMariadb::Trickle trickle;
    const char* parameters;
    int trickleMs;
    const char* out;
    const char* err;
  } cases[] = {
      {faults::FakeMariadb::Trickle::Greeting, "", 1000, kNotCorrect, kLoginLate},
      {faults::FakeMariadb::Trickle::TlsHandshake, "", 1500, kNotCorrect, kLoginLate},
      {faults::FakeMariadb::Trickle::TlsHandshake, "&ssl-mode=PREFERRED", 1000, kNotCorrect,
       kLoginLate},
      {faults::FakeMariadb::Trickle::TlsHandshake, "&ssl-mode=REQUIRED", 1500, kNotCorrect,
       kLoginLate},
      {faults::FakeMariadb::Trickle::SelectReply, "", 1000, "table 'ORDERS' does not exist\n",
       kReplyLate},
      {faults::FakeMariadb::Trickle::PrepareReply, "", 1000, "table 'ORDERS' does not exist\n",
       kReplyLate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + c.parameters + " " + std::to_string(c.trickleMs) + " ms");
    faults::FakeMariadb::Script script;
    script.trickle = c.trickle;
    script.trickleMs = c.trickleMs;
    script.offerTls = c.trickle == faults::FakeMariadb::Trickle::TlsHandshake;
    faults::FakeMariadb server(script);
    ASSERT_NE(server.port(), 0);
    const auto start = std::chrono::steady_clock::now();
    const testutil::RunResult r = faults::runKetrand(
        engine(),
        {"-l", "scott/" + faults::canary() + "@mysql://127.0.0.1:" +
                   std::to_string(server.port()) + "/s?connect_timeout=2" + c.parameters,
         "orders"},
        30);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2 + 3.0) << "held past its bound";
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
  }
}

// A server that answers a query with a packet of the largest length,
// continued without end, during the login (the session's settings) or
// in reply to the describe's query: the client takes no packet larger
// than a describe can need (4 MiB), so the run ends at the first packet's
// header, with the login's or the describe's message, status 1 and a cause
// line, and its memory stays small.  (The client library, left to itself, takes a reply of up to
// 1 GiB.)  The peak is read from the largest of the test's children,
// every one of them a run of the tool.
TEST(MariadbFaults, AnEndlessReplyIsRefusedAtItsFirstPacket) {
  struct Case {
    faults::FakeMariadb::Flood flood;
    const char* out;
    const char* err;
  } cases[] = {
      {faults::FakeMariadb::Flood::FirstQuery, kNotCorrect,
       "ketrand: ORA-12560: TNS:protocol adapter error: Lost connection to server during query\n"},
      {faults::FakeMariadb::Flood::SelectReply, "table 'ORDERS' does not exist\n",
       "ketrand: ORA-03113: end-of-file on communication channel: Lost connection to server "
       "during query\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    faults::FakeMariadb::Script script;
    script.flood = c.flood;
    faults::FakeMariadb server(script);
    ASSERT_NE(server.port(), 0);
    const testutil::RunResult r = faults::runKetrand(
        engine(),
        {"-l", "scott/" + faults::canary() + "@mysql://127.0.0.1:" +
                   std::to_string(server.port()) + "/shop?connect_timeout=10",
         "orders"},
        60);
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 128 * 1024) << "peak memory of a run, KiB";
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
  }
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
