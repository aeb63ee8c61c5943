// mariadb_errors.cc - vendor-style codes for MariaDB failures: a
// statement's error number, and the client library's account of a failed
// login.
#include "oci/mariadb/mariadb_errors.h"

#include "oci/oci_text.h"

namespace oci {
namespace my {

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

void setServerError(ErrorRecord& err, unsigned number, const char* sqlstate,
                    const std::string& message, bool connectionLost) {
  struct Mapping {
    unsigned number;
    Ora code;
  };
  static const Mapping kMappings[] = {
      {1146, Ora::NoSuchTable},
      {1049, Ora::NoSuchTable},
      {1054, Ora::InvalidIdentifier},
      {1305, Ora::InvalidIdentifier},
      {1064, Ora::InvalidSql},
      {1065, Ora::InvalidSql},
      {1142, Ora::InsufficientPrivileges},
      {1143, Ora::InsufficientPrivileges},
      {1044, Ora::InsufficientPrivileges},
      {1227, Ora::InsufficientPrivileges},
      {1370, Ora::InsufficientPrivileges},
      {1356, Ora::ObjectInvalid},
      {1792, Ora::ReadOnly},
      {1205, Ora::ResourceBusy},
      {3024, Ora::Cancelled},
      {1037, Ora::OutOfMemory},
      {1041, Ora::OutOfMemory},
      {1040, Ora::MaxSessions},
      {1203, Ora::MaxSessions},
      {1226, Ora::MaxSessions},
      {1365, Ora::DivisorIsZero},
      {1317, Ora::Cancelled},
      {1969, Ora::Cancelled},
      {2006, Ora::ConnectionLost},
      {2013, Ora::ConnectionLost},
      {2055, Ora::ConnectionLost},
  };
  Ora code = Ora::ForeignMessage;
  if (connectionLost) {
    code = Ora::ConnectionLost;
  } else {
    for (const Mapping& m : kMappings) {
      if (m.number == number) {
        code = m.code;
        break;
      }
    }
  }
  // An error without a counterpart is named, so that it can be looked up.
  std::string note;
  if (code == Ora::ForeignMessage) {
    note = "MariaDB error " + std::to_string(number);
    if (sqlstate != nullptr && *sqlstate != '\0') note += std::string(", SQLSTATE ") + sqlstate;
  }
  raiseReply(err, code, oneLine(message), note);
}

void setConnectError(ErrorRecord& err, unsigned number, const std::string& message,
                     const std::string& password) {
  // The client library's account of a failed login, by meaning: its error
  // number, or for a failure the library names only in words (a timeout)
  // the words.  A refused account or password is ORA-01017 with no more
  // detail; an account that may not use the database keeps the server's.
  struct Meaning {
    unsigned number;
    Ora code;
  };
  static const Meaning kMeanings[] = {
      {1045, Ora::LogonDenied},     // access denied
      {1698, Ora::LogonDenied},     // access denied without a password
      {1524, Ora::LogonDenied},     // a login method the server does not have
      {1251, Ora::LogonDenied},     // a login method the client does not have
      {1044, Ora::LogonDenied},     // the account may not use the database
      {1040, Ora::MaxSessions},     // too many connections
      {1203, Ora::MaxSessions},     // the account's max_user_connections
      {1226, Ora::MaxSessions},     // the account's connections per hour
      {1049, Ora::UnknownService},  // unknown database
      {2005, Ora::UnknownHost},
      {2002, Ora::NoListener},
      {2003, Ora::NoListener},
  };
  Ora code = Ora::ProtocolAdapter;
  for (const Meaning& m : kMeanings) {
    if (m.number == number) {
      code = m.code;
      break;
    }
  }
  if (code == Ora::LogonDenied && number != 1044) {
    raise(err, Ora::LogonDenied);
    return;
  }
  const bool timedOut = contains(message, "(110)") || contains(message, "errno 110") ||
                        contains(message, "system error: 110") || contains(message, "timed out") ||
                        contains(message, "timeout");
  if (timedOut && code != Ora::LogonDenied && code != Ora::UnknownService &&
      code != Ora::MaxSessions)
    code = Ora::ConnectTimeout;
  const std::string detail = oneLine(message);
  const bool quotable = password.empty() || detail.find(password) == std::string::npos;
  raiseReply(err, code, quotable ? detail : std::string());
}

}  // namespace my
}  // namespace oci
