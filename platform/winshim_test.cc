// winshim_test.cc - the allocator hook and the 1024-byte formatting limit.
#include "platform/winshim.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>

TEST(Allocator, HookFailsTheNthCallOnceOrFromThenOn) {
  struct Case { long nth; int sticky; const char* expected; };  // '1' = allocated
  const Case cases[] = {
      {0, 0, "11111"}, {1, 0, "01111"}, {3, 0, "11011"}, {3, 1, "11000"}, {1, 1, "00000"},
  };
  for (const Case& c : cases) {
    platformAllocFailAt(c.nth, c.sticky);
    long liveBefore = platformAllocLive();
    std::string got;
    HGLOBAL blocks[5];
    for (HGLOBAL& b : blocks) {
      b = GlobalAlloc(GMEM_FIXED, 16);
      got += b ? '1' : '0';
    }
    EXPECT_EQ(got, c.expected) << "nth " << c.nth << " sticky " << c.sticky;
    EXPECT_EQ(platformAllocCalls(), 5);
    for (HGLOBAL b : blocks) EXPECT_EQ(GlobalFree(b), nullptr);
    EXPECT_EQ(platformAllocLive(), liveBefore);
  }
  platformAllocFailAt(0, 0);
}

TEST(Allocator, ZeroInitAndZeroBytes) {
  unsigned char* p = static_cast<unsigned char*>(GlobalAlloc(GMEM_ZEROINIT, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  GlobalFree(p);
  void* z = GlobalAlloc(GMEM_FIXED, 0);
  EXPECT_NE(z, nullptr);
  GlobalFree(z);
}

// The count a cut result is given: the 1023 characters stored here;
// Windows' own wsprintfA (as wine has it) counts the NUL too.
#ifdef _WIN32
const int kCutCount = 1024;
#else
const int kCutCount = 1023;
#endif

TEST(Wsprintf, CutsAtOneThousandTwentyThreeCharacters) {
  char out[2052];
  std::string longText(3000, 'x');
  EXPECT_EQ(wsprintfA(out, "%s\n", longText.c_str()), kCutCount);
  EXPECT_EQ(std::string(out), std::string(1023, 'x'));
  EXPECT_EQ(wsprintfA(out, "%d-%s-%.2s", -5, "a%b", "xyz"), 9);
  EXPECT_STREQ(out, "-5-a%b-xy");
}

// wvsprintfA into a fresh buffer; checks the count it gives.
static std::string formatted(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
static std::string formatted(const char* format, ...) {
  char out[2052];
  va_list args;
  va_start(args, format);
  int n = wvsprintfA(out, format, args);
  va_end(args);
  size_t stored = std::strlen(out);
  EXPECT_EQ(n, stored == 1023 ? kCutCount : static_cast<int>(stored)) << format;
  return out;
}

// Each shape of format the access layer hands the formatters, in the
// grammar Windows documents (no '*'): the same line on every system.
TEST(Wsprintf, TheAccessLayersFormatsGiveTheSameLineEverywhere) {
  const std::string longText(1100, 'e');
  const std::pair<std::string, std::string> cases[] = {
      {formatted("Error - %.1024s\n", "ORA-00942: table or view does not exist"),
       "Error - ORA-00942: table or view does not exist\n"},
      {formatted("Error - %.1024s\n", longText.c_str()), "Error - " + std::string(1015, 'e')},
      {formatted("Error - %.3s|\n", "ORA-1"), "Error - ORA|\n"},
      {formatted("oraNext(): Cursor#%d is not openned\n", -1),
       "oraNext(): Cursor#-1 is not openned\n"},
      {formatted("cloumn[%d:%s], size[%d]\n", 3, "AMOUNT", 22), "cloumn[3:AMOUNT], size[22]\n"},
      {formatted("%s: %s", "", "text 100%"), ": text 100%"},
      {formatted("%s|%d\n", "x", -2147483647 - 1), "x|-2147483648\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.first, c.second);
}

// Outside that grammar no system gives printf's line, so a format that
// strays (a '*' width or precision, %f) shows on every system.
TEST(Wsprintf, AFormatOutsideTheGrammarNeverGivesPrintfsLine) {
  EXPECT_NE(formatted("[%.*s]", 2, "xyz"), "[xy]");
  EXPECT_NE(formatted("[%*d]", 3, 7), "[  7]");
  EXPECT_NE(formatted("[%.1f]", 1.5), "[1.5]");
}
