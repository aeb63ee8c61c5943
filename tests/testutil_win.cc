// testutil_win.cc - the Windows forms of the test helpers (testutil.h):
// temporary folders under the system's folder for temporary files,
// programs run with CreateProcess over pipes (arguments, environment and
// path given in UTF-8, handed on as UTF-16), and file times from
// GetFileTime.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/testutil.h"

namespace testutil {

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "testutil: %s failed (error %lu)\n", what, GetLastError());
  std::abort();
}

// One argument as the C runtime's command-line reader takes it back:
// quoted when it is empty or holds a blank or a quote, with backslashes
// doubled where a quote follows them.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string q = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') q.append(backslashes * 2 + 1, '\\');
    else q.append(backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, '\\');
  q += '"';
  return q;
}

// UTF-8 text as UTF-16, and back: the tests write arguments, variables
// and paths in UTF-8, and a program started with them gets the same
// characters, whatever the test program's own ANSI code page.
std::wstring wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) fail("MultiByteToWideChar");
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &w[0], n);
  return w;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) fail("WideCharToMultiByte");
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &s[0], n, nullptr,
                      nullptr);
  return s;
}

// The environment block for the program: the test's own (or none), with
// the changes of options applied, each entry NUL-terminated, the block
// ending with one more NUL; in UTF-16, as CREATE_UNICODE_ENVIRONMENT
// takes it.
std::vector<wchar_t> buildEnv(const RunOptions& options) {
  std::vector<std::string> env;
  if (!options.clearEnv) {
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* e = block; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1)
      env.push_back(narrow(e));
    if (block != nullptr) FreeEnvironmentStringsW(block);
  }
  for (const std::string& change : options.env) {
    std::string name = change.substr(0, change.find('='));
    for (auto it = env.begin(); it != env.end();)
      it = (_strnicmp(it->c_str(), (name + "=").c_str(), name.size() + 1) == 0) ? env.erase(it)
                                                                                : it + 1;
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  std::vector<wchar_t> block;
  for (const std::string& e : env) {
    const std::wstring w = wide(e);
    block.insert(block.end(), w.c_str(), w.c_str() + w.size() + 1);
  }
  block.push_back(L'\0');
  if (env.empty()) block.push_back(L'\0');
  return block;
}

// Reads the pipe to its end into text.
void drain(HANDLE pipe, std::string& text) {
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
}

}  // namespace

TempDir::TempDir() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (unsigned attempt = 0;; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, "ketrand-test-%lu-%lu", GetCurrentProcessId(),
                  GetTickCount() + attempt);
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = (base / name).string();
      return;
    }
    if (attempt > 1000) fail("creating a temporary folder");
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files first made writable, so that they can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    SetFileAttributesA(it->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
  std::filesystem::remove_all(path_, ec);  // a leftover is not worth failing a test over
}

// A '/' as on every system (Windows takes either separator), so a path
// of a file here always holds one, as account strings in tests expect.
std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0))
    fail("CreatePipe");
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  HANDLE out = outWrite;
  HANDLE file = INVALID_HANDLE_VALUE;
  if (options.closeStdout) {
    out = INVALID_HANDLE_VALUE;
  } else if (!options.stdoutPath.empty()) {
    file = CreateFileA(options.stdoutPath.c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail("opening the output file");
    SetEndOfFile(file);
    out = file;
  }

  std::string commandLine;
  for (const std::string& a : argv) commandLine += (commandLine.empty() ? "" : " ") + quoted(a);
  const std::wstring wideCommandLine = wide(commandLine);
  std::vector<wchar_t> cmd(wideCommandLine.begin(), wideCommandLine.end());
  cmd.push_back(L'\0');
  std::vector<wchar_t> env = buildEnv(options);

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = errWrite;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(wide(argv[0]).c_str(), cmd.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT, env.data(), nullptr, &si, &pi))
    fail("CreateProcess");
  CloseHandle(pi.hThread);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  CloseHandle(in);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);

  std::thread outReader(drain, outRead, std::ref(result.out));
  std::thread errReader(drain, errRead, std::ref(result.err));
  DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(options.timeoutSeconds) * 1000);
  bool killed = waited != WAIT_OBJECT_0;
  if (killed) {
    TerminateProcess(pi.hProcess, 128 + 9);
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  outReader.join();
  errReader.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  result.status = killed ? 128 + 9 : static_cast<int>(code);
  return result;
}

struct timespec fileMtime(const std::string& path) {
  struct timespec t {};
  HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return t;
  FILETIME written;
  if (GetFileTime(h, nullptr, nullptr, &written)) {
    ULONGLONG ticks = (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    t.tv_sec = static_cast<time_t>(ticks / 10000000ULL);
    t.tv_nsec = static_cast<long>(ticks % 10000000ULL) * 100;
  }
  CloseHandle(h);
  return t;
}

}  // namespace testutil
