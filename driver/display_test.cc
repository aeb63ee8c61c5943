// display_test.cc - the display width of names (UTF-8 characters, wide and
// zero-width ones, bytes that are not UTF-8) and the escaped form of
// control bytes.
#include "driver/display.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Display, WidthOfNames) {
  struct Case {
    const char* label;
    std::string text;
    int plain;    // escapeControls 0
    int escaped;  // escapeControls 1
  };
  // Some literals are split because a hex escape takes every hex digit after it: in "\x84" "DTE"
  // the D would otherwise join the escape.
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"ASCII", "ORDER_ID", 8, 8},
      {"two-byte letter", "ST\xc3\x84" "DTE", 6, 6},
      {"CJK ideographs take two each", "\xe8\xa1\xa8\xe6\xa0\xbc", 4, 4},
      {"Hangul syllable", "\xea\xb0\x80", 2, 2},
      {"fullwidth letter", "\xef\xbc\xa1", 2, 2},
      {"halfwidth katakana", "\xef\xbd\xb1", 1, 1},
      {"combining acute takes none", "E\xcc\x81", 1, 1},
      {"zero-width joiner", "A\xe2\x80\x8d" "B", 2, 2},
      {"emoji of four bytes", "\xf0\x9f\x98\x80", 2, 2},
      {"CJK extension B", "\xf0\xa0\x80\x80", 2, 2},
      {"stray continuation byte", "A\x80" "B", 3, 3},
      {"Latin-1 byte", "CAF\xc9", 4, 4},
      {"overlong slash: each byte one", "\xc0\xaf", 2, 2},
      {"overlong of three bytes", "\xe0\x80\xaf", 3, 3},
      {"surrogate: each byte one", "\xed\xa0\x80", 3, 3},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 4, 4},
      {"cut sequence at the end", "A\xe8\xa1", 3, 3},
      {"cut sequence before ASCII", "\xe8\xa1Z", 3, 3},
      {"0xff", "\xff", 1, 1},
      {"escape and bell", "A\x1b]0;x\x07", 7, 11},
      {"newline, tab, DEL", "\n\t\x7f", 3, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(displayWidth(c.text.c_str(), 0), c.plain);
    // Only rows with control bytes differ between the two calls. For "A\x1b]0;x\x07" the plain
    // width is 7; escaped, ESC takes 4 columns and BEL 2, which with the 5 printable characters
    // makes 11.
    EXPECT_EQ(displayWidth(c.text.c_str(), 1), c.escaped);
  }
  EXPECT_EQ(displayWidth(nullptr, 1), 0);
}

TEST(Display, EscapedControlBytes) {
  struct Case {
    unsigned char byte;
    const char* shown;
  };
  // The last three rows are bytes that must come back unchanged with length 1: space is just past
  // the control range, a backslash is not doubled, and 0x80 lies above DEL.
  const Case cases[] = {
      {0x00, "\\000"}, {0x01, "\\001"}, {0x07, "\\a"},   {0x08, "\\b"},   {0x09, "\\t"},
      {0x0a, "\\n"},   {0x0b, "\\v"},   {0x0c, "\\f"},   {0x0d, "\\r"},   {0x1b, "\\033"},
      {0x1f, "\\037"}, {0x7f, "\\177"}, {0x20, " "},     {'\\', "\\"},    {0x80, "\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    char out[ESCAPED_BYTE_SIZE];
    const int length = escapeControlByte(c.byte, out);
    EXPECT_STREQ(out, c.shown);
    EXPECT_EQ(length, static_cast<int>(std::string(c.shown).size()));
    // Ties the two functions together: a form longer than one byte must appear exactly for the
    // bytes isControlByte accepts.
    EXPECT_EQ(isControlByte(c.byte), length > 1 ? 1 : 0);
  }
  EXPECT_EQ(hasControlByte("ORDERS"), 0);
  EXPECT_EQ(hasControlByte("OR\x1b" "DERS"), 1);
  // These bytes are all above 0x7f, so they are negative where char is signed; a signed comparison
  // with 0x20 would wrongly report them as controls.
  EXPECT_EQ(hasControlByte("\xe8\xa1\xa8"), 0);
  EXPECT_EQ(hasControlByte(nullptr), 0);
}

}  // namespace
