// mariadb_lookup.cc - the MariaDB dictionary's type table, the SQL made
// from it, its C++ mapping, and the lean lookup's query and rows.
#include "oci/mariadb/mariadb_lookup.h"

#include "oci/oci_catalog.h"

#include <mysql.h>

#include <algorithm>
#include <cstring>

#include "oci/mariadb/mariadb_dictionary.h"
#include "oci/mariadb/mariadb_types.h"
#include "oci/oci_text.h"

namespace oci {
namespace my {

namespace {

// How DATA_TYPE is made.
enum class Name {
  Fixed,           // the rule's dataType
  Timestamp,       // TIMESTAMP(p)
  TimestampLocal,  // TIMESTAMP(p) WITH LOCAL TIME ZONE
  Interval,        // INTERVAL DAY(2) TO SECOND(p)
};
// How DATA_LENGTH is made.
enum class Length {
  Fixed,        // the rule's number
  Octets,       // CHARACTER_OCTET_LENGTH
  Bits,         // (NUMERIC_PRECISION + 7) DIV 8
  ByPrecision,  // 7 when the datetime precision is 0, else 11
};
// How DATA_PRECISION or DATA_SCALE is made.
enum class Number {
  None,               // NULL
  Fixed,              // the rule's number
  NumericPrecision,   // NUMERIC_PRECISION
  NumericScale,       // NUMERIC_SCALE
  DatetimePrecision,  // DATETIME_PRECISION, 0 when NULL
};

// One row of the type table: the DATA_TYPE values it covers (blank-
// separated, lower case) and how each reported column is made.  A type no
// row covers is reported by its name upper-cased, its octet length (0 when
// it has none), no precision and no scale.
struct TypeRule {
  const char* types;
  Name name;
  // Read for Name::Fixed alone. The rows whose name is built from a precision leave it null, so it
  // must not be used before r.name is checked.
  const char* dataType;
  Length length;
  // Meaningful with Length::Fixed. Other rows hold 0 as a filler, and fixedPrecision and
  // fixedScale work the same way with Number::Fixed.
  int fixedLength;
  Number precision;
  int fixedPrecision;
  Number scale;
  int fixedScale;
};

// Both buildTypeColumnsSql and dictionaryType walk this table, so a changed row alters the SQL and
// the C++ result together. Both take the first matching row. No type is listed twice, so the order
// of rows has no effect as long as that holds.
const TypeRule kTypeTable[] = {
    {"tinyint smallint mediumint int bigint", Name::Fixed, "NUMBER", Length::Fixed, 22,
     Number::NumericPrecision, 0, Number::Fixed, 0},
    {"decimal", Name::Fixed, "NUMBER", Length::Fixed, 22, Number::NumericPrecision, 0,
     Number::NumericScale, 0},
    {"year", Name::Fixed, "NUMBER", Length::Fixed, 22, Number::Fixed, 4, Number::Fixed, 0},
    {"float", Name::Fixed, "BINARY_FLOAT", Length::Fixed, 4, Number::None, 0, Number::None, 0},
    {"double", Name::Fixed, "BINARY_DOUBLE", Length::Fixed, 8, Number::None, 0, Number::None, 0},
    {"char", Name::Fixed, "CHAR", Length::Octets, 0, Number::None, 0, Number::None, 0},
    {"varchar enum set", Name::Fixed, "VARCHAR2", Length::Octets, 0, Number::None, 0,
     Number::None, 0},
    {"binary varbinary", Name::Fixed, "RAW", Length::Octets, 0, Number::None, 0, Number::None, 0},
    {"bit", Name::Fixed, "RAW", Length::Bits, 0, Number::None, 0, Number::None, 0},
    {"uuid", Name::Fixed, "RAW", Length::Fixed, 16, Number::None, 0, Number::None, 0},
    {"tinytext text mediumtext longtext json", Name::Fixed, "CLOB", Length::Fixed, 4000,
     Number::None, 0, Number::None, 0},
    {"tinyblob blob mediumblob longblob", Name::Fixed, "BLOB", Length::Fixed, 4000, Number::None,
     0, Number::None, 0},
    {"date", Name::Fixed, "DATE", Length::Fixed, 7, Number::None, 0, Number::None, 0},
    {"datetime", Name::Timestamp, nullptr, Length::ByPrecision, 0, Number::None, 0,
     Number::DatetimePrecision, 0},
    {"timestamp", Name::TimestampLocal, nullptr, Length::ByPrecision, 0, Number::None, 0,
     Number::DatetimePrecision, 0},
    {"time", Name::Interval, nullptr, Length::Fixed, 11, Number::Fixed, 2,
     Number::DatetimePrecision, 0},
};

// The DATA_TYPE values of a rule, one by one.
std::vector<std::string> typesOf(const TypeRule& r) {
  std::vector<std::string> out;
  const char* p = r.types;
  while (*p != '\0') {
    const char* e = std::strchr(p, ' ');
    if (e == nullptr) e = p + std::strlen(p);
    out.emplace_back(p, static_cast<size_t>(e - p));
    // Steps over the blank, or stays on the terminator so that the loop ends after the last type.
    p = *e == ' ' ? e + 1 : e;
  }
  return out;
}

// True when `lower` is one of a rule's types (no allocation: the C++
// mapping asks this of every rule for every column).
bool covers(const TypeRule& r, const std::string& lower) {
  const size_t n = lower.size();
  for (const char* p = r.types; *p != '\0';) {
    const char* e = std::strchr(p, ' ');
    if (e == nullptr) e = p + std::strlen(p);
    // The lengths are compared first, so that a type matches a whole word and not a part of one:
    // "int" skips "tinyint" (7 characters against 3) and matches the fourth word of the first
    // rule.
    if (static_cast<size_t>(e - p) == n && lower.compare(0, n, p, n) == 0) return true;
    p = *e == ' ' ? e + 1 : e;
  }
  return false;
}

// "c.DATA_TYPE IN ('a', 'b')" for a rule's types.
std::string coversSql(const TypeRule& r) {
  // The types go into the literals unescaped, which works because they come from the constant
  // table and hold no quotes. The column is qualified with c, so the query using this text must
  // give information_schema.COLUMNS that alias.
  std::string s = "c.DATA_TYPE IN (";
  bool first = true;
  for (const std::string& t : typesOf(r)) {
    s += (first ? "'" : ", '") + t + "'";
    first = false;
  }
  return s + ")";
}

// A NULL precision counts as 0, as dtp does in dictionaryType. Without it CONCAT would turn the
// whole type name into NULL.
const char kDatetimePrecisionSql[] = "COALESCE(c.DATETIME_PRECISION, 0)";

// The SQL twin of the number lambda in dictionaryType. A new Number value needs a case in both, or
// the two results drift apart.
std::string numberSql(Number n, int fixed) {
  switch (n) {
    case Number::None: return "NULL";
    case Number::Fixed: return std::to_string(fixed);
    case Number::NumericPrecision: return "c.NUMERIC_PRECISION";
    case Number::NumericScale: return "c.NUMERIC_SCALE";
    case Number::DatetimePrecision: return kDatetimePrecisionSql;
  }
  return "NULL";
}

// Grows four CASE expressions side by side, one WHEN per rule, and closes them in the return
// statement. For "date" the type gains THEN 'DATE' and the length THEN 7, while precision and
// scale gain nothing.
std::string buildTypeColumnsSql() {
  std::string type = "CAST(CASE";
  std::string length = "CAST(CASE";
  std::string precision = "CAST(CASE";
  std::string scale = "CAST(CASE";
  for (const TypeRule& r : kTypeTable) {
    const std::string when = " WHEN " + coversSql(r) + " THEN ";
    switch (r.name) {
      case Name::Fixed: type += when + "'" + r.dataType + "'"; break;
      case Name::Timestamp:
        type += when + "CONCAT('TIMESTAMP(', " + kDatetimePrecisionSql + ", ')')";
        break;
      case Name::TimestampLocal:
        type += when + "CONCAT('TIMESTAMP(', " + kDatetimePrecisionSql +
                ", ') WITH LOCAL TIME ZONE')";
        break;
      case Name::Interval:
        type += when + "CONCAT('INTERVAL DAY(2) TO SECOND(', " + kDatetimePrecisionSql + ", ')')";
        break;
    }
    switch (r.length) {
      case Length::Fixed: length += when + std::to_string(r.fixedLength); break;
      case Length::Octets: length += when + "c.CHARACTER_OCTET_LENGTH"; break;
      case Length::Bits: length += when + "(c.NUMERIC_PRECISION + 7) DIV 8"; break;
      case Length::ByPrecision:
        length += when + "(CASE WHEN " + kDatetimePrecisionSql + " = 0 THEN 7 ELSE 11 END)";
        break;
    }
    // A rule with Number::None adds no WHEN. The precision and scale expressions have no ELSE, so
    // such a type comes out as NULL.
    if (r.precision != Number::None) precision += when + numberSql(r.precision, r.fixedPrecision);
    if (r.scale != Number::None) scale += when + numberSql(r.scale, r.fixedScale);
  }
  // The ELSE parts serve types outside the table. A covered character type with no octet length
  // stays NULL, whereas an uncovered type gets 0; dictionaryType makes the same distinction. The
  // casts fix the result types, which lookupColumns describes by hand and so must match.
  return type + " ELSE UPPER(c.DATA_TYPE) END AS CHAR(128)) AS data_type, " + length +
         " ELSE COALESCE(c.CHARACTER_OCTET_LENGTH, 0) END AS SIGNED) AS data_length, " +
         precision + " END AS SIGNED) AS data_precision, " + scale +
         " END AS SIGNED) AS data_scale";
}

// Changes ASCII letters alone and leaves other bytes as they are, whatever the locale, so
// multibyte names pass through intact.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A whole unsigned decimal number of at most 18 digits.
bool readCount(const char* p, unsigned long n, long long& out) {
  // Eighteen digits stay below 10^18, so the multiplication further down cannot overflow a long
  // long. A longer number is refused even if it would fit. On failure the output keeps its old
  // value.
  if (p == nullptr || n == 0 || n > 18) return false;
  long long v = 0;
  for (unsigned long i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
  }
  out = v;
  return true;
}

// An optional number: absent for NULL, false when present and not one.
bool readOptional(const char* p, unsigned long n, bool& has, long long& out) {
  // The flag says the field was present, not that it was valid: for "12x" it is true while the
  // function returns false. Callers must test the return value first.
  has = p != nullptr;
  return !has || readCount(p, n, out);
}

Value textValue(const std::string& s) {
  Value v;
  v.kind = Value::Text;
  v.bytes = s;
  return v;
}

// An absent number returns the Value as constructed and ignores n, which is how a missing length,
// precision or scale reaches the row.
Value integerValue(bool has, long long n) {
  Value v;
  if (!has) return v;
  v.kind = Value::Integer;
  v.integer = n;
  return v;
}

}  // namespace

// The text depends on nothing but the constant table, so it is built on the first call and copied
// out on later ones. Initialisation of a local static is thread-safe.
std::string typeColumnsSql() {
  static const std::string sql = buildTypeColumnsSql();
  return sql;
}

// Does in C++ what typeColumnsSql asks of the server, for one column. A datetime with precision 6
// gives TIMESTAMP(6), length 11 and scale 6; with precision 0 or none it gives TIMESTAMP(0),
// length 7 and scale 0. An empty or oddly spelled type returns false and leaves out unchanged.
bool dictionaryType(const ColumnFacts& f, DictionaryType& out) {
  if (f.dataType.empty()) return false;
  std::string lower;
  for (char ch : f.dataType) {
    // Names are limited to ASCII letters, digits and underscore. Within that set upperAscii agrees
    // with the server's UPPER, which may also change other letters.
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                       (ch >= '0' && ch <= '9') || ch == '_';
    if (!plain) return false;
    lower.push_back(lowerAscii(ch));
  }
  const long long dtp = f.hasDatetimePrecision ? f.datetimePrecision : 0;
  // Fills one flag and value pair, used for both precision and scale. A value that is missing in
  // the facts is set to 0 at the end, so nothing stale stays behind a false flag.
  auto number = [&f, dtp](Number n, int fixed, bool& has, long long& v) {
    has = true;
    switch (n) {
      case Number::None: has = false; break;
      case Number::Fixed: v = fixed; break;
      case Number::NumericPrecision: has = f.hasNumericPrecision; v = f.numericPrecision; break;
      case Number::NumericScale: has = f.hasNumericScale; v = f.numericScale; break;
      case Number::DatetimePrecision: v = dtp; break;
    }
    if (!has) v = 0;
  };
  for (const TypeRule& r : kTypeTable) {
    if (!covers(r, lower)) continue;
    DictionaryType t;
    switch (r.name) {
      case Name::Fixed: t.dataType = r.dataType; break;
      case Name::Timestamp: t.dataType = "TIMESTAMP(" + std::to_string(dtp) + ")"; break;
      case Name::TimestampLocal:
        t.dataType = "TIMESTAMP(" + std::to_string(dtp) + ") WITH LOCAL TIME ZONE";
        break;
      case Name::Interval:
        t.dataType = "INTERVAL DAY(2) TO SECOND(" + std::to_string(dtp) + ")";
        break;
    }
    t.hasLength = true;
    switch (r.length) {
      case Length::Fixed: t.length = r.fixedLength; break;
      case Length::Octets:
        // A missing octet length stays absent here, unlike in the fallback below, because the SQL
        // has no COALESCE in this branch.
        t.hasLength = f.hasOctets;
        t.length = f.hasOctets ? f.octets : 0;
        break;
      case Length::Bits:
        t.hasLength = f.hasNumericPrecision;
        // Rounds bits up to whole bytes: 1 bit gives 8 / 8 = 1, 9 bits give 16 / 8 = 2, and 64
        // bits give 71 / 8 = 8.
        t.length = f.hasNumericPrecision ? (f.numericPrecision + 7) / 8 : 0;
        break;
      case Length::ByPrecision: t.length = dtp == 0 ? 7 : 11; break;
    }
    number(r.precision, r.fixedPrecision, t.hasPrecision, t.precision);
    number(r.scale, r.fixedScale, t.hasScale, t.scale);
    out = std::move(t);
    return true;
  }
  // No rule covers the type, so this mirrors the ELSE parts of the SQL: "inet6" becomes INET6,
  // with length 0 if it has no octet length. Precision and scale keep the state of a new
  // DictionaryType.
  DictionaryType t;
  for (char ch : f.dataType) t.dataType.push_back(upperAscii(ch));
  t.hasLength = true;
  t.length = f.hasOctets ? f.octets : 0;
  out = std::move(t);
  return true;
}

// Builds one SELECT per candidate spelling. "EMP" looks for 'EMP' and 'emp'; "Emp" and "emp"
// already hold a lower-case letter and are searched for as they stand. The order of the selected
// columns is the one readCatalogRow indexes by.
std::string lookupQuery(const std::string& name) {
  // As the dictionary's narrowed query: each candidate on its own (the
  // server finds a table by its exact name only, and opens only those),
  // the binary comparison keeping a table found under both names (a
  // server that folds names to lower case) in one branch.
  std::vector<std::string> names = {name};
  bool lower = false;
  std::string folded = name;
  for (char& ch : folded) {
    // Must look at the character before the next line folds it, or every name with a letter in it
    // would seem to be lower case.
    if (ch >= 'a' && ch <= 'z') lower = true;
    ch = lowerAscii(ch);
  }
  // A name without letters, such as "123", folds to itself. Adding it again would return each of
  // its columns twice, since UNION ALL keeps duplicates.
  if (!lower && folded != name) names.push_back(folded);
  std::string q;
  for (const std::string& n : names) {
    // The name is quoted once and used in both comparisons, so they test the same literal.
    const std::string lit = quoted(n, '\'');
    if (!q.empty()) q += " UNION ALL ";
    q += "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, DATA_TYPE, IS_NULLABLE,"
         " CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, DATETIME_PRECISION"
         " FROM information_schema.COLUMNS WHERE TABLE_NAME = " +
         lit + " AND CAST(TABLE_NAME AS BINARY) = CAST(" + lit + " AS BINARY)";
  }
  // The limit applies to the whole union. The extra row lets a caller tell a result that exactly
  // fills the limit from one that was cut off.
  return q + " LIMIT " + std::to_string(kLookupRowLimit + 1);
}

bool readCatalogRow(const char* const fields[kCatalogColumns],
                    const unsigned long lengths[kCatalogColumns], CatalogRow& row) {
  // The first six columns (schema, table, column, position, type, nullability) are required. The
  // four numbers after them may be NULL and go through readOptional.
  for (int k = 0; k < 6; ++k) {
    if (fields[k] == nullptr) return false;
  }
  // Filled on the side and moved to the caller at the end, so a row refused halfway leaves the
  // caller's untouched.
  CatalogRow r;
  r.owner.assign(fields[0], lengths[0]);
  r.table.assign(fields[1], lengths[1]);
  r.column.assign(fields[2], lengths[2]);
  if (!readCount(fields[3], lengths[3], r.position)) return false;
  r.facts.dataType.assign(fields[4], lengths[4]);
  const std::string nullable(fields[5], lengths[5]);
  // Any other spelling rejects the row, so that an unexpected value is not taken for nullable.
  if (nullable != "YES" && nullable != "NO") return false;
  r.notNull = nullable == "NO";
  ColumnFacts& f = r.facts;
  if (!readOptional(fields[6], lengths[6], f.hasOctets, f.octets) ||
      !readOptional(fields[7], lengths[7], f.hasNumericPrecision, f.numericPrecision) ||
      !readOptional(fields[8], lengths[8], f.hasNumericScale, f.numericScale) ||
      !readOptional(fields[9], lengths[9], f.hasDatetimePrecision, f.datetimePrecision))
    return false;
  row = std::move(r);
  return true;
}

// Describes the result columns without asking the server, in the order of lookup.columns.
// lookupRows writes its cells in that same order, so headings and values line up.
std::vector<ColumnInfo> lookupColumns(const ViewLookup& lookup) {
  // The dictionary query's casts as the server describes them: the names
  // and DATA_TYPE CHAR(128) and NULLABLE CHAR(1) in utf8mb4, the numbers
  // SIGNED; all but DATA_LENGTH, DATA_PRECISION and DATA_SCALE never NULL.
  static const char* const kNames[] = {"OWNER",      "TABLE_NAME",     "COLUMN_NAME",
                                       "DATA_TYPE",  "DATA_LENGTH",    "DATA_PRECISION",
                                       "DATA_SCALE", "NULLABLE",       "COLUMN_ID"};
  std::vector<ColumnInfo> cols;
  cols.reserve(lookup.columns.size());
  for (ViewColumn v : lookup.columns) {
    FieldInfo f;
    f.charset = 45;  // utf8mb4_general_ci
    // The three numbers that can be absent carry no flag, matching the has flags that lookupRows
    // passes to integerValue.
    f.flags = v == ViewColumn::DataLength || v == ViewColumn::DataPrecision ||
                      v == ViewColumn::DataScale
                  ? 0
                  : NOT_NULL_FLAG;
    switch (v) {
      case ViewColumn::Owner:
      case ViewColumn::TableName:
      case ViewColumn::ColumnName:
      case ViewColumn::DataType:
        f.type = MYSQL_TYPE_VAR_STRING;
        // In bytes: 128 characters of up to 4 bytes in utf8mb4 make 512. NULLABLE is a single
        // character and so gets 4.
        f.length = 128 * 4;
        break;
      case ViewColumn::Nullable:
        f.type = MYSQL_TYPE_VAR_STRING;
        f.length = 4;
        break;
      // Takes the numeric columns, COLUMN_ID included, and replaces the text charset set above.
      default:
        f.type = MYSQL_TYPE_LONGLONG;
        f.length = 21;
        f.charset = 63;
        break;
    }
    ColumnInfo info = describeField(f);
    // The enum value is the index, so kNames must keep the order in which ViewColumn declares its
    // members. A member added without a name here would shift the headings or read past the end.
    info.name = kNames[static_cast<int>(v)];
    cols.push_back(info);
  }
  return cols;
}

// Turns catalog rows into result rows in steps: filter by name, hide, convert types, sort, then
// write the cells. It returns false when the type of a shown column cannot be named, and rows is
// then unchanged. An empty catalog gives true and no rows.
bool lookupRows(const ViewLookup& lookup, const std::vector<CatalogRow>& catalog,
                std::vector<std::vector<Value>>& rows) {
  struct Made {
    // Points into the caller's catalog, which must stay unchanged during the call. Sorting
    // therefore moves pointers and types but not the catalog rows.
    const CatalogRow* row;
    DictionaryType type;
  };
  // The shared rules (oci_catalog.h): a user's table hides the system
  // schemas' relations of its name; owners in name order.
  std::vector<const CatalogRow*> named;
  // Runs parallel to named: entry i of both, and of shown, concerns the same catalog row. Skipping
  // a row has to skip it in both.
  std::vector<bool> system;
  for (const CatalogRow& c : catalog) {
    if (reportedName(c.table) != lookup.name) continue;
    named.push_back(&c);
    system.push_back(systemSchema(c.owner));
  }
  // Needs the complete list, because whether a system schema's row is hidden depends on the other
  // rows found.
  const std::vector<bool> shown = shownRows(system);
  std::vector<Made> made;
  for (size_t i = 0; i < named.size(); ++i) {
    // Hidden rows are dropped before their type is converted, so an unusable type in a hidden
    // relation does not fail the lookup.
    if (!shown[i]) continue;
    Made m{named[i], DictionaryType()};
    if (!dictionaryType(named[i]->facts, m.type)) return false;
    made.push_back(std::move(m));
  }
  const bool byPosition = lookup.ordered;
  // Being stable, the sort keeps catalog order among rows that reportsBefore does not tell apart.
  // Owners are compared by reported name, the form the caller sees.
  std::stable_sort(made.begin(), made.end(), [byPosition](const Made& a, const Made& b) {
    return reportsBefore(reportedName(a.row->owner), a.row->position,
                         reportedName(b.row->owner), b.row->position, byPosition);
  });
  std::vector<std::vector<Value>> out;
  out.reserve(made.size());
  for (const Made& m : made) {
    const CatalogRow& c = *m.row;
    const DictionaryType& t = m.type;
    std::vector<Value> row;
    row.reserve(lookup.columns.size());
    for (ViewColumn v : lookup.columns) {
      switch (v) {
        case ViewColumn::Owner: row.push_back(textValue(reportedName(c.owner))); break;
        case ViewColumn::TableName: row.push_back(textValue(reportedName(c.table))); break;
        case ViewColumn::ColumnName: row.push_back(textValue(reportedName(c.column))); break;
        case ViewColumn::DataType: row.push_back(textValue(t.dataType)); break;
        case ViewColumn::DataLength: row.push_back(integerValue(t.hasLength, t.length)); break;
        case ViewColumn::DataPrecision:
          row.push_back(integerValue(t.hasPrecision, t.precision));
          break;
        case ViewColumn::DataScale: row.push_back(integerValue(t.hasScale, t.scale)); break;
        case ViewColumn::Nullable: row.push_back(textValue(c.notNull ? "N" : "Y")); break;
        // The position has no has flag, since readCatalogRow refuses a row without one.
        case ViewColumn::ColumnId: row.push_back(integerValue(true, c.position)); break;
      }
    }
    out.push_back(std::move(row));
  }
  // Replaces whatever the caller's vector held, and is reached after all the rows have been made.
  rows = std::move(out);
  return true;
}

}  // namespace my
}  // namespace oci
