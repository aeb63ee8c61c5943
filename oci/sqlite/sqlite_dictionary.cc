// sqlite_dictionary.cc - owns all_tab_columns on SQLite: an eponymous,
// read-only virtual table that walks the tables and views of each database
// of the connection and reports their columns in the vendor's terms, and
// the rewrite that points a statement's all_tab_columns at it.
//
// Nothing is gathered ahead: a cursor reads one table's column list at a
// time (the table_xinfo pragma), and an equality constraint on TABLE_NAME
// (and on OWNER) is handed to the filter, so that asking for one table
// reads that table's columns only, however many tables the database has.
#include "oci/sqlite/sqlite_dictionary.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "oci/oci_catalog.h"
#include "oci/sqlite/oracle_types.h"
#include "oci/sqlite/sqlite_catalog.h"

namespace oci {

namespace {

// The view's columns, in their declared order.
enum DictColumn {
  kOwner,
  kTableName,
  kColumnName,
  kDataType,
  kDataLength,
  kDataPrecision,
  kDataScale,
  kNullable,
  kColumnId
};

// The view's declaration, its name columns VARCHAR2(nameSize): room for
// the longest name of the connection (see nameSizeOf).
std::string declarationOf(int nameSize) {
  const std::string name = "VARCHAR2(" + std::to_string(nameSize) + ")";
  return "CREATE TABLE x(OWNER " + name + ", TABLE_NAME " + name + ", COLUMN_NAME " + name +
         ", DATA_TYPE VARCHAR2(128), DATA_LENGTH NUMBER, DATA_PRECISION NUMBER, "
         "DATA_SCALE NUMBER, NULLABLE VARCHAR2(1), COLUMN_ID NUMBER)";
}

// The sizes of the name columns: at least the vendor's 128, at most what a
// describe can report.
const int kLeastNameSize = 128;
const int kMostNameSize = 65535;

// The longest name a listing may give beyond the text it comes from: SQLite
// tells apart the equal column names of a view by ":" and a number.
const int kNameSuffix = 16;

// What the module is registered with: the size of its name columns, and
// the bound of the statement at work, which a view's column list waits
// for at most.
struct DictConfig {
  int nameSize = kLeastNameSize;
  SqliteBudget budget;
};

// Filter plan bits (idxNum): which equality constraints reach xFilter, in
// this order of arguments, and whether the rows must come in the report's
// order (column_id, then owner by reportsBefore), which SQLite then takes
// as they come instead of sorting them.
const int kByTable = 1;
const int kByOwner = 2;
const int kOrdered = 4;

long long tablesRead = 0;

// The name the dictionary reports itself under, in MAIN.
const char kDictionaryName[] = "ALL_TAB_COLUMNS";

// ASCII letters only, as SQLite's upper() does.
std::string upper(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// out becomes s upper-cased as upper() gives it, in out's own storage (a
// walk sets one name per row).
void upperInto(std::string& out, const char* s) {
  out.assign(s ? s : "");
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// True when s holds a letter a to z.
bool hasLowerAscii(const std::string& s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

// name as a double-quoted SQL identifier.
std::string quoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A number for each (schema, table) a walk of the connection's dictionary
// has met, the same on every walk: a row's rowid is made of its table's
// number and its column position, so that SQLite, which tells rows apart
// by rowid (the branches of an OR), never takes two rows for one, nor one
// row reached twice for two.
using TableIds = std::map<std::pair<std::string, std::string>, sqlite3_int64>;

// One walk over the dictionary: where it stands, and the current row.
// SQLite sees only the sqlite3_vtab_cursor part.
struct DictCursor : sqlite3_vtab_cursor {
  DictCursor() : sqlite3_vtab_cursor() {}
  sqlite3* db = nullptr;
  TableIds* tableIds = nullptr;  // the dictionary's, which outlives its cursors
  sqlite3_int64 tableId = 0;     // the current table's number
  std::string self;  // the private name the module is registered under
  size_t nameSize = 0;  // bytes the name columns are declared with
  SqliteBudget budget;  // the bound a view's column list waits for at most

  std::vector<std::string> schemas;  // as SQLite names them ("main", ...)
  size_t schema = 0;                 // index of the current schema
  bool oneTable = false;             // TABLE_NAME = wantTable was given
  std::string wantTable;
  bool tableTaken = false;           // oneTable: looked up in this schema yet

  sqlite3_stmt* names = nullptr;    // tables and views of the current schema
  sqlite3_stmt* columns = nullptr;  // columns of the current table
  bool columnsActive = false;
  // A view's columns, read ahead on a connection of their own
  // (sqlite_catalog.h), and the next one to hand out.
  std::vector<SqliteColumnRow> viewColumns;
  size_t viewNext = 0;
  bool viewActive = false;

  // The types met so far on this walk, by their declared text: a table
  // repeats a few types over many columns, and each text is taken apart
  // only once.
  struct KnownType {
    std::string declared;
    OracleType type;
  };
  static const size_t kKnownTypes = 16;
  KnownType known[kKnownTypes];
  size_t knownCount = 0;  // entries in use
  size_t knownNext = 0;   // the entry to reuse when all are in use

  // kOrdered over several schemas: every row of the walk, gathered and put
  // in the report's order, and the next one to hand out.
  struct Gathered {
    std::string owner, columnName;
    OracleType type;
    bool nullable;
    long long columnId;
    sqlite3_int64 rowid;
  };
  std::vector<Gathered> gathered;
  size_t gatheredNext = 0;
  bool gatheredActive = false;

  // The current row (owner: while gatheredActive only; otherwise the
  // current schema's).
  std::string owner, table, columnName;
  OracleType type;
  bool nullable = true;
  long long columnId = 0;
  sqlite3_int64 rowid = 0;
  bool eof = true;

  ~DictCursor() {
    sqlite3_finalize(names);
    sqlite3_finalize(columns);
  }
};

// The dictionary entry of a declared type (null for none), as
// oracleTypeOf gives it, through the cursor's memory of known types.
const OracleType& typeOf(DictCursor* c, const char* declared) {
  const char* text = declared ? declared : "";
  for (size_t i = 0; i < c->knownCount; ++i) {
    if (c->known[i].declared == text) return c->known[i].type;
  }
  size_t slot;
  if (c->knownCount < DictCursor::kKnownTypes) {
    slot = c->knownCount++;
  } else {
    slot = c->knownNext;
    c->knownNext = (slot + 1) % DictCursor::kKnownTypes;
  }
  c->known[slot].type = oracleTypeOf(declared);
  c->known[slot].declared = text;
  return c->known[slot].type;
}

// The cursor SQLite handed back to us.
DictCursor* cursorOf(sqlite3_vtab_cursor* c) { return static_cast<DictCursor*>(c); }

// SQLite sees only the sqlite3_vtab part.
struct DictTable : sqlite3_vtab {
  DictTable() : sqlite3_vtab() {}
  sqlite3* db = nullptr;
  std::string self;  // the module's (private) name, argv[0] of xConnect
  int nameSize = kLeastNameSize;
  SqliteBudget budget;
  TableIds tableIds;
};

// Declares the view's columns; SQLITE_NOMEM when the table cannot be made.
int dictConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
                char**) {
  const int nameSize = aux ? static_cast<const DictConfig*>(aux)->nameSize : kLeastNameSize;
  const SqliteBudget budget = aux ? static_cast<const DictConfig*>(aux)->budget : SqliteBudget();
  int rc;
  try {
    rc = sqlite3_declare_vtab(db, declarationOf(nameSize).c_str());
  } catch (...) {
    return SQLITE_NOMEM;
  }
  if (rc != SQLITE_OK) return rc;
  sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
  DictTable* vtab = new (std::nothrow) DictTable();
  if (vtab == nullptr) return SQLITE_NOMEM;
  try {
    if (argc > 0 && argv[0] != nullptr) vtab->self = argv[0];
  } catch (...) {
    delete vtab;
    return SQLITE_NOMEM;
  }
  vtab->db = db;
  vtab->nameSize = nameSize;
  vtab->budget = budget;
  *out = vtab;
  return SQLITE_OK;
}

int dictDisconnect(sqlite3_vtab* vtab) {
  delete static_cast<DictTable*>(vtab);
  return SQLITE_OK;
}

// True when constraint i of info compares by bytes (BINARY), as the
// filter does: under another collation ('orders' COLLATE NOCASE) the
// filter's exact match would give too few rows.
bool comparesBytes(sqlite3_index_info* info, int i) {
  const char* collation = sqlite3_vtab_collation(info, i);
  return collation == nullptr || sqlite3_stricmp(collation, "BINARY") == 0;
}

// True when the value constraint i compares TABLE_NAME with is known now
// and is text: the filter then gives exactly the rows whose TABLE_NAME
// equals it, so SQLite need not check them again.
bool textKnownNow(sqlite3_index_info* info, int i) {
  sqlite3_value* value = nullptr;
  return sqlite3_vtab_rhs_value(info, i, &value) == SQLITE_OK && value != nullptr &&
         sqlite3_value_type(value) == SQLITE_TEXT;
}

// True when the ORDER BY is column_id, or column_id and owner, ascending:
// the order a kOrdered walk gives.
bool reportOrderAsked(const sqlite3_index_info* info) {
  if (info->nOrderBy < 1 || info->nOrderBy > 2) return false;
  if (info->aOrderBy[0].iColumn != kColumnId || info->aOrderBy[0].desc) return false;
  return info->nOrderBy == 1 || (info->aOrderBy[1].iColumn == kOwner && !info->aOrderBy[1].desc);
}

// Hands usable equality constraints on TABLE_NAME and OWNER that compare
// bytes to xFilter.  SQLite checks OWNER again on every row (omit stays 0),
// so that filter may only give too many rows; TABLE_NAME's check is left
// to the filter alone when its value is text known at prepare time.  With
// TABLE_NAME given, an ORDER BY column_id [, owner] is the walk's own
// order (kOrdered), so SQLite does not sort.
int dictBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  int tableArg = -1, ownerArg = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || !comparesBytes(info, i)) continue;
    if (c.iColumn == kTableName && tableArg < 0) tableArg = i;
    if (c.iColumn == kOwner && ownerArg < 0) ownerArg = i;
  }
  int plan = 0, argc = 0;
  if (tableArg >= 0) {
    plan |= kByTable;
    info->aConstraintUsage[tableArg].argvIndex = ++argc;
    if (textKnownNow(info, tableArg)) info->aConstraintUsage[tableArg].omit = 1;
    if (reportOrderAsked(info)) {
      plan |= kOrdered;
      info->orderByConsumed = 1;
    }
  }
  if (ownerArg >= 0) {
    plan |= kByOwner;
    info->aConstraintUsage[ownerArg].argvIndex = ++argc;
  }
  info->idxNum = plan;
  if (plan & kByTable) {
    info->estimatedCost = 10.0;
    info->estimatedRows = 20;
  } else {
    info->estimatedCost = 1e6;
    info->estimatedRows = 100000;
  }
  return SQLITE_OK;
}

// A new cursor, at eof until filtered; SQLITE_NOMEM when it cannot be made.
int dictOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
  DictCursor* c = new (std::nothrow) DictCursor();
  if (c == nullptr) return SQLITE_NOMEM;
  try {
    c->self = static_cast<DictTable*>(vtab)->self;
  } catch (...) {
    delete c;
    return SQLITE_NOMEM;
  }
  c->db = static_cast<DictTable*>(vtab)->db;
  c->nameSize = static_cast<size_t>(static_cast<DictTable*>(vtab)->nameSize);
  c->budget = static_cast<DictTable*>(vtab)->budget;
  c->tableIds = &static_cast<DictTable*>(vtab)->tableIds;
  *out = c;
  return SQLITE_OK;
}

