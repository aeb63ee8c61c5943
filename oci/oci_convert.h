// oci_convert.h - conversion of one fetched value into the external form a
// define asks for, and the number, date and text forms it rests on.
//
// Pure functions: no handle, no engine, no state.  Every conversion first
// builds its result and then writes it, so a value that fails to convert
// leaves its place untouched, and nothing is ever written past `size`
// bytes.
//
// External forms (dty of OCIDefineByPos):
//   SQLT_STR    text, NUL-terminated, cut to size - 1 bytes
//   SQLT_CHR, SQLT_LNG, SQLT_CLOB
//               text, no terminator, cut to size bytes.  We have no LOB
//               locators: a CLOB (and a BLOB) define receives the value's
//               bytes straight into its place, like a LONG.
//   SQLT_AFC    text, blank-padded to size bytes
//   SQLT_BIN, SQLT_LBI, SQLT_BLOB
//               the value's bytes (a number: its text), cut to size
//   SQLT_INT, SQLT_UIN   binary integer of size 1, 2, 4 or 8, rounded half
//               away from zero; out of range: ORA-01455
//   SQLT_FLT    binary floating point, size 4 or 8 (out of the range of a
//               float: infinity of the value's sign)
//   SQLT_IBFLOAT, SQLT_IBDOUBLE  the same, size 4 and 8
//   SQLT_NUM    the vendor's NUMBER form, at most 22 bytes: an exponent
//               byte, then up to 20 base-100 digits (a negative number has
//               complemented bytes and, when shorter than 20 digits, a
//               trailing 102)
//   SQLT_DAT    7 bytes: century + 100, year of century + 100, month, day,
//               hour + 1, minute + 1, second + 1, from the text
//               "YYYY-MM-DD[ HH:MM[:SS[.fff]]]"
// Text converts to a number when it is a decimal literal (blanks around
// it allowed), else ORA-01722; raw bytes do not convert to numbers or
// dates (ORA-00932); bytes become text as upper-case hex.
#ifndef KETRAND_OCI_OCI_CONVERT_H
#define KETRAND_OCI_OCI_CONVERT_H

#include <cstddef>
#include <string>

#include "oci/engine.h"
#include "oci/oci.h"

namespace oci {

// 0 when a define of dty with places of `size` bytes is possible, else the
// ORA code to refuse it with (932 for a type we do not convert to or a
// size the type cannot have).
sb4 checkDefine(ub2 dty, sb4 size);

// What became of one value.
struct Placed {
  sb4 code = 0;          // 0 whole; 1406 cut to fit; else the ORA error (nothing written)
  size_t fullLength = 0; // the value's length in the external form
  size_t written = 0;    // bytes of the value written (a NUL not counted, blank padding counted)
};

// Converts the non-NULL value v to dty into the place dst of `size` bytes
// (a define that checkDefine accepted).  Throws std::bad_alloc only.
Placed convertValue(const Value& v, ub2 dty, char* dst, sb4 size);

// A decimal number: 0.digits x 10^exponent, digits without leading or
// trailing zeros; no digits is zero (never negative).
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Parses a decimal literal ("-12.5", " 3e4 ", ".5"); false when text is not
// one.
bool parseDecimal(const std::string& text, Decimal& out);

// The exact decimal of an integer; the shortest decimal that reads back as
// `real` (false for infinity and NaN).
Decimal decimalFromInteger(int64_t value);
bool decimalFromReal(double real, Decimal& out);

// The text of a number as the database shows it: "42", "-3.25", ".5",
// "-.05"; scientific ("1.5E+40") when the plain form would pass 40
// characters.
std::string decimalText(const Decimal& d);

// The NUMBER form of d into out (22 bytes), its length into *len.  0, or
// 1426 when d is too large (10^126 and over); magnitudes below 10^-130
// become zero; more than 40 digits are rounded.
sb4 encodeNumber(const Decimal& d, unsigned char out[22], size_t* len);

// The DATE form of "YYYY-MM-DD[ HH:MM[:SS[.fff]]]" ('T' may stand for the
// blank; blanks around the text allowed).  0, or 1861 for other text.
sb4 encodeDate(const std::string& text, unsigned char out[7]);

}  // namespace oci

#endif  // KETRAND_OCI_OCI_CONVERT_H
