// utf8_names_test.cc - names and paths outside ASCII, as a Windows user
// types them: ketrand.exe is started with a UTF-16 command line (what a
// console hands over), and its manifest makes the C runtime read it back
// as UTF-8, the encoding of the names a SQLite file holds.  Without the
// manifest 表格 would arrive as "??" and städte in the ANSI code page,
// matching no table, and a path with ä would name no file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

// A name filled out to 16 terminal columns, given the columns it takes.
std::string field(const std::string& name, size_t columns) {
  return name + std::string(columns < 16 ? 16 - columns : 0, ' ');
}

const std::string kBlanks = "          ";  // the blank, eight for the marker, the blank
const std::string kTable = "\xe8\xa1\xa8\xe6\xa0\xbc";             // 表格
const std::string kStaedte = "st\xc3\xa4" "dte";                   // städte
const std::string kName = "\xe5\x90\x8d\xe5\x89\x8d";              // 名前
const std::string kStrasse = "STRA\xc3\x9f" "E";                   // STRAßE
const std::string kFolder = "b\xc3\xa4ume";                        // bäume

class Utf8Names : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testutil::makeDir(dir_.file(kFolder)), 0);
    db_ = dir_.file(kFolder + "/" + kStaedte + ".db");
    testutil::makeSqliteDb(db_,
                           "CREATE TABLE \"" + kTable + "\" (id NUMBER(4) NOT NULL, \"" + kName +
                               "\" VARCHAR2(20));\n"
                               "CREATE TABLE \"" + kStaedte + "\" (\"" + kStrasse +
                               "\" VARCHAR2(40), plz CHAR(5) NOT NULL);\n");
  }

  testutil::RunResult ketrand(const std::vector<std::string>& args,
                              const testutil::RunOptions& options = {}) const {
    std::vector<std::string> argv = {KETRAND_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return testutil::run(argv, options);
  }

  testutil::TempDir dir_;
  std::string db_;
};

// Each table named in UTF-8 on the command line or in ORA_SID's file name
// is found and reported with its names' bytes unchanged.
TEST_F(Utf8Names, TablesAndPathsTypedInUtf8) {
  const std::string table = "ID               NOT NULL NUMBER(4)\n" + field(kName, 4) + kBlanks +
                            "VARCHAR2(20)\n";
  const std::string staedte =
      field(kStrasse, 6) + kBlanks + "VARCHAR2(40)\nPLZ              NOT NULL CHAR(5)\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string out;
  } cases[] = {
      {"a table name in CJK", {"-l", "scott/tiger@" + db_, kTable}, {}, table},
      {"a table name with a", {"-l", "scott/tiger@" + db_, kStaedte}, {}, staedte},
      {"names only", {"-t", "-l", "scott/tiger@" + db_, kTable}, {},
       "ID              \n" + field(kName, 4) + "\n"},
      {"the path from ORA_SID", {kStaedte}, {"ORA_UID=scott", "ORA_PWD=tiger", "ORA_SID=" + db_},
       staedte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::RunOptions options;
    options.env = c.env;
    testutil::RunResult r = ketrand(c.args, options);
    EXPECT_EQ(r.out, testutil::textOutput(c.out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Output to a file is the same bytes as to a pipe: UTF-8, as the
// dictionary holds it, whatever a console would be switched to.
TEST_F(Utf8Names, AFileGetsTheSameBytes) {
  const std::string out = dir_.file("out.txt");
  testutil::RunOptions toFile;
  toFile.stdoutPath = out;
  testutil::RunResult r = ketrand({"-l", "scott/tiger@" + db_, kTable}, toFile);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testutil::fileBytes(out), ketrand({"-l", "scott/tiger@" + db_, kTable}).out);
  EXPECT_NE(testutil::fileBytes(out).find(kName), std::string::npos);
}

// A path that does not exist is still named whole in the cause line.
TEST_F(Utf8Names, AMissingPathIsNamedWhole) {
  const std::string missing = dir_.file(kFolder + "/n\xc3\xb6" "ne.db");
  testutil::RunResult r = ketrand({"-l", "scott/tiger@" + missing, kTable});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
}

}  // namespace