int dictClose(sqlite3_vtab_cursor* base) {
  delete cursorOf(base);
  return SQLITE_OK;
}

// Prepares the walk over the schema at c->schema.  SQLITE_OK, or the code
// of a failed prepare.
int enterSchema(DictCursor* c) {
  c->tableTaken = false;
  sqlite3_finalize(c->names);
  c->names = nullptr;
  if (c->oneTable) return SQLITE_OK;
  // Second column: read apart (a view or a virtual table).
  std::string sql = "SELECT name, type = 'view' OR rootpage = 0 OR sql NOT LIKE 'CREATE TABLE%' "
                    "FROM " + quoteIdentifier(c->schemas[c->schema]) +
                    ".sqlite_master WHERE type IN ('table', 'view') ORDER BY rowid";
  return sqlite3_prepare_v2(c->db, sql.c_str(), -1, &c->names, nullptr);
}

// True when the current schema is main, where the dictionary itself lives
// (SQLite names schemas in any case).
bool inMain(const DictCursor* c) { return sqlite3_stricmp(c->schemas[c->schema].c_str(), "main") == 0; }

// Starts reading the columns of table `name` of the current schema,
// straight from the table_xinfo pragma, or for a view or virtual table
// (`view`) from the pragma on a connection and a thread of their own
// (readSqliteColumnsApart), waiting at most what the statement's
// bound leaves; in main the name ALL_TAB_COLUMNS (any case) reads the
// dictionary's own columns, never a schema object of that name.  SQLITE_OK,
// also for a table whose columns cannot be read for a plain SQL error (a
// view over a dropped table): it gives no rows, so the walk passes over it.
// SQLITE_INTERRUPT when the view's wait ran out; any other failure's code
// otherwise.
int enterTable(DictCursor* c, const std::string& name, bool view) {
  sqlite3_finalize(c->columns);
  c->columns = nullptr;
  c->columnsActive = false;
  c->viewActive = false;
  c->viewColumns.clear();
  ++tablesRead;
  const auto known =
      c->tableIds->emplace(std::make_pair(c->schemas[c->schema], name),
                           static_cast<sqlite3_int64>(c->tableIds->size()) + 1);
  c->tableId = known.first->second;
  const bool itself = inMain(c) && !c->self.empty() && upper(name.c_str()) == kDictionaryName;
  if (view && !itself) {
    std::string words;
    const int rc = readSqliteColumnsApart(c->db, c->schemas[c->schema], name, c->budget,
                                          c->viewColumns, words);
    if (rc != SQLITE_OK) {
      c->viewColumns.clear();
      return (rc & 0xff) == SQLITE_ERROR ? SQLITE_OK : rc;
    }
    c->viewNext = 0;
    c->viewActive = true;
    c->table = upper(name.c_str());
    c->columnId = 0;
    return SQLITE_OK;
  }
  const std::string sql = "PRAGMA " + quoteIdentifier(c->schemas[c->schema]) + ".table_xinfo(" +
                          quoteIdentifier(itself ? c->self : name) + ")";
  int rc = sqlite3_prepare_v2(c->db, sql.c_str(), -1, &c->columns, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(c->columns);
    c->columns = nullptr;
    return (rc & 0xff) == SQLITE_ERROR ? SQLITE_OK : rc;
  }
  c->table = upper(name.c_str());
  c->columnId = 0;
  c->columnsActive = true;
  return SQLITE_OK;
}

