// limits.h - the process's own bound on its memory, so that a peer that
// sends a message of any size (a server's row claiming gigabytes, which
// a client library keeps whole) ends the run with a message, never with
// the system out of memory.
#ifndef KETRAND_PLATFORM_LIMITS_H
#define KETRAND_PLATFORM_LIMITS_H

namespace platform {

// The data the process may map privately, at most: ketrand's own need is
// a small fraction of it (SQLite's heap is capped at 256 MiB).
constexpr unsigned long long kProcessMemoryBytes = 1ULL << 30;

// Lowers the process's data limit (RLIMIT_DATA) to `bytes` where it is
// higher, so that an allocation beyond it fails and is reported as such.
// Nothing on Windows, nor in a build with AddressSanitizer, whose shadow
// memory is data too.
void capProcessMemory(unsigned long long bytes);

}  // namespace platform

#endif  // KETRAND_PLATFORM_LIMITS_H
