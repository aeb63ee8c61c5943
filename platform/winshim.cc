// winshim.cc - the allocation-failure hook used by tests (a
// fault::Counter, fault_counter.h), around Windows' own GlobalAlloc and
// GlobalFree there, and for other systems GlobalAlloc/GlobalFree,
// wvsprintfA/wsprintfA and SecureZeroMemory themselves.
#define KETRAND_PLATFORM_SYSTEM_ALLOCATOR  // this file calls the system's
#include "platform/winshim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fault_counter.h"

namespace {

// The hook, and the blocks handed out and not yet given back.
// Process-wide, like the allocator itself.
fault::Counter hook;
long liveBlocks = 0;

}  // namespace

extern "C" {

void platformAllocFailAt(long nth, int sticky) { hook.arm(nth, sticky != 0); }

long platformAllocCalls(void) { return hook.calls; }

long platformAllocFired(void) { return hook.fired; }

long platformAllocLive(void) { return liveBlocks; }

#ifdef _WIN32

HGLOBAL platformGlobalAlloc(UINT flags, SIZE_T bytes) {
  if (hook.fails()) return nullptr;
  HGLOBAL mem = GlobalAlloc(flags, bytes);
  if (mem != nullptr) ++liveBlocks;
  return mem;
}

HGLOBAL platformGlobalFree(HGLOBAL mem) {
  if (mem == nullptr) return nullptr;
  HGLOBAL kept = GlobalFree(mem);
  if (kept == nullptr) --liveBlocks;
  return kept;
}

#else

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (hook.fails()) return nullptr;
  void* mem = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                      : std::malloc(bytes ? bytes : 1);
  if (mem != nullptr) ++liveBlocks;
  return mem;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (mem != nullptr) {
    --liveBlocks;
    std::free(mem);
  }
  return nullptr;
}

// One formatting step fills at most this many bytes, the NUL included.
static const size_t kFormatLimit = 1024;

int wvsprintfA(char* out, const char* format, va_list args) {
  int n = std::vsnprintf(out, kFormatLimit, format, args);
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  return n < static_cast<int>(kFormatLimit) ? n : static_cast<int>(kFormatLimit - 1);
}

int wsprintfA(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfA(out, format, args);
  va_end(args);
  return n;
}

void* SecureZeroMemory(void* mem, SIZE_T bytes) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(mem);
  for (SIZE_T i = 0; i < bytes; ++i) p[i] = 0;
  return mem;
}

#endif  // _WIN32

}  // extern "C"
