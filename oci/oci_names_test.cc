// oci_names_test.cc - the names file: which identifiers are looked up,
// how entries match, which files are trusted, and an alias that reaches
// a real engine through attachServer.
#include "oci/oci_names.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

#include "tests/testutil.h"

namespace {

void writeFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

const char kNames[] =
    "# the team's servers\n"
    "\n"
    "shop = postgresql://db1.example:5432,db2.example:5432/shop?target_session_attrs=standby\n"
    "  Reports.Main\t=\tmysql://a:1,b:2/reports  \r\n"
    "broken line without the sign\n"
    "local=sample/shop.db\n"
    "shop = mysql://second/entry\n"
    "loop = shop\n";

TEST(OciNames, EntriesMatchWholeAliasesWithoutCase) {
  testutil::TempDir dir;
  const std::string path = dir.file("names");
  writeFile(path, kNames);
#ifndef _WIN32
  chmod(path.c_str(), 0600);
#endif
  const struct {
    const char* sid;
    oci::NameLookup lookup;
    const char* identifier;
  } kCases[] = {
      {"shop", oci::NameLookup::Resolved,
       "postgresql://db1.example:5432,db2.example:5432/shop?target_session_attrs=standby"},
      {"SHOP", oci::NameLookup::Resolved,
       "postgresql://db1.example:5432,db2.example:5432/shop?target_session_attrs=standby"},
      {"reports.main", oci::NameLookup::Resolved, "mysql://a:1,b:2/reports"},
      {"local", oci::NameLookup::Resolved, "sample/shop.db"},
      {"loop", oci::NameLookup::Resolved, "shop"},  // used as it stands, not looked up again
      {"sho", oci::NameLookup::NotAnAlias, ""},
      {"shop2", oci::NameLookup::NotAnAlias, ""},
      {"broken", oci::NameLookup::NotAnAlias, ""},
      {"", oci::NameLookup::NotAnAlias, ""},
      // Not of an alias's shape: never looked up, whatever the file holds.
      {"./shop", oci::NameLookup::NotAnAlias, ""},
      {"postgresql://shop", oci::NameLookup::NotAnAlias, ""},
      {"shop@x", oci::NameLookup::NotAnAlias, ""},
      {"sh op", oci::NameLookup::NotAnAlias, ""},
  };
  for (const auto& c : kCases) {
    std::string id;
    oci::ErrorRecord err;
    EXPECT_EQ(oci::resolveName(c.sid, path, id, err), c.lookup) << c.sid;
    EXPECT_EQ(id, c.identifier) << c.sid;
    EXPECT_EQ(err.code, 0) << c.sid;
  }
}

TEST(OciNames, NoFileOrNoPathMeansNoAlias) {
  testutil::TempDir dir;
  std::string id;
  oci::ErrorRecord err;
  EXPECT_EQ(oci::resolveName("shop", dir.file("none"), id, err), oci::NameLookup::NotAnAlias);
  EXPECT_EQ(oci::resolveName("shop", dir.file("none/names"), id, err),
            oci::NameLookup::NotAnAlias);
  EXPECT_EQ(oci::resolveName("shop", "", id, err), oci::NameLookup::NotAnAlias);
  EXPECT_EQ(err.code, 0);
}

TEST(OciNames, UntrustedFilesAreRefusedForTheAliasesTheyHold) {
  testutil::TempDir dir;
  std::string id;
  oci::ErrorRecord err;
  // A folder in the file's place.
  ASSERT_EQ(testutil::makeDir(dir.file("folder")), 0);
  EXPECT_EQ(oci::resolveName("shop", dir.file("folder"), id, err), oci::NameLookup::Refused);
  EXPECT_EQ(err.code, 12154);
  EXPECT_NE(err.message.find("not a regular file"), std::string::npos) << err.message;
  // Larger than the bound.
  const std::string big = dir.file("big");
  writeFile(big, "shop = x\n" + std::string(1 << 20, '#'));
  err = oci::ErrorRecord{};
  EXPECT_EQ(oci::resolveName("shop", big, id, err), oci::NameLookup::Refused);
  EXPECT_NE(err.message.find("larger than 1 MiB"), std::string::npos) << err.message;
  EXPECT_EQ(id, "");
#ifndef _WIN32
  // Writable by others: its aliases are refused, a name it lacks reads as
  // it stands.
  const std::string shared = dir.file("shared");
  writeFile(shared, kNames);
  for (mode_t mode : {0620, 0602, 0666}) {
    chmod(shared.c_str(), mode);
    err = oci::ErrorRecord{};
    EXPECT_EQ(oci::resolveName("shop", shared, id, err), oci::NameLookup::Refused) << mode;
    EXPECT_NE(err.message.find("other users may write it or its folder"), std::string::npos) << err.message;
    EXPECT_NE(err.message.find("ORA-12154"), std::string::npos) << err.message;
    EXPECT_EQ(oci::resolveName("elsewhere.db", shared, id, err), oci::NameLookup::NotAnAlias);
    EXPECT_EQ(id, "");
  }
  // A file of the user's in a folder others may write (not sticky), and a
  // link of another user's: refused for the aliases they hold.
  const std::string open = dir.file("open");
  ASSERT_EQ(testutil::makeDir(open), 0);
  chmod(open.c_str(), 0777);
  const std::string inOpen = open + "/names";
  writeFile(inOpen, kNames);
  chmod(inOpen.c_str(), 0600);
  err = oci::ErrorRecord{};
  EXPECT_EQ(oci::resolveName("shop", inOpen, id, err), oci::NameLookup::Refused);
  chmod(open.c_str(), 01777);  // sticky: others cannot replace the user's entries
  EXPECT_EQ(oci::resolveName("shop", inOpen, id, err), oci::NameLookup::Resolved);
  if (geteuid() == 0) {
    const std::string planted = open + "/planted";
    ASSERT_EQ(symlink(inOpen.c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
    err = oci::ErrorRecord{};
    EXPECT_EQ(oci::resolveName("shop", planted, id, err), oci::NameLookup::Refused);
  }
  // A FIFO in the file's place is refused without waiting for a writer.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  err = oci::ErrorRecord{};
  EXPECT_EQ(oci::resolveName("shop", fifo, id, err), oci::NameLookup::Refused);
  // One it cannot read is refused for every alias-shaped name.
  if (testutil::readPermissionBinds()) {
    const std::string closed = dir.file("closed");
    writeFile(closed, kNames);
    chmod(closed.c_str(), 0);
    err = oci::ErrorRecord{};
    EXPECT_EQ(oci::resolveName("anything", closed, id, err), oci::NameLookup::Refused);
    EXPECT_NE(err.message.find("Permission denied"), std::string::npos) << err.message;
  }
#endif
}

TEST(OciNames, AnAliasReachesTheEngineItNames) {
  testutil::TempDir dir;
  const std::string db = dir.file("shop.db");
  testutil::makeSqliteDb(db, "create table t(a integer);");
  const std::string names = dir.file("names");
  writeFile(names, "myshop = " + db + "\nnowhere = " + dir.file("missing.db") + "\n");
#ifndef _WIN32
  chmod(names.c_str(), 0600);
#endif
  testutil::setEnv("KETRAND_NAMES", names.c_str());
  EXPECT_EQ(oci::namesFilePath(), names);
  oci::ErrorRecord err;
  EXPECT_NE(oci::attachServer("MyShop", err), nullptr) << err.message;
  err = oci::ErrorRecord{};
  EXPECT_EQ(oci::attachServer("nowhere", err), nullptr);
  EXPECT_NE(err.message.find("missing.db"), std::string::npos) << err.message;
  testutil::setEnv("KETRAND_NAMES", nullptr);
}

}  // namespace
