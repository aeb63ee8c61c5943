// postgres_lookup.cc - the lean lookup's catalog query, the reading of its
// rows, and the dictionary's rows made from them with the type table.
#include "oci/postgres/postgres_lookup.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "oci/postgres/postgres_dictionary.h"
#include "oci/postgres/postgres_types.h"

namespace oci {
namespace pg {

namespace {

std::string buildQuery() {
  // The view's relations, columns and type ids, for the two candidate
  // names only; no pg_type row is read here (a column's attlen is its
  // type's typlen), so a table of named types costs the server no
  // planning of type subqueries.  Left to the view, by the owner: a
  // relation of pg_catalog or information_schema (listed only under a
  // name no other schema's relation reports, readable or not).
  std::string q =
      "SELECT n.nspname, c.relname, a.attname, a.attnum, a.atttypid, a.atttypmod, a.attlen,"
      " a.attnotnull"
      " FROM pg_catalog.pg_class c"
      " JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.relnamespace"
      " JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) c.oid"
      " WHERE c.relname OPERATOR(pg_catalog.=) ANY (ARRAY[$1::pg_catalog.name,"
      " $2::pg_catalog.name])"
      " AND c.relkind OPERATOR(pg_catalog.=) ANY ('{r,v,m,f,p}'::pg_catalog.\"char\"[])"
      " AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped"
      " AND (pg_catalog.pg_has_role(c.relowner, 'USAGE')"
      " OR pg_catalog.has_column_privilege(c.oid, a.attnum,"
      " 'SELECT, INSERT, UPDATE, REFERENCES'))"
      " LIMIT ";
  q += std::to_string(kLookupRowLimit + 1);
  return q;
}

std::string buildTypeQuery() {
  // bt is the column's type, u.m the column's modifier.  Left to the view,
  // by the last column: a domain (its base type), an array of a type
  // outside pg_catalog (its element's name).
  std::string q = "SELECT u.t, u.m, ";
  q += otherTypeNameSql("u.m", false);
  q += ", bt.typtype OPERATOR(pg_catalog.=) 'd' OR (bt.typcategory OPERATOR(pg_catalog.=) 'A'"
       " AND bt.typnamespace OPERATOR(pg_catalog.<>) 11)"
       " FROM ROWS FROM (pg_catalog.unnest($1::pg_catalog.oid[]),"
       " pg_catalog.unnest($2::pg_catalog.int4[])) AS u(t, m)"
       " JOIN pg_catalog.pg_type bt ON bt.oid OPERATOR(pg_catalog.=) u.t";
  return q;
}

// A whole decimal number that fits in [low, high].
bool readNumber(const char* text, long long low, long long high, long long& out) {
  if (text == nullptr || *text == '\0') return false;
  for (const char* p = *text == '-' ? text + 1 : text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno == ERANGE || end == text || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

Value text(const std::string& s) {
  Value v;
  v.kind = Value::Text;
  v.bytes = s;
  return v;
}

Value integer(long n) {
  Value v;
  v.kind = Value::Integer;
  v.integer = n;
  return v;
}

}  // namespace

const std::string& lookupQuery() {
  static const std::string query = buildQuery();
  return query;
}

const std::string& typeQuery() {
  static const std::string query = buildTypeQuery();
  return query;
}

void lookupCandidates(const std::string& name, std::string& exact, std::string& lowered) {
  exact = name;
  lowered = name;
  for (char& ch : lowered) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

bool readCatalogRow(const char* const fields[kCatalogColumns], CatalogRow& row) {
  for (int k = 0; k < kCatalogColumns; ++k) {
    if (fields[k] == nullptr) return false;
  }
  long long attnum = 0, typid = 0, typmod = 0, typlen = 0;
  if (!readNumber(fields[3], 1, 32767, attnum) ||
      !readNumber(fields[4], 0, 0xffffffffLL, typid) ||
      !readNumber(fields[5], -2147483647LL - 1, 2147483647LL, typmod) ||
      !readNumber(fields[6], -32768, 32767, typlen))
    return false;
  const std::string notNull = fields[7];
  if (notNull != "t" && notNull != "f") return false;
  row.owner = fields[0];
  row.relname = fields[1];
  row.attname = fields[2];
  row.attnum = static_cast<int>(attnum);
  row.typid = static_cast<unsigned>(typid);
  row.typmod = static_cast<int>(typmod);
  row.typlen = static_cast<int>(typlen);
  row.notNull = notNull == "t";
  row.otherName.clear();
  row.typeUnnamed = !isNamedType(row.typid, row.typmod);
  row.viewOnly = row.owner == "pg_catalog" || row.owner == "information_schema";
  return true;
}

namespace {

using TypePair = std::pair<unsigned, int>;

// The pairs of type id and modifier of the rows waiting for a type name,
// sorted, each once.
std::vector<TypePair> unnamedPairs(const std::vector<CatalogRow>& catalog) {
  std::vector<TypePair> pairs;
  for (const CatalogRow& row : catalog) {
    if (row.typeUnnamed) pairs.emplace_back(row.typid, row.typmod);
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

}  // namespace

bool typeQueryInputs(const std::vector<CatalogRow>& catalog, std::string& typeIds,
                     std::string& typmods) {
  typeIds.clear();
  typmods.clear();
  const std::vector<TypePair> pairs = unnamedPairs(catalog);
  if (pairs.empty()) return false;
  for (const TypePair& p : pairs) {
    typeIds += typeIds.empty() ? "{" : ",";
    typeIds += std::to_string(p.first);
    typmods += typmods.empty() ? "{" : ",";
    typmods += std::to_string(p.second);
  }
  typeIds += "}";
  typmods += "}";
  return true;
}

bool readTypeAnswer(const char* const fields[kTypeColumns], TypeAnswer& answer) {
  if (fields[0] == nullptr || fields[1] == nullptr || fields[3] == nullptr) return false;
  long long typid = 0, typmod = 0;
  if (!readNumber(fields[0], 0, 0xffffffffLL, typid) ||
      !readNumber(fields[1], -2147483647LL - 1, 2147483647LL, typmod))
    return false;
  const std::string viewOnly = fields[3];
  if (viewOnly != "t" && viewOnly != "f") return false;
  // The query names every type it does not leave to the view.
  if (fields[2] == nullptr && viewOnly == "f") return false;
  answer.typid = static_cast<unsigned>(typid);
  answer.typmod = static_cast<int>(typmod);
  answer.name = fields[2] != nullptr ? fields[2] : "";
  answer.viewOnly = viewOnly == "t";
  return true;
}

TypesApplied applyTypes(std::vector<CatalogRow>& catalog, std::vector<TypeAnswer> answers) {
  const auto byPair = [](const TypeAnswer& a, const TypeAnswer& b) {
    return TypePair(a.typid, a.typmod) < TypePair(b.typid, b.typmod);
  };
  std::sort(answers.begin(), answers.end(), byPair);
  const std::vector<TypePair> asked = unnamedPairs(catalog);
  for (size_t i = 0; i < answers.size(); ++i) {
    const TypePair p(answers[i].typid, answers[i].typmod);
    if (i > 0 && !byPair(answers[i - 1], answers[i])) return TypesApplied::Damaged;
    if (!std::binary_search(asked.begin(), asked.end(), p)) return TypesApplied::Damaged;
  }
  if (answers.size() != asked.size()) return TypesApplied::Missing;
  for (CatalogRow& row : catalog) {
    if (!row.typeUnnamed) continue;
    TypeAnswer key;
    key.typid = row.typid;
    key.typmod = row.typmod;
    const auto it = std::lower_bound(answers.begin(), answers.end(), key, byPair);
    row.otherName = it->name;
    row.viewOnly = row.viewOnly || it->viewOnly;
    row.typeUnnamed = false;
  }
  return TypesApplied::Applied;
}

std::vector<ColumnInfo> lookupColumns(const Lookup& lookup, int perChar) {
  // The view's columns as its query casts them: the names varchar(128),
  // data_type text, nullable varchar(1), the numbers integer.
  std::vector<ColumnInfo> cols;
  cols.reserve(lookup.columns.size());
  for (ViewColumn v : lookup.columns) {
    ColumnInfo info;
    switch (v) {
      case ViewColumn::Owner:
      case ViewColumn::TableName:
      case ViewColumn::ColumnName:
        info = describeType(kVarchar, 128 + 4, perChar);
        break;
      case ViewColumn::DataType:
        info = describeType(kText, -1, perChar);
        break;
      case ViewColumn::Nullable:
        info = describeType(kVarchar, 1 + 4, perChar);
        break;
      default:
        info = describeType(kInt4, -1, perChar);
        break;
    }
    static const char* const kNames[] = {"OWNER",          "TABLE_NAME", "COLUMN_NAME",
                                         "DATA_TYPE",      "DATA_LENGTH", "DATA_PRECISION",
                                         "DATA_SCALE",     "NULLABLE",   "COLUMN_ID"};
    info.name = kNames[static_cast<int>(v)];
    cols.push_back(info);
  }
  return cols;
}

std::vector<std::vector<Value>> lookupRows(const Lookup& lookup,
                                           const std::vector<CatalogRow>& catalog) {
  // The view numbers the columns of each reported (owner, table name) by
  // column number; two relations can share one (names differing only in
  // the case of an all-lower-case one), and then share one count.
  struct Made {
    std::string owner;
    std::string table;
    const CatalogRow* row;
    long columnId;
  };
  std::vector<Made> made;
  for (const CatalogRow& c : catalog) {
    std::string table = reportedName(c.relname);
    if (table != lookup.name) continue;
    made.push_back({reportedName(c.owner), std::move(table), &c, 0});
  }
  std::stable_sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
    if (a.owner != b.owner) return a.owner < b.owner;
    return a.row->attnum < b.row->attnum;
  });
  for (size_t i = 0; i < made.size(); ++i)
    made[i].columnId = i > 0 && made[i - 1].owner == made[i].owner ? made[i - 1].columnId + 1 : 1;
  if (lookup.ordered) {
    std::stable_sort(made.begin(), made.end(),
                     [](const Made& a, const Made& b) { return a.columnId < b.columnId; });
  }
  std::vector<std::vector<Value>> rows;
  rows.reserve(made.size());
  for (const Made& m : made) {
    const CatalogRow& c = *m.row;
    const DictionaryType t = dictionaryType(c.typid, c.typmod, c.typlen, c.otherName);
    std::vector<Value> row;
    row.reserve(lookup.columns.size());
    for (ViewColumn v : lookup.columns) {
      switch (v) {
        case ViewColumn::Owner: row.push_back(text(m.owner)); break;
        case ViewColumn::TableName: row.push_back(text(m.table)); break;
        case ViewColumn::ColumnName: row.push_back(text(reportedName(c.attname))); break;
        case ViewColumn::DataType: row.push_back(text(t.dataType)); break;
        case ViewColumn::DataLength: row.push_back(integer(t.length)); break;
        case ViewColumn::DataPrecision:
          row.push_back(t.hasPrecision ? integer(t.precision) : Value());
          break;
        case ViewColumn::DataScale: row.push_back(t.hasScale ? integer(t.scale) : Value()); break;
        case ViewColumn::Nullable: row.push_back(text(c.notNull ? "N" : "Y")); break;
        case ViewColumn::ColumnId: row.push_back(integer(m.columnId)); break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace pg
}  // namespace oci
