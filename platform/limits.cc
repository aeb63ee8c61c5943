// limits.cc - the process's bound on its memory (limits.h).
#include "platform/limits.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer maps huge shadow regions, which a data limit could refuse, so such builds skip
// the cap.
#define KETRAND_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KETRAND_SHADOW_MEMORY 1
#endif
#endif

namespace platform {

void capProcessMemory(unsigned long long bytes) {
#if !defined(_WIN32) && !defined(KETRAND_SHADOW_MEMORY)
  rlimit limit;
  if (getrlimit(RLIMIT_DATA, &limit) != 0) return;
  // A soft limit already this low stays: with 1 GiB in force, asking for 2 GiB changes nothing.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= bytes) return;
  // The hard limit goes back as read.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_DATA, &limit);
#else
  (void)bytes;
#endif
}

}  // namespace platform
