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
      {"53300", Ora::MaxSessions},
      {"53200", Ora::OutOfMemory},
      {"55P03", Ora::ResourceBusy},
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
  // libpq's account of a failed login, by meaning: the first entry whose
  // parts the message holds gives the code.  A refused account or password
  // is ORA-01017 with no more detail.
  struct Meaning {
    const char* part;
    const char* alsoPart;  // null, or a second part the message must hold too
    Ora code;
  };
  static const Meaning kMeanings[] = {
      {"password authentication failed", nullptr, Ora::LogonDenied},
      {"authentication failed for user", nullptr, Ora::LogonDenied},
      {"no pg_hba.conf entry", nullptr, Ora::LogonDenied},
      {"role \"", "does not exist", Ora::LogonDenied},
      {"sorry, too many clients already", nullptr, Ora::MaxSessions},
      {"too many connections for role", nullptr, Ora::MaxSessions},
      {"too many connections for database", nullptr, Ora::MaxSessions},
      {"remaining connection slots are reserved", nullptr, Ora::MaxSessions},
      {"database \"", "does not exist", Ora::UnknownService},
      {"Connection refused", nullptr, Ora::NoListener},
      {"could not translate host name", nullptr, Ora::UnknownHost},
      {"timeout expired", nullptr, Ora::ConnectTimeout},
  };
  Ora code = authFailed ? Ora::LogonDenied : Ora::ProtocolAdapter;
  if (!authFailed) {
    for (const Meaning& m : kMeanings) {
      if (contains(message, m.part) && (m.alsoPart == nullptr || contains(message, m.alsoPart))) {
        code = m.code;
        break;
      }
    }
  }
  if (code == Ora::LogonDenied) {
    raise(err, Ora::LogonDenied);
    return;
  }
  // libpq's words follow the code, unless they repeat the password.
  const std::string detail = oneLine(message);
  const bool shown = password.empty() || detail.find(password) == std::string::npos;
  raiseReply(err, code, shown ? detail : std::string());
}

}  // namespace pg
}  // namespace oci
