// oci_names.cc - the user's names file: an alias looked up, the file's
// trust checked, its lines read.  See oci_names.h for the format.
#include "oci/oci_names.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace oci {

namespace {

const size_t kMaxFile = 1 << 20;

bool aliasShaped(const std::string& sid) {
  if (sid.empty() || sid == "." || sid == "..") return false;
  for (unsigned char c : sid) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool sameAlias(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The entry for alias in text; true with its identifier in out.
bool findEntry(const std::string& text, const std::string& alias, std::string& out) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = trimmed(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (sameAlias(trimmed(line.substr(0, eq)), alias)) {
      out = trimmed(line.substr(eq + 1));
      return true;
    }
  }
  return false;
}

#ifndef _WIN32
// Whether nobody but the user (and root) can have put the file at `path`
// in place: the folder holding it belongs to one of them and others may
// not write there (unless it is sticky, where they cannot replace the
// user's entries), and a link at `path` is the user's own.
bool placeTrusted(const std::string& path) {
  const uid_t me = geteuid();
  struct stat link;
  if (lstat(path.c_str(), &link) != 0) return false;
  if ((link.st_mode & S_IFMT) == S_IFLNK && link.st_uid != me) return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat dir;
  if (stat(folder.c_str(), &dir) != 0) return false;
  if (dir.st_uid != me && dir.st_uid != 0) return false;
  return (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (dir.st_mode & S_ISVTX) != 0;
}
#endif

// The file's bytes, or why it cannot be had: 0 read, ENOENT not there,
// another errno or -1 (not a regular file), -2 (too big) refused; trusted
// says whether only its owner, the user running the tool, may write it.
int readFile(const std::string& path, std::string& text, bool& trusted) {
  trusted = false;
#ifdef _WIN32
  // Windows opens no folder as a file ("Permission denied"): a folder in
  // the file's place is told by its kind first.
  struct stat kind;
  if (stat(path.c_str(), &kind) == 0 && (kind.st_mode & S_IFMT) != S_IFREG) return -1;
  int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
  // Not blocking: a FIFO in the file's place must not hold the run.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
  if (fd < 0) return errno == ENOTDIR ? ENOENT : errno;
  struct stat st;
  int rc = 0;
  if (fstat(fd, &st) != 0) {
    rc = errno;
  } else if ((st.st_mode & S_IFMT) != S_IFREG) {
    rc = -1;
  } else if (static_cast<unsigned long long>(st.st_size) > kMaxFile) {
    rc = -2;
  } else {
#ifdef _WIN32
    trusted = true;
#else
    trusted = st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
              placeTrusted(path);
#endif
    char buf[4096];
    for (;;) {
#ifdef _WIN32
      int n = _read(fd, buf, sizeof buf);
#else
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
#endif
      if (n < 0) {
        rc = errno;
        break;
      }
      if (n == 0) break;
      text.append(buf, static_cast<size_t>(n));
      if (text.size() > kMaxFile) {
        rc = -2;
        break;
      }
    }
  }
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
  return rc;
}

}  // namespace

NameLookup resolveName(const std::string& sid, const std::string& path, std::string& identifier,
                       ErrorRecord& err) {
  if (path.empty() || !aliasShaped(sid)) return NameLookup::NotAnAlias;
  std::string text;
  bool trusted = false;
  int rc = readFile(path, text, trusted);
  if (rc == ENOENT) return NameLookup::NotAnAlias;
  std::string found;
  if (rc == 0 && !findEntry(text, sid, found)) return NameLookup::NotAnAlias;
  std::string why;
  if (rc == 0 && trusted) {
    identifier = found;
    return NameLookup::Resolved;
  }
  if (rc == 0)
    why = "other users may write it or its folder";
  else if (rc == -1)
    why = "not a regular file";
  else if (rc == -2)
    why = "larger than 1 MiB";
  else
    why = std::strerror(rc);
  raise(err, Ora::CannotResolve, "names file '" + path + "': " + why);
  return NameLookup::Refused;
}

std::string namesFilePath() {
  const char* own = std::getenv("KETRAND_NAMES");
  if (own != nullptr && *own != '\0') return own;
#ifdef _WIN32
  const char* appdata = std::getenv("APPDATA");
  if (appdata == nullptr || *appdata == '\0') return std::string();
  return std::string(appdata) + "\\ketrand\\names";
#else
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* pw = getpwuid(geteuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || *home == '\0') return std::string();
  return std::string(home) + "/.config/ketrand/names";
#endif
}

}  // namespace oci
