/*
 * main.cc - the entry of the ketrand executable; the run itself is
 * runKetrand (ketrand.cc).  On Windows it also owns the console: the
 * program's manifest (ketrand.exe.manifest) makes its ANSI code page
 * UTF-8, so the names it prints are UTF-8 bytes; while it runs, a console
 * it writes to shows UTF-8 too, and gets its own code page back at the
 * end.  Output to a pipe or a file is the same bytes either way.
 * Elsewhere it first bounds the process's memory (platform/limits.h).
 */
#include "driver/ketrand.h"
#include "platform/limits.h"

#ifdef _WIN32
#include <windows.h>

/* The console's output code page before the run, 0 while it was not
 * changed. */
static volatile UINT savedConsoleCodePage = 0;

/* Gives the console its code page back, once, if the run changed it. */
static void restoreConsoleCodePage(void) {
  UINT saved = InterlockedExchange(reinterpret_cast<volatile LONG *>(&savedConsoleCodePage), 0);
  if (saved != 0) SetConsoleOutputCP(saved);
}

/* Ctrl+C, Ctrl+Break or the console closing: the code page goes back
 * first, then the default handling (the end of the process) follows. */
static BOOL WINAPI onConsoleEvent(DWORD) {
  restoreConsoleCodePage();
  return FALSE;
}

/* When standard output or standard error is a console, switches its
 * output code page to UTF-8 for the run; anything else is left alone. */
static void consoleInUtf8(void) {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
      !GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
    return;
  UINT current = GetConsoleOutputCP();
  if (current == 0 || current == CP_UTF8) return;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  savedConsoleCodePage = current;
  if (!SetConsoleOutputCP(CP_UTF8)) savedConsoleCodePage = 0;
}
#endif

/* Returns the exit status of the run over the process's command line. */
int main(int argc, char **argv) {
#ifdef _WIN32
  consoleInUtf8();
  int status = runKetrand(argc, argv);
  restoreConsoleCodePage();
  return status;
#else
  platform::capProcessMemory(platform::kProcessMemoryBytes);
  return runKetrand(argc, argv);
#endif
}
