// oci_text.h - small text helpers the server engines share: a server's
// message put on one line, a whole decimal integer read, and a text put
// in quotes with its quote character doubled.
//
// Pure functions: no handle, no engine, no state.
#ifndef KETRAND_OCI_OCI_TEXT_H
#define KETRAND_OCI_OCI_TEXT_H

#include <cstdint>
#include <string>

namespace oci {

// message with every run of blanks (space, tab, newline, carriage return)
// made one space, and none at either end.  Empty input gives "".
std::string oneLine(const std::string& message);

// True, with the value in out, when text is a whole decimal integer (an
// optional sign, then digits only) that fits in 64 bits; false, with out
// untouched, for empty text, a sign alone, any other character or a value
// out of range.
bool parseInt64(const std::string& text, int64_t& out);

// text between two `quote` characters, each `quote` in it doubled: a
// string literal ('\'') or a quoted identifier ('"', '`') for a dialect
// in which that doubling is the only escape (the engines set the session
// so that a backslash is an ordinary character).
std::string quoted(const std::string& text, char quote);

}  // namespace oci

#endif  // KETRAND_OCI_OCI_TEXT_H
