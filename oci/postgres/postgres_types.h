// postgres_types.h - PostgreSQL types in the vendor's terms: the describe
// of a select-list column, the width of a character in the session's
// encoding, the reported column name, and a value's text turned into a
// Value.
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