// Moves to the next row of the view, or to eof.  SQLITE_OK, or the code of
// the failure that stopped the walk (out of memory, I/O error, a corrupt
// file, an interrupt): a listing is never cut short silently.  A table
// whose columns cannot be read for a plain SQL error (a view over a
// dropped table, a virtual table of a module this connection lacks) is
// passed over.
int advance(DictCursor* c) {
  for (;;) {
    if (c->viewActive) {
      if (c->viewNext < c->viewColumns.size()) {
        const SqliteColumnRow& row = c->viewColumns[c->viewNext++];
        if (row.hidden) continue;
        upperInto(c->columnName, row.name.c_str());
        c->type = typeOf(c, row.declared.empty() ? nullptr : row.declared.c_str());
        c->nullable = !row.notNull && !row.primaryKey;
        ++c->columnId;
        c->rowid = c->tableId << 16 | c->columnId;
        return SQLITE_OK;
      }
      c->viewActive = false;
      c->viewColumns.clear();
    }
    if (c->columnsActive) {
      int rc = sqlite3_step(c->columns);
      if (rc == SQLITE_ROW) {
        if (sqlite3_column_int(c->columns, 6) == 1) continue;  // hidden column of a virtual table
        const unsigned char* name = sqlite3_column_text(c->columns, 1);
        if (name == nullptr) return SQLITE_NOMEM;  // every column has a name
        upperInto(c->columnName, reinterpret_cast<const char*>(name));
        c->type = typeOf(c, reinterpret_cast<const char*>(sqlite3_column_text(c->columns, 2)));
        c->nullable = sqlite3_column_int(c->columns, 3) == 0 && sqlite3_column_int(c->columns, 5) == 0;
        ++c->columnId;
        c->rowid = c->tableId << 16 | c->columnId;
        return SQLITE_OK;
      }
      sqlite3_reset(c->columns);
      c->columnsActive = false;
      if (rc != SQLITE_DONE && (rc & 0xff) != SQLITE_ERROR) return rc;
    }
    if (c->schema >= c->schemas.size()) {
      c->eof = true;
      return SQLITE_OK;
    }
    int rc = SQLITE_OK;
    if (c->oneTable) {
      if (!c->tableTaken) {
        c->tableTaken = true;
        rc = enterTable(c, c->wantTable, isSqliteReadApart(c->db, c->schemas[c->schema], c->wantTable));
        if (rc != SQLITE_OK) return rc;
        continue;
      }
    } else if (c->names != nullptr) {
      rc = sqlite3_step(c->names);
      if (rc == SQLITE_ROW) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(c->names, 0));
        // A schema object of main named like the dictionary is not listed:
        // in main that name is the dictionary's, which a walk leaves out
        // as it leaves out sqlite_master.
        if (inMain(c) && upper(name) == kDictionaryName) continue;
        rc = enterTable(c, name ? name : "", sqlite3_column_int(c->names, 1) != 0);
        if (rc != SQLITE_OK) return rc;
        continue;
      }
      if (rc != SQLITE_DONE) return rc;
    }
    // This schema is done: on to the next one.
    if (++c->schema >= c->schemas.size()) {
      c->eof = true;
      return SQLITE_OK;
    }
    rc = enterSchema(c);
    if (rc != SQLITE_OK) return rc;
  }
}

