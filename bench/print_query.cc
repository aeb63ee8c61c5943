// print_query.cc - prints the catalog query the PostgreSQL engine sends
// for the tool's describe of a table (the lean lookup's), so that the
// floor client (floor_pg) can ask the server exactly the same question.
//
//   bench_print_query TABLE
//
// Prints the query on one line, a line holding "--", and its bind
// parameters one per line.  Status 0; 2 for a bad command line.
#include <cstdio>
#include <string>

#include "oci/postgres/postgres_lookup.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_print_query TABLE\n");
    return 2;
  }
  std::string exact, lowered;
  oci::pg::lookupCandidates(argv[1], exact, lowered);
  std::printf("%s\n--\n%s\n%s\n", oci::pg::lookupQuery().c_str(), exact.c_str(), lowered.c_str());
  return 0;
}
