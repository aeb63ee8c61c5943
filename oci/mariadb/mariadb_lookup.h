// mariadb_lookup.h - the type table of the MariaDB dictionary and the lean
// lookup built on it.
//
// The type table says, for each DATA_TYPE of information_schema.COLUMNS,
// what the dictionary reports as DATA_TYPE, DATA_LENGTH, DATA_PRECISION
// and DATA_SCALE.  It is written once: the dictionary's SQL is generated
// from it (typeColumnsSql) and the lean lookup maps the catalog's rows
// with it in C++ (dictionaryType).
//
// The lean lookup answers the tool's own statement (readViewLookup's
// shape) with a narrow query over information_schema.COLUMNS for the two
// names that can be reported as the one looked for, and makes the
// dictionary's rows from its rows: the same rows, the same privilege
// rules (the server's own, as information_schema shows them).  The
// engine sends the query; this part needs no server.
#ifndef KETRAND_OCI_MARIADB_MARIADB_LOOKUP_H
#define KETRAND_OCI_MARIADB_MARIADB_LOOKUP_H

#include <memory>
#include <string>
#include <vector>

#include "oci/engine.h"
#include "oci/oci_tokens.h"

namespace oci {
namespace my {

// The dictionary's DATA_TYPE, DATA_LENGTH, DATA_PRECISION and DATA_SCALE
// select-list items (with those aliases, comma-separated) over the
// information_schema.COLUMNS row aliased `c`.
std::string typeColumnsSql();

// The columns of information_schema.COLUMNS the type table reads.
struct ColumnFacts {
  std::string dataType;  // DATA_TYPE
  bool hasOctets = false;
  long long octets = 0;  // CHARACTER_OCTET_LENGTH
  bool hasNumericPrecision = false;
  long long numericPrecision = 0;
  bool hasNumericScale = false;
  long long numericScale = 0;
  bool hasDatetimePrecision = false;
  long long datetimePrecision = 0;
};

// What the dictionary reports for a column's type.
struct DictionaryType {
  std::string dataType;
  bool hasLength = false;
  long long length = 0;
  bool hasPrecision = false;
  long long precision = 0;
  bool hasScale = false;
  long long scale = 0;
};

// The type table applied in C++.  False when DATA_TYPE holds a byte
// other than an ASCII letter, digit or '_' (no type of the server's has
// one): how the server's SQL would compare and upper-case it is then left
// to the server, through the dictionary's query.
bool dictionaryType(const ColumnFacts& facts, DictionaryType& out);

// The most rows the lean lookup keeps; a name with more goes through the
// dictionary's query and its server cursor, so memory stays bounded.
constexpr int kLookupRowLimit = 16384;

// The lean lookup's query for the reported name `name`: at most
// kLookupRowLimit + 1 rows of kCatalogColumns columns (those of
// CatalogRow, in that order), in the order the server lists the tables
// of each candidate name.  The name is quoted as a literal (quotes
// doubled; the session's sql_mode has NO_BACKSLASH_ESCAPES).
std::string lookupQuery(const std::string& name);

// The columns of the lean lookup's query.
constexpr int kCatalogColumns = 10;

// One row of the lean lookup's query.
struct CatalogRow {
  std::string owner;  // TABLE_SCHEMA
  std::string table;  // TABLE_NAME
  std::string column; // COLUMN_NAME
  long long position = 0;  // ORDINAL_POSITION
  bool notNull = false;    // IS_NULLABLE = 'NO'
  ColumnFacts facts;
};

// Reads one row: fields[k] and lengths[k] are column k's bytes (null for
// NULL).  False when a column that is never NULL is, or a number or the
// nullable flag does not parse, as only a damaged reply can give.
bool readCatalogRow(const char* const fields[kCatalogColumns],
                    const unsigned long lengths[kCatalogColumns], CatalogRow& row);

// The describe of the statement's select list, as the dictionary query's
// columns are described.
std::vector<ColumnInfo> lookupColumns(const ViewLookup& lookup);

// The statement's rows from the catalog rows, in the dictionary's order:
// rows whose reported table name is not lookup.name are left out; with
// ORDER BY column_id, the rows by COLUMN_ID (ties in the server's order).
// False when a row's type is one dictionaryType leaves to the server.
bool lookupRows(const ViewLookup& lookup, const std::vector<CatalogRow>& catalog,
                std::vector<std::vector<Value>>& rows);

}  // namespace my
}  // namespace oci

#endif  // KETRAND_OCI_MARIADB_MARIADB_LOOKUP_H
