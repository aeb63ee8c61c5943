/*
 * winshim.h - the few Windows calls the access layer uses, for every
 * platform: the fixed global allocator, the bounded printf-style
 * formatters and the wipe of a secret that is not optimised away.  On
 * Windows the system's own calls are used (the allocator through the test
 * hook below, which hands on to GlobalAlloc and GlobalFree); elsewhere
 * winshim.cc provides them with the same contracts.
 *
 * Besides, for tests: a hook that makes the Nth GlobalAlloc fail, so that
 * every allocation failure path of a caller can be swept, and counters of
 * allocations made and blocks still live.
 *
 * Formats given to wsprintfA and wvsprintfA keep to the grammar Windows
 * documents for them: flags '-', '#', '0', a width and a precision as
 * digits (no '*'), and the conversions c, d, i, u, x, X and s with the
 * size prefixes h and l.  There is no floating point and no %zu.
 */
#ifndef KETRAND_PLATFORM_WINSHIM_H
#define KETRAND_PLATFORM_WINSHIM_H

#include <stdarg.h>
#include <stddef.h>

#ifdef _WIN32
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The system's GlobalAlloc and GlobalFree, counted and failed by the test
 * hook below.  platformGlobalAlloc gives null when the hook says so (the
 * system is then not asked) or when the system gives null;
 * platformGlobalFree gives null on success, as GlobalFree does, and
 * accepts and ignores null.  Every caller of GlobalAlloc and GlobalFree
 * that includes this header reaches them. */
HGLOBAL platformGlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL platformGlobalFree(HGLOBAL mem);

#ifdef __cplusplus
}
#endif

#ifndef KETRAND_PLATFORM_SYSTEM_ALLOCATOR
#define GlobalAlloc platformGlobalAlloc
#define GlobalFree platformGlobalFree
#endif

#else

#ifdef __cplusplus
extern "C" {
#endif

typedef void *HGLOBAL;
typedef unsigned int UINT;
typedef size_t SIZE_T;

#define GMEM_FIXED 0x0000u
#define GMEM_ZEROINIT 0x0040u

/* Allocates `bytes` bytes (GMEM_FIXED; GMEM_ZEROINIT zero-fills), or gives
 * a null pointer when memory runs out or the test hook says so.  A request
 * of 0 bytes still gives a distinct block. */
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);

/* Releases a block from GlobalAlloc; null is accepted and ignored.  Gives
 * null on success, as Windows does. */
HGLOBAL GlobalFree(HGLOBAL mem);

/* printf-style formatting into out, at most 1024 bytes including the
 * terminating NUL: a longer result is cut to its first 1023 characters.
 * Gives the number of characters stored, the NUL not counted (for a cut
 * result Windows' own gives 1024; no caller relies on the count).  Here a
 * format outside the grammar above stores "" and gives 0, since Windows
 * would not make the line printf makes of it. */
int wvsprintfA(char *out, const char *format, va_list args)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 0)))
#endif
    ;
int wsprintfA(char *out, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/* Sets `bytes` bytes at `mem` to 0 with writes the compiler may not leave
 * out, also when the memory is never read again (a secret's last use).
 * Gives mem. */
void *SecureZeroMemory(void *mem, SIZE_T bytes);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Test hooks (all platforms; inert unless armed) ---------------------
 * From the next GlobalAlloc on, counting from 1, the nth call fails; with
 * `sticky` non-zero every call from the nth on fails.  nth < 1 disarms. */
void platformAllocFailAt(long nth, int sticky);

/* GlobalAlloc calls since the last platformAllocFailAt (failed ones too). */
long platformAllocCalls(void);

/* GlobalAlloc calls the hook failed since the last platformAllocFailAt. */
long platformAllocFired(void);

/* Blocks from GlobalAlloc not yet given back with GlobalFree. */
long platformAllocLive(void);

#ifdef __cplusplus
}
#endif

#endif /* KETRAND_PLATFORM_WINSHIM_H */
