// sqlite_objects.cc - describeSqliteObject (contract in sqlite_objects.h):
// existence read from each database's own schema table, readability from
// the same pragma the dictionary reads columns with.
#include "oci/sqlite/sqlite_objects.h"

#include <string>
#include <vector>

namespace oci {
namespace {

// The identifier in double quotes, each double quote in it doubled.
std::string quoted(const std::string& identifier) {
  std::string out = "\"";
  for (char ch : identifier) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// The letters a to z of text as capitals; every other byte unchanged.
std::string upperAscii(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

// Fills err for a failure that is no plain SQL error of one object.
Presence failed(ErrorRecord& err, sqlite3* db, int rc) {
  const char* words = sqlite3_errmsg(db);
  raise(err, (rc & 0xff) == SQLITE_NOMEM ? Ora::OutOfMemory : Ora::IoError,
        words != nullptr ? words : sqlite3_errstr(rc));
  return Presence::Failed;
}

// Runs `sql` and gives its rows' first column; false with err filled when
// it fails.
bool firstColumn(sqlite3* db, const std::string& sql, std::vector<std::string>& out,
                 ErrorRecord& err) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* value = sqlite3_column_text(st, 0);
      out.emplace_back(value != nullptr ? reinterpret_cast<const char*>(value) : "");
    }
  }
  sqlite3_finalize(st);
  if (rc == SQLITE_DONE) return true;
  failed(err, db, rc);
  return false;
}

}  // namespace

Presence describeSqliteObject(sqlite3* db, const std::string& name, ErrorRecord& err) {
  std::vector<std::string> schemas;
  if (!firstColumn(db, "SELECT name FROM pragma_database_list ORDER BY seq", schemas, err))
    return Presence::Failed;
  std::string reason;
  for (const std::string& schema : schemas) {
    std::vector<std::string> objects;
    if (!firstColumn(db,
                     "SELECT name FROM " + quoted(schema) +
                         ".sqlite_master WHERE type IN ('table', 'view') ORDER BY rowid",
                     objects, err))
      return Presence::Failed;
    for (const std::string& object : objects) {
      if (upperAscii(object.c_str()) != name) continue;
      sqlite3_stmt* st = nullptr;
      const std::string pragma =
          "PRAGMA " + quoted(schema) + ".table_xinfo(" + quoted(object) + ")";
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
