// new_hook.h - the replacement of the global operator new that the
// allocation sweep arms (new_hook.cc).  Kept in a file of its own, so
// that no caller sees its operator delete inlined.
#ifndef KETRAND_TESTS_FAULTS_NEW_HOOK_H
#define KETRAND_TESTS_FAULTS_NEW_HOOK_H

namespace faults {

// From the next operator new on, counting from 1, the nth fails (throws
// std::bad_alloc, or gives null for the nothrow forms); with sticky every
// one from the nth on.  nth < 1 disarms.  Zeroes the counts (a
// fault::Counter, platform/fault_counter.h).
void newHookArm(long nth, bool sticky);

// How many allocations the hook has failed since it was armed.
long newHookFired();

}  // namespace faults

#endif  // KETRAND_TESTS_FAULTS_NEW_HOOK_H
