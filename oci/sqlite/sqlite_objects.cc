// sqlite_objects.cc - describeSqliteObject (contract in sqlite_objects.h):
// existence read from each database's own schema table, readability from
// the same pragma the dictionary reads columns with, a view's or virtual table's on a
// connection of its own (sqlite_catalog.h).
#include "oci/sqlite/sqlite_objects.h"

#include <string>
#include <vector>

#include "oci/sqlite/sqlite_catalog.h"

namespace oci {
namespace {

// The letters a to z of text as capitals; every other byte unchanged.
std::string upperAscii(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

// Fills err for a failure that is no plain SQL error of one object, in
// `words` (SQLite's message when empty): ORA-03156 when the bound ended
// it, ORA-04030 for no memory, ORA-03113-like I/O trouble otherwise.
Presence failed(ErrorRecord& err, sqlite3* db, int rc, const std::string& words = "") {
  const char* own = sqlite3_errmsg(db);
  const std::string text = !words.empty() ? words : own != nullptr ? own : sqlite3_errstr(rc);
  Ora code = Ora::IoError;
  if ((rc & 0xff) == SQLITE_NOMEM) code = Ora::OutOfMemory;
  if ((rc & 0xff) == SQLITE_INTERRUPT) code = Ora::CallTimedOut;
  raise(err, code, text);
  return Presence::Failed;
}

// A statement finalized when it goes out of scope, also when memory runs
// out while it is open (an unfinalized statement keeps its connection from
// ever being freed).
struct Held {
  sqlite3_stmt* st = nullptr;
  ~Held() { sqlite3_finalize(st); }
};

// Runs `sql` and gives column `column` of its rows; false with err filled
// when it fails.
bool columnOf(sqlite3* db, const std::string& sql, int column, std::vector<std::string>& out,
              ErrorRecord& err) {
  int rc;
  {
    Held held;
    rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &held.st, nullptr);
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(held.st)) == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(held.st, column);
        out.emplace_back(value != nullptr ? reinterpret_cast<const char*>(value) : "");
      }
    }
  }
  if (rc == SQLITE_DONE) return true;
  failed(err, db, rc);
  return false;
}

}  // namespace

Presence describeSqliteObject(sqlite3* db, const std::string& name, const SqliteBudget& budget,
                              ErrorRecord& err) {
  SqliteCatalogScope scope;
  std::vector<std::string> schemas;
  // The pragma as a statement: no object of the file can take its place.
  if (!columnOf(db, "PRAGMA database_list", 1, schemas, err)) return Presence::Failed;
  std::string reason;
  for (const std::string& schema : schemas) {
    std::vector<std::string> objects;
    if (!columnOf(db,
                     "SELECT name FROM " + quoteSqliteName(schema) +
                         ".sqlite_master WHERE type IN ('table', 'view') ORDER BY rowid",
                  0, objects, err))
      return Presence::Failed;
    for (const std::string& object : objects) {
      if (upperAscii(object.c_str()) != name) continue;
      if (isSqliteReadApart(db, schema, object)) {
        std::vector<SqliteColumnRow> rows;
        std::string words;
        const int rc = readSqliteColumnsApart(db, schema, object, budget, rows, words);
        if (rc == SQLITE_OK) return Presence::Readable;
        if ((rc & 0xff) != SQLITE_ERROR) return failed(err, db, rc, words);
        if (reason.empty()) reason = !words.empty() ? words : "no reason given";
        continue;
      }
      sqlite3_stmt* st = nullptr;
      const std::string pragma =
          "PRAGMA " + quoteSqliteName(schema) + ".table_xinfo(" + quoteSqliteName(object) + ")";
      int rc = sqlite3_prepare_v2(db, pragma.c_str(), -1, &st, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_step(st);
      sqlite3_finalize(st);
      if (rc == SQLITE_ROW || rc == SQLITE_DONE) return Presence::Readable;
      if ((rc & 0xff) != SQLITE_ERROR) return failed(err, db, rc);
      // A plain SQL error: this object's columns cannot be read.
      if (reason.empty()) {
        const char* words = sqlite3_errmsg(db);
        reason = words != nullptr && *words != '\0' ? words : "no reason given";
      }
    }
  }
  if (reason.empty()) return Presence::Missing;
  raise(err, Ora::ObjectInvalid, reason);
  return Presence::Unreadable;
}

}  // namespace oci