// Moves a gathered walk to its next row, or to eof.
void nextGathered(DictCursor* c) {
  if (c->gatheredNext >= c->gathered.size()) {
    c->gatheredActive = false;
    c->gathered.clear();
    c->eof = true;
    return;
  }
  DictCursor::Gathered& row = c->gathered[c->gatheredNext++];
  c->owner.swap(row.owner);
  c->columnName.swap(row.columnName);
  c->type = row.type;
  c->nullable = row.nullable;
  c->columnId = row.columnId;
  c->rowid = row.rowid;
}

// Reads the rest of the walk that stands on its first row, puts every row
// in the report's order (column_id, then owner as reportsBefore orders
// them) and moves to the first.  SQLITE_OK or the code of the failure that
// stopped the walk.  std::bad_alloc may travel.
int gatherInOrder(DictCursor* c) {
  while (!c->eof) {
    DictCursor::Gathered row{upper(c->schemas[c->schema].c_str()), c->columnName, c->type,
                             c->nullable, c->columnId, c->rowid};
    c->gathered.push_back(std::move(row));
    const int rc = advance(c);
    if (rc != SQLITE_OK) return rc;
  }
  std::stable_sort(c->gathered.begin(), c->gathered.end(),
                   [](const DictCursor::Gathered& a, const DictCursor::Gathered& b) {
                     return reportsBefore(a.owner, a.columnId, b.owner, b.columnId, true);
                   });
  c->eof = false;
  c->gatheredNext = 0;
  c->gatheredActive = true;
  nextGathered(c);
  return SQLITE_OK;
}

