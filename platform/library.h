// library.h - a shared library opened at run time and its functions found
// by name: dlopen and dlsym, or on Windows LoadLibrary and GetProcAddress.
// The engines open their client libraries (libpq, the MariaDB client)
// through it on first use.
#ifndef KETRAND_PLATFORM_LIBRARY_H
#define KETRAND_PLATFORM_LIBRARY_H

namespace platform {

// A function of unknown type; the caller casts it to the function's own.
using AnyFunction = void (*)();

// Opens the library by its file name, searched for as the system searches
// ("libpq.so.5"; on Windows "libpq.dll": the program's folder, the system
// folders, then the absolute folders of PATH), never in the working
// folder.  A name with a folder in it opens as it stands.  Null when it
// cannot be found or opened.  The library stays open for the life of the
// process.
void* openLibrary(const char* name);

// The function `name` of a library from openLibrary; null when library is
// null or has no such function.
AnyFunction findFunction(void* library, const char* name);

// Writes the folder a library from openLibrary was loaded from (its
// file's full path less the file name and the separator before it) into
// out, ending with a NUL, and returns true.  On Windows the folder is
// given in the system's ANSI code page, which every client library takes
// its paths in.  False (out empty) when library is null, the folder
// cannot be found, is longer than size - 1 bytes, or on Windows has a
// character the code page cannot hold.
bool libraryFolder(void* library, char* out, unsigned size);

// Removes the environment variable from the process, so that a library
// opened after it does not see it (on Windows from the process's block,
// which a DLL's own C runtime copies when it loads, and from ours).
void unsetVariable(const char* name);

}  // namespace platform

#endif  // KETRAND_PLATFORM_LIBRARY_H
