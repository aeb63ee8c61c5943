// oci_catalog_test.cc - the shared rules of a name's relations: a user's
// relation hides the system schemas' relations of that name, one readable
// relation makes the name readable, and an unreadable one gives its reason
// (the first schema's in byte order) whatever the system schemas hold.
#include "oci/oci_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using oci::CatalogRelation;
using oci::Presence;

// A relation of schema `schema`; unreadable ones give "why <schema>".
CatalogRelation relation(const char* schema, bool system, bool readable) {
  CatalogRelation r;
  r.schema = schema;
  r.system = system;
  r.readable = readable;
  if (!readable) oci::raise(r.why, oci::Ora::InsufficientPrivileges, std::string("why ") + schema);
  return r;
}

TEST(OciCatalog, PresenceFollowsTheSharedRules) {
  const struct {
    const char* what;
    std::vector<CatalogRelation> found;
    Presence presence;
    const char* because;  // the schema whose reason is given, or ""
  } kCases[] = {
      {"nothing found", {}, Presence::Missing, ""},
      {"a readable user table", {relation("shop", false, true)}, Presence::Readable, ""},
      {"an unreadable user table", {relation("shop", false, false)}, Presence::Unreadable, "shop"},
      {"a system view alone is listed", {relation("information_schema", true, true)},
       Presence::Readable, ""},
      {"an unreadable system view alone", {relation("pg_catalog", true, false)},
       Presence::Unreadable, "pg_catalog"},
      {"an unreadable user table hides a readable system view",
       {relation("information_schema", true, true), relation("zabbix", false, false)},
       Presence::Unreadable, "zabbix"},
      {"a readable user table beside a system view",
       {relation("information_schema", true, false), relation("zabbix", false, true)},
       Presence::Readable, ""},
      {"one of two user tables readable",
       {relation("archive", false, false), relation("sales", false, true)}, Presence::Readable, ""},
      {"the first schema's reason, whatever the order found",
       {relation("sales", false, false), relation("archive", false, false)}, Presence::Unreadable,
       "archive"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    oci::ErrorRecord err;
    EXPECT_EQ(oci::presenceOf(c.found, err), c.presence);
    if (*c.because != '\0') {
      EXPECT_EQ(err.code, 1031);
      EXPECT_EQ(err.message, "ORA-01031: insufficient privileges (why " + std::string(c.because) + ")");
    } else {
      EXPECT_EQ(err.code, 0) << err.message;
    }
  }
}

TEST(OciCatalog, AnUnreadableRelationWithoutAReasonIsAnInternalError) {
  CatalogRelation r;
  r.schema = "shop";
  oci::ErrorRecord err;
  EXPECT_EQ(oci::presenceOf({r}, err), Presence::Unreadable);
  EXPECT_EQ(err.code, 600);
}

}  // namespace
