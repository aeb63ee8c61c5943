// postgres_libpq_test.cc - libpq is opened only when a PostgreSQL connect
// identifier is used: a process that reads SQLite files never maps it.
// This program does not link libpq, so what the process has mapped is the
// loader's doing alone.
#include <gtest/gtest.h>

#include <string>

#include "oci/engine.h"
#include "oci/postgres/postgres_libpq.h"
#include "tests/testutil.h"

namespace {

bool libpqMapped() { return testutil::libraryMapped(oci::pqLibraryName()); }

TEST(PostgresLibraryLoading, OnlyAPostgresIdentifierOpensLibpq) {
  testutil::TempDir dir;
  const std::string db = dir.file("one.db");
  testutil::makeSqliteDb(db, "CREATE TABLE orders (order_id NUMBER(10) NOT NULL);");

  oci::ErrorRecord err;
  std::unique_ptr<oci::Server> sqlite = oci::attachServer(db, err);
  ASSERT_NE(sqlite, nullptr) << err.message;
  std::unique_ptr<oci::Session> session = sqlite->begin("u", "p", err);
  ASSERT_NE(session, nullptr) << err.message;
  std::unique_ptr<oci::Cursor> cursor = session->execute(
      "select column_name from all_tab_columns where table_name = 'ORDERS'", err);
  ASSERT_NE(cursor, nullptr) << err.message;
  std::vector<oci::Value> row;
  EXPECT_EQ(cursor->next(row, err), oci::Step::Row);
  EXPECT_FALSE(libpqMapped());

  // Attaching reads the identifier only (no server is needed), with libpq;
  // without it the attach fails and its record names the library and,
  // where the build knows it, the package that brings it.
  std::unique_ptr<oci::Server> pg = oci::attachServer("//127.0.0.1:1/shop", err);
  if (testutil::libraryInstalled(oci::pqLibraryName())) {
    ASSERT_NE(pg, nullptr) << err.message;
    EXPECT_TRUE(oci::pqLibraryAvailable());
    EXPECT_TRUE(libpqMapped());
  } else {
    EXPECT_EQ(pg, nullptr);
    EXPECT_FALSE(oci::pqLibraryAvailable());
    const std::string package = oci::pqLibraryPackage();
    EXPECT_NE(err.message.find(std::string(oci::pqLibraryName()) + " cannot be loaded" +
                               (package.empty() ? "" : "; install the package " + package) + ")"),
              std::string::npos)
        << err.message;
    EXPECT_FALSE(libpqMapped());
  }
}

}  // namespace
