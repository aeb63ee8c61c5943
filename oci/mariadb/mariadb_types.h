// mariadb_types.h - MariaDB result columns in the vendor's terms: the
// reported name, the describe of a column from the client library's
// field, how its values are fetched, and a value's text turned into a
// Value.
#ifndef KETRAND_OCI_MARIADB_MARIADB_TYPES_H
#define KETRAND_OCI_MARIADB_MARIADB_TYPES_H

#include <string>

#include "oci/engine.h"

namespace oci {
namespace my {

// The name the vendor's describe reports for a column, table or schema
// named `name`: one without an ASCII capital (as an unquoted identifier is
// usually written) upper-cased in its ASCII letters, any other as it is.
std::string reportedName(const std::string& name);

// One result column as the client library describes it.
struct FieldInfo {
  int type = 0;             // enum_field_types
  unsigned long length = 0; // display length in bytes of the result's character set
  unsigned decimals = 0;
  unsigned flags = 0;       // NOT_NULL_FLAG, UNSIGNED_FLAG, ENUM_FLAG, SET_FLAG, ...
  unsigned charset = 0;     // 63 for binary data
};

// Describes a result column in the vendor's terms: internal code, size in
// bytes, precision, scale and nullability (the name is left empty).
// Types without a counterpart are text of up to 4000 bytes.
ColumnInfo describeField(const FieldInfo& f);

// How a value of a described column is fetched and handed on.
enum class Fetch { Integer, Unsigned, Real, Decimal, Date, Text, Bytes };
Fetch fetchKind(const FieldInfo& f);

// Turns the bytes of one fetched value (Decimal, Date, Text, Bytes; len
// bytes at p) into a Value: an integral decimal that fits 64 bits to
// Integer and other decimals to their Text, a date to Text "YYYY-MM-DD
// 00:00:00", Bytes to Bytes, everything else to its Text unchanged.
Value convertText(Fetch kind, const char* p, unsigned long len);

}  // namespace my
}  // namespace oci

#endif  // KETRAND_OCI_MARIADB_MARIADB_TYPES_H
