// engines.cc - picks the engine for a connect identifier.
#include "oci/engine.h"

namespace oci {

bool isPostgresSid(const std::string& sid) {
  return sid.rfind("postgresql://", 0) == 0 || sid.rfind("postgres://", 0) == 0 ||
         sid.rfind("//", 0) == 0;
}

std::unique_ptr<Server> attachServer(const std::string& sid, ErrorRecord& err) {
  if (isPostgresSid(sid)) return attachPostgres(sid, err);
  if (sid.rfind("mysql://", 0) == 0 || sid.rfind("mariadb://", 0) == 0) return attachMariadb(sid, err);
  return attachSqlite(sid, err);
}

}  // namespace oci
