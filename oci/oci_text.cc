// oci_text.cc - the shared text helpers of the server engines (contracts
// in oci_text.h).
#include "oci/oci_text.h"

#include <cerrno>
#include <cstdlib>

namespace oci {

// Stateless helpers over strings; oneLine remembers a blank and writes it only before the next
// other character, so trailing blanks vanish and leading ones are never noted.
std::string oneLine(const std::string& message) {
  std::string out;
  bool blank = false;
  for (char c : message) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

bool parseInt64(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  // strtoll would skip leading blanks, so " 1" has to be refused here.
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  // strtoll leaves errno alone on success, so an old ERANGE would reject a good value.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

std::string quoted(const std::string& text, char quote) {
  std::string out(1, quote);
  for (char ch : text) {
    if (ch == quote) out += quote;
    out += ch;
  }
  return out + quote;
}

}  // namespace oci
