// child.cc - runs the tool's code in a forked child with the allocation
// and call hooks armed, and judges what came out; see child.h.  Holds the
// counting allocator put under SQLite; the operator new hook is
// new_hook.cc.
#include "tests/faults/child.h"
#include "tests/faults/new_hook.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "driver/args.h"
#include "driver/ketrand.h"
#include "oci/oci_fault.h"
#include "ora/ora.h"
#include "ora/ora_internal.h"
#include "platform/fault_counter.h"
#include "platform/winshim.h"
#include "tests/testutil.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KETRAND_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KETRAND_LSAN 1
#endif
#ifdef KETRAND_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// ---- SQLite allocator hook -------------------------------------------------
sqlite3_mem_methods sqliteDefault;
// One counter for both hooks below, so n runs over mallocs and reallocs in a single sequence.
fault::Counter sqliteHook;

void* sqliteMalloc(int n) { return sqliteHook.fails() ? nullptr : sqliteDefault.xMalloc(n); }

// On a refused call p is left untouched and still belongs to SQLite, as with a failed realloc.
void* sqliteRealloc(void* p, int n) {
  return sqliteHook.fails() ? nullptr : sqliteDefault.xRealloc(p, n);
}

// Puts the counting allocator under SQLite; SQLite is shut down first, as
// its configuration may only change then.  Returns false when SQLite
// refuses.
bool installSqliteHook(long nth, bool sticky) {
  sqlite3_shutdown();
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &sqliteDefault) != SQLITE_OK) return false;
  // Copied after GETMALLOC has filled sqliteDefault: the free, size and other methods stay
  // SQLite's own, so they match the blocks that the two hooks pass on.
  sqlite3_mem_methods hooked = sqliteDefault;
  hooked.xMalloc = sqliteMalloc;
  hooked.xRealloc = sqliteRealloc;
  sqliteHook.arm(nth, sticky);
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &hooked) == SQLITE_OK;
}

// What the child sends back through its pipe.
struct Report {
  long fired;
  long globalLive;
  int leaks;
  int secretKept;
  int ociCalls[OCI_FAULT_FUNCTIONS];
};

}  // namespace

