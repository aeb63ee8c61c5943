// pg_planted.cc - the planted schema of the PostgreSQL tests; see
// pg_planted.h.
#include "tests/postgres/pg_planted.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/postgres/pg_facts.h"

namespace pgtest {

// Builds a schema of operators and functions that shadow pg_catalog's, and checks that each can be
// reached. One table drives both halves: plant() turns every entry into a function that traces its
// own index and then returns a result, and deadPlants() calls every entry and looks for that index
// in the server log. The position in the table is thus an entry's identity in the traces and in
// the returned indexes. plant() comes first, since its schema and token are what deadPlants()
// works with.
const std::vector<PlantedObject>& plantedObjects() {
  // The oid and integer entry has to stay first: postgres_engine_test.cc compares pg_class.oid
  // with a literal and expects trace 0.
  static const std::vector<PlantedObject> objects = {
      {"operator", "=", "oid, integer", "boolean", "a type oid against an integer literal"},
      {"operator", "=", "character varying, character varying", "boolean",
       "table_name = '...' when the name columns are varchar"},
      {"operator", "=", "text, text", "boolean", "name comparisons; owner = '...'"},
      {"operator", "=", "name, name", "boolean", "relname against a literal"},
      {"operator", "=", "\"char\", \"char\"", "boolean", "relkind, typtype against literals"},
      {"operator", "=", "oid, oid", "boolean", "the catalog joins"},
      {"operator", "=", "integer, integer", "boolean", "typmod tests; column_id = 1"},
      {"operator", ">=", "integer, integer", "boolean", "typmod >= 4"},
      {"operator", "<", "integer, integer", "boolean", "typmod < 0"},
      {"operator", ">", "smallint, integer", "boolean", "attnum > 0, typlen > 0"},
      {"operator", "<=", "integer, integer", "boolean", "a depth limit"},
      {"operator", "+", "integer, integer", "integer", "a depth counter"},
      {"operator", "-", "integer, integer", "integer", "typmod - 4"},
      {"operator", ">>", "integer, integer", "integer", "the precision of a numeric typmod"},
      {"operator", "&", "integer, integer", "integer", "the fields of a numeric typmod"},
      {"operator", "#", "integer, integer", "integer", "the sign of a numeric scale"},
      {"operator", "||", "integer, integer", "text", "'TIMESTAMP(' || typmod"},
      {"operator", "||", "text, integer", "text", "text || typmod"},
      {"operator", "||", "text, text", "text", "text || ')'"},
      {"operator", "=", "integer, numeric", "boolean", "column_id = 1.0"},
      {"operator", "~~", "character varying, character varying", "boolean",
       "table_name LIKE 'ORD%' when the name columns are varchar"},
      {"function", "lower", "text", "text", "name casing"},
      {"function", "upper", "text", "text", "name casing"},
      {"function", "lower", "character varying", "text", "lower(table_name) on varchar"},
      {"function", "upper", "name", "text", "upper(relname) without a cast"},
      {"function", "format_type", "oid, integer", "text", "names of other types"},
      {"function", "has_column_privilege", "oid, smallint, text", "boolean",
       "the privilege filter"},
      {"function", "pg_has_role", "oid, text", "boolean", "the owner's columns"},
      {"function", "has_any_column_privilege", "oid, text", "boolean", "the privilege filter"},
      {"function", "current_setting", "text", "text", "reading a setting"},
      {"function", "set_config", "text, text, boolean", "text", "setting the search path"},
      {"function", "unnest", "oid[]", "oid", "the type query's type ids"},
      {"function", "unnest", "integer[]", "integer", "the type query's modifiers"},
  };
  return objects;
}

namespace {

// The argument types of a "t1, t2" list.
std::vector<std::string> splitTypes(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // For "oid, integer" the comma is at 3, so "oid" is taken, start moves to 5, and the rest,
  // "integer", ends the loop. Splitting at the comma alone keeps "character varying" in one piece.
  while (start <= list.size()) {
    size_t comma = list.find(", ", start);
    out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos
                                                                : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  return out;
}

// The call that resolves to object i when the planted schema leads the
// search path: its arguments are NULLs of its exact types.
std::string probe(const PlantedObject& o) {
  std::vector<std::string> types = splitTypes(o.arguments);
  // set_config refuses a NULL name.
  if (std::string(o.name) == "set_config") return "SELECT set_config('application_name', 'probe', false)";
  // The first operator gives "SELECT NULL::oid = NULL::integer". The planted functions are not
  // declared STRICT, so NULL arguments do not keep their bodies from running.
  if (std::string(o.kind) == "operator") {
    return "SELECT NULL::" + types[0] + " " + o.name + " NULL::" + types[1];
  }
  std::string call = std::string("SELECT ") + o.name + "(";
  for (size_t k = 0; k < types.size(); ++k) call += (k ? ", NULL::" : "NULL::") + types[k];
  return call + ")";
}

}  // namespace

// Stops before the index, with a trailing space, so that a caller can append it. The wording must
// match the RAISE in the planted trace function.
std::string Planted::logTrace(const std::string& application) const {
  return "planted call " + token + " " + application + " ";
}

// Must match the path that the trace function builds for COPY. That function runs with its
// caller's rights, which is why the file appears for a superuser only.
std::string Planted::fileTrace(const std::string& application, size_t index) const {
  return facts().root + "/planted-" + token + "-" + application + "-" + std::to_string(index);
}

Planted plant(const std::string& schema) {
  Planted p;
  p.schema = schema;
  std::random_device random;
  // Two 32-bit draws in hexadecimal make 16 characters, which fit with the terminator. A fresh
  // token keeps traces of earlier plantings in the same log from being counted.
  char token[20];
  std::snprintf(token, sizeof token, "%08x%08x", random(), random());
  p.token = token;
  const std::string owner = schema + "_owner";
  // Every planted body resolves its own names in pg_catalog alone, so
  // that it does what pg_catalog's object would, and never calls itself.
  const std::string own = " SET search_path = pg_catalog, pg_temp";
  // The order matters: the schema goes before the role, because a role that still owns objects
  // cannot be dropped. SET ROLE then makes the new owner the creator of all that follows.
  std::string sql = "DROP SCHEMA IF EXISTS " + schema + " CASCADE; DROP ROLE IF EXISTS " + owner +
                    "; CREATE ROLE " + owner + " NOLOGIN; CREATE SCHEMA " + schema +
                    " AUTHORIZATION " + owner + "; GRANT USAGE ON SCHEMA " + schema +
                    " TO PUBLIC; SET ROLE " + owner + ";";
  // The trace: a WARNING (server log and client), and for a superuser a
  // file the server writes.
  sql += " CREATE FUNCTION " + schema + ".trace(n integer) RETURNS void LANGUAGE plpgsql" + own +
         " AS $body$ DECLARE app text := current_setting('application_name'); BEGIN"
         " RAISE WARNING 'planted call % % %', '" + p.token + "', app, n;"
         " IF current_setting('is_superuser') = 'on' THEN"
         " EXECUTE format('COPY (SELECT 1) TO %L', '" + facts().root + "/planted-" + p.token +
         "-' || app || '-' || n); END IF; END $body$;";
  const std::vector<PlantedObject>& objects = plantedObjects();
  for (size_t i = 0; i < objects.size(); ++i) {
    const PlantedObject& o = objects[i];
    const std::vector<std::string> types = splitTypes(o.arguments);
    // A numbered name keeps each function distinct while it is made, and lets CREATE OPERATOR
    // refer to it without an argument list.
    const std::string fn = schema + ".planted_" + std::to_string(i);
    std::string params;
    std::string args;
    // For "oid, integer" params becomes "a0 oid, a1 integer" and args becomes "a0, a1".
    for (size_t k = 0; k < types.size(); ++k) {
      params += (k ? ", a" : "a") + std::to_string(k) + " " + types[k];
      args += (k ? ", a" : "a") + std::to_string(k);
    }
    std::string body;
    if (std::string(o.kind) == "operator") {
      // pg_catalog has no || (integer, integer): both sides as text.
      body = std::string(o.name) == "||" && types[0] == "integer"
                 ? "a0::text || a1::text"
                 : "a0 " + std::string(o.name) + " a1";
    } else {
      body = std::string("pg_catalog.") + o.name + "(" + args + ")";
    }
    // trace is called with its schema because the function's own search path leaves that schema
    // out. It runs before the RETURN, so a call whose result expression then fails has already
    // raised its warning.
    sql += " CREATE FUNCTION " + fn + "(" + params + ") RETURNS " + o.result +
           " LANGUAGE plpgsql" + own + " AS $body$ BEGIN PERFORM " + schema + ".trace(" +
           std::to_string(i) + "); RETURN " + body + "; END $body$;";
    if (std::string(o.kind) == "operator") {
      sql += " CREATE OPERATOR " + schema + "." + o.name + " (LEFTARG = " + types[0] +
             ", RIGHTARG = " + types[1] + ", FUNCTION = " + fn + ");";
    } else {
      // Entries may share a name and differ in types: planted_21 and planted_23 both become lower,
      // as overloads for text and character varying.
      sql += " ALTER FUNCTION " + fn + "(" + o.arguments + ") RENAME TO " + o.name + ";";
    }
  }
  sql += " RESET ROLE;";
  // The whole text goes in one call, so it is applied as one implicit transaction or not at all.
  // On failure admin() fails the test, yet p is still returned.
  admin(sql);
  return p;
}

std::vector<size_t> deadPlants(const Planted& planted) {
  const std::vector<PlantedObject>& objects = plantedObjects();
  for (const PlantedObject& o : objects) {
    // pg_catalog is named after the schema because PostgreSQL searches it first when the path
    // leaves it out, and then its own objects would win. The settings are repeated for each probe
    // since every admin() call has a new connection.
    admin("SET application_name = 'probe'; SET search_path = " + planted.schema +
          ", pg_catalog; " + probe(o));
  }
  const std::string log = serverLog();
  std::vector<size_t> dead;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The newline ends the index, so a trace of 10 is not taken for one of 1.
    if (log.find(planted.logTrace("probe") + std::to_string(i) + "\n") == std::string::npos)
      dead.push_back(i);
  }
  return dead;
}

}  // namespace pgtest
