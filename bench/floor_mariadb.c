/*
 * floor_mariadb.c - the floor a MariaDB lookup is measured against: the
 * least a libmariadb client does to log in the way ketrand does and ask
 * one question.  It connects over TCP with the options ketrand's engine
 * sets that shape the exchange (the connect and reply timeouts, the
 * utf8mb4 character set, no option file), runs one statement in the text
 * protocol, prints its rows and disconnects.
 *
 *   floor_mariadb HOST PORT USER DATABASE          runs "select 1"
 *   floor_mariadb HOST PORT USER DATABASE SQL      runs SQL
 *
 * The password comes from the environment variable FLOOR_MY_PASSWORD
 * (never from the command line).  Status 0 when the statement succeeded,
 * 1 when the login or the statement failed, 2 for a bad command line.
 */
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc != 5 && argc != 6) {
    fprintf(stderr, "usage: floor_mariadb HOST PORT USER DATABASE [SQL]\n");
    return 2;
  }
  const char *password = getenv("FLOOR_MY_PASSWORD");
  if (password == NULL) {
    fprintf(stderr, "floor_mariadb: FLOOR_MY_PASSWORD is not set\n");
    return 2;
  }
  MYSQL *m = mysql_init(NULL);
  if (m == NULL) return 1;
  const unsigned timeout = 10;
  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &timeout);
  mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
  mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(m, argv[1], argv[3], password, argv[4], (unsigned)atoi(argv[2]), NULL,
                         0) == NULL) {
    fprintf(stderr, "floor_mariadb: %s\n", mysql_error(m));
    mysql_close(m);
    return 1;
  }
  const char *sql = argc > 5 ? argv[5] : "select 1";
  int status = 1;
  if (mysql_real_query(m, sql, (unsigned long)strlen(sql)) == 0) {
    MYSQL_RES *r = mysql_store_result(m);
    if (r != NULL) {
      const unsigned n = mysql_num_fields(r);
      MYSQL_ROW row;
      while ((row = mysql_fetch_row(r)) != NULL) {
        for (unsigned k = 0; k < n; ++k) printf("%s%s", k > 0 ? " " : "", row[k] ? row[k] : "-");
        printf("\n");
      }
      mysql_free_result(r);
      status = 0;
    }
  }
  if (status != 0) fprintf(stderr, "floor_mariadb: %s\n", mysql_error(m));
  mysql_close(m);
  return status;
}
