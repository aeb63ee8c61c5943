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

// True when every conversion of format keeps to the grammar Windows
// documents for wsprintfA (winshim.h): flags '-', '#', '0', digits for
// width and precision, a size prefix h, l, I, I32 or I64, and one of
// c C d i s S u x X p; "%%" stands for itself.
static bool windowsGrammar(const char* format) {
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p == '-' || *p == '#' || *p == '0') ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == 'h' || *p == 'l') {
      ++p;
    } else if (*p == 'I') {
      ++p;
      if ((p[0] == '3' && p[1] == '2') || (p[0] == '6' && p[1] == '4')) p += 2;
    }
    if (*p == '\0' || std::strchr("cCdisSuxXp", *p) == nullptr) return false;
  }
  return true;
}

int wvsprintfA(char* out, const char* format, va_list args) {
  // A format Windows would read otherwise ('*', %zu, %f, ...) gives no
  // line here either, so that no such format goes unnoticed off Windows.
  if (!windowsGrammar(format)) {
    out[0] = '\0';
    return 0;
  }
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
