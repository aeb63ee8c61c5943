// print_query.cc - prints the SQL the PostgreSQL engine sends for the
// tool's describe of a table, so that the floor client (floor_pg) can ask
// the server exactly the same catalog question.
//
//   bench_print_query TABLE
//
// Prints the statement, a line holding "--", and the statement's bind
// parameter (empty when the statement has none).  Status 0; 2 for a bad
// command line.
#include <cstdio>
#include <string>

#include "oci/postgres/postgres_dictionary.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_print_query TABLE\n");
    return 2;
  }
  const std::string sql =
      "select column_name, nullable, data_type, data_length, data_precision, data_scale"
      " from all_tab_columns where table_name = '" +
      std::string(argv[1]) + "' order by column_id";
  std::printf("%s\n--\n\n", oci::pg::rewriteDictionary(sql).c_str());
  return 0;
}
