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
      {1792, Ora::ReadOnly},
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
  if (number == 1045 || number == 1698 || number == 1524 || number == 1251) {
    raise(err, Ora::LogonDenied);
    return;
  }
  Ora code = Ora::ProtocolAdapter;
  const bool timedOut = contains(message, "(110)") || contains(message, "errno 110") ||
                        contains(message, "system error: 110") || contains(message, "timed out") ||
                        contains(message, "timeout");
  if (number == 1044) {
    code = Ora::LogonDenied;  // the account may not use the database
  } else if (number == 1049) {
    code = Ora::UnknownService;
  } else if (timedOut) {
    code = Ora::ConnectTimeout;
  } else if (number == 2005) {
    code = Ora::UnknownHost;
  } else if (number == 2002 || number == 2003) {
    code = Ora::NoListener;
  }
  const std::string detail = oneLine(message);
  const bool quotable = password.empty() || detail.find(password) == std::string::npos;
  raiseReply(err, code, quotable ? detail : std::string());
}

}  // namespace my
}  // namespace oci
