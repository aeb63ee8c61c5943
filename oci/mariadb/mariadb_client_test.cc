// mariadb_client_test.cc - the MariaDB client library is opened only when
// a MariaDB or MySQL connect identifier is used: a process that reads
// SQLite files never maps it.  This program does not link the library,
// so what the process has mapped is the loader's doing alone.
#include <gtest/gtest.h>

#include <string>

#include "oci/engine.h"
#include "oci/mariadb/mariadb_client.h"
#include "tests/testutil.h"

namespace {

bool clientMapped() { return testutil::libraryMapped(oci::myLibraryName()); }

TEST(MariadbLibraryLoading, OnlyAMariadbIdentifierOpensTheClientLibrary) {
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
  // A PostgreSQL identifier does not open it either.
  std::unique_ptr<oci::Server> pg = oci::attachServer("//127.0.0.1:1/shop", err);
  EXPECT_FALSE(clientMapped());

  // Attaching reads the identifier only (no server is needed), with the
  // library; without it the attach fails and its record names the library
  // and, where the build knows it, the package that brings it.
  const bool installed = testutil::libraryInstalled(oci::myLibraryName());
  for (const char* sid : {"mysql://127.0.0.1:1/shop", "mariadb://127.0.0.1:1/shop"}) {
    std::unique_ptr<oci::Server> my = oci::attachServer(sid, err);
    if (installed) {
      ASSERT_NE(my, nullptr) << sid << ": " << err.message;
    } else {
      EXPECT_EQ(my, nullptr) << sid;
      const std::string package = oci::myLibraryPackage();
      EXPECT_NE(err.message.find(std::string(oci::myLibraryName()) + " cannot be loaded" +
                                 (package.empty() ? "" : "; install the package " + package) +
                                 ")"),
                std::string::npos)
          << err.message;
    }
  }
  EXPECT_EQ(oci::myLibraryAvailable(), installed);
  EXPECT_EQ(clientMapped(), installed);
}

}  // namespace
