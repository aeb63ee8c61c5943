// postgres_types.h - PostgreSQL types in the vendor's terms, from one type
// table: what the dictionary reports for a column (in C++ for the lean
// lookup, and as the SQL of the catalog query, both read from the table),
// the describe of a select-list column, the width of a character in the
// session's encoding, the reported column name, and a value's text turned
// into a Value.
#ifndef KETRAND_OCI_POSTGRES_TYPES_H
#define KETRAND_OCI_POSTGRES_TYPES_H

#include <string>

#include "oci/engine.h"

namespace oci {
namespace pg {

// Type identifiers of the built-in types the engine knows by name; they
// are fixed in every PostgreSQL release.
enum TypeOid : unsigned {
  kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21,
  kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700, kFloat8 = 701,
  kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114,
  kTimestamptz = 1184, kNumeric = 1700, kUuid = 2950
};

// What the dictionary reports for a column's type: DATA_TYPE, DATA_LENGTH,
// and DATA_PRECISION and DATA_SCALE unless NULL.
struct DictionaryType {
  std::string dataType;
  long length = 0;
  bool hasPrecision = false;
  long precision = 0;
  bool hasScale = false;
  long scale = 0;
};

// The dictionary's row for a column of type `oid` with modifier `typmod`
// (-1 when none): the first row of the type table that fits, else any
// other type: `otherName` as DATA_TYPE (the catalog query's name for it,
// already cased) and `typlen` (the type's length, negative when it
// varies) as the length when it is fixed, else 0.  Every input gives a
// result.
DictionaryType dictionaryType(unsigned oid, int typmod, int typlen, const std::string& otherName);

// True when the type table names a column of type `oid` with modifier
// `typmod` by itself (dictionaryType then needs no other name): a type
// whose every column it names, whatever the modifier, or one it names
// only with a declared length or precision when the modifier declares
// one.
bool isNamedType(unsigned oid, int typmod);

// SQL expressions (text over the catalog) for the inputs of the type
// table: the type's id, its modifier, its length, and DATA_TYPE for a
// type outside the table.
struct TypeInputs {
  const char* oid;
  const char* typmod;
  const char* typlen;
  const char* otherName;
};

// The select-list items data_type, data_length, data_precision and
// data_scale (in that order, comma-separated, each with its alias) that
// compute from `in` what dictionaryType computes, generated from the same
// table.  The operators and casts it adds are all named with their schema
// (pg_catalog).
std::string dictionaryTypeColumns(const TypeInputs& in);

// Describes a select-list column of type `oid` with modifier `typmod`
// (-1 when none) in the vendor's terms: internal code, size in bytes,
// precision and scale.  `bytesPerChar` is the most bytes one character
// takes in the session's encoding (1 to 4); a length given in characters
// is multiplied by it.  Unknown types are text of up to 4000 bytes.
ColumnInfo describeType(unsigned oid, int typmod, int bytesPerChar);

// The most bytes one character takes in a client encoding named as the
// server names it ("UTF8", "LATIN1", "SQL_ASCII", ...); 4 when unknown.
int bytesPerChar(const std::string& encoding);

// The name the vendor's describe reports for a column named `name`: an
// all-lower-case name (as an unquoted identifier is stored) upper-cased,
// any other name as it is.
std::string reportedName(const std::string& name);

// Converts the text form of one value of type `oid` (len bytes at text)
// into a Value: booleans and integers to Integer, integral numerics that
// fit 64 bits to Integer and other numerics to their exact decimal Text,
// floating point to Real, bytea (hex form) and uuid to Bytes, a date to
// Text "YYYY-MM-DD 00:00:00", everything else to its Text unchanged.
// Text that does not parse as its type stays Text.
Value convertValue(unsigned oid, const char* text, int len);

}  // namespace pg
}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_TYPES_H
