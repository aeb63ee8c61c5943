// library.cc - run-time loading of shared libraries; see library.h.
#include "platform/library.h"

#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {

#ifdef _WIN32

void* openLibrary(const char* name) { return reinterpret_cast<void*>(LoadLibraryA(name)); }

AnyFunction findFunction(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  // GetProcAddress gives every function one type; void (*)() takes any.
  return reinterpret_cast<AnyFunction>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unsetVariable(const char* name) {
  _putenv_s(name, "");  // an empty value removes it
  SetEnvironmentVariableA(name, nullptr);
}

#else

void* openLibrary(const char* name) { return dlopen(name, RTLD_LAZY | RTLD_LOCAL); }

AnyFunction findFunction(void* library, const char* name) {
  return library != nullptr ? reinterpret_cast<AnyFunction>(dlsym(library, name)) : nullptr;
}

void unsetVariable(const char* name) { unsetenv(name); }

#endif

}  // namespace platform
