// call_sweep.h - the OCI call sweep over one describe run, for any
// engine: every call of the run answering each failing status in turn,
// judged against what its stage documents (call_sweep.cc).
#ifndef KETRAND_TESTS_FAULTS_CALL_SWEEP_H
#define KETRAND_TESTS_FAULTS_CALL_SWEEP_H

#include <string>
#include <vector>

namespace faults {

struct SweepTally {
  long runs = 0, judged = 0, failures = 0;
  std::vector<std::string> messages;  // the first few failures
};

// Runs "ketrand" + args (a "-h" describe of upperTable, its password
// `secret`) once without faults for the reference, then once per call,
// nth call and failing status, with diagnostics off and on.  A judged
// call (session begin, the statement's handle, prepare, execute, define,
// fetch) must give its stage's message and status exactly; an ignored
// call must still end with a documented message or whole lines.  The
// secret must never come out.  Fails the calling test when the
// reference run fails.
SweepTally sweepCalls(const std::vector<std::string>& args, const std::string& upperTable,
                      const std::string& secret);

}  // namespace faults

#endif  // KETRAND_TESTS_FAULTS_CALL_SWEEP_H
