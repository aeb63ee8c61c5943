// oci_calls_test.cc - the seventeen calls of our OCI library end to end over
// real SQLite databases: array fetch statuses and row counts, NULLs and
// truncation, attribute widths, handle checks, sessions and passwords,
// error records, defines that find a stranger's handle in their slot, the
// fault hook, bounded memory over a long result and allocation failures.
//
// The program replaces the global operator new so that a test can watch
// how much the library keeps live and make the nth allocation fail.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "oci/oci.h"
#include "oci/oci_fault.h"
#include "oci/oci_internal.h"
#include "platform/fault_counter.h"
#include "tests/testutil.h"

// ---- Allocation watch -----------------------------------------------------

namespace {
// Asked on each call of the throwing operator new, which the array and nothrow forms also go
// through. The allocation sweep arms it with the number of the allocation to fail and disarms it
// by arming 0.
fault::Counter gNewHook;  // which operator new from arming throws
// While this is false, new and delete leave the two counters alone. A block allocated before
// tracking and freed during it is still subtracted, so gLive can fall below zero.
bool gTrack = false;
long gLive = 0;      // bytes allocated and not freed since tracking began
// The highest gLive seen since both were set to 0. It is raised only in operator new, because a
// free cannot create a new high.
long gPeak = 0;
}  // namespace

// The bytes the allocator gave for p.
static size_t blockSize(void* p) {
#ifdef _WIN32
  return _msize(p);
#else
  // This can be more than the caller asked for. New and delete both measure a block this way, so
  // what is added for a block is what is later subtracted.
  return malloc_usable_size(p);
#endif
}