namespace faults {

const std::string& canary() {
  // Built once, on the first call, so every later search looks for the same text. Time 0x65000000
  // and pid 123456 give "Cn65000000Ry23456".
  static const std::string made = [] {
    char text[48];
    std::snprintf(text, sizeof text, "Cn%08lxRy%05d", static_cast<unsigned long>(time(nullptr)),
                  static_cast<int>(getpid() % 100000));
    return std::string(text);
  }();
  return made;
}

std::string Outcome::describe() const {
  std::ostringstream s;
  if (signal != 0)
    s << "killed by signal " << signal;
  else
    s << "status " << status;
  if (!reported) s << ", no report from the child";
  if (leaks != 0) s << ", leaks found";
  if (secretKept) s << ", the password stayed in a buffer";
  if (globalLive != 0) s << ", " << globalLive << " GlobalAlloc block(s) left";
  auto clip = [](const std::string& text) {
    return text.size() <= 300 ? text : text.substr(0, 300) + "...(" + std::to_string(text.size()) + " bytes)";
  };
  s << "; out=[" << clip(out) << "] err=[" << clip(err) << "]";
  return s.str();
}

// The child's side: arm, run, report, end without running the parent's
// exit handlers.
[[noreturn]] static void childRun(const std::vector<std::string>& args, const Arming& arming,
                                  int reportFd, int timeoutSeconds) {
  // SIGALRM's default action kills a run that hangs; the parent, which waits without a limit, then
  // sees a signal and judge() rejects the run.
  alarm(static_cast<unsigned>(timeoutSeconds));
  std::vector<std::string> storage = {"ketrand"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into storage, which must not grow or change from here on.
  for (std::string& s : storage) argv.push_back(&s[0]);
  argv.push_back(nullptr);

  // The group goes first: once setuid has given up root, setgid would be refused.
  if (arming.dropRoot && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(123);
  ociFaultClear();
  if (arming.debugOn) oraDebugOn();
  if (arming.allocator == Allocator::Sqlite && !installSqliteHook(arming.nth, arming.sticky))
    _exit(125);
  if (arming.function != nullptr)
    ociFaultArm(arming.function, arming.callNth, arming.status, 0);
  // The child inherits the parent's count through fork, so only the difference after the run tells
  // what the run left behind.
  long liveBefore = platformAllocLive();
  if (arming.allocator == Allocator::Global) platformAllocFailAt(arming.nth, arming.sticky ? 1 : 0);
  // Armed last, so that the vectors and strings built above do not use up any of the n.
  if (arming.allocator == Allocator::New) newHookArm(arming.nth, arming.sticky);

  int status = runKetrand(static_cast<int>(storage.size()), argv.data());

  Report report{};
  switch (arming.allocator) {
    case Allocator::Global: report.fired = platformAllocFired(); break;
    case Allocator::Sqlite: report.fired = sqliteHook.fired; break;
    case Allocator::New: report.fired = newHookFired(); break;
    case Allocator::None: report.fired = arming.function != nullptr ? ociFaultFired() : 0; break;
  }
  // All hooks go off before the flush and the leak check, whose own allocations must not fail. The
  // fired counts were taken before this.
  newHookArm(0, false);
  platformAllocFailAt(0, 0);
  sqliteHook.arm(0, false);
  // _exit does not flush stdio, so output still buffered would be missing from the files.
  std::fflush(nullptr);

  report.globalLive = platformAllocLive() - liveBefore;
  // Looks at every byte, not just up to the first NUL: a buffer wiped only to "\0bc" still counts
  // as kept.
  for (char b : accountBuffer) report.secretKept |= b != '\0';
  for (char b : oralayer::password) report.secretKept |= b != '\0';
  for (int i = 0; i < OCI_FAULT_FUNCTIONS; ++i)
    report.ociCalls[i] = ociFaultCalls(ociFaultFunctions[i]);
#ifdef KETRAND_LSAN
  // The recoverable check returns its finding instead of ending the process, so the report can
  // still be written.
  report.leaks = __lsan_do_recoverable_leak_check();
#endif
  ssize_t written = write(reportFd, &report, sizeof report);
  _exit(written == static_cast<ssize_t>(sizeof report) ? status : 124);
}

Outcome runTool(const std::vector<std::string>& args, const Arming& arming, int timeoutSeconds) {
  // The child ends by _exit or a signal, so this folder's destructor runs only in the parent,
  // after the files are read.
  testutil::TempDir dir;
  const std::string outPath = dir.file("out"), errPath = dir.file("err");
  int reportPipe[2];
  Outcome o;
  if (pipe(reportPipe) != 0) return o;
  // Text pending in stdio would be copied by fork and then flushed by the child into its captured
  // output.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(reportPipe[0]);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    childRun(args, arming, reportPipe[1], timeoutSeconds);
  }
  // With the write end open here, the read below would block forever if the child died without
  // reporting.
  close(reportPipe[1]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
  }
  if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) o.signal = WTERMSIG(wstatus);
  Report report{};
  // Raw bytes will do, as both sides are the same program. The read comes after the child's end,
  // so the report must fit in the pipe's buffer. A short read leaves reported false, which judge()
  // rejects.
  if (read(reportPipe[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report)) {
    o.reported = true;
    o.fired = report.fired;
    o.globalLive = report.globalLive;
    o.leaks = report.leaks;
    o.secretKept = report.secretKept != 0;
    for (int i = 0; i < OCI_FAULT_FUNCTIONS; ++i) o.ociCalls[i] = report.ociCalls[i];
  }
  close(reportPipe[0]);
  o.out = testutil::fileBytes(outPath);
  o.err = testutil::fileBytes(errPath);
  return o;
}

bool isFailureMessage(const std::string& out, const std::string& upperTable) {
  return out == "account/password@SID is not correct\n" ||
         out == "oci error: can't open cursor\n" ||
         out == "table '" + upperTable + "' does not exist\n";
}

bool isCauseLine(const std::string& err) {
  const std::string prefix = "ketrand: ";
  // The prefix has 9 characters, so "ketrand: x\n" (11) passes and "ketrand: \n" (10) does not.
  // The size test also keeps size() - 1 from wrapping on empty text; the first newline being the
  // last byte means one line.
  return err.size() > prefix.size() + 1 && err.compare(0, prefix.size(), prefix) == 0 &&
         err.find('\n') == err.size() - 1;
}

std::string judge(const Outcome& o, const std::string& reference, const std::string& upperTable,
                  int headerLines, int batch, bool checkErr) {
  // Comes first because these faults condemn a run whatever it printed.
  if (o.signal != 0 || !o.reported || o.leaks != 0 || o.globalLive != 0 || o.secretKept)
    return o.describe();
  if (o.out.find(canary()) != std::string::npos || o.err.find(canary()) != std::string::npos)
    return "the password came out: " + o.describe();
  if (o.status != 0 && o.status != 1) return o.describe();
  if (checkErr && (o.status == 0 ? !o.err.empty() : !isCauseLine(o.err)))
    return "standard error does not fit the status: " + o.describe();
  if (o.status == 1 && isFailureMessage(o.out, upperTable)) return "";
  if (o.status == 0 && o.out == reference) return "";
  // A report cut short by a failed fetch (status 1) or an early end of the
  // rows (status 0): whole lines of the reference, the header and whole
  // batches.
  if (reference.compare(0, o.out.size(), o.out) != 0) return "not a prefix: " + o.describe();
  long lines = 0;
  for (char c : o.out) lines += c == '\n' ? 1 : 0;
  if (!o.out.empty() && o.out.back() != '\n') return "cut inside a line: " + o.describe();
  // With 2 header lines and batches of 50, 2 or 102 lines pass, while 60 fail (58 % 50 is 8).
  // Empty output fails on the header, even with status 0.
  if (lines < headerLines || (lines - headerLines) % batch != 0)
    return "cut inside a batch: " + o.describe();
  return "";
}

void figure(const std::string& text) {
  std::printf("figure: %s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace faults