// Lists the schemas to walk: every database of the connection, or only
// the one whose upper-cased name is `owner` when one is given.
int listSchemas(DictCursor* c, bool byOwner, const std::string& owner) {
  c->schemas.clear();
  sqlite3_stmt* st = nullptr;
  // The pragma as a statement: no object of the file can take its place.
  int rc = sqlite3_prepare_v2(c->db, "PRAGMA database_list", -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  try {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      if (name == nullptr) continue;
      if (byOwner && upper(name) != owner) continue;
      c->schemas.emplace_back(name);
    }
  } catch (...) {  // memory ran out: the statement is finalized all the same
    sqlite3_finalize(st);
    throw;
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Starts a walk with the constraints xBestIndex chose (plan) and their
// values (argv), and moves to its first row.  SQLITE_OK or a failure code.
int dictFilter(sqlite3_vtab_cursor* base, int plan, const char*, int argc, sqlite3_value** argv) {
  DictCursor* c = cursorOf(base);
  SqliteCatalogScope scope;
  try {
    sqlite3_finalize(c->names);
    c->names = nullptr;
    if (c->columns) sqlite3_reset(c->columns);
    c->columnsActive = false;
    c->viewActive = false;
    c->viewColumns.clear();
    c->gathered.clear();
    c->gatheredActive = false;
    c->eof = false;
    c->rowid = 0;
    c->schema = 0;
    c->oneTable = false;
    bool byOwner = false;
    std::string owner;
    int arg = 0;
    if ((plan & kByTable) && arg < argc) {
      sqlite3_value* value = argv[arg++];
      // No SQL NULL equals anything, and a blob equals no text.
      const bool comparable =
          sqlite3_value_type(value) != SQLITE_NULL && sqlite3_value_type(value) != SQLITE_BLOB;
      const unsigned char* t = comparable ? sqlite3_value_text(value) : nullptr;
      const size_t bytes = t != nullptr ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0;
      c->oneTable = true;
      c->wantTable.assign(t != nullptr ? reinterpret_cast<const char*>(t) : "", bytes);
      // Every TABLE_NAME is upper-case, and none holds a NUL byte (SQLite
      // reads names from NUL-terminated text).
      if (t == nullptr || hasLowerAscii(c->wantTable) ||
          std::memchr(c->wantTable.data(), '\0', bytes) != nullptr) {
        c->eof = true;
        return SQLITE_OK;
      }
    }
    if ((plan & kByOwner) && arg < argc) {
      const unsigned char* o = sqlite3_value_text(argv[arg++]);
      if (o == nullptr) {
        c->eof = true;
        return SQLITE_OK;
      }
      byOwner = true;
      owner = reinterpret_cast<const char*>(o);
    }
    int rc = listSchemas(c, byOwner, owner);
    if (rc != SQLITE_OK) return rc;
    if (c->schemas.empty()) {
      c->eof = true;
      return SQLITE_OK;
    }
    rc = enterSchema(c);
    if (rc != SQLITE_OK) return rc;
    rc = advance(c);
    // One schema's rows come by column_id already; several schemas' are
    // gathered and put in the report's order.
    if (rc != SQLITE_OK || !(plan & kOrdered) || c->schemas.size() < 2) return rc;
    return gatherInOrder(c);
  } catch (...) {
    return SQLITE_NOMEM;
  }
}

int dictNext(sqlite3_vtab_cursor* base) {
  DictCursor* c = cursorOf(base);
  if (c->gatheredActive) {
    nextGathered(c);
    return SQLITE_OK;
  }
  SqliteCatalogScope scope;
  try {
    return advance(c);
  } catch (...) {
    return SQLITE_NOMEM;
  }
}

int dictEof(sqlite3_vtab_cursor* base) { return cursorOf(base)->eof ? 1 : 0; }

// s as the value of a text column.  Handed over with its terminating NUL
// (length -1; the dictionary's texts come from C strings and hold no NUL),
// so that SQLite's copy is terminated and reading it back as text copies
// nothing more.
void resultText(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
}

// A name as the value of its column, whole; an error (never a cut name)
// for one longer than the column's declared size, which a describe could
// not report.
void resultName(sqlite3_context* ctx, const DictCursor* c, const std::string& s) {
  if (s.size() > c->nameSize) {
    sqlite3_result_error(ctx, "a name is longer than the dictionary's name columns", -1);
    return;
  }
  resultText(ctx, s);
}

// The value of one column of the current row; NULL precision and scale
// where the type has none.
int dictColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column) {
  const DictCursor* c = cursorOf(base);
  switch (column) {
    case kOwner:
      resultName(ctx, c, c->gatheredActive ? c->owner : upper(c->schemas[c->schema].c_str()));
      break;
    case kTableName:
      resultName(ctx, c, c->table);
      break;
    case kColumnName:
      resultName(ctx, c, c->columnName);
      break;
    case kDataType:
      resultText(ctx, c->type.dataType);
      break;
    case kDataLength:
      sqlite3_result_int64(ctx, c->type.length);
      break;
    case kDataPrecision:
      if (c->type.hasPrecision) sqlite3_result_int64(ctx, c->type.precision);
      else sqlite3_result_null(ctx);
      break;
    case kDataScale:
      if (c->type.hasScale) sqlite3_result_int64(ctx, c->type.scale);
      else sqlite3_result_null(ctx);
      break;
    case kNullable:
      sqlite3_result_text(ctx, c->nullable ? "Y" : "N", -1, SQLITE_STATIC);
      break;
    case kColumnId:
      sqlite3_result_int64(ctx, c->columnId);
      break;
    default:
      sqlite3_result_null(ctx);
      break;
  }
  return SQLITE_OK;
}

int dictRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  *rowid = cursorOf(base)->rowid;
  return SQLITE_OK;
}

