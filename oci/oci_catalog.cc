// oci_catalog.cc - the shared rules of a name's relations (oci_catalog.h).
#include "oci/oci_catalog.h"

namespace oci {

// Decides which relations of one name are shown and what a describe answers from them. shownRows
// first learns whether a user's row exists, then marks the rows; shownRelations applies the marks
// by index and keeps the order found. presenceOf judges only what is left, so a hidden readable
// relation cannot make a name readable.
std::vector<bool> shownRows(const std::vector<bool>& system) {
  bool users = false;
  for (bool isSystem : system) users = users || !isSystem;
  std::vector<bool> shown;
  shown.reserve(system.size());
  for (bool isSystem : system) shown.push_back(!users || !isSystem);
  return shown;
}

std::vector<CatalogRelation> shownRelations(const std::vector<CatalogRelation>& found) {
  std::vector<bool> system;
  for (const CatalogRelation& r : found) system.push_back(r.system);
  const std::vector<bool> shown = shownRows(system);
  std::vector<CatalogRelation> out;
  for (size_t i = 0; i < found.size(); ++i)
    if (shown[i]) out.push_back(found[i]);
  return out;
}

bool reportsBefore(const std::string& ownerA, long long positionA, const std::string& ownerB,
                   long long positionB, bool byPosition) {
  // Equal positions fall through to the owner test, so rows alike in both compare false either way
  // round, as a sort's comparison must.
  if (byPosition && positionA != positionB) return positionA < positionB;
  if (ownerA != ownerB) return ownerA < ownerB;
  return positionA < positionB;
}

Presence presenceOf(const std::vector<CatalogRelation>& found, ErrorRecord& err) {
  const std::vector<CatalogRelation> shown = shownRelations(found);
  // Empty only when `found` is: hiding needs a user's row, and that row is itself shown.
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
