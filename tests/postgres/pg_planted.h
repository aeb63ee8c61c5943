// pg_planted.h - a hostile schema for the PostgreSQL tests: operators and
// functions planted by a role of no standing, with the argument types that
// would beat pg_catalog's own in name resolution, each leaving a trace when
// it runs.  The tests use it to show that a dictionary lookup runs none of
// them, while the caller's other statements still see the session's search
// path.
#ifndef KETRAND_TESTS_POSTGRES_PG_PLANTED_H
#define KETRAND_TESTS_POSTGRES_PG_PLANTED_H

#include <string>
#include <vector>

namespace pgtest {

// One planted operator or function.
struct PlantedObject {
  const char* kind;       // "operator" or "function"
  const char* name;       // "=", "||", "lower", ...
  const char* arguments;  // argument types as SQL writes them: "oid, integer"
  const char* result;     // result type
  const char* why;        // where the dictionary or a caller would reach it
};

// Every planted object: each operator and function the dictionary's SQL
// and the engine's own statements use, and those a caller's condition on
// the dictionary reaches, with the exact argument types that would win.
const std::vector<PlantedObject>& plantedObjects();

// What plant() made.
struct Planted {
  std::string schema;  // the schema that holds every planted object
  std::string token;   // fresh for each plant(); in every trace
  // The trace one call leaves in the server log: "planted call <token>
  // <application_name> <index>" (WARNING, also sent to the client).
  std::string logTrace(const std::string& application) const;
  // The file a call made by a superuser leaves: "<root>/planted-<token>-
  // <application_name>-<index>", written by the server through COPY.
  std::string fileTrace(const std::string& application, size_t index) const;
};

// Drops and makes again the schema `schema`, owned by the role
// "<schema>_owner" (no login, no other privilege), readable by everyone,
// and plants plantedObjects() in it as that role.  Each planted function
// does what pg_catalog's would, so a result does not show that it ran;
// only its traces do.  Fails the calling test when the server refuses.
Planted plant(const std::string& schema);

// Runs each planted object once as the administrator with the search path
// "<schema>, pg_catalog" and application_name "probe", and returns the
// indexes of those that left no trace in the server log: empty when every
// one is live, so that a test relying on them cannot pass vacuously.
std::vector<size_t> deadPlants(const Planted& planted);

}  // namespace pgtest

#endif  // KETRAND_TESTS_POSTGRES_PG_PLANTED_H
