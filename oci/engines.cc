// engines.cc - picks the engine for a connect identifier and keeps the
// shared helpers of all engines.
#include "oci/engine.h"

#include <cstdio>

namespace oci {

void setError(ErrorRecord& rec, sb4 code, const std::string& text) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", static_cast<int>(code));
  rec.code = code;
  rec.message = prefix + text;
}

bool isPostgresSid(const std::string& sid) {
  return sid.rfind("postgresql://", 0) == 0 || sid.rfind("postgres://", 0) == 0 ||
         sid.rfind("//", 0) == 0;
}

std::unique_ptr<Server> attachServer(const std::string& sid, ErrorRecord& err) {
  if (isPostgresSid(sid)) return attachPostgres(sid, err);
  return attachSqlite(sid, err);
}

}  // namespace oci
