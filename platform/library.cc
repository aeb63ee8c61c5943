// library.cc - run-time loading of shared libraries; see library.h.
#include "platform/library.h"

#include <stdlib.h>

#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#endif

namespace platform {

#ifdef _WIN32

// True for a PATH entry that names a folder by itself: a drive's path
// ("C:\\...", "C:/...") or a share's ("\\\\server\\..."); "." and other
// relative entries would be looked up from the working folder.
static bool isAbsoluteFolder(const std::string& dir) {
  if (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) return true;
  return dir.size() >= 2 && (dir[0] == '\\' || dir[0] == '/') && dir[0] == dir[1];
}

void* openLibrary(const char* name) {
  // A name with a folder in it opens as it stands.
  if (std::strpbrk(name, "\\/:") != nullptr) return LoadLibraryExA(name, nullptr, 0);
  // The usual search less the working folder, where anyone who can write
  // there could plant a DLL of that name: the program's folder and the
  // system folders first, then each folder of PATH that is absolute.  A
  // library found on PATH takes the libraries it needs from its own folder
  // and the system's, never from the working folder either.
  HMODULE m = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (m != nullptr) return m;
  char path[32768];
  const DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
  if (n == 0 || n >= sizeof path) return nullptr;
  const std::string all(path, n);
  for (size_t at = 0; at <= all.size();) {
    size_t end = all.find(';', at);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(at, end - at);
    at = end + 1;
    if (!dir.empty() && dir.front() == '"' && dir.back() == '"' && dir.size() >= 2)
      dir = dir.substr(1, dir.size() - 2);
    if (!isAbsoluteFolder(dir)) continue;
    const std::string file = dir + "\\" + name;
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    m = LoadLibraryExA(file.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (m != nullptr) return m;
  }
  return nullptr;
}

AnyFunction findFunction(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  // GetProcAddress gives every function one type; void (*)() takes any.
  return reinterpret_cast<AnyFunction>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool libraryFolder(void* library, char* out, unsigned size) {
  if (size > 0) out[0] = '\0';
  if (library == nullptr || size == 0) return false;
  static wchar_t path[32768];
  const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(library), path, 32768);
  if (n == 0 || n >= 32768) return false;
  DWORD end = n;
  while (end > 0 && path[end - 1] != L'\\' && path[end - 1] != L'/') --end;
  if (end <= 1) return false;
  path[end - 1] = L'\0';
  BOOL lossy = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, out,
                                        static_cast<int>(size), nullptr, &lossy);
  if (bytes <= 0 || lossy) {
    out[0] = '\0';
    return false;
  }
  return true;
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

bool libraryFolder(void* library, char* out, unsigned size) {
  if (size > 0) out[0] = '\0';
  if (library == nullptr || size == 0) return false;
  static char origin[PATH_MAX];
  if (dlinfo(library, RTLD_DI_ORIGIN, origin) != 0) return false;
  const size_t n = std::strlen(origin);
  if (n == 0 || n >= size) return false;
  std::memcpy(out, origin, n + 1);
  return true;
}

void unsetVariable(const char* name) { unsetenv(name); }

#endif

}  // namespace platform
