// oci_text_test.cc - the shared text helpers of the server engines: blank
// runs folded, integer text accepted only whole and in range, quotes
// doubled.
#include "oci/oci_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Table-driven checks of the three text helpers, each calling the function directly on literal
// inputs. The cases lean on the edges: empty and all-blank text, both ends of the 64-bit range and
// one past it, and quotes of a kind other than the one being doubled.
TEST(OciText, OneLineFoldsBlankRunsAndTrimsBothEnds) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"", ""},
      {" \n\t\r ", ""},
      {"plain", "plain"},
      {"  lead and trail \n", "lead and trail"},
      {"line one\nline two\r\n\tdetail", "line one line two detail"},
  };
  for (const auto& c : kCases) EXPECT_EQ(oci::oneLine(c.in), c.out) << c.in;
}

TEST(OciText, ParseInt64TakesWholeInRangeDecimalsOnly) {
  const struct {
    const char* in;
    bool ok;
    int64_t value;
  } kCases[] = {
      {"0", true, 0},
      {"-42", true, -42},
      {"+7", true, 7},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1.0", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : kCases) {
    // 99 is no case's expected value, so a failed parse that wrote to out would show up in the
    // second check.
    int64_t out = 99;
    EXPECT_EQ(oci::parseInt64(c.in, out), c.ok) << c.in;
    EXPECT_EQ(out, c.ok ? c.value : 99) << c.in;
  }
}

TEST(OciText, QuotedDoublesOnlyItsOwnQuote) {
  EXPECT_EQ(oci::quoted("", '\''), "''");
  EXPECT_EQ(oci::quoted("O'Brien", '\''), "'O''Brien'");
  EXPECT_EQ(oci::quoted("a\\'b\"c`", '\''), "'a\\''b\"c`'");
  EXPECT_EQ(oci::quoted("x\"y", '"'), "\"x\"\"y\"");
  EXPECT_EQ(oci::quoted("`t`", '`'), "```t```");
  // Both strings are built with explicit lengths, since a C string would end at the NUL and hide a
  // lost byte.
  EXPECT_EQ(oci::quoted(std::string("a\0b", 3), '\''), std::string("'a\0b'", 5));
}

}  // namespace
