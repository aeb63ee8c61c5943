// testutil.h - helpers shared by the test suites: temporary folders,
// SQLite fixture databases made from SQL text, running a program as a
// user would (capturing standard output, standard error and the exit
// status), and reading a file's bytes and modification time.
#ifndef KETRAND_TESTS_TESTUTIL_H
#define KETRAND_TESTS_TESTUTIL_H

#include <sys/stat.h>

#include <string>
#include <vector>

namespace testutil {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents when
// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Creates (or extends) the SQLite database at `path` by running `sql`.
// Aborts the test program with a message when SQLite refuses the SQL.
void makeSqliteDb(const std::string& path, const std::string& sql);

struct RunResult {
  std::string out;   // standard output, whole
  std::string err;   // standard error, whole
  int status = -1;   // exit status; 128 + signal number when killed by one
};

struct RunOptions {
  // Environment changes over the test's own environment: "NAME=value"
  // sets, "NAME" alone unsets.  `clearEnv` starts from an empty one.
  std::vector<std::string> env;
  bool clearEnv = false;
  // Standard output goes to this file instead of being captured
  // ("/dev/full" to make writing fail); empty: captured into out.
  std::string stdoutPath;
  // Close standard output entirely before the program starts.
  bool closeStdout = false;
  // Kill the program after this many seconds (status 128 + SIGKILL).
  int timeoutSeconds = 60;
};

// Runs argv[0] (a path) with the arguments argv[1..], standard input from
// /dev/null, and waits for it.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// The whole content of a file; empty when it cannot be read.
std::string fileBytes(const std::string& path);

// The file's modification time, to the nanosecond.
struct timespec fileMtime(const std::string& path);

}  // namespace testutil

#endif  // KETRAND_TESTS_TESTUTIL_H