// The one place that allocates: the other forms of new below call it, so the failure hook and the
// byte count see each request once.
void* operator new(size_t n) {
  // The hook is asked before malloc, so an injected failure leaves no block behind and no change
  // in gLive.
  if (gNewHook.fails()) throw std::bad_alloc();
  // malloc(0) may return null, which the next line would take for exhausted memory, while operator
  // new must give a real pointer even for size 0. One byte is requested instead.
  void* p = std::malloc(n ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  if (gTrack) {
    gLive += static_cast<long>(blockSize(p));
    if (gLive > gPeak) gPeak = gLive;
  }
  return p;
}
void operator delete(void* p) noexcept {
  // The size has to be read before the free, since the block may not be examined afterwards. Null
  // is a legal argument and counts for nothing.
  if (p != nullptr && gTrack) gLive -= static_cast<long>(blockSize(p));
  std::free(p);
}
// The size passed by the compiler is ignored; the allocator's own figure keeps the count in step
// with operator new.
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
// Turns the exception of the throwing form, injected or real, into the null that nothrow callers
// test for. Letting it out of a noexcept function would end the program.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
// The language calls this form when a constructor throws after a nothrow new; without a match here
// the block would not come back through our count.
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace {

// ---- A connection made as the access layer makes it -----------------------

struct Conn {
  // The environment holds the handles allocated from it, so this is the only one the destructor
  // frees. The others are plain pointers that die with it.
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* ses = nullptr;
  // The statuses of attach and begin are kept rather than asserted, because some tests connect to
  // a missing database or inject a warning and check what came back.
  sword attachRc = OCI_ERROR;
  sword beginRc = OCI_ERROR;

  // Runs the whole connect sequence and does not stop at a failure. Later calls replace the record
  // in err, so after construction the status fields tell how attach and begin went, but the text
  // of their errors is gone.
  explicit Conn(const std::string& sid, const std::string& user = "scott",
                const std::string& password = "tiger") {
    OCIInitialize(OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr);
    OCIEnvInit(&env, OCI_DEFAULT, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
    // The tests pass the path of an SQLite file as the server name. It goes with an explicit
    // length, so no terminating NUL is relied on.
    attachRc = OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(sid.data()),
                               static_cast<sb4>(sid.size()), OCI_DEFAULT);
    // A handle attribute takes the handle itself, not its address, and ignores the size. This must
    // come before OCISessionBegin, which finds its server through the service context and fails
    // with 24324 without one.
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
    // The cast only satisfies the void* parameter: OCIAttrSet copies the bytes into the session
    // and does not write to them, so the caller's string may go away afterwards.
    OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(user.data()), static_cast<ub4>(user.size()),
               OCI_ATTR_USERNAME, err);
    OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(password.data()),
               static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD, err);
    // The session is passed as an argument here, since the service context does not refer to it
    // until the next call sets OCI_ATTR_SESSION.
    beginRc = OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT);
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
  }
  ~Conn() {
    // Frees the error, server, service, session and statement handles along with the environment,
    // so tests may leave statements unfreed. The guard covers an OCIEnvInit that gave nothing.
    if (env != nullptr) OCIHandleFree(env, OCI_HTYPE_ENV);
  }
  // A copy would share env and free it a second time.
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Gives an unprepared statement owned by env, or null when the allocation fails.
  OCIStmt* newStmt() {
    OCIStmt* st = nullptr;
    OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    return st;
  }
  sword prepare(OCIStmt* st, const std::string& sql) {
    return OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql.data()),
                          static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
  }
  // With iters 0 the statement is run but no row is delivered. A positive count also fetches that
  // many rows, so the defines must be in place first.
  sword execute(OCIStmt* st, ub4 iters = 0) {
    return OCIStmtExecute(svc, st, err, iters, 0, nullptr, nullptr, OCI_DEFAULT);
  }
  // A statement prepared and executed with 0 iterations; null on failure.
  OCIStmt* query(const std::string& sql) {
    OCIStmt* st = newStmt();
    // The short circuit matters: when prepare fails, execute is not called and the record of the
    // failed prepare is still there for message(). The statement itself stays with env until that
    // is freed.
    if (prepare(st, sql) != OCI_SUCCESS || execute(st) != OCI_SUCCESS) return nullptr;
    return st;
  }
  // The slot is both input and output: the call looks at the handle it finds there and stores the
  // define it used. The indicator, length and code arrays are optional and hold one element per
  // row of a batch.
  sword define(OCIStmt* st, OCIDefine** slot, ub4 pos, void* buf, sb4 size, ub2 dty,
               sb2* ind = nullptr, ub2* rlen = nullptr, ub2* rcode = nullptr) {
    return OCIDefineByPos(st, slot, err, pos, buf, size, dty, ind, rlen, rcode, OCI_DEFAULT);
  }
  sword fetch(OCIStmt* st, ub4 nrows) {
    return OCIStmtFetch2(st, err, nrows, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
  }
  // Gives the running total since the latest execution, not the size of the last batch. The
  // successful call also clears the record in err, so a test must read code() or message() before
  // asking for the count.
  ub4 rowCount(OCIStmt* st) {
    ub4 n = 0;
    OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, err);
    return n;
  }
  // Code of the first record, or 0 when there is none. Reading does not consume the record, so
  // message() can follow.
  sb4 code() {
    sb4 c = 0;
    text buf[512];
    if (OCIErrorGet(err, 1, nullptr, &c, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS) return 0;
    return c;
  }
  // Text of the first record, or an empty string when there is none; a text longer than the buffer
  // arrives cut but still NUL-terminated.
  std::string message() {
    sb4 c = 0;
    text buf[1024];
    if (OCIErrorGet(err, 1, nullptr, &c, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS) return "";
    return reinterpret_cast<char*>(buf);
  }
};

// A database file in a fresh folder, holding table T of `rows` rows:
// N = 1..rows (NOT NULL), S = 'r<N>'.
struct Db {
  // Must stay ahead of path, whose initializer calls dir.file: members are initialized in the
  // order they are declared.
  testutil::TempDir dir;
  std::string path = dir.file("shop.db");
  // The extra SQL runs after the generated rows are inserted, so it can add rows of its own or
  // further tables and views.
  explicit Db(int rows, const std::string& extra = "") {
    std::string sql = "CREATE TABLE t(n INTEGER NOT NULL, s VARCHAR2(10), p NUMBER(7,2));";
    // The recursive query yields its first row, 1, before the limit is looked at, so running it
    // for 0 rows would still insert one. Hence the skip.
    if (rows > 0) {
      // P is a quarter of N, so row 1 holds 0.25 and row 6 holds 1.5.
      sql += "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
             std::to_string(rows) + ") INSERT INTO t SELECT x, 'r' || x, x / 4.0 FROM c;";
    }
    testutil::makeSqliteDb(path, sql + extra);
  }
};

class OciFixture : public ::testing::Test {
 protected:
  // Fault settings belong to the process, not to a connection. Clearing them here also covers a
  // test that an ASSERT ended early, which would otherwise leave its fault armed for the next one.
  void TearDown() override { ociFaultClear(); }
};

// ---- Array fetch --------------------------------------------------------

TEST_F(OciFixture, ArrayFetchAnswersByRowsLeft) {
  // One expected fetch of up to 50 rows. The count is cumulative: for 120 rows it goes 50, 100,
  // 120.
  struct Batch {
    sword status;
    ub4 rowCount;
  };
  // OCI_NO_DATA means that fewer rows were left than asked for, not that none came: 20 rows answer
  // it at once with all 20 delivered. Exactly 50 rows answer OCI_SUCCESS, and the end shows only
  // at the next fetch.
  struct Case {
    int rows;
    std::vector<Batch> batches;
  } cases[] = {
      {0, {{OCI_NO_DATA, 0}}},
      {20, {{OCI_NO_DATA, 20}}},
      {50, {{OCI_SUCCESS, 50}, {OCI_NO_DATA, 50}}},
      {100, {{OCI_SUCCESS, 50}, {OCI_SUCCESS, 100}, {OCI_NO_DATA, 100}}},
      {120, {{OCI_SUCCESS, 50}, {OCI_SUCCESS, 100}, {OCI_NO_DATA, 120}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rows " + std::to_string(c.rows));
    Db db(c.rows);
    Conn conn(db.path);
    ASSERT_EQ(conn.beginRc, OCI_SUCCESS) << conn.message();
    OCIStmt* st = conn.query("select n, s from t order by n");
    ASSERT_NE(st, nullptr) << conn.message();
    EXPECT_EQ(conn.rowCount(st), 0u);  // 0 iterations: nothing fetched yet
    int32_t n[50];
    // Ten characters, the declared width of S, and the NUL that SQLT_STR adds. The 11 is also the
    // step from one row to the next.
    char s[50][11];
    sb2 ind[50];
    OCIDefine* defs[2] = {nullptr, nullptr};
    // Both defines write the same indicator array. That loses nothing here, since the generated
    // rows hold no NULL in either column.
    ASSERT_EQ(conn.define(st, &defs[0], 1, n, 4, SQLT_INT, ind), OCI_SUCCESS);
    ASSERT_EQ(conn.define(st, &defs[1], 2, s, 11, SQLT_STR, ind), OCI_SUCCESS);
    ub4 before = 0;
    for (const Batch& b : c.batches) {
      // Marks the whole array before each batch, so that an element the fetch did not write reads
      // 0x5A5A5A5A below.
      std::memset(n, 0x5A, sizeof n);
      EXPECT_EQ(conn.fetch(st, 50), b.status);
      const ub4 count = conn.rowCount(st);
      EXPECT_EQ(count, b.rowCount);
      // Rows delivered by this fetch alone. In the last batch of 120 rows this is 120 - 100 = 20,
      // and n[0] must then be 101.
      const ub4 got = count - before;
      for (ub4 r = 0; r < got; ++r) {
        EXPECT_EQ(n[r], static_cast<int32_t>(before + r + 1));
        EXPECT_EQ(std::string(s[r]), "r" + std::to_string(before + r + 1));
      }
      // A short batch must leave the places past its last row as they were.
      for (ub4 r = got; r < 50; ++r) EXPECT_EQ(n[r], 0x5A5A5A5A) << "row " << r << " written";
      before = count;
    }
    // After the end: no data, no rows, the count stays.
    EXPECT_EQ(conn.fetch(st, 50), OCI_NO_DATA);
    EXPECT_EQ(conn.rowCount(st), before);
  }
}

TEST_F(OciFixture, FetchNeedsAnExecutedStatementWithDefines) {
  Db db(3);
  Conn conn(db.path);
  OCIStmt* st = conn.newStmt();
  EXPECT_EQ(conn.execute(st), OCI_ERROR);  // never prepared
  EXPECT_EQ(conn.code(), 24337);
  ASSERT_EQ(conn.prepare(st, "select n from t order by n"), OCI_SUCCESS);
  EXPECT_EQ(conn.fetch(st, 1), OCI_ERROR);  // not executed
  EXPECT_EQ(conn.code(), 24338);
  ASSERT_EQ(conn.execute(st), OCI_SUCCESS);
  EXPECT_EQ(conn.fetch(st, 1), OCI_ERROR);  // nothing defined
  EXPECT_EQ(conn.code(), 24374);
  // Nothing is defined yet, and still the answer is 24300 and not 24374: the orientation is
  // checked ahead of the defines.
  EXPECT_EQ(OCIStmtFetch2(st, conn.err, 1, 3 /* a scroll orientation */, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(conn.code(), 24300);
}

TEST_F(OciFixture, ReExecutionReplacesTheResultAndKeepsDefines) {
  Db db(120);
  Conn conn(db.path);
  OCIStmt* st = conn.query("select n from t order by n");
  ASSERT_NE(st, nullptr);
  int32_t n[50];
  OCIDefine* def = nullptr;
  ASSERT_EQ(conn.define(st, &def, 1, n, 4, SQLT_INT), OCI_SUCCESS);
  ASSERT_EQ(conn.fetch(st, 50), OCI_SUCCESS);
  ASSERT_EQ(conn.fetch(st, 50), OCI_SUCCESS);
  // 100 of the 120 rows have been read by now, so a cursor that merely went on would deliver 101
  // next. The checks below expect 1 to 50 and a count started afresh, through the define made
  // before this execution.
  ASSERT_EQ(conn.execute(st), OCI_SUCCESS);
  EXPECT_EQ(conn.rowCount(st), 0u);
  ASSERT_EQ(conn.fetch(st, 50), OCI_SUCCESS);
  EXPECT_EQ(n[0], 1);
  EXPECT_EQ(n[49], 50);
  EXPECT_EQ(conn.rowCount(st), 50u);
  // A new prepare drops the defines.
  ASSERT_EQ(conn.prepare(st, "select n from t"), OCI_SUCCESS);
  ASSERT_EQ(conn.execute(st), OCI_SUCCESS);
  EXPECT_EQ(conn.fetch(st, 50), OCI_ERROR);
  EXPECT_EQ(conn.code(), 24374);
}

TEST_F(OciFixture, ExecuteWithIterationsFetchesThatManyRows) {
  Db db(30);
  Conn conn(db.path);
  OCIStmt* st = conn.newStmt();
  int32_t n[50];
  OCIDefine* def = nullptr;
  ASSERT_EQ(conn.prepare(st, "select n from t order by n"), OCI_SUCCESS);
  ASSERT_EQ(conn.define(st, &def, 1, n, 4, SQLT_INT), OCI_SUCCESS);  // before execution
  // The ten rows go through the define made before the execution and count as fetched, so the next
  // fetch starts at row 11.
  EXPECT_EQ(conn.execute(st, 10), OCI_SUCCESS);
  EXPECT_EQ(conn.rowCount(st), 10u);
  EXPECT_EQ(n[9], 10);
  // Only 20 rows remain for a request of 50. They are stored from the start of the array again,
  // which is why n[0] is 11.
  EXPECT_EQ(conn.fetch(st, 50), OCI_NO_DATA);
  EXPECT_EQ(conn.rowCount(st), 30u);
  EXPECT_EQ(n[0], 11);
}

// ---- NULL and truncation ------------------------------------------------

TEST_F(OciFixture, NullLeavesThePlaceAndSetsTheIndicator) {
  Db db(0, "INSERT INTO t VALUES (1, 'a', 1.5), (2, NULL, NULL), (3, 'ccc', 3);");
  Conn conn(db.path);
  OCIStmt* st = conn.query("select s, p from t order by n");
  ASSERT_NE(st, nullptr);
  char s[3][11];
  float p[3];
  sb2 sInd[3], pInd[3];
  ub2 rlen[3], rcode[3];
  // A byte pattern that no delivered value produces, so that the places belonging to the NULL row
  // can be shown to be untouched.
  std::memset(s, 0xAB, sizeof s);
  std::memset(p, 0xAB, sizeof p);
  OCIDefine* defs[2] = {nullptr, nullptr};
  ASSERT_EQ(conn.define(st, &defs[0], 1, s, 11, SQLT_STR, sInd, rlen, rcode), OCI_SUCCESS);
  ASSERT_EQ(conn.define(st, &defs[1], 2, p, 4, SQLT_FLT, pInd), OCI_SUCCESS);
  // Asks for exactly the three rows there are, so the answer is OCI_SUCCESS and not OCI_NO_DATA.
  ASSERT_EQ(conn.fetch(st, 3), OCI_SUCCESS);
  EXPECT_STREQ(s[0], "a");
  EXPECT_STREQ(s[2], "ccc");
  EXPECT_EQ(sInd[0], 0);
  EXPECT_EQ(sInd[1], -1);
  EXPECT_EQ(pInd[1], -1);
  EXPECT_EQ(rcode[0], 0);
  // The NULL is reported per row as 1405 while the fetch as a whole succeeds, because an indicator
  // was given. Without one the same NULL fails the fetch, as the next test shows.
  EXPECT_EQ(rcode[1], 1405);
  // The length leaves out the terminating NUL: 1 for "a".
  EXPECT_EQ(rlen[0], 1);
  EXPECT_EQ(rlen[1], 0);
  // 1.5 and 3 have exact float representations, so plain equality is right here.
  EXPECT_EQ(p[0], 1.5f);
  EXPECT_EQ(p[2], 3.0f);
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(static_cast<unsigned char>(s[1][i]), 0xAB);
  unsigned char pb[4];
  // Compared as bytes, so each of the four is checked without reading the pattern as a number.
  std::memcpy(pb, &p[1], 4);
  for (unsigned char b : pb) EXPECT_EQ(b, 0xAB);
}

TEST_F(OciFixture, NullWithoutIndicatorFailsTheFetch) {
  Db db(0, "INSERT INTO t VALUES (1, 'a', 1), (2, NULL, 2), (3, 'c', 3);");
  Conn conn(db.path);
  OCIStmt* st = conn.query("select s from t order by n");
  ASSERT_NE(st, nullptr);
  char s[3][11];
  OCIDefine* def = nullptr;
  ASSERT_EQ(conn.define(st, &def, 1, s, 11, SQLT_STR), OCI_SUCCESS);
  // Row 1 is stored, row 2 is the NULL that stops the batch, and row 3 is not reached. The count
  // below is therefore 1 although the call failed.
  EXPECT_EQ(conn.fetch(st, 3), OCI_ERROR);
  EXPECT_EQ(conn.code(), 1405);
  EXPECT_EQ(conn.rowCount(st), 1u);  // the row before the NULL was delivered
}

TEST_F(OciFixture, LongValueIsCutToItsPlaceWithAWarning) {
  struct Case {
    ub2 dty;
    sb4 size;
    // Compared over the full size. A terminated string of size 5 keeps four characters and its
    // NUL, while the other types fill all 4 bytes with text.
    const char* row0;  // the place of the long value, whole
  } cases[] = {
      {SQLT_STR, 5, "abcd\0"},
      {SQLT_CHR, 4, "abcd"},
      {SQLT_LNG, 4, "abcd"},
      {SQLT_AFC, 4, "abcd"},
  };
  Db db(0, "INSERT INTO t VALUES (1, 'abcdefghij', 0), (2, 'xy', 0);");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dty);
    // A fresh connection for each type, so no define or record of the previous case is left.
    Conn conn(db.path);
    OCIStmt* st = conn.query("select s from t order by n");
    ASSERT_NE(st, nullptr);
    const sb4 size = c.size;
    // Two places side by side and the guard after them; for SQLT_STR that is 2 * 5 + 8 = 18 bytes.
    std::vector<unsigned char> buf(2 * static_cast<size_t>(size) + 8, 0xEE);  // 8 guard bytes
    // 99 is none of the expected results, so an element the fetch failed to write would be
    // noticed.
    sb2 ind[2] = {99, 99};
    ub2 rlen[2] = {99, 99};
    ub2 rcode[2] = {99, 99};
    OCIDefine* def = nullptr;
    ASSERT_EQ(conn.define(st, &def, 1, buf.data(), size, c.dty, ind, rlen, rcode), OCI_SUCCESS);
    // The warning speaks for the whole batch: both rows are delivered, and the per-row arrays tell
    // which one was cut.
    EXPECT_EQ(conn.fetch(st, 2), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(conn.code(), 1406);
    EXPECT_NE(conn.message().find("ORA-01406"), std::string::npos);
    EXPECT_EQ(conn.rowCount(st), 2u);
    // For a cut value the indicator gives the full length before cutting, 10 for "abcdefghij"; 0
    // means the value arrived whole.
    EXPECT_EQ(ind[0], 10);
    EXPECT_EQ(ind[1], 0);
    EXPECT_EQ(rcode[0], 1406);
    EXPECT_EQ(rcode[1], 0);
    // The length delivered, not the length of the source: 4 in all four cases, since the
    // terminated string gives up one of its 5 bytes.
    EXPECT_EQ(rlen[0], c.dty == SQLT_STR ? size - 1 : size);
    // The fixed-length type reports its whole place, 4, even for "xy"; the others report the 2
    // characters.
    EXPECT_EQ(rlen[1], c.dty == SQLT_AFC ? size : 2);
    EXPECT_EQ(std::memcmp(buf.data(), c.row0, static_cast<size_t>(size)), 0);
    // The second row starts size bytes in, whatever the first one held: the define's size is the
    // distance between rows.
    const std::string row1(reinterpret_cast<char*>(buf.data()) + size, 2);
    EXPECT_EQ(row1, "xy");
    for (size_t i = 2 * static_cast<size_t>(size); i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << i;
    EXPECT_EQ(conn.fetch(st, 2), OCI_NO_DATA);
    EXPECT_EQ(conn.rowCount(st), 2u);
  }
}

TEST_F(OciFixture, TextThatIsNoNumberFailsANumericFetch) {
  // The generated S values are 'r1' and 'r2', which do not convert to a number.
  Db db(2);
  Conn conn(db.path);
  OCIStmt* st = conn.query("select s from t order by n");
  ASSERT_NE(st, nullptr);
  int32_t n[2] = {7, 7};
  OCIDefine* def = nullptr;
  ASSERT_EQ(conn.define(st, &def, 1, n, 4, SQLT_INT), OCI_SUCCESS);
  EXPECT_EQ(conn.fetch(st, 2), OCI_ERROR);
  EXPECT_EQ(conn.code(), 1722);
  // The starting 7 is still there, so the failed conversion wrote nothing to the place.
  EXPECT_EQ(n[0], 7);
}

// ---- Describe and attribute widths -------------------------------------

TEST_F(OciFixture, AttributesAreWrittenInTheirOwnWidth) {
  Db db(1);
  Conn conn(db.path);
  OCIStmt* st = conn.newStmt();
  ASSERT_EQ(conn.prepare(st, "select n, s, p from t"), OCI_SUCCESS);
  // A non-zero start proves that the 0 below was written by the call.
  ub4 count = 77;
  EXPECT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, conn.err), OCI_SUCCESS);
  EXPECT_EQ(count, 0u);  // before execution
  ASSERT_EQ(conn.execute(st), OCI_SUCCESS);

  struct Case {
    const char* what;
    const void* handle;
    ub4 htype;
    ub4 attr;
    ub4 width;
    int64_t value;
  };
  void* pN = nullptr;
  void* pS = nullptr;
  void* pP = nullptr;
  // The positions follow the select list n, s, p and count from 1.
  ASSERT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, conn.err, &pN, 1), OCI_SUCCESS);
  ASSERT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, conn.err, &pS, 2), OCI_SUCCESS);
  ASSERT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, conn.err, &pP, 3), OCI_SUCCESS);
  const Case cases[] = {
      {"param count", st, OCI_HTYPE_STMT, OCI_ATTR_PARAM_COUNT, 4, 3},
      {"row count", st, OCI_HTYPE_STMT, OCI_ATTR_ROW_COUNT, 4, 0},
      {"text type", pS, OCI_DTYPE_PARAM, OCI_ATTR_DATA_TYPE, 2, SQLT_CHR},
      {"text size", pS, OCI_DTYPE_PARAM, OCI_ATTR_DATA_SIZE, 2, 10},
      {"text nullable", pS, OCI_DTYPE_PARAM, OCI_ATTR_IS_NULL, 1, 1},
      {"not null", pN, OCI_DTYPE_PARAM, OCI_ATTR_IS_NULL, 1, 0},
      {"number type", pP, OCI_DTYPE_PARAM, OCI_ATTR_DATA_TYPE, 2, SQLT_NUM},
      {"number size", pP, OCI_DTYPE_PARAM, OCI_ATTR_DATA_SIZE, 2, 22},
      {"precision", pP, OCI_DTYPE_PARAM, OCI_ATTR_PRECISION, 2, 7},
      {"scale", pP, OCI_DTYPE_PARAM, OCI_ATTR_SCALE, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char buf[8];
    // All bits set, so that a value written too wide shows in the bytes past its width.
    std::memset(buf, 0xFF, sizeof buf);
    ub4 size = 0;
    ASSERT_EQ(OCIAttrGet(c.handle, c.htype, buf, &size, c.attr, conn.err), OCI_SUCCESS);
    EXPECT_EQ(size, c.width);
    for (ub4 i = c.width; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0xFF) << "byte " << i;
    // Must start at zero, since only width bytes are copied in and the rest keep this value.
    int64_t got = 0;
    std::memcpy(&got, buf, c.width);  // little-endian: the low-order bytes
    // Scale is a signed byte. A negative one copied into the zeroed field would read as a large
    // positive number, so it is taken again with its sign.
    if (c.width == 1 && c.attr == OCI_ATTR_SCALE) got = static_cast<sb1>(buf[0]);
    EXPECT_EQ(got, c.value);
  }
  // The name: a pointer and its length, not NUL-terminated.
  unsigned char buf[16];
  std::memset(buf, 0xFF, sizeof buf);
  ub4 len = 0;
  ASSERT_EQ(OCIAttrGet(pS, OCI_DTYPE_PARAM, buf, &len, OCI_ATTR_NAME, conn.err), OCI_SUCCESS);
  // The call stores the pointer itself, not the characters, so only the bytes of one pointer may
  // change; the length comes back separately in len.
  for (size_t i = sizeof(text*); i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0xFF);
  text* name = nullptr;
  std::memcpy(&name, buf, sizeof name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name), len), "s");
  // Attributes a handle does not have, and positions out of range.
  ub4 x = 0;
  // A user name belongs to a session handle. The statement is live and of the stated type, so the
  // answer is the error 24315 and not OCI_INVALID_HANDLE.
  EXPECT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &x, nullptr, OCI_ATTR_USERNAME, conn.err), OCI_ERROR);
  EXPECT_EQ(conn.code(), 24315);
  // The two positions just outside 1 to 3, the range for three columns.
  for (ub4 pos : {0u, 4u}) {
    void* p = nullptr;
    EXPECT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, conn.err, &p, pos), OCI_ERROR);
    EXPECT_EQ(conn.code(), 24334);
  }
  // The same descriptor for the same position; a new execution replaces them.
  void* again = nullptr;
  ASSERT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, conn.err, &again, 2), OCI_SUCCESS);
  EXPECT_EQ(again, pS);
  // The execution replaces the result and with it the descriptors, so pS now serves only as an
  // address to look up. The call below must refuse it without reading the old descriptor.
  ASSERT_EQ(conn.execute(st), OCI_SUCCESS);
  ub2 type = 0;
  EXPECT_EQ(OCIAttrGet(pS, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, conn.err),
            OCI_INVALID_HANDLE);
}

