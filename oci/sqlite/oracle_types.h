// oracle_types.h - the translation of a column's declared type on SQLite
// into the vendor's terms: the dictionary's DATA_TYPE, DATA_LENGTH,
// DATA_PRECISION and DATA_SCALE, and the internal code, size, precision
// and scale that a describe of the same column reports.
//
// Both the data dictionary (sqlite_dictionary.cc) and the describe of a
// select list (sqlite_engine.cc) go through here, so that the two always
// tell the same story about a column.
#ifndef KETRAND_OCI_ORACLE_TYPES_H
#define KETRAND_OCI_ORACLE_TYPES_H

#include <string>

#include "oci/engine.h"

namespace oci {

// A column type as the vendor's dictionary lists it.  A field whose `has`
// flag is false is NULL in the dictionary.
struct OracleType {
  std::string dataType;  // "NUMBER", "VARCHAR2", "TIMESTAMP(6) WITH TIME ZONE", ...
  long long length = 0;  // DATA_LENGTH, in bytes
  bool hasPrecision = false;
  long long precision = 0;  // DATA_PRECISION (binary digits for FLOAT)
  bool hasScale = false;
  long long scale = 0;  // DATA_SCALE (fractional-second digits for TIMESTAMP)
};

// Maps a declared type (as written in a CREATE TABLE on SQLite; null or
// empty when the column has none) to its dictionary entry.  Matching is
// case-insensitive and ignores blanks; the first matching rule applies,
// ending in SQLite's own affinity rules, so every input gets an answer.
OracleType oracleTypeOf(const char* declared);

// Fills the type, size, precision and scale of `col` as the vendor's
// describe reports a column of type `t` (NUMBER: SQLT_NUM, size 22,
// precision 0 and scale -127 when neither is declared; FLOAT: SQLT_NUM with
// its binary precision and scale -127; VARCHAR2: SQLT_CHR with its length;
// and so on).  Sizes beyond 65535 and scales beyond -128..127 are held at
// those bounds.  Leaves the name and nullability alone.
void describeOracleType(const OracleType& t, ColumnInfo& col);

}  // namespace oci

#endif  // KETRAND_OCI_ORACLE_TYPES_H
