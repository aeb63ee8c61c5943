// malformed_db_test.cc - the describe run over damaged database files: a
// small fixture with bytes flipped (every `stride`th byte; the long run
// flips every one), cut at every 512 bytes, empty, a directory, a file
// that cannot be read.  Each run must end with status 0 and whole report
// lines, or status 1 with the connection or table message or a report cut
// short, and one line on standard error saying why; never crash, and
// leave the file's bytes and modification time as they were.
//
// KETRAND_FLIP_STRIDE (default 3) and KETRAND_FLIP_MASKS (default "255",
// a comma-separated list of byte masks) set how much of the flip sweep
// runs.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/faults/child.h"
#include "tests/testutil.h"

namespace {

long envNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

std::vector<int> envMasks() {
  const char* v = std::getenv("KETRAND_FLIP_MASKS");
  std::string text = v != nullptr && *v != '\0' ? v : "255";
  std::vector<int> masks;
  std::stringstream s(text);
  for (std::string item; std::getline(s, item, ',');) {
    int m = std::atoi(item.c_str()) & 0xff;
    if (m != 0) masks.push_back(m);
  }
  return masks;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class MalformedDb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_LT(dir_.file("f.db").size(), 64u) << "set TMPDIR to a shorter folder";
    // Small pages, so that a small file has every kind of page: schema,
    // table interior and leaves, an index, overflow.
    testutil::makeSqliteDb(fixture(),
                           "PRAGMA page_size=512;"
                           "CREATE TABLE orders (order_id NUMBER(10) PRIMARY KEY,"
                           " customer_name VARCHAR2(40), amount NUMBER(12,2), quantity NUMBER,"
                           " created DATE NOT NULL, delivery_instructions VARCHAR2(200));"
                           "CREATE INDEX orders_by_name ON orders(customer_name);"
                           "CREATE VIEW big_orders AS SELECT * FROM orders WHERE amount > 100;"
                           "CREATE TABLE notes (id INTEGER, body TEXT, c3 CHAR(3), c4 RAW(16),"
                           " c5 TIMESTAMP(3), c6 NUMBER(5,-2), c7 FLOAT, c8 NCHAR(4));"
                           "INSERT INTO notes VALUES (1, hex(randomblob(600)), 'a', x'00', 0, 1,"
                           " 2.5, 'n');");
    pristine_ = testutil::fileBytes(fixture());
    ASSERT_FALSE(pristine_.empty());
    reference_ = faults::runTool(args(fixture()), faults::Arming{}).out;
    ASSERT_NE(reference_.find("ORDER_ID"), std::string::npos) << reference_;
  }

  std::string fixture() const { return dir_.file("f.db"); }
  static std::vector<std::string> args(const std::string& db) {
    return {"-h", "-l", "scott/tiger@" + db, "orders"};
  }

  // Runs over `path` and judges the run; "" when it is acceptable.
  static std::string check(const std::string& path, bool dropRoot = false) {
    const std::string before = testutil::fileBytes(path);
    struct stat st0 {};
    bool existed = stat(path.c_str(), &st0) == 0;
    faults::Arming arming;
    arming.dropRoot = dropRoot;
    const faults::Outcome o = faults::runTool(args(path), arming, 60);
    std::string why;
    const bool header = o.out.rfind("Table Name", 0) == 0 && o.out.back() == '\n';
    if (o.signal != 0 || !o.reported || o.leaks != 0 || o.globalLive != 0)
      why = o.describe();
    else if (o.status != 0 && o.status != 1)
      why = o.describe();
    else if (o.status == 1 && !faults::isCauseLine(o.err))
      why = "a failure without its cause line: " + o.describe();
    else if (o.status == 1 && o.out != "account/password@SID is not correct\n" &&
             o.out != "table 'ORDERS' does not exist\n" && !header)
      why = o.describe();
    else if (o.status == 0 && !header)
      why = "a report without its header or cut in a line: " + o.describe();
    // Status 0 says nothing on standard error, unless the report is empty
    // and says why: the table is there, its columns cannot be read.
    else if (o.status == 0 && !o.err.empty() &&
             !(faults::isCauseLine(o.err) && o.out.find('\n', o.out.find('\n') + 1) + 1 ==
                                                 o.out.size()))
      why = "standard error after a report: " + o.describe();
    struct stat st1 {};
    if (existed != (stat(path.c_str(), &st1) == 0)) why += " (the file appeared or went)";
    if (existed && (st0.st_mtim.tv_sec != st1.st_mtim.tv_sec ||
                    st0.st_mtim.tv_nsec != st1.st_mtim.tv_nsec))
      why += " (modification time changed)";
    if (testutil::fileBytes(path) != before) why += " (the file's bytes changed)";
    return why;
  }

  testutil::TempDir dir_;
  std::string pristine_, reference_;
};

TEST_F(MalformedDb, FlippedBytes) {
  const long stride = std::max(1L, envNumber("KETRAND_FLIP_STRIDE", 3));
  const std::string victim = dir_.file("x.db");
  long runs = 0, failures = 0;
  std::vector<std::string> messages;
  for (int mask : envMasks()) {
    for (size_t at = 0; at < pristine_.size(); at += static_cast<size_t>(stride)) {
      std::string bytes = pristine_;
      bytes[at] = static_cast<char>(bytes[at] ^ mask);
      writeBytes(victim, bytes);
      const std::string why = check(victim);
      ++runs;
      if (!why.empty()) {
        ++failures;
        if (messages.size() < 5)
          messages.push_back("byte " + std::to_string(at) + " ^ " + std::to_string(mask) + ": " + why);
      }
    }
  }
  faults::figure("malformed files: flipped bytes size=" + std::to_string(pristine_.size()) +
                 " stride=" + std::to_string(stride) + " runs=" + std::to_string(runs) +
                 " failures=" + std::to_string(failures));
  EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
}

TEST_F(MalformedDb, TruncatedEmptyDirectoryUnreadable) {
  long runs = 0, failures = 0;
  std::vector<std::string> messages;
  auto note = [&](const std::string& what, const std::string& why) {
    ++runs;
    if (!why.empty()) {
      ++failures;
      if (messages.size() < 5) messages.push_back(what + ": " + why);
    }
  };
  const std::string victim = dir_.file("x.db");
  for (size_t size = 0; size < pristine_.size(); size += 512) {
    writeBytes(victim, pristine_.substr(0, size));
    note("cut at " + std::to_string(size), check(victim));
  }
  writeBytes(victim, "");
  note("empty", check(victim));
  const std::string folder = dir_.file("d.db");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  note("a directory", check(folder));
  note("a missing file", check(dir_.file("missing.db")));
  // Unreadable for the user who runs the tool (root reads every file, so
  // as root the child runs as an unprivileged user).
  const std::string locked = dir_.file("locked.db");
  writeBytes(locked, pristine_);
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
  note("no read permission", check(locked, true));
  faults::figure("malformed files: truncated/empty/directory/unreadable runs=" +
                 std::to_string(runs) + " failures=" + std::to_string(failures));
  EXPECT_EQ(failures, 0) << ::testing::PrintToString(messages);
}

}  // namespace
