// postgres_lookup.h - the lean lookup: the dictionary's rows for one
// table name read with a small catalog query (the name as a parameter),
// the vendor's types put in by the type table in C++ rather than by the
// server.  It gives the same rows and columns as the dictionary view
// for the statements readLookup accepts.  postgres_engine.cc sends the
// query; this part needs no server.
#ifndef KETRAND_OCI_POSTGRES_LOOKUP_H
#define KETRAND_OCI_POSTGRES_LOOKUP_H

#include <string>
#include <vector>

#include "oci/engine.h"
#include "oci/postgres/postgres_dictionary.h"

namespace oci {
namespace pg {

// The most rows the lean lookup keeps; a name that has more goes through
// the dictionary view and its server cursor, so memory stays bounded.
constexpr int kLookupRowLimit = 16384;

// The catalog query of the lean lookup: $1 and $2 (type name) are the
// relation names whose reported name can be the one looked for.  Its
// kCatalogColumns columns are the first of CatalogRow, in that order; at
// most kLookupRowLimit + 1 rows, in no particular order.  It reads no
// pg_type row: a column whose type the type table does not name gets its
// name from typeQuery.  Its relations, functions and operators are
// pg_catalog's, most named so; it is run with the search path
// pg_catalog, pg_temp like the view's query.
const std::string& lookupQuery();

// The second query, asked only when a catalog row's type is one the type
// table does not name: $1 (oid[]) and $2 (int4[], text form) are the
// pairs of type id and modifier such rows hold (typeQueryInputs).  Its
// kTypeColumns columns: the type id, the modifier, DATA_TYPE as the view
// makes it for a type outside the type table (NULL where the view does
// not), and whether a column of it is the view's to report (a domain, an
// array of a type outside pg_catalog).  A type id with no pg_type row
// gives no row.  Run as lookupQuery is.
const std::string& typeQuery();
constexpr int kTypeColumns = 4;

// The two relation names ($1, $2) for a reported name: the name itself
// and the name with its ASCII capitals made small.
void lookupCandidates(const std::string& name, std::string& exact, std::string& lowered);

// The columns of the catalog query.
constexpr int kCatalogColumns = 8;

// One row of the catalog query, read from its text.
struct CatalogRow {
  std::string owner;     // the schema's name
  std::string relname;
  std::string attname;
  int attnum = 0;
  unsigned typid = 0;
  int typmod = -1;
  int typlen = 0;
  bool notNull = false;
  std::string otherName;  // DATA_TYPE for a type outside the type table
  // The row is the view's to report: its type is a domain or an array of
  // a type outside pg_catalog, or its relation is of pg_catalog or
  // information_schema.
  bool viewOnly = false;
  // The type table does not name the type: otherName and viewOnly wait
  // for typeQuery's answer (applyTypes).
  bool typeUnnamed = false;
};

// Reads one row of the catalog query: `fields` holds its columns' text
// (null for NULL), in order.  False when a field that must be there is
// NULL, or a number or a flag does not parse, as only a damaged reply can
// give.
bool readCatalogRow(const char* const fields[kCatalogColumns], CatalogRow& row);

// typeQuery's two parameters for the rows whose type the type table does
// not name, each pair of type id and modifier once; false (both left
// empty) when there is none, so the second query is not needed.
bool typeQueryInputs(const std::vector<CatalogRow>& catalog, std::string& typeIds,
                     std::string& typmods);

// One row of typeQuery.
struct TypeAnswer {
  unsigned typid = 0;
  int typmod = -1;
  std::string name;  // empty for NULL
  bool viewOnly = false;
};

// Reads one row of typeQuery as readCatalogRow does: false when the id,
// the modifier or the flag is missing or does not parse, or when the name
// is NULL for a type not left to the view.
bool readTypeAnswer(const char* const fields[kTypeColumns], TypeAnswer& answer);

// What applyTypes made of the answers.
enum class TypesApplied {
  Applied,  // every waiting row has its name
  Missing,  // a pair has no answer (its type went meanwhile): the view is to answer
  Damaged,  // a pair answered twice, or one not asked for: not a reply to trust
};

// Puts the answers into the rows waiting for them (typeQueryInputs's
// pairs); the rows are left as they were unless Applied.
TypesApplied applyTypes(std::vector<CatalogRow>& catalog, std::vector<TypeAnswer> answers);

// The describe of the statement's select list, as the dictionary view's
// columns are described.
std::vector<ColumnInfo> lookupColumns(const Lookup& lookup, int bytesPerChar);

// The statement's rows from the catalog rows: relations whose reported
// name is not lookup.name are left out; COLUMN_ID counts the columns of
// each reported owner from 1 in column-number order, as the view does;
// the rows come by owner and COLUMN_ID, or with ORDER BY column_id by
// COLUMN_ID alone (ties by owner).
std::vector<std::vector<Value>> lookupRows(const Lookup& lookup,
                                           const std::vector<CatalogRow>& catalog);

}  // namespace pg
}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_LOOKUP_H
