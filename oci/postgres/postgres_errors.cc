// postgres_errors.cc - vendor-style codes for PostgreSQL failures: a
// statement's SQLSTATE, and libpq's account of a failed login.
#include "oci/postgres/postgres_errors.h"

#include <cstring>

namespace oci {
namespace pg {

namespace {

std::string oneLine(const std::string& message) {
  std::string out;
  bool blank = false;
  for (char c : message) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

void setServerError(ErrorRecord& err, const char* sqlstate, const std::string& message,
                    bool connectionLost) {
  struct Mapping {
    const char* state;  // full code, or a two-letter class
    sb4 code;
    const char* text;
  };
  static const Mapping kMappings[] = {
      {"42P01", 942, "table or view does not exist"},
      {"3F000", 942, "table or view does not exist"},
      {"42703", 904, "invalid identifier"},
      {"42883", 904, "invalid identifier"},
      {"42601", 900, "invalid SQL statement"},
      {"42501", 1031, "insufficient privileges"},
      {"25006", 16000, "database or pluggable database open for read-only access"},
      {"22012", 1476, "divisor is equal to zero"},
      {"22P02", 1722, "invalid number"},
      {"57014", 1013, "user requested cancel of current operation"},
      {"34000", 1001, "invalid cursor"},
      {"25P02", 1002, "fetch out of sequence"},
      {"57P01", 3113, "end-of-file on communication channel"},
      {"57P02", 3113, "end-of-file on communication channel"},
      {"57P03", 3113, "end-of-file on communication channel"},
      {"08", 3113, "end-of-file on communication channel"},
  };
  const std::string detail = oneLine(message);
  const std::string state = sqlstate != nullptr ? sqlstate : "";
  sb4 code = 28500;
  std::string text = "connection from ORACLE to a non-Oracle system returned this message";
  if (connectionLost) {
    code = 3113;
    text = "end-of-file on communication channel";
  } else {
    for (const Mapping& m : kMappings) {
      if (state.compare(0, std::strlen(m.state), m.state) == 0 && !state.empty()) {
        code = m.code;
        text = m.text;
        break;
      }
    }
  }
  if (!detail.empty()) text += ": " + detail;
  if (code == 28500 && !state.empty()) text += " (SQLSTATE " + state + ")";
  setError(err, code, text);
}

void setConnectError(ErrorRecord& err, const std::string& message, bool authFailed,
                     const std::string& password) {
  if (authFailed || contains(message, "password authentication failed") ||
      contains(message, "authentication failed for user") ||
      contains(message, "no pg_hba.conf entry") ||
      (contains(message, "role \"") && contains(message, "does not exist"))) {
    setError(err, 1017, "invalid username/password; logon denied");
    return;
  }
  sb4 code = 12560;
  std::string text = "TNS:protocol adapter error";
  if (contains(message, "database \"") && contains(message, "does not exist")) {
    code = 12514;
    text = "TNS:listener does not currently know of service requested in connect descriptor";
  } else if (contains(message, "Connection refused")) {
    code = 12541;
    text = "TNS:no listener";
  } else if (contains(message, "could not translate host name")) {
    code = 12545;
    text = "Connect failed because target host or object does not exist";
  } else if (contains(message, "timeout expired")) {
    code = 12170;
    text = "TNS:Connect timeout occurred";
  }
  const std::string detail = oneLine(message);
  if (!detail.empty() && (password.empty() || detail.find(password) == std::string::npos)) {
    text += ": " + detail;
  }
  setError(err, code, text);
}

}  // namespace pg
}  // namespace oci