// The module: read-only, eponymous only.
sqlite3_module makeModule() {
  sqlite3_module m{};
  m.iVersion = 0;
  m.xCreate = nullptr;  // eponymous only: no CREATE VIRTUAL TABLE of it
  m.xConnect = dictConnect;
  m.xBestIndex = dictBestIndex;
  m.xDisconnect = dictDisconnect;
  m.xDestroy = dictDisconnect;
  m.xOpen = dictOpen;
  m.xClose = dictClose;
  m.xFilter = dictFilter;
  m.xNext = dictNext;
  m.xEof = dictEof;
  m.xColumn = dictColumn;
  m.xRowid = dictRowid;
  return m;
}

const sqlite3_module kModule = makeModule();

}  // namespace

namespace {

// One token of SQLite's SQL text, as far as the rewrite needs to tell them
// apart: names (bare or quoted), the '.' between names, and everything
// else (blanks, comments, literals, parameters, other punctuation).
struct SqlToken {
  enum Kind { Name, Dot, Blank, Other } kind;
  size_t begin, end;  // [begin, end) in the text
  std::string name;   // Name: the identifier, quotes removed
};

bool isIdentifierChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$' || c >= 0x80;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The end of a quoted token that opens at `at` with `open` and closes with
// `close`; a doubled closing quote stands for itself unless the quotes are
// brackets.  Unterminated: the end of the text.  The content (without the
// quotes) goes to *content when it is given.
size_t quotedEnd(const std::string& sql, size_t at, char close, bool doubles, std::string* content) {
  size_t i = at + 1;
  while (i < sql.size()) {
    if (sql[i] == close) {
      if (doubles && i + 1 < sql.size() && sql[i + 1] == close) {
        if (content) *content += close;
        i += 2;
        continue;
      }
      return i + 1;
    }
    if (content) *content += sql[i];
    ++i;
  }
  return i;
}

// Splits sql as SQLite's tokenizer does for the cases that matter here.
std::vector<SqlToken> tokenize(const std::string& sql) {
  std::vector<SqlToken> out;
  const size_t n = sql.size();
  size_t i = 0;
  while (i < n) {
    const size_t b = i;
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    const char next = i + 1 < n ? sql[i + 1] : '\0';
    SqlToken t{SqlToken::Other, b, b, std::string()};
    if (isSpace(static_cast<char>(c))) {
      while (i < n && isSpace(sql[i])) ++i;
      t.kind = SqlToken::Blank;
    } else if (c == '-' && next == '-') {
      while (i < n && sql[i] != '\n') ++i;
      t.kind = SqlToken::Blank;
    } else if (c == '/' && next == '*') {
      size_t close = sql.find("*/", i + 2);
      i = close == std::string::npos ? n : close + 2;
      t.kind = SqlToken::Blank;
    } else if (c == '\'') {
      i = quotedEnd(sql, i, '\'', true, nullptr);
    } else if (c == '"' || c == '`') {
      i = quotedEnd(sql, i, static_cast<char>(c), true, &t.name);
      t.kind = SqlToken::Name;
    } else if (c == '[') {
      i = quotedEnd(sql, i, ']', false, &t.name);
      t.kind = SqlToken::Name;
    } else if (c == '.' && !(next >= '0' && next <= '9')) {
      ++i;
      t.kind = SqlToken::Dot;
    } else if ((c >= '0' && c <= '9') || c == '.') {
      // A number, and whatever name characters SQLite reads into it.
      ++i;
      while (i < n) {
        const char d = sql[i];
        if (isIdentifierChar(static_cast<unsigned char>(d)) || d == '.') {
          ++i;
        } else if ((d == '+' || d == '-') && (sql[i - 1] == 'e' || sql[i - 1] == 'E')) {
          ++i;
        } else {
          break;
        }
      }
    } else if (c == '?' || c == ':' || c == '@' || c == '$' || c == '#') {
      // A parameter: its name is never a table's.
      ++i;
      while (i < n && (isIdentifierChar(static_cast<unsigned char>(sql[i])) || sql[i] == ':'))
        ++i;
    } else if (isIdentifierChar(c)) {
      while (i < n && isIdentifierChar(static_cast<unsigned char>(sql[i]))) ++i;
      t.name = sql.substr(b, i - b);
      t.kind = SqlToken::Name;
    } else {
      ++i;
    }
    t.end = i;
    out.push_back(std::move(t));
  }
  return out;
}

// True when the two names are equal, ASCII letters matched in any case (as
// SQLite matches identifiers).
bool sameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The index of the nearest token before k that is not blank, or npos.
size_t previousSignificant(const std::vector<SqlToken>& toks, size_t k) {
  for (size_t j = k; j-- > 0;)
    if (toks[j].kind != SqlToken::Blank) return j;
  return std::string::npos;
}

}  // namespace

