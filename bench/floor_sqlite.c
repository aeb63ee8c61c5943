/*
 * floor_sqlite.c - the floor a SQLite lookup is measured against: the
 * least a client does to list a table's columns.  It opens the file
 * read-only, reads pragma_table_xinfo for the table, prints one line per
 * column (name, declared type, not-null flag) and closes the file.
 *
 *   floor_sqlite FILE TABLE
 *
 * Status 0 when the columns were read (also none), 1 when the file could
 * not be opened or read, 2 for a bad command line.
 */
#include <sqlite3.h>
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor_sqlite FILE TABLE\n");
    return 2;
  }
  sqlite3 *db = NULL;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
    fprintf(stderr, "floor_sqlite: %s\n", db != NULL ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return 1;
  }
  sqlite3_stmt *st = NULL;
  int rc = sqlite3_prepare_v2(db, "select name, type, \"notnull\" from pragma_table_xinfo(?1)",
                              -1, &st, NULL);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 1, argv[2], -1, SQLITE_STATIC);
  while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    printf("%s %s %d\n", (const char *)sqlite3_column_text(st, 0),
           sqlite3_column_type(st, 1) == SQLITE_NULL ? "" : (const char *)sqlite3_column_text(st, 1),
           sqlite3_column_int(st, 2));
    rc = SQLITE_OK;
  }
  int status = rc == SQLITE_DONE ? 0 : 1;
  if (status != 0) fprintf(stderr, "floor_sqlite: %s\n", sqlite3_errmsg(db));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return status;
}
