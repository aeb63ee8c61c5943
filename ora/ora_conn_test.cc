// ora_conn_test.cc - tests of the connection: credentials from the account
// string and from the environment, the refusals that make no OCI call, the
// session's statuses, disconnect and the release of the handles.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <fstream>
#include <sstream>

#include <string>
#include <vector>

#include "ora/ora_test_fixture.h"

namespace oratest {
namespace {

// OCI calls made since the last ociFaultClear, over all seventeen.
int ociCallsMade() {
  int total = 0;
  for (const char *name : ociFaultFunctions) total += ociFaultCalls(name);
  return total;
}

class OraConnTest : public OraTest {
 protected:
  void TearDown() override {
    testutil::setEnv("ORA_UID", nullptr);
    testutil::setEnv("ORA_PWD", nullptr);
    testutil::setEnv("ORA_SID", nullptr);
    OraTest::TearDown();
  }

  // Asserts that a refused connection left everything as it found it: the
  // user and SID buffers, the taken cursor, and no OCI call made.
  void expectRefused(int result, const std::string &userBefore, const std::string &sidBefore,
                     int cursor) {
    EXPECT_EQ(1, result);
    EXPECT_EQ(0, ociCallsMade());
    EXPECT_EQ(userBefore, oraGetUser());
    EXPECT_EQ(sidBefore, oraGetSid());
    EXPECT_EQ(CURSOR_OPEN, oralayer::state[cursor]);
  }
};

// Account strings that are refused: a separator missing, or a part longer
// than its 63-byte buffer.  Nothing is copied, no OCI call is made, the
// cursor table is untouched, and the environment is not consulted.
TEST_F(OraConnTest, MalformedOrOverlongAccountStringsAreRefused) {
  testutil::setEnv("ORA_UID", "envuser");
  testutil::setEnv("ORA_PWD", "envpw");
  testutil::setEnv("ORA_SID", dbPath.c_str());
  const std::string longPart(64, 'x');
  const std::string fits(63, 'x');
  const std::vector<std::string> accounts = {
      "",
      "scott",
      "scott/tiger",
      "scott@" + dbPath + "/tiger",
      longPart + "/tiger@" + dbPath,
      "scott/" + longPart + "@" + dbPath,
      "scott/tiger@" + longPart,
      "scott/tiger@/" + fits,  // the SID part is 64 bytes
  };
  int cursor = oraOpenCursor();
  for (const std::string &account : accounts) {
    SCOPED_TRACE(account);
    ociFaultClear();
    expectRefused(oraGetConnection(account.c_str()), "scott", dbPath, cursor);
  }
}

// Well-formed account strings: where each separator is found, and what each
// buffer then holds.
TEST_F(OraConnTest, AccountStringParts) {
  // A SID that holds both separators: a database file under a folder whose
  // name has an "@".
  std::string oddPath = dir.path() + "/a@b";
  ASSERT_EQ(0, testutil::makeDir(oddPath));
  oddPath += "/x.db";
  testutil::makeSqliteDb(oddPath, "CREATE TABLE t(c VARCHAR2(3));");

  struct Case {
    std::string account;
    int result;
    std::string user;
    std::string sid;
  };
  const std::string fits(63, 'u');
  const std::vector<Case> cases = {
      {"scott/tiger@" + dbPath, 0, "scott", dbPath},
      {"us@er/pa/ss@" + dbPath, 0, "us@er", dbPath},
      {"scott/tiger@" + oddPath, 0, "scott", oddPath},
      {fits + "/" + std::string(63, 'p') + "@" + dbPath, 0, fits, dbPath},
      // Both separators alone: three empty strings; the attach of an empty
      // SID fails, so the session does not begin.
      {"/@", -1, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.account);
    ociFaultClear();
    EXPECT_EQ(c.result, oraGetConnection(c.account.c_str()));
    EXPECT_EQ(c.user, oraGetUser());
    EXPECT_EQ(c.sid, oraGetSid());
    EXPECT_EQ(1, ociFaultCalls("OCISessionBegin"));
  }
}

// Credentials from the environment, read in the order ORA_UID, ORA_PWD,
// ORA_SID, stopping at the first missing or overlong one.
TEST_F(OraConnTest, CredentialsFromTheEnvironment) {
  const std::string longValue(64, 'v');
  struct Case {
    const char *name;
    const char *uid;
    const char *pwd;
    const char *sid;  // "DB" stands for the fixture database
    int result;
    const char *userAfter;  // null: unchanged
  };
  const Case cases[] = {
      {"all set", "envuser", "envpw", "DB", 0, "envuser"},
      {"empty password counts as set", "envuser2", "", "DB", 0, "envuser2"},
      {"no ORA_UID", nullptr, "envpw", "DB", 1, nullptr},
      {"no ORA_PWD", "halfway", nullptr, "DB", 1, "halfway"},
      {"no ORA_SID", "third", "envpw", nullptr, 1, "third"},
      {"overlong ORA_UID", longValue.c_str(), "envpw", "DB", 1, nullptr},
      {"overlong ORA_PWD", "beforelong", longValue.c_str(), "DB", 1, "beforelong"},
      {"overlong ORA_SID", "sidlong", "envpw", longValue.c_str(), 1, "sidlong"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, oraGetConnection(account().c_str()));
    std::string userBefore = oraGetUser();
    testutil::setEnv("ORA_UID", c.uid);
    testutil::setEnv("ORA_PWD", c.pwd);
    testutil::setEnv("ORA_SID", c.sid != nullptr && strcmp(c.sid, "DB") == 0 ? dbPath.c_str()
                                                                        : c.sid);
    ociFaultClear();
    EXPECT_EQ(c.result, oraGetConnection(nullptr));
    EXPECT_EQ(c.userAfter != nullptr ? std::string(c.userAfter) : userBefore, oraGetUser());
    if (c.result == 1) {
      EXPECT_EQ(0, ociCallsMade());
      EXPECT_EQ(dbPath, oraGetSid());
    } else {
      EXPECT_EQ(dbPath, oraGetSid());
    }
  }
}

// Only the status of the session begin decides: OCI_SUCCESS_WITH_INFO is a
// failure too, with its two lines.
TEST_F(OraConnTest, SessionBeginStatuses) {
  struct Case {
    sword status;
    std::string statusLine;  // empty: the line of the fetched error record
  };
  const Case cases[] = {
      {OCI_SUCCESS_WITH_INFO, "Error - OCI_SUCCESS_WITH_INFO\n"},
      {OCI_INVALID_HANDLE, "Error - OCI_INVALID_HANDLE\n"},
      {OCI_ERROR, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    ociFaultArm("OCISessionBegin", 1, c.status, 0);
    oraDebugOn();
    int result = 0;
    std::string err = stderrOf([&] { result = oraGetConnection(account().c_str()); });
    oraDebugOff();
    EXPECT_EQ(-1, result);
    std::string statusLine =
        c.statusLine.empty() ? "Error - " + std::string(oralayer::errorText) + "\n" : c.statusLine;
    EXPECT_EQ(statusLine + "oraGetConnection(): OCISessionBegin error\n", err);
    if (c.status == OCI_ERROR) {
      EXPECT_NE('\0', oralayer::errorText[0]);
    }
    // The handles stay allocated; no session is set.
    EXPECT_NE(nullptr, oralayer::errhp);
    EXPECT_NE(nullptr, oralayer::srvhp);
    EXPECT_NE(nullptr, oralayer::svchp);
    EXPECT_NE(nullptr, oralayer::seshp);
    ociFaultClear();
  }
  EXPECT_EQ(0, oraGetConnection(account().c_str()));
}

// The password reaches no line, no result and no buffer handed out, also
// when the login fails with the switch on.
TEST_F(OraConnTest, PasswordIsNeverShown) {
  const char *secret = "Zq7SecretPw";
  const std::string badSid = dir.file("missing.db");
  oraDebugOn();
  std::string err = stderrOf([&] {
    std::string account = std::string("scott/") + secret + "@" + badSid;
    EXPECT_EQ(-1, oraGetConnection(account.c_str()));
    ociFaultArm("OCISessionBegin", 1, OCI_ERROR, 0);
    account = std::string("scott/") + secret + "@" + dbPath;
    EXPECT_EQ(-1, oraGetConnection(account.c_str()));
    ociFaultClear();
    EXPECT_EQ(0, oraGetConnection(account.c_str()));
    int cursor = oraOpenCursor();
    EXPECT_EQ(-3, oraExecuteQuery(cursor, "%s", "select nothing from nowhere"));
    oraLog(0, "%s %s\n", oraGetUser(), oraGetSid());
  });
  oraDebugOff();
  EXPECT_NE(std::string::npos, err.find("oraGetConnection(): OCISessionBegin error")) << err;
  EXPECT_EQ(std::string::npos, err.find(secret)) << err;
  EXPECT_EQ(nullptr, strstr(oraGetUser(), secret));
  EXPECT_EQ(nullptr, strstr(oraGetSid(), secret));
}

// A secret that this test holds only in masked form (each byte XOR 0x5A),
// so that looking for it finds no copy made by the test itself.
struct MaskedSecret {
  std::string masked;
  // Writes the plain secret into `to` (no NUL).
  void writeTo(char *to) const {
    for (size_t i = 0; i < masked.size(); ++i) to[i] = static_cast<char>(masked[i] ^ 0x5A);
  }
};

// True when the chunk's first `got` bytes hold the secret.
bool holdsSecret(const std::vector<char> &chunk, size_t got, const MaskedSecret &secret) {
  const size_t n = secret.masked.size();
  for (size_t i = 0; i + n <= got; ++i) {
    size_t k = 0;
    while (k < n && static_cast<char>(chunk[i + k] ^ 0x5A) == secret.masked[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

#ifdef _WIN32

// True when the secret occurs in committed writable memory of this process
// (heap, stack, data): what a dump would hold.  The regions come from
// VirtualQuery and are read with ReadProcessMemory, which a guard or
// vanished page only stops; regions larger than 1 GiB are passed over.
bool inProcessMemory(const MaskedSecret &secret) {
  const size_t n = secret.masked.size();
  std::vector<char> chunk(1 << 20);
  bool found = false;
  MEMORY_BASIC_INFORMATION info;
  for (char *region = nullptr;
       !found && VirtualQuery(region, &info, sizeof info) == sizeof info;
       region = static_cast<char *>(info.BaseAddress) + info.RegionSize) {
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE |
                           PAGE_EXECUTE_WRITECOPY;
    if (info.State != MEM_COMMIT || (info.Protect & writable) == 0 ||
        (info.Protect & PAGE_GUARD) != 0 || info.RegionSize > (SIZE_T(1) << 30))
      continue;
    char *const end = static_cast<char *>(info.BaseAddress) + info.RegionSize;
    for (char *at = static_cast<char *>(info.BaseAddress); !found && at < end;) {
      const size_t want = std::min<size_t>(chunk.size(), static_cast<size_t>(end - at));
      SIZE_T got = 0;
      if (!ReadProcessMemory(GetCurrentProcess(), at, chunk.data(), want, &got) || got == 0)
        break;
      found = holdsSecret(chunk, got, secret);
      // The next chunk starts so that a secret across the border is seen.
      at += got > n ? got - n + 1 : got;
    }
  }
  memset(chunk.data(), 0, chunk.size());
  return found;
}

#else

// True when the secret occurs in a readable and writable mapping of this
// process (heap, stack, data): what a core dump would hold.  Memory is
// read through /proc/self/mem, so that bytes a sanitizer has poisoned (a
// freed block) are read too; mappings larger than 1 GiB (a sanitizer's
// shadow) are passed over.
bool inProcessMemory(const MaskedSecret &secret) {
  std::ifstream maps("/proc/self/maps");
  int mem = open("/proc/self/mem", O_RDONLY);
  if (mem < 0) return false;
  const size_t n = secret.masked.size();
  std::vector<char> chunk(1 << 20);
  bool found = false;
  std::string line;
  while (!found && std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    if (line.find("[vvar") != std::string::npos || line.find("[vsyscall]") != std::string::npos)
      continue;
    const unsigned long long begin = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const unsigned long long end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (end - begin > (1ULL << 30)) continue;
    for (unsigned long long at = begin; !found && at < end;) {
      const size_t want = static_cast<size_t>(std::min<unsigned long long>(chunk.size(), end - at));
      const ssize_t got = pread(mem, chunk.data(), want, static_cast<off_t>(at));
      if (got <= 0) break;
      found = holdsSecret(chunk, static_cast<size_t>(got), secret);
      // The next chunk starts so that a secret across the border is seen.
      at += static_cast<size_t>(got) > n ? static_cast<size_t>(got) - n + 1 : static_cast<size_t>(got);
    }
  }
  memset(chunk.data(), 0, chunk.size());
  close(mem);
  return found;
}

#endif

// Once the login attempt is over, whatever its outcome, the password is in
// no memory of the process: not the layer's password buffer, not OCI's
// copy, not a freed block.  A short password (kept inside the string
// object) and a long one (kept in a block of its own), each for a login
// that succeeds, one that fails to attach and one that the session refuses.
TEST_F(OraConnTest, PasswordLeavesMemoryOnceTheLoginIsOver) {
  const std::string missing = dir.file("missing.db");
  for (size_t length : {size_t(12), size_t(40), size_t(63)}) {
    MaskedSecret secret;
    for (size_t i = 0; i < length; ++i)
      secret.masked += static_cast<char>(('A' + (i * 7 + length) % 26) ^ 0x5A);
    struct Case {
      const char *label;
      const std::string *sid;
      bool refuse;
      int result;
    };
    const Case cases[] = {
        {"login", &dbPath, false, 0},
        {"attach fails", &missing, false, -1},
        {"session refused", &dbPath, true, -1},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", length " + std::to_string(length));
      char account[256];
      memset(account, 0, sizeof account);
      memcpy(account, "scott/", 6);
      secret.writeTo(account + 6);
      account[6 + length] = '@';
      memcpy(account + 7 + length, c.sid->c_str(), c.sid->size());
      if (c.refuse) ociFaultArm("OCISessionBegin", 1, OCI_ERROR, 0);
      EXPECT_EQ(c.result, oraGetConnection(account));
      ociFaultClear();
      SecureZeroMemory(account, sizeof account);  // the caller's own copy, as the driver does
      EXPECT_FALSE(inProcessMemory(secret));
    }
  }
}

// Disconnect closes every taken cursor, ends the session and releases the
// handles once; what a second disconnect or a failing session end does.
TEST_F(OraConnTest, DisconnectClosesCursorsAndReleasesHandlesOnce) {
  int described = openAndRun("select c, v from two");
  int open = oraOpenCursor();
  ASSERT_EQ(0, described);
  ASSERT_EQ(1, open);
  EXPECT_GT(liveBlocks(), 0);

  // A failing session end: the cursors are closed all the same, the
  // handles are kept.
  ociFaultArm("OCISessionEnd", 1, OCI_ERROR, 0);
  EXPECT_EQ(-1, oraDisconnect());
  EXPECT_EQ(CURSOR_FREE, oralayer::state[described]);
  EXPECT_EQ(CURSOR_FREE, oralayer::state[open]);
  EXPECT_EQ(0, liveBlocks());
  EXPECT_NE(nullptr, oralayer::srvhp);
  EXPECT_NE(nullptr, oralayer::errhp);
  ociFaultClear();

  EXPECT_EQ(0, oraDisconnect());
  EXPECT_EQ(1, ociFaultCalls("OCISessionEnd"));
  EXPECT_EQ(1, ociFaultCalls("OCIServerDetach"));
  // Server, service context and error handle; the statements were released
  // by the closes before the failed attempt.
  EXPECT_EQ(3, ociFaultCalls("OCIHandleFree"));
  EXPECT_EQ(nullptr, oralayer::srvhp);
  EXPECT_EQ(nullptr, oralayer::svchp);
  EXPECT_EQ(nullptr, oralayer::errhp);

  // Nothing is released twice: a second disconnect finds no session, and
  // oraFreeHandles without a server handle gives 0.
  ociFaultClear();
  EXPECT_EQ(-1, oraDisconnect());
  EXPECT_EQ(0, oraFreeHandles());
  EXPECT_EQ(0, ociFaultCalls("OCIHandleFree"));
  EXPECT_EQ(0, ociFaultCalls("OCIServerDetach"));
}

// A failing release of the server handle becomes oraFreeHandles' result;
// the other releases still run, and the disconnect gives 0 all the same.
TEST_F(OraConnTest, ServerReleaseFailure) {
  ociFaultClear();
  ociFaultArm("OCIHandleFree", 1, OCI_INVALID_HANDLE, 0);
  oraDebugOn();
  int result = 0;
  EXPECT_EQ("Error - OCI_INVALID_HANDLE\n", stderrOf([&] { result = oraDisconnect(); }));
  oraDebugOff();
  EXPECT_EQ(0, result);
  EXPECT_EQ(3, ociFaultCalls("OCIHandleFree"));
}

// A second connection first releases what the first left: its cursors are
// closed (records, buffers and statement handles given back), its session
// ended and its handles released; the table is then reset.
TEST_F(OraConnTest, SecondConnectionReleasesTheFirst) {
  openAndRun("select c, v from two");
  openAndRun("select i from n");
  ASSERT_EQ(1, oraNext(1));
  ociFaultClear();
  ASSERT_EQ(0, oraGetConnection(account().c_str()));
  EXPECT_EQ(0, liveBlocks());
  EXPECT_EQ(1, ociFaultCalls("OCISessionEnd"));
  // Two statements, server, service context, error, session, environment.
  EXPECT_EQ(7, ociFaultCalls("OCIHandleFree"));
  for (int c = 0; c < MAX_CURSORS; ++c) {
    EXPECT_EQ(CURSOR_FREE, oralayer::state[c]);
    EXPECT_EQ(nullptr, oralayer::stmt[c]);
  }
  int cursor = openAndRun("select c from two");
  EXPECT_EQ(0, cursor);
  EXPECT_EQ(1, oraNext(cursor));
  EXPECT_STREQ("abc", oraGetString(cursor, 0));
}

}  // namespace
}  // namespace oratest