std::string rewriteSqliteDictionary(const std::string& sql, const std::string& name) {
  const std::vector<SqlToken> toks = tokenize(sql);
  std::string out;
  out.reserve(sql.size() + name.size());
  size_t copied = 0;
  for (size_t k = 0; k < toks.size(); ++k) {
    const SqlToken& t = toks[k];
    if (t.kind != SqlToken::Name || !sameName(t.name, "all_tab_columns")) continue;
    // Qualified: only main's all_tab_columns is the dictionary.
    const size_t dot = previousSignificant(toks, k);
    if (dot != std::string::npos && toks[dot].kind == SqlToken::Dot) {
      const size_t qualifier = previousSignificant(toks, dot);
      if (qualifier == std::string::npos || toks[qualifier].kind != SqlToken::Name ||
          !sameName(toks[qualifier].name, "main"))
        continue;
      // main.x.all_tab_columns: the column of a table or alias main.x.
      const size_t before = previousSignificant(toks, qualifier);
      if (before != std::string::npos && toks[before].kind == SqlToken::Dot) continue;
    }
    out.append(sql, copied, t.begin - copied);
    out += name;
    copied = t.end;
  }
  out.append(sql, copied, std::string::npos);
  return out;
}

bool soleSqliteTableLookup(const std::string& sql, const std::string& name, std::string* table) {
  const std::vector<SqlToken> toks = tokenize(sql);
  std::vector<size_t> sig;  // the tokens that are not blanks
  for (size_t k = 0; k < toks.size(); ++k)
    if (toks[k].kind != SqlToken::Blank) sig.push_back(k);
  auto isWord = [&](size_t at, const char* word) {
    return at < sig.size() && toks[sig[at]].kind == SqlToken::Name &&
           sameName(toks[sig[at]].name, word);
  };
  auto text = [&](size_t at) {
    const SqlToken& t = toks[sig[at]];
    return sql.substr(t.begin, t.end - t.begin);
  };
  size_t at = sig.size();
  for (size_t i = 0; i < sig.size(); ++i) {
    const SqlToken& t = toks[sig[i]];
    if (t.kind != SqlToken::Name) continue;
    // Rows of another SELECT joined in could reach the same select list.
    if (sameName(t.name, "union") || sameName(t.name, "intersect") || sameName(t.name, "except"))
      return false;
    if (t.name == name) {
      if (at != sig.size()) return false;  // the dictionary read twice
      at = i;
    }
  }
  if (at == sig.size() || at == 0) return false;
  // FROM [main.]<dictionary> WHERE table_name = '...', then the end, ';',
  // ')', ORDER or LIMIT.
  size_t before = at - 1;
  if (before >= 2 && toks[sig[before]].kind == SqlToken::Dot && isWord(before - 1, "main"))
    before -= 2;
  if (!isWord(before, "from")) return false;
  if (!isWord(at + 1, "where") || !isWord(at + 2, "table_name")) return false;
  if (at + 4 >= sig.size() || text(at + 3) != "=") return false;
  const std::string literal = text(at + 4);
  if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'') return false;
  const size_t after = at + 5;
  if (!(after == sig.size() || text(after) == ";" || text(after) == ")" ||
        isWord(after, "order") || isWord(after, "limit")))
    return false;
  table->clear();
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    *table += literal[i];
    if (literal[i] == '\'' && i + 2 < literal.size() && literal[i + 1] == '\'') ++i;
  }
  return true;
}

std::string makeSqliteDictionaryName() {
  unsigned char bytes[16];
  sqlite3_randomness(int(sizeof bytes), bytes);
  static const char kHex[] = "0123456789abcdef";
  std::string name = "ketrand_dictionary_";
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name;
}

