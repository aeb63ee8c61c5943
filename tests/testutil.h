// testutil.h - helpers shared by the test suites: temporary folders,
// SQLite fixture databases made from SQL text, running a program as a
// user would (capturing standard output, standard error and the exit
// status), and reading a file's bytes and modification time.  Where
// Windows differs (line ends of text output, the devices), the helpers
// below say so once; testutil.cc holds the POSIX forms, testutil_win.cc
// the Windows ones.
#ifndef KETRAND_TESTS_TESTUTIL_H
#define KETRAND_TESTS_TESTUTIL_H

#include <sys/stat.h>

#include <string>
#include <vector>

namespace testutil {

// A fresh folder under $TMPDIR (or /tmp; on Windows the system's folder for
// temporary files), removed with its contents when the object goes away.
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
  // (fullDevice() to make writing fail); empty: captured into out.
  std::string stdoutPath;
  // Close standard output entirely before the program starts.
  bool closeStdout = false;
  // Kill the program after this many seconds (status 128 + 9, SIGKILL).
  int timeoutSeconds = 60;
};

// Runs argv[0] (a path) with the arguments argv[1..], standard input from
// the null device, and waits for it.  On Windows each argument is quoted
// so that the program's C runtime reads it back unchanged.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// The whole content of a file; empty when it cannot be read.
std::string fileBytes(const std::string& path);

// The file's modification time, to the nanosecond (to 100 ns on Windows).
struct timespec fileMtime(const std::string& path);

// The bytes a program writes for `text` on a text stream: the text itself,
// and on Windows each "\n" as "\r\n".
std::string textOutput(const std::string& text);

// A file whose every write fails for want of space: /dev/full (under wine
// the Windows build reaches the same device by that name).
const char* fullDevice();

// The null device: /dev/null; NUL on Windows.
const char* nullDevice();

// The cause a failed attach gives for the null device as a database: stat
// sees a device ("not a regular file"), but on Windows (the C runtime's
// stat, as wine has it) no file by the name NUL ("no such database file").
const char* nullDeviceCause();

// Makes the folder (mode 0755 where modes exist); 0 on success.
int makeDir(const std::string& path);

// Sets the environment variable (value non-null) or unsets it; on Windows
// in the process's environment block and in the C runtime's copy (which
// drops a variable set empty).
void setEnv(const char* name, const char* value);

// True when taking the read permission off a file keeps this process from
// reading it: not for root, and not on Windows, where a file's mode is
// only its read-only flag.
bool readPermissionBinds();

// True when the file system takes `name` as a file name: on Windows none
// of < > : " | ? * may be in it.
bool fileNameAllowed(const std::string& name);

// True when this process has the shared library of that file name mapped:
// a line of /proc/self/maps names it; on Windows a module has that name.
bool libraryMapped(const std::string& name);

// True when the system has the library where run-time loading looks for
// it: the Linux build needs the client libraries installed, so always
// there; on Windows when the DLL search finds it (wine has none).
bool libraryInstalled(const std::string& name);

}  // namespace testutil

#endif  // KETRAND_TESTS_TESTUTIL_H
