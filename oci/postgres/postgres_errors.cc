// postgres_errors.cc - vendor-style codes for PostgreSQL failures: a
// statement's SQLSTATE, and libpq's account of a failed login.
#include "oci/postgres/postgres_errors.h"

#include "oci/oci_text.h"

#include <cstring>

namespace oci {
namespace pg {

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

void setServerError(ErrorRecord& err, const char* sqlstate, const std::string& message,
                    bool connectionLost) {
  struct Mapping {
    const char* state;  // full code, or a two-letter class
    Ora code;
  };
  static const Mapping kMappings[] = {
      {"42P01", Ora::NoSuchTable},
      {"3F000", Ora::NoSuchTable},
      {"42703", Ora::InvalidIdentifier},
      {"42883", Ora::InvalidIdentifier},
      {"42601", Ora::InvalidSql},
      {"42501", Ora::InsufficientPrivileges},
      {"25006", Ora::ReadOnly},
      {"22012", Ora::DivisorIsZero},
      {"22P02", Ora::InvalidNumber},
      {"57014", Ora::Cancelled},
      {"34000", Ora::InvalidCursor},
      {"25P02", Ora::FetchOutOfSequence},
      {"57P01", Ora::ConnectionLost},
      {"57P02", Ora::ConnectionLost},
      {"57P03", Ora::ConnectionLost},
      {"08", Ora::ConnectionLost},
  };
  const std::string detail = oneLine(message);
  const std::string state = sqlstate != nullptr ? sqlstate : "";
  Ora code = Ora::ForeignMessage;
  if (connectionLost) {
    code = Ora::ConnectionLost;
  } else {
    for (const Mapping& m : kMappings) {
      if (state.compare(0, std::strlen(m.state), m.state) == 0 && !state.empty()) {
        code = m.code;
        break;
      }
    }
  }
  // A state without a counterpart is named, so that it can be looked up.
  const bool unmapped = code == Ora::ForeignMessage && !state.empty();
  raiseReply(err, code, detail, unmapped ? "SQLSTATE " + state : std::string());
}

void setConnectError(ErrorRecord& err, const std::string& message, bool authFailed,
                     const std::string& password) {
  if (authFailed || contains(message, "password authentication failed") ||
      contains(message, "authentication failed for user") ||
      contains(message, "no pg_hba.conf entry") ||
      (contains(message, "role \"") && contains(message, "does not exist"))) {
    raise(err, Ora::LogonDenied);
    return;
  }
  Ora code = Ora::ProtocolAdapter;
  if (contains(message, "database \"") && contains(message, "does not exist")) {
    code = Ora::UnknownService;
  } else if (contains(message, "Connection refused")) {
    code = Ora::NoListener;
  } else if (contains(message, "could not translate host name")) {
    code = Ora::UnknownHost;
  } else if (contains(message, "timeout expired")) {
    code = Ora::ConnectTimeout;
  }
  // libpq's words follow the code, unless they repeat the password.
  const std::string detail = oneLine(message);
  const bool shown = password.empty() || detail.find(password) == std::string::npos;
  raiseReply(err, code, shown ? detail : std::string());
}

}  // namespace pg
}  // namespace oci