// ---- Handles ------------------------------------------------------------

TEST_F(OciFixture, BadHandlesAreRefusedWithoutBeingTouched) {
  Db db(1);
  Conn conn(db.path);
  // Made before `freed` is released and nothing allocated after: a freed
  // address taken again by a new statement would be that statement.
  OCIStmt* ready = conn.query("select 1");
  OCIStmt* freed = conn.newStmt();
  ASSERT_EQ(OCIHandleFree(freed, OCI_HTYPE_STMT), OCI_SUCCESS);
  int junk = 0;
  // The address of a single int. A check that read a type field through the pointer would be
  // reading memory that is no handle; the library has to recognise its handles by address.
  OCIStmt* garbage = reinterpret_cast<OCIStmt*>(&junk);
  // A live handle of another type, so finding the address is not enough and the type must be
  // compared too.
  OCIStmt* wrongType = reinterpret_cast<OCIStmt*>(conn.svc);
  struct Case {
    const char* what;
    OCIStmt* st;
  } cases[] = {{"null", nullptr}, {"freed", freed}, {"garbage", garbage}, {"wrong type", wrongType}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t v = 0;
    OCIDefine* def = nullptr;
    ub4 n = 0;
    void* p = nullptr;
    EXPECT_EQ(conn.prepare(c.st, "select 1"), OCI_INVALID_HANDLE);
    EXPECT_EQ(conn.execute(c.st), OCI_INVALID_HANDLE);
    EXPECT_EQ(conn.define(c.st, &def, 1, &v, 4, SQLT_INT), OCI_INVALID_HANDLE);
    EXPECT_EQ(conn.fetch(c.st, 1), OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIAttrGet(c.st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, conn.err), OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIParamGet(c.st, OCI_HTYPE_STMT, conn.err, &p, 1), OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIHandleFree(c.st, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
    // In the wrong-type case the pointer really is the service context, which would be accepted
    // here. The error handle takes its place to keep the argument wrong.
    OCISvcCtx* badSvc = c.st == wrongType ? reinterpret_cast<OCISvcCtx*>(conn.err)
                                          : reinterpret_cast<OCISvcCtx*>(c.st);
    // The statement is good, so the refusal can only come from the service context.
    EXPECT_EQ(OCIStmtExecute(badSvc, ready, conn.err, 0,
                             0, nullptr, nullptr, OCI_DEFAULT),
              OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIErrorGet(c.st, 1, nullptr, nullptr, nullptr, 0, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIHandleAlloc(c.st, reinterpret_cast<void**>(&p), OCI_HTYPE_STMT, 0, nullptr),
              OCI_INVALID_HANDLE);
    EXPECT_EQ(p, nullptr);
  }
  // An error handle that is not one makes the call refuse too.
  OCIStmt* st = conn.newStmt();
  // Here the statement is live, which leaves the error handle as the reason for the refusal.
  EXPECT_EQ(OCIStmtPrepare(st, reinterpret_cast<OCIError*>(garbage), reinterpret_cast<const OraText*>("x"),
                           1, OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_INVALID_HANDLE);
  // Types that cannot be allocated; an environment that frees all it holds.
  void* h = &junk;
  // Defines are made by OCIDefineByPos, not allocated by callers. h starts non-null, so the null
  // checked below shows that the refusing call cleared it.
  EXPECT_EQ(OCIHandleAlloc(conn.env, &h, OCI_HTYPE_DEFINE, 0, nullptr), OCI_INVALID_HANDLE);
  EXPECT_EQ(h, nullptr);
  OCIEnv* env2 = nullptr;
  ASSERT_EQ(OCIEnvInit(&env2, OCI_DEFAULT, 0, nullptr), OCI_SUCCESS);
  OCIError* err2 = nullptr;
  ASSERT_EQ(OCIHandleAlloc(env2, reinterpret_cast<void**>(&err2), OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
  ASSERT_EQ(OCIHandleFree(env2, OCI_HTYPE_ENV), OCI_SUCCESS);
  // err2 was not freed by itself; it went with env2, so its address is no longer a live handle.
  EXPECT_EQ(OCIHandleFree(err2, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);
  EXPECT_EQ(OCIEnvInit(nullptr, OCI_DEFAULT, 0, nullptr), OCI_INVALID_HANDLE);
  auto fakeAlloc = [](void*, size_t) -> void* { return nullptr; };
  // Allocation functions supplied by the caller are not accepted; the call says so instead of
  // ignoring them.
  EXPECT_EQ(OCIInitialize(OCI_DEFAULT, nullptr, fakeAlloc, nullptr, nullptr), OCI_ERROR);
}

TEST_F(OciFixture, DefineNeverFollowsTheHandleItFindsInItsSlot) {
  Db db(3);
  Conn conn(db.path);
  OCIDefine* shared[1] = {nullptr};  // one slot, as the access layer shares them
  int32_t a[3], b[3];
  OCIStmt* first = conn.query("select n from t order by n");
  ASSERT_EQ(conn.define(first, &shared[0], 1, a, 4, SQLT_INT), OCI_SUCCESS);
  OCIDefine* firstDef = shared[0];
  OCIStmt* second = conn.query("select n from t order by n desc");
  // The slot now holds the define of the first statement. Reusing it would bind b to the wrong
  // statement, so the second one must get its own.
  ASSERT_EQ(conn.define(second, &shared[0], 1, b, 4, SQLT_INT), OCI_SUCCESS);  // another's handle
  EXPECT_NE(shared[0], firstDef);
  OCIDefine* secondDef = shared[0];
  ASSERT_EQ(OCIHandleFree(first, OCI_HTYPE_STMT), OCI_SUCCESS);
  shared[0] = firstDef;  // a released statement's define
  ASSERT_EQ(conn.define(second, &shared[0], 1, b, 4, SQLT_INT), OCI_SUCCESS);
  EXPECT_EQ(shared[0], secondDef);  // the statement's own define at that position
  ASSERT_EQ(conn.define(second, &shared[0], 1, b, 4, SQLT_INT), OCI_SUCCESS);
  EXPECT_EQ(shared[0], secondDef);
  // Points into an int array, so following it as a handle would read row data.
  shared[0] = reinterpret_cast<OCIDefine*>(a);  // plain garbage
  ASSERT_EQ(conn.define(second, &shared[0], 1, b, 4, SQLT_INT), OCI_SUCCESS);
  // The rows come in descending order, 3, 2, 1, and land in b, which shows that the define in use
  // belongs to the second statement.
  EXPECT_EQ(conn.fetch(second, 3), OCI_SUCCESS);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[2], 1);
  // Defines that cannot be made.
  struct Case {
    ub4 pos;
    void* buf;
    sb4 size;
    ub2 dty;
    sb4 code;
  } bad[] = {{0, b, 4, SQLT_INT, 1007},  {2, b, 4, SQLT_INT, 1007},        {1, b, 3, SQLT_INT, 932},
             {1, b, 4, SQLT_RID, 932},   {1, nullptr, 4, SQLT_INT, 1009}};
  // The select list has one column, so positions 0 and 2 are both out of range (1007). Three bytes
  // cannot hold the integer asked for and SQLT_RID is not supported (932), and a null buffer gives
  // 1009.
  for (const Case& c : bad) {
    OCIDefine* d = nullptr;
    EXPECT_EQ(conn.define(second, &d, c.pos, c.buf, c.size, c.dty), OCI_ERROR);
    EXPECT_EQ(conn.code(), c.code);
  }
}

// ---- Sessions, passwords and error records -----------------------------

TEST_F(OciFixture, FailedAttachIsReportedAgainBySessionBegin) {
  testutil::TempDir dir;
  const std::string secret = "pw-9f3k2";
  // No file is made at this path, so the attach in the constructor fails and the begin after it
  // fails too.
  Conn conn(dir.file("missing.db"), "scott", secret);
  EXPECT_EQ(conn.attachRc, OCI_ERROR);
  EXPECT_EQ(conn.beginRc, OCI_ERROR);
  // The password is wiped by a begin that fails just as by one that succeeds.
  EXPECT_TRUE(static_cast<OCISession*>(conn.ses)->password.empty());
  // Begin again, to read its record (the constructor made calls after it).
  EXPECT_EQ(OCISessionBegin(conn.svc, conn.err, conn.ses, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(conn.code(), 12154);
  const std::string msg = conn.message();
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(msg.rfind("ORA-12154: ", 0), 0u) << msg;
  EXPECT_EQ(msg.find(secret), std::string::npos);
  OCIStmt* st = conn.newStmt();
  // Preparing needs no session; the lack of one shows only at execution, as 1012.
  ASSERT_EQ(conn.prepare(st, "select 1"), OCI_SUCCESS);
  EXPECT_EQ(conn.execute(st), OCI_ERROR);
  EXPECT_EQ(conn.code(), 1012);
}

TEST_F(OciFixture, PasswordLivesOnlyUntilTheSessionBegins) {
  Db db(1);
  Conn conn(db.path);
  ASSERT_EQ(conn.beginRc, OCI_SUCCESS);
  EXPECT_TRUE(conn.ses->password.empty());
  EXPECT_EQ(conn.ses->username, "scott");
  // A second begin on the same session is refused; ending twice too.
  EXPECT_EQ(OCISessionBegin(conn.svc, conn.err, conn.ses, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(conn.code(), 24313);
  EXPECT_EQ(OCISessionEnd(conn.svc, conn.err, conn.ses, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(OCISessionEnd(conn.svc, conn.err, conn.ses, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(conn.code(), 1012);
  // A password set and never used is wiped with the handle (no leak, no copy).
  OCISession* other = nullptr;
  ASSERT_EQ(OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&other), OCI_HTYPE_SESSION, 0, nullptr),
            OCI_SUCCESS);
  char pw[] = "hunter2";
  // Seven characters, without the NUL of the array.
  ASSERT_EQ(OCIAttrSet(other, OCI_HTYPE_SESSION, pw, 7, OCI_ATTR_PASSWORD, conn.err), OCI_SUCCESS);
  EXPECT_EQ(other->password, "hunter2");
  // Null with a non-zero size is refused before the old text is wiped or replaced, so the session
  // still holds the first password when it is freed below.
  EXPECT_EQ(OCIAttrSet(other, OCI_HTYPE_SESSION, nullptr, 3, OCI_ATTR_PASSWORD, conn.err), OCI_ERROR);
  EXPECT_EQ(OCIHandleFree(other, OCI_HTYPE_SESSION), OCI_SUCCESS);
}

TEST_F(OciFixture, DetachEndsSessionsAndFreedServersAreForgotten) {
  Db db(1);
  Conn conn(db.path);
  ASSERT_EQ(conn.beginRc, OCI_SUCCESS);
  OCIStmt* st = conn.query("select n from t");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(OCIServerDetach(conn.srv, conn.err, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(OCIServerDetach(conn.srv, conn.err, OCI_DEFAULT), OCI_ERROR);
  // The statement ran before the detach and is still a live handle, but the session it needs has
  // ended with the server connection.
  EXPECT_EQ(conn.execute(st), OCI_ERROR);
  EXPECT_EQ(conn.code(), 1012);
  // The server is attached again and then freed: the service context's
  // reference must not follow it.
  ASSERT_EQ(OCIServerAttach(conn.srv, conn.err, reinterpret_cast<const OraText*>(db.path.data()),
                            static_cast<sb4>(db.path.size()), OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIHandleFree(conn.srv, OCI_HTYPE_SERVER), OCI_SUCCESS);
  // The reference in the service context was cleared when the server was freed, so the call
  // reports a missing server, 24324, instead of using the old address.
  EXPECT_EQ(OCISessionBegin(conn.svc, conn.err, conn.ses, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(conn.code(), 24324);
}

TEST_F(OciFixture, ErrorRecordIsTheLatestCallsAndIsCutToTheBuffer) {
  Db db(1);
  Conn conn(db.path);
  OCIStmt* st = conn.newStmt();
  // Prepare accepts the text although neither name exists; the error comes at execution.
  ASSERT_EQ(conn.prepare(st, "select nothing from nowhere"), OCI_SUCCESS);
  ASSERT_EQ(conn.execute(st), OCI_ERROR);
  const std::string whole = conn.message();
  // Long enough for sizes 1, 2 and 10 to really cut the text.
  ASSERT_GT(whole.size(), 12u);
  EXPECT_EQ(whole.rfind("ORA-", 0), 0u);
  struct Case {
    ub4 bufsiz;
  } cases[] = {{1}, {2}, {10}, {static_cast<ub4>(whole.size() + 1)}};
  for (const Case& c : cases) {
    unsigned char buf[600];
    std::memset(buf, 0xEE, sizeof buf);
    sb4 code = 0;
    ASSERT_EQ(OCIErrorGet(conn.err, 1, nullptr, &code, buf, c.bufsiz, OCI_HTYPE_ERROR), OCI_SUCCESS);
    EXPECT_NE(code, 0);
    // One byte of the buffer goes to the NUL: size 1 gives an empty string, size 10 the first nine
    // characters, and the last case the whole text.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), whole.substr(0, c.bufsiz - 1));
    for (size_t i = c.bufsiz; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xEE) << c.bufsiz << ":" << i;
  }
  sb4 code = 0;
  // There is at most one record, so number 2 does not exist even right after an error.
  EXPECT_EQ(OCIErrorGet(conn.err, 2, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR), OCI_NO_DATA);
  EXPECT_EQ(OCIErrorGet(conn.env, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ENV), OCI_NO_DATA);
  // The environment is live, but the type given with it does not match. The line above states the
  // right type and is told that there is no record.
  EXPECT_EQ(OCIErrorGet(conn.env, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);
  // A successful call with the handle leaves no record.
  ASSERT_EQ(conn.prepare(st, "select n from t"), OCI_SUCCESS);
  EXPECT_EQ(OCIErrorGet(conn.err, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR), OCI_NO_DATA);
}

// ---- Fault hook ----------------------------------------------------------

TEST_F(OciFixture, FaultHookAnswersTheNthCall) {
  Db db(120);
  Conn conn(db.path);
  OCIStmt* st = conn.query("select n from t order by n");
  ASSERT_NE(st, nullptr);
  int32_t n[50];
  OCIDefine* def = nullptr;
  ASSERT_EQ(conn.define(st, &def, 1, n, 4, SQLT_INT), OCI_SUCCESS);

  // Also sets the call counts to zero, so the figures checked below start here and leave out the
  // calls made while connecting.
  ociFaultClear();
  // The arguments are the call's name, which call from now on is hit, the status to answer, and
  // whether the fault stays on after that.
  ociFaultArm("OCIStmtFetch2", 2, OCI_ERROR, 0);
  EXPECT_EQ(conn.fetch(st, 50), OCI_SUCCESS);
  EXPECT_EQ(conn.fetch(st, 50), OCI_ERROR);  // the 2nd: nothing done
  EXPECT_EQ(conn.message(), "ORA-20000: injected fault");
  EXPECT_EQ(conn.rowCount(st), 50u);
  EXPECT_EQ(conn.fetch(st, 50), OCI_SUCCESS);  // not sticky
  // The failed call consumed no rows: the batch after it starts at 51, directly behind the first
  // one.
  EXPECT_EQ(n[0], 51);
  EXPECT_EQ(ociFaultFired(), 1);
  // The injected call is counted along with the two real ones.
  EXPECT_EQ(ociFaultCalls("OCIStmtFetch2"), 3);
  // The count comes from the one rowCount() above, and the next one from message(): the helpers go
  // through the same library calls and are counted too.
  EXPECT_EQ(ociFaultCalls("OCIAttrGet"), 1);
  EXPECT_EQ(ociFaultCalls("OCIErrorGet"), 1);
  EXPECT_EQ(ociFaultCalls("NoSuchCall"), 0);

  // Sticky, with a status that is not an error: still nothing done.
  ociFaultArm("OCIStmtFetch2", 1, OCI_INVALID_HANDLE, 1);
  EXPECT_EQ(conn.fetch(st, 50), OCI_INVALID_HANDLE);
  EXPECT_EQ(conn.fetch(st, 50), OCI_INVALID_HANDLE);
  EXPECT_EQ(conn.rowCount(st), 100u);
  // Arming starts the fired count anew: these are the two sticky answers, without the one from the
  // first fault.
  EXPECT_EQ(ociFaultFired(), 2);

  // A warning: the work is done, then the warning is answered.
  ociFaultArm("OCIStmtFetch2", 1, OCI_SUCCESS_WITH_INFO, 0);
  // The last 20 rows are delivered here. By itself the fetch would answer OCI_NO_DATA for a short
  // batch; the injected warning takes its place.
  EXPECT_EQ(conn.fetch(st, 50), OCI_SUCCESS_WITH_INFO);
  EXPECT_EQ(conn.code(), 24347);
  EXPECT_EQ(conn.rowCount(st), 120u);
  EXPECT_EQ(conn.fetch(st, 50), OCI_NO_DATA);

  ociFaultClear();
  EXPECT_EQ(ociFaultCalls("OCIStmtFetch2"), 0);
  EXPECT_EQ(conn.fetch(st, 50), OCI_NO_DATA);
}

TEST_F(OciFixture, InjectedWarningAtSessionBeginStillBeginsIt) {
  Db db(2);
  // Armed before the connection is made, because the constructor is what calls OCISessionBegin.
  ociFaultArm("OCISessionBegin", 1, OCI_SUCCESS_WITH_INFO, 0);
  Conn conn(db.path);
  EXPECT_EQ(conn.beginRc, OCI_SUCCESS_WITH_INFO);
  ociFaultClear();
  EXPECT_NE(conn.query("select n from t"), nullptr);

  ociFaultArm("OCIHandleAlloc", 1, OCI_ERROR, 0);
  // Any non-null value does: the failed allocation must replace it with null, so that a caller
  // does not go on with a stale pointer.
  OCIStmt* st = reinterpret_cast<OCIStmt*>(&conn);
  EXPECT_EQ(OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr), OCI_ERROR);
  EXPECT_EQ(st, nullptr);
}

// ---- Memory -------------------------------------------------------------

TEST_F(OciFixture, LongResultWalksInBoundedMemory) {
  testutil::TempDir dir;
  const std::string path = dir.file("empty.db");
  testutil::makeSqliteDb(path, "CREATE TABLE one(x INTEGER);");
  Conn conn(path);
  ASSERT_EQ(conn.beginRc, OCI_SUCCESS);
  const ub4 total = 1000000;
  OCIStmt* st = conn.query(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) "
      "SELECT x, 'row ' || x FROM c");
  ASSERT_NE(st, nullptr) << conn.message();
  static int32_t n[50];
  // The longest text, "row 1000000", has 11 characters and fits with its NUL, so no fetch is
  // turned into a truncation warning that would end the loop.
  static char s[50][24];
  sb2 ind[50];
  OCIDefine* defs[2] = {nullptr, nullptr};
  ASSERT_EQ(conn.define(st, &defs[0], 1, n, 4, SQLT_INT, ind), OCI_SUCCESS);
  ASSERT_EQ(conn.define(st, &defs[1], 2, s, 24, SQLT_STR, ind), OCI_SUCCESS);
  // Counting starts after execute and define, so the peak measures what the walk itself adds.
  gLive = gPeak = 0;
  gTrack = true;
  sword rc;
  ub4 batches = 0;
  while ((rc = conn.fetch(st, 50)) == OCI_SUCCESS) ++batches;
  // Switched off before the checks, whose own allocations would otherwise be counted.
  gTrack = false;
  EXPECT_EQ(rc, OCI_NO_DATA);
  // 1000000 / 50 = 20000 full batches. The last of them still answers OCI_SUCCESS, and one more
  // fetch, with no rows, ends the loop.
  EXPECT_EQ(batches, total / 50);
  EXPECT_EQ(conn.rowCount(st), total);
  // The final fetch delivers nothing and leaves the array alone, so the last full batch is still
  // in it.
  EXPECT_EQ(n[49], 1000000);
  // The limit is 1 MiB. A million integers alone would take about 4 MB, so a library that
  // collected the result would exceed it.
  EXPECT_LT(gPeak, 1L << 20) << "bytes held by the walk";
}

// Every status of one whole run, and the codes of its errors; fixed
// arrays, so that recording them allocates nothing.
struct RunLog {
  // A run records 25 statuses, well within the 64 places; note() drops any beyond that instead of
  // writing past the end.
  sword rc[64];
  int n = 0;
  sb4 codes[64];
  int nCodes = 0;
};

// One whole run as the access layer makes it.
void wholeRun(const std::string& path, RunLog& log) {
  // Carries on after every failure, as a careless caller would. Each handle starts null and stays
  // so when its allocation fails, so the later calls have to cope with null handles.
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* ses = nullptr;
  OCIStmt* st = nullptr;
  auto note = [&](sword rc) {
    if (log.n < 64) log.rc[log.n++] = rc;
    sb4 c = 0;
    // The code is read at once, because the next call with err replaces the record. When err
    // itself could not be allocated, OCIErrorGet refuses the null handle and no code is noted. A
    // null buffer of size 0 is enough to get the number.
    if (rc == OCI_ERROR && OCIErrorGet(err, 1, nullptr, &c, nullptr, 0, OCI_HTYPE_ERROR) == OCI_SUCCESS &&
        log.nCodes < 64)
      log.codes[log.nCodes++] = c;
  };
  note(OCIEnvInit(&env, OCI_DEFAULT, 0, nullptr));
  note(OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr));
  note(OCIHandleAlloc(env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr));
  note(OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr));
  note(OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(path.data()),
                       static_cast<sb4>(path.size()), OCI_DEFAULT));
  note(OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err));
  note(OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr));
  note(OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("scott"), 5, OCI_ATTR_USERNAME, err));
  note(OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("tiger"), 5, OCI_ATTR_PASSWORD, err));
  note(OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT));
  note(OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err));
  note(OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr));
  const char* sql = "select n, s from t order by n";
  note(OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql), static_cast<ub4>(std::strlen(sql)),
                      OCI_NTV_SYNTAX, OCI_DEFAULT));
  note(OCIStmtExecute(svc, st, err, 0, 0, nullptr, nullptr, OCI_DEFAULT));
  void* param = nullptr;
  note(OCIParamGet(st, OCI_HTYPE_STMT, err, &param, 2));
  text* name = nullptr;
  ub4 len = 0;
  // param is still null when OCIParamGet failed; the call then has to answer OCI_INVALID_HANDLE.
  note(OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, err));
  static float n[50];
  static char s[50][11];
  static sb2 ind[50];
  // Being static, the slots still hold the defines of the previous run, whose environment is gone.
  // OCIDefineByPos meets such stale handles in every run after the first and must not follow them.
  static OCIDefine* defs[2];
  note(OCIDefineByPos(st, &defs[0], err, 1, n, 4, SQLT_FLT, ind, nullptr, nullptr, OCI_DEFAULT));
  note(OCIDefineByPos(st, &defs[1], err, 2, s, 11, SQLT_STR, ind, nullptr, nullptr, OCI_DEFAULT));
  // The table has 60 rows: the first fetch fills 50, the second delivers 10 with OCI_NO_DATA, and
  // the third finds nothing.
  for (int i = 0; i < 3; ++i) note(OCIStmtFetch2(st, err, 50, OCI_FETCH_NEXT, 0, OCI_DEFAULT));
  note(OCIHandleFree(st, OCI_HTYPE_STMT));
  note(OCISessionEnd(svc, err, ses, OCI_DEFAULT));
  note(OCIServerDetach(srv, err, OCI_DEFAULT));
  note(OCIHandleFree(env, OCI_HTYPE_ENV));
}

TEST_F(OciFixture, AllocationFailuresBecomeErrorsNeverCrashes) {
  Db db(60);
  RunLog clean;
  wholeRun(db.path, clean);
  // The run without faults must be clean, or the sweep would prove nothing. OCI_NO_DATA is allowed
  // for the fetches at the end of the result.
  for (int i = 0; i < clean.n; ++i) ASSERT_TRUE(clean.rc[i] == OCI_SUCCESS || clean.rc[i] == OCI_NO_DATA) << i;
  bool sawOutOfMemory = false;
  const long swept = fault::sweep([&](long nth) {
    RunLog log;
    // Not sticky: one allocation fails and the ones after it succeed, so the library also has to
    // recover within the same run.
    gNewHook.arm(nth, false);
    wholeRun(db.path, log);
    const bool fired = gNewHook.fired > 0;
    // Disarmed before the checks, since a fault that has not fired yet could otherwise hit an
    // allocation made by the test itself.
    gNewHook.arm(0, false);
    for (int i = 0; i < log.n; ++i) {
      const sword rc = log.rc[i];
      EXPECT_TRUE(rc == OCI_SUCCESS || rc == OCI_NO_DATA || rc == OCI_ERROR || rc == OCI_INVALID_HANDLE)
          << "allocation " << nth << ", call " << i << ": " << rc;
    }
    // 4030 is wanted from the sweep as a whole, not from each run: a failure while the environment
    // or the error handle is being made leaves no record to read.
    for (int i = 0; i < log.nCodes; ++i) sawOutOfMemory = sawOutOfMemory || log.codes[i] == 4030;
    return fired && !HasFailure();  // a run without the failure swept the last site
  }, 100000);
  EXPECT_GT(swept, 10);
  EXPECT_TRUE(sawOutOfMemory);
}

}  // namespace

namespace {

// ---- OCIDescribeAny -------------------------------------------------------

// A name as the dictionary reports it: a table there, one nowhere, a view
// over a dropped table; then the calls' own checks.
TEST_F(OciFixture, DescribeAnyTellsThereFromMissing) {
  // The view is made while its table exists and the table is dropped afterwards, which leaves a
  // view that is present but cannot be resolved.
  Db db(1,
        "CREATE TABLE gone (a NUMBER); CREATE VIEW orphan AS SELECT a FROM gone;"
        " DROP TABLE gone;");
  Conn conn(db.path);
  ASSERT_EQ(conn.beginRc, OCI_SUCCESS) << conn.message();
  OCIDescribe* dsc = nullptr;
  ASSERT_EQ(OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&dsc), OCI_HTYPE_DESCRIBE, 0,
                           nullptr),
            OCI_SUCCESS);
  // Describes with dsc unless another handle is given. dsc is captured by reference, so the last
  // check passes the address of the freed handle.
  auto describe = [&](const std::string& name, ub1 objptrType = OCI_OTYPE_NAME,
                      OCIDescribe* handle = nullptr) {
    return OCIDescribeAny(conn.svc, conn.err, const_cast<char*>(name.data()),
                          static_cast<ub4>(name.size()), objptrType, OCI_DEFAULT, OCI_PTYPE_UNK,
                          handle != nullptr ? handle : dsc);
  };
  // The table was created as t but is found only as T: names are reported in upper case and
  // compared exactly. A view whose table is gone gives 4063, which sets it apart from a name that
  // is not there, 4043.
  struct Case {
    const char* name;
    sword status;
    const char* message;  // the record after the call; "" for none
  } cases[] = {
      {"T", OCI_SUCCESS, ""},
      {"t", OCI_ERROR, "ORA-04043: object does not exist (t)"},
      {"NOWHERE", OCI_ERROR, "ORA-04043: object does not exist (NOWHERE)"},
      {"ORPHAN", OCI_ERROR, "ORA-04063: table or view has errors (no such table: main.gone)"},
      {"GONE", OCI_ERROR, "ORA-04043: object does not exist (GONE)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(c.name), c.status);
    EXPECT_EQ(conn.message(), c.message);
  }
  EXPECT_EQ(describe("T", 99), OCI_ERROR);
  EXPECT_EQ(conn.message(), "ORA-24300: bad value for mode");
  // A live handle of the wrong type, so it is refused by its type and not for being unknown.
  EXPECT_EQ(describe("T", OCI_OTYPE_NAME, reinterpret_cast<OCIDescribe*>(conn.err)),
            OCI_INVALID_HANDLE);
  // A null name with a length of 3 counts as a missing parameter, and the handles, which are all
  // good here, are not blamed.
  EXPECT_EQ(OCIDescribeAny(conn.svc, conn.err, nullptr, 3, OCI_OTYPE_NAME, OCI_DEFAULT,
                           OCI_PTYPE_UNK, dsc),
            OCI_ERROR);
  EXPECT_EQ(conn.message(), "ORA-01009: missing mandatory parameter");
  EXPECT_EQ(OCIHandleFree(dsc, OCI_HTYPE_DESCRIBE), OCI_SUCCESS);
  EXPECT_EQ(describe("T"), OCI_INVALID_HANDLE);  // freed
}

}  // namespace
