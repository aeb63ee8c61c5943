// secrecy_test.cc - a canary password given to the built ketrand on
// every path of a SQLite run (a report, each failure message, the usage
// text, unwritable output; from "-l" and from the environment) must
// appear in no standard output or error and in no file, and no file may
// be written at all; and while a run is under way its account string is
// gone from /proc/PID/cmdline.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/child.h"
#include "tests/faults/net.h"
#include "tests/testutil.h"

namespace {

// Every file below `dir`, with its path.
void listFiles(const std::string& dir, std::vector<std::string>* out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    out->push_back(path);
    listFiles(path, out);
  }
  closedir(d);
}

TEST(Secrecy, CanaryPasswordInNoOutputAndNoFile) {
  testutil::TempDir dir;
  const std::string data = dir.file("data");
  const std::string home = dir.file("home");
  const std::string tmp = dir.file("tmp");
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  const std::string db = data + "/s.db";
  testutil::makeSqliteDb(db, "CREATE TABLE orders (order_id NUMBER(10) NOT NULL, note VARCHAR2(9));");
  const std::string bytes = testutil::fileBytes(db);
  const std::string pw = faults::canary();
  const std::string account = "scott/" + pw + "@" + db;
  const std::string longName(130, 'n');

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string stdoutPath;
  };
  const Case cases[] = {
      {"report", {"-h", "-l", account, "orders"}, {}, ""},
      {"names only", {"-t", "-l", account, "orders"}, {}, ""},
      {"no such table", {"-l", account, "nosuch"}, {}, ""},
      {"missing database", {"-l", "scott/" + pw + "@" + data + "/missing.db", "orders"}, {}, ""},
      {"no @ in the account", {"-l", "scott/" + pw, "orders"}, {}, ""},
      {"name too long", {"-l", account, longName}, {}, ""},
      {"account too long", {"-l", account + std::string(130, 'z'), "orders"}, {}, ""},
      {"-help after -l", {"-l", account, "-help"}, {}, ""},
      {"environment", {"orders"}, {"ORA_UID=scott", "ORA_PWD=" + pw, "ORA_SID=" + db}, ""},
      {"environment, no SID", {"orders"}, {"ORA_UID=scott", "ORA_PWD=" + pw, "ORA_SID"}, ""},
      {"output full", {"-h", "-l", account, "orders"}, {}, "/dev/full"},
  };
  long runs = 0, failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {KETRAND_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testutil::RunOptions options;
    options.env = c.env;
    options.env.push_back("HOME=" + home);
    options.env.push_back("TMPDIR=" + tmp);
    options.stdoutPath = c.stdoutPath;
    const testutil::RunResult r = testutil::run(argv, options);
    ++runs;
    std::vector<std::string> files;
    listFiles(dir.path(), &files);
    bool leaked = r.out.find(pw) != std::string::npos || r.err.find(pw) != std::string::npos;
    EXPECT_EQ(r.out.find(pw), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(pw), std::string::npos) << r.err;
    // Nothing but the folders and the database itself, unchanged.
    EXPECT_EQ(files.size(), 4u) << ::testing::PrintToString(files);
    EXPECT_EQ(testutil::fileBytes(db), bytes);
    for (const std::string& f : files) {
      if (testutil::fileBytes(f).find(pw) != std::string::npos) {
        leaked = true;
        ADD_FAILURE() << "the password is in " << f;
      }
    }
    if (leaked || files.size() != 4u) ++failures;
  }
  faults::figure("secrecy sqlite runs=" + std::to_string(runs) +
                 " failures=" + std::to_string(failures));
}

// The account string stays in the argument list only until it has been
// copied: a run held at its connection (a listener that never answers)
// shows it overwritten in /proc/PID/cmdline.
TEST(Secrecy, AccountStringGoneFromTheArgumentList) {
  faults::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  const std::string pw = faults::canary();
  const std::string account = "scott/" + pw + "@postgresql://127.0.0.1:" +
                              std::to_string(silent.port()) + "/shop?connect_timeout=10";
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(KETRAND_EXE, "ketrand", "-h", "-l", account.c_str(), "orders", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Once the listener has the connection, the parsing is long done.
  const bool connected = silent.waitForClient(20);
  const std::string cmdline = testutil::fileBytes("/proc/" + std::to_string(pid) + "/cmdline");
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(connected) << "ketrand never reached the listener";
  EXPECT_EQ(cmdline.find(pw), std::string::npos) << cmdline;
  EXPECT_NE(cmdline.find(std::string("-l") + '\0'), std::string::npos) << "not ketrand's cmdline";
  EXPECT_NE(cmdline.find(std::string(account.size(), 'x')), std::string::npos)
      << "the account string is not overwritten in place";
  faults::figure(std::string("secrecy cmdline runs=1 failures=") +
                 (cmdline.find(pw) == std::string::npos ? "0" : "1"));
}

}  // namespace
