/*
 * floor_pg.c - the floor a PostgreSQL lookup is measured against: the
 * least a libpq client does to log in the way ketrand does and ask one
 * question.  It connects with the keywords ketrand's engine passes (the
 * connect timeout, the URI as dbname, the account and password as
 * keywords of their own, application_name, the session options), runs
 * one statement, prints its rows and disconnects.
 *
 *   floor_pg URI USER                   runs "select 1"
 *   floor_pg URI USER SQL [PARAM ...]   runs SQL, the PARAMs as $1, $2, ...
 *
 * The password comes from the environment variable FLOOR_PG_PASSWORD
 * (never from the command line).  Status 0 when the statement succeeded,
 * 1 when the login or the statement failed, 2 for a bad command line.
 */
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  if (argc < 3 || argc > 12) {
    fprintf(stderr, "usage: floor_pg URI USER [SQL [PARAM ...]] (at most 8 PARAMs)\n");
    return 2;
  }
  const char *password = getenv("FLOOR_PG_PASSWORD");
  if (password == NULL) {
    fprintf(stderr, "floor_pg: FLOOR_PG_PASSWORD is not set\n");
    return 2;
  }
  const char *keys[] = {"connect_timeout", "dbname", "user", "password", "application_name",
                        "options", NULL};
  const char *values[] = {"10", argv[1], argv[2], password, "ketrand",
                          "-c default_transaction_read_only=on -c standard_conforming_strings=on"
                          " -c DateStyle=ISO -c bytea_output=hex",
                          NULL};
  PGconn *conn = PQconnectdbParams(keys, values, 1);
  if (PQstatus(conn) != CONNECTION_OK) {
    fprintf(stderr, "floor_pg: %s", PQerrorMessage(conn));
    PQfinish(conn);
    return 1;
  }
  const char *sql = argc > 3 ? argv[3] : "select 1";
  const int params = argc > 4 ? argc - 4 : 0;
  PGresult *r = PQexecParams(conn, sql, params, NULL, (const char *const *)(argv + 4), NULL, NULL,
                             0);
  int status = PQresultStatus(r) == PGRES_TUPLES_OK ? 0 : 1;
  if (status != 0) fprintf(stderr, "floor_pg: %s", PQerrorMessage(conn));
  for (int i = 0; status == 0 && i < PQntuples(r); ++i) {
    for (int k = 0; k < PQnfields(r); ++k)
      printf("%s%s", k > 0 ? " " : "", PQgetisnull(r, i, k) ? "-" : PQgetvalue(r, i, k));
    printf("\n");
  }
  PQclear(r);
  PQfinish(conn);
  return status;
}
