// oci_catalog.h - the rules every server engine shares about the relations
// a table name finds: which of them a report shows (a user's relation
// hides a same-name relation of the engine's system schemas) and what
// Session::describeObject answers from them.  An engine supplies only its
// catalog's facts: each relation's schema, whether that schema is one of
// its system schemas, whether the account's privileges reach a column of
// it, and why not.
//
// Pure functions over those facts: no handle, no statement, no state.
#ifndef KETRAND_OCI_OCI_CATALOG_H
#define KETRAND_OCI_OCI_CATALOG_H

#include <string>
#include <vector>

#include "oci/engine.h"

namespace oci {

// One relation (table, view, ...) that a name finds in an engine's
// catalog, as the catalog alone tells it.
struct CatalogRelation {
  std::string schema;     // its schema (database) as stored
  bool system = false;    // the schema is one of the engine's own
  bool readable = false;  // the account's privileges reach a column of it
  ErrorRecord why;        // when not readable: why, in the server's or the catalog's words
};

// Which rows of a name's report are shown (one row per relation or per
// column; system[i] tells whether row i is of a system schema): every row
// when none is of a user's schema, else the users' rows only.
std::vector<bool> shownRows(const std::vector<bool>& system);

// The relations of `found` that a report shows, by shownRows.
std::vector<CatalogRelation> shownRelations(const std::vector<CatalogRelation>& found);

// The order of a name's report rows, owners as reported and compared byte
// by byte: with `byPosition` (ORDER BY column_id) by column position, then
// owner, so within one position owners come in name order; without, by
// owner, then position.  True when row a comes before row b.
bool reportsBefore(const std::string& ownerA, long long positionA, const std::string& ownerB,
                   long long positionB, bool byPosition);

// describeObject's answer (engine.h) from the relations a name finds:
// Missing when none is shown, Readable when the columns of a shown one can
// be read, else Unreadable with err set to the `why` of the shown
// relation whose schema comes first in byte order (ORA-00600 when that
// relation gives no reason).  Throws std::bad_alloc only.
Presence presenceOf(const std::vector<CatalogRelation>& found, ErrorRecord& err);

}  // namespace oci

#endif  // KETRAND_OCI_OCI_CATALOG_H
