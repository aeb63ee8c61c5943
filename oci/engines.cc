// engines.cc - picks the engine for a connect identifier, after the
// user's names file has had its say (oci_names.h).
#include "oci/engine.h"
#include "oci/oci_names.h"

namespace oci {

namespace {

// The forms of connect identifier that name a server, by their opening;
// the first that fits picks the engine.  Any other identifier is the path
// of a SQLite database file.  A new engine is one line here.
struct EngineForm {
  const char* opening;
  std::unique_ptr<Server> (*attach)(const std::string& sid, ErrorRecord& err);
};

const EngineForm kEngines[] = {
    {"postgresql://", attachPostgres},
    {"postgres://", attachPostgres},
    {"//", attachPostgres},
    {"mysql://", attachMariadb},
    {"mariadb://", attachMariadb},
};

}  // namespace

std::unique_ptr<Server> attachServer(const std::string& given, ErrorRecord& err) {
  std::string sid;
  switch (resolveName(given, namesFilePath(), sid, err)) {
    case NameLookup::Refused:
      return nullptr;
    case NameLookup::NotAnAlias:
      sid = given;
      break;
    case NameLookup::Resolved:
      break;
  }
  for (const EngineForm& e : kEngines) {
    if (sid.rfind(e.opening, 0) == 0) return e.attach(sid, err);
  }
  return attachSqlite(sid, err);
}

}  // namespace oci
