// fault_counter.h - the one "the nth call fails" counter behind every fault
// hook of the code base (GlobalAlloc in winshim.cc, the OCI calls in
// oci/oci_fault.cc, SQLite's allocator and operator new in tests/faults),
// and the one sweep loop that makes each call site of a run fail in turn.
// Header-only and free of dependencies, so that every layer can use it.
#ifndef KETRAND_PLATFORM_FAULT_COUNTER_H
#define KETRAND_PLATFORM_FAULT_COUNTER_H

namespace fault {

// Counts calls; the armed one fails.  Every member has a constant
// initializer, so a static Counter is ready before any code runs (an
// operator new hook is called before main).
struct Counter {
  long calls = 0;       // calls counted since the last arm
  long failAt = 0;      // the call (from 1) that fails; 0: none
  bool sticky = false;  // every call from failAt on fails too
  long fired = 0;       // calls failed since the last arm

  // Counting from the next call, the nth (from 1) fails, and with sticky
  // every one after it; nth < 1 disarms.  Zeroes both counts.
  void arm(long nth, bool stickyFromN) {
    calls = 0;
    fired = 0;
    failAt = nth > 0 ? nth : 0;
    sticky = stickyFromN;
  }

  // Counts one call (armed or not); true when this call is to fail.
  bool fails() {
    ++calls;
    if (failAt == 0 || calls < failAt || (calls > failAt && !sticky)) return false;
    ++fired;
    return true;
  }
};

// The sweep loop: calls attempt(n) for n = 1, 2, ... up to limit.  Each
// attempt arms the nth failure, runs, judges what came out and answers
// whether its hook fired.  The sweep ends at the first attempt in which
// nothing fired: that run got through on fewer calls, so every site has
// failed once.  Gives the number of sites swept (the last n that fired;
// limit when the sweep never ended).
template <class Attempt>
long sweep(Attempt&& attempt, long limit = 1000000) {
  long sites = 0;
  for (long n = 1; n <= limit; ++n) {
    if (!attempt(n)) break;
    sites = n;
  }
  return sites;
}

}  // namespace fault

#endif  // KETRAND_PLATFORM_FAULT_COUNTER_H
