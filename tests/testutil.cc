// testutil.cc - shared test helpers; see testutil.h.  The folders,
// processes and file times of Windows are in testutil_win.cc.
#include "tests/testutil.h"

#include <sqlite3.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testutil {

// Makes SQLite databases and temporary folders for tests, hides platform differences in devices,
// environment and libraries, and, outside Windows, runs programs and captures their output.
// makeSqliteDb, TempDir and run abort the whole test process when their setup fails, so callers
// get no error to check. setEnv changes this process, and run passes that environment on to the
// child unless clearEnv is set. run forks, drains both pipes until they close or time runs out,
// and reaps the child last.
void makeSqliteDb(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::fprintf(stderr, "makeSqliteDb: cannot open %s: %s\n", path.c_str(),
                 db ? sqlite3_errmsg(db) : "out of memory");
    std::abort();
  }
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    std::fprintf(stderr, "makeSqliteDb: %s\n", msg ? msg : "error");
    std::abort();
  }
  sqlite3_close(db);
}

std::string fileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string, just as an empty file does. Binary mode
  // keeps line ends as they are on disk.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string textOutput(const std::string& text) {
#ifdef _WIN32
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
#else
  return text;
#endif
}

const char* fullDevice() { return "/dev/full"; }

#ifdef _WIN32

const char* nullDevice() { return "NUL"; }

const char* nullDeviceCause() { return "no such database file"; }

int makeDir(const std::string& path) { return _mkdir(path.c_str()); }

void setEnv(const char* name, const char* value) {
  // The runtime's own call also sets the block (removing an empty one), so
  // it comes first.
  _putenv_s(name, value != nullptr ? value : "");
  SetEnvironmentVariableA(name, value);
}

bool readPermissionBinds() { return false; }

bool fileNameAllowed(const std::string& name) {
  return name.find_first_of("<>:\"|?*") == std::string::npos;
}

bool libraryMapped(const std::string& name) { return GetModuleHandleA(name.c_str()) != nullptr; }

bool libraryInstalled(const std::string& name) {
  char path[MAX_PATH];
  return SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, path, nullptr) != 0;
}

#else

const char* nullDevice() { return "/dev/null"; }

const char* nullDeviceCause() { return "not a regular file"; }

int makeDir(const std::string& path) { return mkdir(path.c_str(), 0755); }

void setEnv(const char* name, const char* value) {
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

// Root reads files whatever their mode bits say, so a test that relies on an unreadable file means
// nothing there.
bool readPermissionBinds() { return geteuid() != 0; }

bool fileNameAllowed(const std::string&) { return true; }

bool libraryMapped(const std::string& name) {
  // Each line of maps ends in the path of the mapped file, so part of a file name is enough for a
  // match.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

bool libraryInstalled(const std::string&) { return true; }

#endif

}  // namespace testutil

#ifndef _WIN32

extern char** environ;

namespace testutil {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X's, hence the
  // writable, NUL-terminated copy.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ketrand-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = buf.data();
}

TempDir::~TempDir() {
  // The chmod comes first because rm cannot empty a folder that a test has made unwritable.
  std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  if (std::system(cmd.c_str()) != 0) {
    // Leaving a temporary folder behind is not worth failing a test over.
  }
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

namespace {

std::vector<std::string> buildEnv(const RunOptions& options) {
  std::vector<std::string> env;
  if (!options.clearEnv)
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& change : options.env) {
    // "NAME=value" replaces the variable, while a bare "NAME" only removes it. Comparing with the
    // '=' included keeps a change to ORA from touching ORA_SID.
    std::string name = change.substr(0, change.find('='));
    for (auto it = env.begin(); it != env.end();)
      it = (it->compare(0, name.size() + 1, name + "=") == 0) ? env.erase(it) : it + 1;
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    std::perror("pipe");
    std::abort();
  }
  std::vector<std::string> env = buildEnv(options);
  // These arrays point into argv and env, which must stay unchanged until the fork. Building them
  // beforehand leaves the child little but system calls to make before execve.
  std::vector<char*> cargv, cenv;
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (options.closeStdout) {
      close(1);
    } else if (!options.stdoutPath.empty()) {
      int out = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) _exit(126);
      dup2(out, 1);
    } else {
      dup2(outPipe[1], 1);
    }
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    execve(cargv[0], cargv.data(), cenv.data());
    // Reached only when execve fails. _exit skips the exit handlers and the unflushed stdio
    // buffers the child inherited from the test process.
    _exit(127);
  }
  // The parent must drop its write ends, or the pipes would never report end of file and the loop
  // would run to the deadline.
  close(outPipe[1]);
  close(errPipe[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool killed = false;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int openCount = 2;
  while (openCount > 0) {
    // The time left is worked out afresh on each pass, so the timeout bounds the whole run and
    // steady output does not extend it.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    int n = poll(fds, 2, left);
    if (n < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      // A child that closes a pipe without writing may raise POLLHUP alone; read then returns 0
      // and the pipe is retired. Its fd becomes -1, which poll ignores.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      // Both pipes are served in the same loop, so a child that fills one cannot block while the
      // parent waits on the other.
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --openCount;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int wstatus = 0;
  // Without the retry, a signal arriving during the wait would leave wstatus at 0, which reads as
  // a clean exit.
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.status = 128 + WTERMSIG(wstatus);
  // A timeout reports 128 + 9 = 137 even if the child managed to exit just before the kill.
  if (killed) result.status = 128 + SIGKILL;
  return result;
}

struct timespec fileMtime(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

}  // namespace testutil

#endif  // !_WIN32
