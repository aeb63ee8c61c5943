// mariadb_faults_test.cc - the built ketrand against MariaDB servers that
// fail: every failing login (a wrong account or password, a missing
// database, a refused port, an unknown host, credentials in the
// identifier, a listener that never answers: each the connection message,
// status 1 and its cause line within its bound), a
// server that goes away at every point of the conversation, login and
// fetch batches included (a proxy cuts the connection after n bytes from
// the server), and one byte of its answer damaged: each run ends with a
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

#include "platform/fault_counter.h"
#include "tests/faults/call_sweep.h"
#include "tests/faults/child.h"
#include "tests/faults/net.h"
#include "oci/mariadb/mariadb_client.h"
#include "tests/mariadb/my_facts.h"
#include "tests/testutil.h"

namespace {

const char kNotCorrect[] = "account/password@SID is not correct\n";

testutil::RunResult ketrand(const std::vector<std::string>& args, int timeoutSeconds = 60) {
  std::vector<std::string> argv = {KETRAND_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  testutil::RunOptions options;
  options.timeoutSeconds = timeoutSeconds;
  return testutil::run(argv, options);
}

faults::Outcome asOutcome(const testutil::RunResult& r) {
  faults::Outcome o;
  o.out = r.out;
  o.err = r.err;
  o.status = r.status;
  o.reported = true;
  return o;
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
  struct Case {
    const char* what;
    std::string login;
    double bound;     // seconds
    std::string err;  // the whole line, or how it begins when it ends in "..."
  };
  const std::string denied = "ketrand: ORA-01017: invalid username/password; logon denied";
  const Case cases[] = {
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
  };
  long runs = 0, failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    const testutil::RunResult r = ketrand({"-h", "-l", c.login, "orders"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    // Each cause has its line: the whole of it, or its start where the
    // rest is the client library's own words.
    const size_t dots = c.err.rfind("...");
    const bool causeOk =
        faults::isCauseLine(r.err) && r.err.find(f.scottPassword) == std::string::npos &&
        r.err.find(f.readerPassword) == std::string::npos &&
        (dots != std::string::npos && dots + 3 == c.err.size()
             ? r.err.compare(0, dots, c.err, 0, dots) == 0
             : r.err == c.err);
    const bool ok = r.out == kNotCorrect && causeOk && r.status == 1 && seconds <= c.bound;
    if (!ok) ++failures;
    EXPECT_EQ(r.out, kNotCorrect);
    EXPECT_TRUE(causeOk) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_LE(seconds, c.bound);
  }
  faults::figure("mariadb failed connections runs=" + std::to_string(runs) +
                 " failures=" + std::to_string(failures));
}

TEST(MariadbFaults, ServerGoneAtEveryPointOfTheConversation) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  faults::CutProxy proxy(std::atoi(f.port.c_str()));
  ASSERT_NE(proxy.port(), 0);
  const std::vector<std::string> args = {
      "-h", "-l", "scott/" + f.scottPassword + "@" + mytest::sid(std::to_string(proxy.port())),
      "wide_t"};
  auto serverBytes = [&proxy] {
    for (int i = 0; i < 100 && proxy.lastServerBytes() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return proxy.lastServerBytes();
  };
  proxy.cutAfter(-1);
  const testutil::RunResult reference = ketrand(args);
  ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
  ASSERT_EQ(std::count(reference.out.begin(), reference.out.end(), '\n'), 122);
  const long total = serverBytes();
  ASSERT_GT(total, 0);

  const char* wanted = std::getenv("KETRAND_CUT_RUNS");
  const long cuts = wanted != nullptr && std::atol(wanted) > 0 ? std::atol(wanted) : 160;
  const long stride = std::max(1L, total / cuts);
  long runs = 0, failures = 0, whole = 0, cut = 0, refused = 0;
  std::vector<std::string> messages;
  for (long at = 1; at < total; at += stride) {
    proxy.cutAfter(at);
    const faults::Outcome o = asOutcome(ketrand(args, 30));
    ++runs;
    const std::string why = faults::judge(o, reference.out, "WIDE_T", 2);
    if (o.status == 1 && faults::isFailureMessage(o.out, "WIDE_T")) ++refused;
    else if (o.out == reference.out) ++whole;
    else ++cut;
    if (!why.empty()) {
      ++failures;
      if (messages.size() < 5) messages.push_back("cut after " + std::to_string(at) + ": " + why);
    }
  }
  faults::figure("mariadb server gone bytes=" + std::to_string(total) + " stride=" +
                 std::to_string(stride) + " runs=" + std::to_string(runs) + " (whole=" +
                 std::to_string(whole) + " cut=" + std::to_string(cut) + " message=" +
                 std::to_string(refused) + ") failures=" + std::to_string(failures));
  EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
  EXPECT_GT(cut, 0) << "no cut fell between two fetch batches";
}

// One byte of what the server sends damaged, at points across the whole
// conversation: whatever it turns into, the run must not crash and must
// end with a documented message or whole lines.  A damaged byte (in a
// message length, say) can make the client wait for bytes the server
// never sends: the client library's read timeout (the connect timeout,
// 2 s here) must end such a run; one still running after 20 s is a hang.
TEST(MariadbFaults, ServerSendsADamagedByte) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  faults::CutProxy proxy(std::atoi(f.port.c_str()));
  ASSERT_NE(proxy.port(), 0);
  const std::vector<std::string> args = {
      "-h", "-l",
      "scott/" + f.scottPassword + "@" + mytest::sid(std::to_string(proxy.port())) +
          "?connect_timeout=2",
      "wide_t"};
  proxy.cutAfter(-1);
  const testutil::RunResult reference = ketrand(args);
  ASSERT_EQ(reference.status, 0) << reference.out;
  long total = 0;
  for (int i = 0; i < 100 && (total = proxy.lastServerBytes()) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(total, 0);
  const char* wanted = std::getenv("KETRAND_DAMAGE_RUNS");
  const long points = wanted != nullptr && std::atol(wanted) > 0 ? std::atol(wanted) : 40;
  const long stride = std::max(1L, total / points);
  long runs = 0, failures = 0, hangs = 0;
  std::vector<std::string> messages;
  for (long at = 0; at < total; at += stride) {
    proxy.flipAt(at);
    const testutil::RunResult r = ketrand(args, 20);
    ++runs;
    std::string why;
    if (r.status == 128 + 9) {
      ++hangs;
    } else if ((r.status != 0 && r.status != 1) ||
               (r.status == 0 ? !r.err.empty() : !faults::isCauseLine(r.err)) ||
               (r.status == 1 && !faults::isFailureMessage(r.out, "WIDE_T") &&
                r.out.rfind("Table Name", 0) != 0) ||
               (!r.out.empty() && r.out.back() != '\n')) {
      why = asOutcome(r).describe();
    }
    if (!why.empty()) {
      ++failures;
      if (messages.size() < 5) messages.push_back("byte " + std::to_string(at) + ": " + why);
    }
  }
  proxy.flipAt(-1);
  faults::figure("mariadb damaged byte bytes=" + std::to_string(total) + " stride=" +
                 std::to_string(stride) + " runs=" + std::to_string(runs) + " hangs=" +
                 std::to_string(hangs) + " failures=" + std::to_string(failures));
  EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
  EXPECT_EQ(hangs, 0);
}

// Every OCI call of a MariaDB describe across three fetch batches failing
// with each failing status, as on SQLite.
TEST(MariadbFaults, EveryCallWithEveryFailingStatus) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  const std::vector<std::string> args = {
      "-h", "-l", "scott/" + f.scottPassword + "@" + mytest::sid(), "wide_t"};
  const faults::SweepTally t = faults::sweepCalls(args, "WIDE_T", f.scottPassword);
  faults::figure("call sweep mariadb runs=" + std::to_string(t.runs) + " judged=" +
                 std::to_string(t.judged) + " failures=" + std::to_string(t.failures));
  EXPECT_EQ(t.failures, 0) << ::testing::PrintToString(t.messages);
  EXPECT_GT(t.judged, 0);
}

// The engine's own allocations (operator new) failing one by one, and
// from n on, on a MariaDB describe across three fetch batches.
TEST(MariadbFaults, EveryEngineAllocationFailing) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  const std::vector<std::string> args = {
      "-h", "-l", "scott/" + f.scottPassword + "@" + mytest::sid(), "wide_t"};
  const faults::Outcome reference = faults::runTool(args, faults::Arming{});
  ASSERT_EQ(reference.status, 0) << reference.describe();
  ASSERT_EQ(std::count(reference.out.begin(), reference.out.end(), '\n'), 122);
  for (bool sticky : {false, true}) {
    long runs = 0, failures = 0;
    std::vector<std::string> messages;
    const long sites = fault::sweep([&](long n) {
      faults::Arming arming;
      arming.allocator = faults::Allocator::New;
      arming.nth = n;
      arming.sticky = sticky;
      const faults::Outcome o = faults::runTool(args, arming);
      ++runs;
      std::string why = faults::judge(o, reference.out, "WIDE_T", 2);
      if (o.fired == 0 && why.empty() && o.out != reference.out) why = "not whole: " + o.describe();
      if (!why.empty()) {
        ++failures;
        if (messages.size() < 5) messages.push_back("n=" + std::to_string(n) + ": " + why);
      }
      return !(o.reported && o.fired == 0);  // a run that completed ends the sweep
    }, 100000);
    faults::figure(std::string("allocation sweep new mariadb") + (sticky ? " from-n-on" : " once") +
                   " columns=120 sites=" + std::to_string(sites) + " runs=" + std::to_string(runs) +
                   " failures=" + std::to_string(failures));
    EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
    EXPECT_GT(sites, 0);
  }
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
