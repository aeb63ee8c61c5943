// postgres_type_cases.h - the README's PostgreSQL type table as test
// cases: a column's type inputs (type id, modifier, type length, and the
// catalog query's DATA_TYPE for a type outside the table) and what the
// dictionary reports for it.  The type table's C++ mapping and
// its generated SQL are both checked against these rows.
#ifndef KETRAND_OCI_POSTGRES_TYPE_CASES_H
#define KETRAND_OCI_POSTGRES_TYPE_CASES_H

namespace oci {
namespace pg {

struct TypeCase {
  const char* postgres;  // the type as declared
  unsigned oid;
  int typmod;
  int typlen;
  const char* otherName;  // DATA_TYPE for a type outside the table
  const char* dataType;
  long length;
  const char* precision;  // "-" for NULL
  const char* scale;
};

// numeric(p,s) modifiers: ((p << 16) | (s & 0x7ff)) + 4.
constexpr TypeCase kReadmeTypes[] = {
    {"smallint", 21, -1, 2, "smallint", "NUMBER", 22, "5", "0"},
    {"integer", 23, -1, 4, "integer", "NUMBER", 22, "10", "0"},
    {"bigint", 20, -1, 8, "bigint", "NUMBER", 22, "19", "0"},
    {"numeric(8,3)", 1700, (8 << 16 | 3) + 4, -1, "numeric(8,3)", "NUMBER", 22, "8", "3"},
    {"numeric(6)", 1700, (6 << 16) + 4, -1, "numeric(6,0)", "NUMBER", 22, "6", "0"},
    {"numeric(5,-2)", 1700, (5 << 16 | (-2 & 0x7ff)) + 4, -1, "numeric(5,-2)", "NUMBER", 22,
     "5", "-2"},
    {"numeric", 1700, -1, -1, "numeric", "NUMBER", 22, "-", "-"},
    {"real", 700, -1, 4, "real", "BINARY_FLOAT", 4, "-", "-"},
    {"double precision", 701, -1, 8, "double precision", "BINARY_DOUBLE", 8, "-", "-"},
    {"character varying(25)", 1043, 29, -1, "character varying(25)", "VARCHAR2", 25, "-", "-"},
    {"character(3)", 1042, 7, -1, "character(3)", "CHAR", 3, "-", "-"},
    {"character varying", 1043, -1, -1, "character varying", "CLOB", 4000, "-", "-"},
    {"text", 25, -1, -1, "text", "CLOB", 4000, "-", "-"},
    {"bytea", 17, -1, -1, "bytea", "BLOB", 4000, "-", "-"},
    {"date", 1082, -1, 4, "date", "DATE", 7, "-", "-"},
    {"timestamp", 1114, -1, 8, "timestamp without time zone", "TIMESTAMP(6)", 11, "-", "6"},
    {"timestamp(0)", 1114, 0, 8, "timestamp(0) without time zone", "TIMESTAMP(0)", 7, "-", "0"},
    {"timestamp(3)", 1114, 3, 8, "timestamp(3) without time zone", "TIMESTAMP(3)", 11, "-", "3"},
    {"timestamp with time zone", 1184, -1, 8, "timestamp with time zone",
     "TIMESTAMP(6) WITH TIME ZONE", 13, "-", "6"},
    {"timestamp(2) with time zone", 1184, 2, 8, "timestamp(2) with time zone",
     "TIMESTAMP(2) WITH TIME ZONE", 13, "-", "2"},
    {"uuid", 2950, -1, 16, "uuid", "RAW", 16, "-", "-"},
    {"boolean", 16, -1, 1, "boolean", "BOOLEAN", 1, "-", "-"},
    // Any other type: the catalog query's name for it, its fixed length or 0.
    {"time", 1083, -1, 8, "TIME WITHOUT TIME ZONE", "TIME WITHOUT TIME ZONE", 8, "-", "-"},
    {"jsonb", 3802, -1, -1, "JSONB", "JSONB", 0, "-", "-"},
    {"integer[]", 1007, -1, -1, "INTEGER[]", "INTEGER[]", 0, "-", "-"},
    {"bpchar without a length", 1042, -1, -1, "BPCHAR", "BPCHAR", 0, "-", "-"},
    {"oid", 26, -1, 4, "OID", "OID", 4, "-", "-"},
    {"a user type", 90000, -1, -1, "mood", "mood", 0, "-", "-"},
};

}  // namespace pg
}  // namespace oci

#endif  // KETRAND_OCI_POSTGRES_TYPE_CASES_H
