// library_test.cc - run-time loading: a library is never taken from the
// working folder, only from where the system keeps libraries.
#include "platform/library.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#include <direct.h>
#define chdir _chdir
#define getcwd _getcwd
#else
#include <unistd.h>
#endif

namespace {

// Restores the working folder when a test is over.
struct WorkingFolder {
  char before[4096] = {};
  explicit WorkingFolder(const char* to) {
    EXPECT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_EQ(chdir(to), 0) << to;
  }
  ~WorkingFolder() { EXPECT_EQ(chdir(before), 0); }
};

}  // namespace

TEST(Library, ALibraryPlantedInTheWorkingFolderIsNotOpened) {
  WorkingFolder in(KETRAND_PLANTED_DIR);
  // By its bare name, as the engines ask for their client libraries: the
  // copy in the working folder must not be the one found.
  EXPECT_EQ(platform::openLibrary(KETRAND_PLANTED_NAME), nullptr);
  // The control: the file is a library that opens by its path, so the
  // refusal above is the search order's, not a broken file's.
  const std::string path = std::string(KETRAND_PLANTED_DIR) + "/" + KETRAND_PLANTED_NAME;
  void* byPath = platform::openLibrary(path.c_str());
  ASSERT_NE(byPath, nullptr);
  using Planted = int (*)();
  Planted f = reinterpret_cast<Planted>(platform::findFunction(byPath, "ketrand_planted"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f(), 42);
}

#ifdef _WIN32
// PATH for the life of a test.
struct PathVariable {
  std::string before;
  explicit PathVariable(const std::string& to) {
    char old[32768];
    const DWORD n = GetEnvironmentVariableA("PATH", old, sizeof old);
    before.assign(old, n < sizeof old ? n : 0);
    SetEnvironmentVariableA("PATH", to.c_str());
  }
  ~PathVariable() { SetEnvironmentVariableA("PATH", before.c_str()); }
};

// Windows searches PATH too: an absolute folder there is searched, a
// relative one (".", which is the working folder again) is not.
TEST(Library, OnWindowsTheAbsoluteFoldersOfPathAreSearchedAndNoOther) {
  char full[MAX_PATH];
  ASSERT_GT(GetFullPathNameA(KETRAND_PLANTED_DIR, sizeof full, full, nullptr), 0u);
  {
    WorkingFolder in(KETRAND_PLANTED_DIR);
    PathVariable path(std::string(".;planted;;") + "C:\\windows\\system32");
    EXPECT_EQ(platform::openLibrary(KETRAND_PLANTED_NAME), nullptr);
  }
  PathVariable path(std::string("C:\\windows\\system32;\"") + full + "\"");
  void* found = platform::openLibrary(KETRAND_PLANTED_NAME);
  ASSERT_NE(found, nullptr);
  EXPECT_NE(platform::findFunction(found, "ketrand_planted"), nullptr);
}
#endif

TEST(Library, MissingLibrariesAndFunctionsAreNull) {
  EXPECT_EQ(platform::openLibrary("ketrand-no-such-library"), nullptr);
  EXPECT_EQ(platform::findFunction(nullptr, "anything"), nullptr);
  char folder[16] = "x";
  EXPECT_FALSE(platform::libraryFolder(nullptr, folder, sizeof folder));
  EXPECT_STREQ(folder, "");
}

// The folder a library was loaded from is where its file is, named
// absolutely (on Windows with a drive letter), whatever the working
// folder; a buffer too small for it gets nothing.
TEST(Library, ALibrarysFolderIsWhereItsFileIs) {
  const std::string path = std::string(KETRAND_PLANTED_DIR) + "/" + KETRAND_PLANTED_NAME;
  void* planted = platform::openLibrary(path.c_str());
  ASSERT_NE(planted, nullptr);
  WorkingFolder elsewhere("..");
  char folder[4096];
  ASSERT_TRUE(platform::libraryFolder(planted, folder, sizeof folder));
  const std::string got = folder;
#ifdef _WIN32
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.substr(1, 2), ":\\") << got;
  EXPECT_NE(GetFileAttributesA((got + "\\" + KETRAND_PLANTED_NAME).c_str()),
            INVALID_FILE_ATTRIBUTES)
      << got;
#else
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], '/') << got;
  EXPECT_EQ(access((got + "/" + KETRAND_PLANTED_NAME).c_str(), F_OK), 0) << got;
#endif
  EXPECT_EQ(got.substr(got.size() - 7), "planted") << got;
  char small[4] = "x";
  EXPECT_FALSE(platform::libraryFolder(planted, small, sizeof small));
  EXPECT_STREQ(small, "");
}