namespace {

// The size the name columns need on db: every name the dictionary lists
// is a schema's name or comes from the text of a CREATE statement in its
// sqlite_master (a view's computed names with a suffix at most
// kNameSuffix long), so the longest of those bounds them all.  Between
// kLeastNameSize and kMostNameSize.  SQLITE_OK or a failure's code.
// Finalizes a statement when it goes out of scope, also when memory runs
// out while it is open (an unfinalized statement keeps its connection
// from ever being freed).
struct Finalized {
  sqlite3_stmt* st = nullptr;
  ~Finalized() { sqlite3_finalize(st); }
};

int nameSizeOf(sqlite3* db, int* size) {
  long long longest = kLeastNameSize;
  Finalized held;
  sqlite3_stmt*& schemas = held.st;
  int rc = sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &schemas, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(schemas)) == SQLITE_ROW) {
    const char* schema = reinterpret_cast<const char*>(sqlite3_column_text(schemas, 1));
    if (schema == nullptr) continue;
    const long long own = sqlite3_column_bytes(schemas, 1);
    if (own > longest) longest = own;
    const std::string sql = "SELECT max(length(CAST(name AS BLOB))), "
                            "max(length(CAST(sql AS BLOB))) FROM " +
                            quoteIdentifier(schema) + ".sqlite_master";
    Finalized lengths;
    rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &lengths.st, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(lengths.st)) == SQLITE_ROW) {
      const long long name = sqlite3_column_int64(lengths.st, 0);
      const long long text = sqlite3_column_int64(lengths.st, 1) + kNameSuffix;
      if (name > longest) longest = name;
      if (text > longest) longest = text;
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) break;
  }
  if (rc != SQLITE_DONE) return rc;
  *size = longest > kMostNameSize ? kMostNameSize : static_cast<int>(longest);
  return SQLITE_OK;
}

// The longest name a token of `text` (a CREATE TABLE statement) can give:
// a run of identifier bytes, or what lies between a pair of quotes of any
// kind.  Every column name of a table, an ordinary or a virtual one, is one
// such token of its CREATE statement.
long long longestToken(const unsigned char* text, int bytes) {
  // Which bytes an identifier is made of, looked up rather than tested:
  // the text of a wide table runs to tens of kilobytes.
  static const struct Identifier {
    bool of[256];
    Identifier() : of() {
      for (int c = 0; c < 256; ++c) of[c] = isIdentifierChar(static_cast<unsigned char>(c));
    }
  } identifier;
  long long longest = 0;
  int i = 0;
  while (i < bytes) {
    const unsigned char ch = text[i];
    const int start = i;
    if (identifier.of[ch]) {
      while (i < bytes && identifier.of[text[i]]) ++i;
    } else if (ch == '"' || ch == '\'' || ch == '`' || ch == '[') {
      const unsigned char close = ch == '[' ? ']' : ch;
      ++i;
      while (i < bytes) {
        if (text[i] == close) {
          if (close != ']' && i + 1 < bytes && text[i + 1] == close) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    } else {
      ++i;
      continue;
    }
    if (i - start > longest) longest = i - start;
  }
  return longest;
}

}  // namespace

int sqliteLookupNameSize(sqlite3* db, const std::string& table, int listingSize, int* size) {
  long long longest = std::max<long long>(kLeastNameSize, static_cast<long long>(table.size()));
  Finalized held;
  int rc = sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &held.st, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(held.st)) == SQLITE_ROW) {
    const char* schema = reinterpret_cast<const char*>(sqlite3_column_text(held.st, 1));
    if (schema == nullptr) continue;
    longest = std::max<long long>(longest, sqlite3_column_bytes(held.st, 1));
    const std::string sql = "SELECT type = 'view', sql FROM " + quoteIdentifier(schema) +
                            ".sqlite_master WHERE type IN ('table', 'view') AND name = ?1 "
                            "COLLATE NOCASE";
    Finalized objects;
    rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &objects.st, nullptr);
    if (rc == SQLITE_OK)
      rc = sqlite3_bind_text(objects.st, 1, table.data(), static_cast<int>(table.size()),
                             SQLITE_STATIC);
    while (rc == SQLITE_OK && (rc = sqlite3_step(objects.st)) == SQLITE_ROW) {
      // A view's names come from its own text and from the tables it
      // shows: the listing's size covers them.
      if (sqlite3_column_int(objects.st, 0) != 0) {
        longest = std::max<long long>(longest, listingSize);
      } else {
        const unsigned char* text = sqlite3_column_text(objects.st, 1);
        longest = std::max(longest, longestToken(text, sqlite3_column_bytes(objects.st, 1)));
      }
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) break;
    rc = SQLITE_OK;
  }
  if (rc != SQLITE_DONE) return rc;
  *size = longest > kMostNameSize ? kMostNameSize : static_cast<int>(longest);
  return SQLITE_OK;
}

namespace {

void dropConfig(void* config) { delete static_cast<DictConfig*>(config); }

}  // namespace

int registerSqliteDictionary(sqlite3* db, const std::string& name, const SqliteBudget& budget,
                             int* nameSize) {
  DictConfig* config = new (std::nothrow) DictConfig();
  if (config == nullptr) return SQLITE_NOMEM;
  config->budget = budget;
  int rc;
  try {
    rc = nameSizeOf(db, &config->nameSize);
  } catch (...) {
    rc = SQLITE_NOMEM;
  }
  if (rc != SQLITE_OK) {
    delete config;
    return rc;
  }
  if (nameSize != nullptr) *nameSize = config->nameSize;
  // SQLite owns config from here, also when the registration fails.
  return sqlite3_create_module_v2(db, name.c_str(), &kModule, config, dropConfig);
}

long long sqliteDictionaryTablesRead() { return tablesRead; }

}  // namespace oci
