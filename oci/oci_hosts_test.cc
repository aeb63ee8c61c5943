// oci_hosts_test.cc - several servers in one connect identifier: the
// first session wins, a refused password ends the list, a list of one
// keeps its own record, every failure is named, a kept session is the
// last resort.
#include "oci/oci_hosts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using oci::Ora;

// A session that is never used: the rule only hands it on.
class NoSession : public oci::Session {
 public:
  std::unique_ptr<oci::Cursor> execute(const std::string&, oci::ErrorRecord&) override {
    return nullptr;
  }
  oci::Presence describeObject(const std::string&, oci::ErrorRecord&) override {
    return oci::Presence::Missing;
  }
};

// One server's answer: 0 for a session, else the code it fails with.
struct Case {
  const char* what;
  std::vector<int> answers;
  bool keep;                  // the engine keeps a fallback session
  int session;                // the index whose session comes back; -1 none, -2 the fallback
  std::vector<size_t> tried;  // the servers tried, in order
  std::string message;        // the record when none comes back
};

TEST(OciHosts, FirstServerThatAnswers) {
  const Case kCases[] = {
      {"the first answers", {0, 0}, false, 0, {0}, ""},
      {"refused, then one answers", {12541, 0}, false, 1, {0, 1}, ""},
      {"silent, refused, then one", {12170, 12541, 0}, false, 2, {0, 1, 2}, ""},
      {"a refused password ends the list", {1017, 0}, false, -1, {0},
       "ORA-01017: invalid username/password; logon denied"},
      {"a refusal after the password was given ends it", {-1, 0}, false, -1, {0},
       "ORA-12560: TNS:protocol adapter error"},
      {"memory running out ends it too", {12541, 4030, 0}, false, -1, {0, 1},
       "ORA-04030: out of process memory"},
      {"a list of one keeps its record", {12541}, false, -1, {0},
       "ORA-12541: TNS:no listener"},
      {"every one failing is named", {12541, 12170}, false, -1, {0, 1},
       "ORA-12170: TNS:Connect timeout occurred (h0:1: ORA-12541: TNS:no listener; h1:1: "
       "ORA-12170: TNS:Connect timeout occurred)"},
      {"the kept session is the last resort", {12514, 12541}, true, -2, {0, 1}, ""},
      {"one server, its session kept", {12514}, true, -2, {0}, ""},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> names;
    for (size_t i = 0; i < c.answers.size(); ++i) names.push_back("h" + std::to_string(i) + ":1");
    std::vector<size_t> tried;
    std::vector<oci::Session*> made(c.answers.size(), nullptr);
    std::unique_ptr<oci::Session> fallback;
    oci::Session* kept = nullptr;
    oci::ErrorRecord err;
    std::unique_ptr<oci::Session> s = oci::firstServer(
        names,
        [&](size_t i, oci::ErrorRecord& rec, bool& last) -> std::unique_ptr<oci::Session> {
          tried.push_back(i);
          if (c.answers[i] == 0) {
            auto one = std::make_unique<NoSession>();
            made[i] = one.get();
            return one;
          }
          if (c.keep && !fallback) {
            fallback = std::make_unique<NoSession>();
            kept = fallback.get();
          }
          // -1: a refusal after the password was given, in any words.
          last = c.answers[i] == -1;
          oci::raise(rec, c.answers[i] == -1 ? Ora::ProtocolAdapter : static_cast<Ora>(c.answers[i]));
          return nullptr;
        },
        err, &fallback);
    EXPECT_EQ(tried, c.tried) << c.what;
    if (c.session >= 0) {
      EXPECT_EQ(s.get(), made[static_cast<size_t>(c.session)]) << c.what;
    } else if (c.session == -2) {
      EXPECT_EQ(s.get(), kept) << c.what;
    } else {
      EXPECT_EQ(s, nullptr) << c.what;
      EXPECT_EQ(err.message, c.message) << c.what;
    }
  }
}

TEST(OciHosts, ServerNames) {
  EXPECT_EQ(oci::serverName("db1", "5432"), "db1:5432");
  EXPECT_EQ(oci::serverName("::1", "3306"), "[::1]:3306");
  EXPECT_EQ(oci::serverName("db1", ""), "db1");
}

TEST(OciHosts, EveryServerHasItsSayInTheCauseLine) {
  oci::ErrorRecord err;
  const std::vector<std::string> names = {"a:1", "b:2"};
  oci::firstServer(
      names,
      [&](size_t i, oci::ErrorRecord& rec, bool&) -> std::unique_ptr<oci::Session> {
        oci::raiseReply(rec, i == 0 ? Ora::ProtocolAdapter : Ora::NoListener,
                        i == 0 ? std::string(5000, 'x') : "refused");
        return nullptr;
      },
      err);
  EXPECT_LT(err.message.size(), 2 * oci::kServerNote + 100) << err.message;
  EXPECT_NE(err.message.find("b:2: ORA-12541: TNS:no listener: refused"), std::string::npos)
      << err.message;
}

}  // namespace
