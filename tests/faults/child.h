// child.h - one run of the tool's code in a fresh child process, with
// faults armed beneath it: the allocation hooks (GlobalAlloc, SQLite's
// allocator, operator new) and the OCI call hook.  The fault sweeps,
// the malformed-file runs and the fuzz replays build on it; the parent
// judges what the child printed against the outcomes the tool documents.
#ifndef KETRAND_TESTS_FAULTS_CHILD_H
#define KETRAND_TESTS_FAULTS_CHILD_H

#include <string>
#include <vector>

#include "oci/oci.h"
#include "oci/oci_fault.h"

namespace faults {

// Which allocator a sweep makes fail.
enum class Allocator { None, Global, Sqlite, New };

// What to arm in the child before the run.
struct Arming {
  Allocator allocator = Allocator::None;
  long nth = 0;         // the nth allocation (from 1) fails
  bool sticky = false;  // and every one after it
  const char* function = nullptr;  // OCI entry point to fail, or null
  int callNth = 0;
  sword status = OCI_SUCCESS;
  // Run as an unprivileged user (nobody) when started as root.
  bool dropRoot = false;
  // Switch the access layer's diagnostic lines on before the run.
  bool debugOn = false;
};

// A password made for this test process, to be given wherever a password
// goes; it must never come out again (see judge).
const std::string& canary();

// What one child run did.
struct Outcome {
  std::string out, err;
  int status = -1;       // exit status; -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, if any
  bool reported = false; // the child got as far as writing its report
  long fired = 0;        // allocations or calls the armed hook failed
  long globalLive = 0;   // GlobalAlloc blocks still held when the run ended
  int leaks = 0;         // LeakSanitizer found leaks (sanitizer builds)
  // The -l value's buffer or the access layer's password buffer still held
  // a byte when the run ended (both are wiped once the login is over).
  bool secretKept = false;
  int ociCalls[OCI_FAULT_FUNCTIONS] = {};  // calls of each entry point (ociFaultFunctions)
  // One line saying how the child ended, for failure messages.
  std::string describe() const;
};

// Runs runKetrand over "ketrand" + args in a forked child with `arming`
// armed just before the run; standard output and standard error go to
// files in a private folder.  A child that runs longer than
// timeoutSeconds is ended with SIGALRM.
Outcome runTool(const std::vector<std::string>& args, const Arming& arming,
                int timeoutSeconds = 120);

// The three one-line failure messages of a run that ends with status 1.
bool isFailureMessage(const std::string& out, const std::string& upperTable);

// True when err is exactly one line "ketrand: <cause>\n" with a cause.
bool isCauseLine(const std::string& err);

// Judges a run that may end anywhere: the full reference report with
// status 0 and nothing on standard error; a whole-line prefix of it, cut
// after the header and a multiple of `batch` report lines, with status 0
// and nothing on standard error (a fetch answered "no data" early) or
// with status 1 and one cause line (a fetch that failed); or one failure
// message with status 1 and one cause line.  No signal, no leak, no
// GlobalAlloc block left, the canary nowhere, no password left in a
// buffer.  Gives "" when acceptable, else why not.  With checkErr false,
// standard error may hold anything but the canary (the layer's diagnostic
// lines are on).
std::string judge(const Outcome& o, const std::string& reference, const std::string& upperTable,
                  int headerLines, int batch = 50, bool checkErr = true);

// A line for the test log that CI gathers: "figure: <text>".
void figure(const std::string& text);

}  // namespace faults

#endif  // KETRAND_TESTS_FAULTS_CHILD_H
