// engine_session.cc - the session helpers of engine_session.h.
#include "tests/engine_session.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace enginetest {

// Attaches first and begins the session only on a live server, so err tells of the step that
// failed. The server object is local and destroyed on return: the caller owns just the session,
// which has to work without it.
std::unique_ptr<oci::Session> login(const std::string& user, const std::string& password,
                                    const std::string& sid, oci::ErrorRecord& err) {
  std::unique_ptr<oci::Server> server = oci::attachServer(sid, err);
  if (!server) return nullptr;
  return server->begin(user, password, err);
}

std::unique_ptr<oci::Session> mustLogin(const std::string& user, const std::string& password,
                                        const std::string& sid) {
  oci::ErrorRecord err;
  auto s = login(user, password, sid, err);
  // A non-fatal check: the test runs on with a null session, so a caller must test the result
  // before using it.
  EXPECT_TRUE(s) << err.message;
  return s;
}

std::string show(const oci::Value& v) {
  switch (v.kind) {
    case oci::Value::Null: return "-";
    case oci::Value::Integer: return std::to_string(v.integer);
    case oci::Value::Real: {
      char buf[64];
      // Six significant digits: 0.5 gives "0.5", but 1234567 gives "1.23457e+06".
      std::snprintf(buf, sizeof buf, "%g", v.real);
      return buf;
    }
    case oci::Value::Text: return v.bytes;
    case oci::Value::Bytes: {
      std::string out = "0x";
      static const char* hex = "0123456789abcdef";
      // Unsigned, because a negative char would index before the table; byte 0xAF adds "af".
      for (unsigned char c : v.bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
      }
      return out;
    }
  }
  return "?";
}

Rows rows(oci::Session& s, const std::string& sql) {
  Rows out;
  oci::ErrorRecord err;
  std::unique_ptr<oci::Cursor> c = s.execute(sql, err);
  if (!c) {
    ADD_FAILURE() << sql.substr(0, 300) << ": " << err.message;
    return out;
  }
  std::vector<oci::Value> row;
  oci::Step st;
  // st outlives the loop so that the check after it can tell the end of the rows from an error.
  while ((st = c->next(row, err)) == oci::Step::Row) {
    std::vector<std::string> shown;
    for (const oci::Value& v : row) shown.push_back(show(v));
    out.push_back(shown);
  }
  EXPECT_EQ(st, oci::Step::Done) << sql.substr(0, 300) << ": " << err.message;
  return out;
}

}  // namespace enginetest
