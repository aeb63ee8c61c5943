// winshim_test.cc - the allocator hook and the 1024-byte formatting limit.
#include "platform/winshim.h"

#include <gtest/gtest.h>

#include <string>

TEST(GlobalAlloc, HookFailsTheNthCallOnceOrFromThenOn) {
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

TEST(GlobalAlloc, ZeroInitAndZeroBytes) {
  unsigned char* p = static_cast<unsigned char*>(GlobalAlloc(GMEM_ZEROINIT, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  GlobalFree(p);
  void* z = GlobalAlloc(GMEM_FIXED, 0);
  EXPECT_NE(z, nullptr);
  GlobalFree(z);
}

TEST(Wsprintf, CutsAtOneThousandTwentyThreeCharacters) {
  char out[2052];
  std::string longText(3000, 'x');
  EXPECT_EQ(wsprintfA(out, "%s\n", longText.c_str()), 1023);
  EXPECT_EQ(std::string(out), std::string(1023, 'x'));
  EXPECT_EQ(wsprintfA(out, "%d-%s-%.*s", -5, "a%b", 2, "xyz"), 9);
  EXPECT_STREQ(out, "-5-a%b-xy");
}
