// oci_catalog.cc - the shared rules of a name's relations (oci_catalog.h).
#include "oci/oci_catalog.h"

namespace oci {

std::vector<CatalogRelation> shownRelations(const std::vector<CatalogRelation>& found) {
  bool users = false;
  for (const CatalogRelation& r : found) users = users || !r.system;
  std::vector<CatalogRelation> shown;
  for (const CatalogRelation& r : found)
    if (!users || !r.system) shown.push_back(r);
  return shown;
}

Presence presenceOf(const std::vector<CatalogRelation>& found, ErrorRecord& err) {
  const std::vector<CatalogRelation> shown = shownRelations(found);
  if (shown.empty()) return Presence::Missing;
  const CatalogRelation* first = nullptr;
  for (const CatalogRelation& r : shown) {
    if (r.readable) return Presence::Readable;
    if (first == nullptr || r.schema < first->schema) first = &r;
  }
  if (first->why.code != 0) {
    err = first->why;
  } else {
    raise(err, Ora::InternalError, "no reason was given");
  }
  return Presence::Unreadable;
}

}  // namespace oci
