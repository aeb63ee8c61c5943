// mariadb_sid_test.cc - connect identifiers: the forms read and what they
// give, and that no refusal echoes the identifier (or a secret in it).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "oci/mariadb/mariadb_sid.h"

namespace {

using oci::ErrorRecord;
using oci::my::Target;

// Each row gives an identifier and the fields expected from it. Defaults are written out (port
// 3306, ten seconds, Tls::Default, an empty socket), so a changed default fails here too.
TEST(MariadbSid, FormsThatAreRead) {
  struct Case {
    const char* sid;
    const char* host;
    unsigned port;
    const char* database;
    const char* socket;
    unsigned timeout;
    Target::Tls tls;
  } cases[] = {
      {"mysql://dbhost/shop", "dbhost", 3306, "shop", "", 10, Target::Tls::Default},
      {"mariadb://10.1.2.3:3307/shop", "10.1.2.3", 3307, "shop", "", 10, Target::Tls::Default},
      {"mysql://[::1]:3310/shop", "::1", 3310, "shop", "", 10, Target::Tls::Default},
      {"mysql://dbhost", "dbhost", 3306, "", "", 10, Target::Tls::Default},
      {"mysql://dbhost/", "dbhost", 3306, "", "", 10, Target::Tls::Default},
      {"mysql://dbhost/my%20db", "dbhost", 3306, "my db", "", 10, Target::Tls::Default},
      {"mysql://dbhost/shop?connect_timeout=3", "dbhost", 3306, "shop", "", 3, Target::Tls::Default},
      {"mysql://dbhost/shop?connect-timeout=7&ssl-mode=REQUIRED", "dbhost", 3306, "shop", "", 7,
       Target::Tls::Required},
      {"mysql://dbhost/shop?ssl_mode=disabled", "dbhost", 3306, "shop", "", 10,
       Target::Tls::Disabled},
      {"mysql://dbhost/shop?ssl-mode=Verify_Identity&ssl-ca=/etc/ca.pem", "dbhost", 3306, "shop",
       "", 10, Target::Tls::VerifyIdentity},
      {"mysql:///shop?socket=/run/my%20sql/s.sock", "", 3306, "shop", "/run/my sql/s.sock", 10,
       Target::Tls::Default},
      {"mariadb://localhost/shop?socket=/tmp/x.sock&connect_timeout=1", "localhost", 3306, "shop",
       "/tmp/x.sock", 1, Target::Tls::Default},
  };
  // Target and ErrorRecord are made anew for each row, so nothing read from one identifier can
  // satisfy the checks of the next.
  for (const Case& c : cases) {
    Target t;
    ErrorRecord err;
    // An assertion, not an expectation: after a refusal target may be half filled and comparing
    // its fields would only add noise.
    ASSERT_TRUE(oci::my::readSid(c.sid, t, err)) << c.sid << ": " << err.message;
    EXPECT_EQ(t.host, c.host) << c.sid;
    EXPECT_EQ(t.port, c.port) << c.sid;
    EXPECT_EQ(t.database, c.database) << c.sid;
    EXPECT_EQ(t.socket, c.socket) << c.sid;
    EXPECT_EQ(t.timeoutSeconds, c.timeout) << c.sid;
    EXPECT_EQ(t.tls, c.tls) << c.sid;
  }
}

// Covers the authority's list: each host keeps its own port or falls back to 3306 by itself, as
// db2 does between db1:3307 and db3:3309, and brackets keep the colons of IPv6 addresses apart
// from the port's.
TEST(MariadbSid, SeveralHostsAreTriedInTheirOrder) {
  const struct {
    const char* sid;
    std::vector<std::pair<std::string, unsigned>> hosts;
  } cases[] = {
      {"mysql://db1/shop", {{"db1", 3306}}},
      {"mysql://db1:3307,db2,db3:3309/shop", {{"db1", 3307}, {"db2", 3306}, {"db3", 3309}}},
      {"mariadb://[::1]:3310,10.0.0.2/shop?connect_timeout=2", {{"::1", 3310}, {"10.0.0.2", 3306}}},
      {"mysql://[fe80::1],[::1]:1", {{"fe80::1", 3306}, {"::1", 1}}},
  };
  for (const auto& c : cases) {
    Target t;
    ErrorRecord err;
    ASSERT_TRUE(oci::my::readSid(c.sid, t, err)) << c.sid << ": " << err.message;
    // The sizes must agree before the loop below indexes both lists by the same i.
    ASSERT_EQ(t.hosts.size(), c.hosts.size()) << c.sid;
    for (size_t i = 0; i < c.hosts.size(); ++i) {
      EXPECT_EQ(t.hosts[i].host, c.hosts[i].first) << c.sid;
      EXPECT_EQ(t.hosts[i].port, c.hosts[i].second) << c.sid;
    }
    // The single host and port fields must repeat the first entry of the list, for callers that
    // read only those.
    EXPECT_EQ(t.host, c.hosts[0].first) << c.sid;
    EXPECT_EQ(t.port, c.hosts[0].second) << c.sid;
  }
}

// The rows cover credentials in each place they can be written, unknown parameters, values out of
// range, broken escapes, malformed authorities and schemes, and a socket beside two hosts.
TEST(MariadbSid, RefusedWithoutEchoingTheIdentifier) {
  // A marker that occurs in no fixed message, so finding it in an error can only mean that part of
  // the identifier was copied there.
  const char* const secret = "S3cr3tPw";
  const std::vector<std::string> sids = {
      std::string("mysql://scott:") + secret + "@dbhost/shop",
      std::string("mysql://") + secret + "@dbhost/shop",
      std::string("mysql://dbhost/shop?password=") + secret,
      std::string("mysql://dbhost/shop?user=scott&x=") + secret,
      std::string("mysql://dbhost/shop?passwd=") + secret,
      std::string("mysql://dbhost/shop?") + secret + "=1",
      std::string("mysql://dbhost/shop?init_command=") + secret,
      std::string("mysql://dbhost/shop?read_default_file=/tmp/") + secret,
      "mysql://dbhost/shop?connect_timeout=0",
      "mysql://dbhost/shop?connect_timeout=x",
      "mysql://dbhost/shop?connect_timeout=99999",
      "mysql://dbhost/shop?ssl-mode=sometimes",
      "mysql://dbhost/shop?socket=",
      "mysql://dbhost/shop?socket",
      "mysql://dbhost:0/shop",
      "mysql://dbhost:65536/shop",
      "mysql://dbhost:/shop",
      "mysql://dbhost:33x/shop",
      "mysql://[::1/shop",
      "mysql://[zz]/shop",
      "mysql://db host/shop",
      "mysql://dbhost/a/b",
      "mysql://dbhost/shop%00x",
      "mysql://dbhost/shop%2",
      "mysql:///shop",
      "mysql://",
      "mysql:/dbhost/shop",
      "mysqlx://dbhost/shop",
      "mysql://dbhost,/shop",
      "mysql://,dbhost/shop",
      "mysql://dbhost,,dbhost2/shop",
      "mysql://dbhost:1,dbhost:0/shop",
      "mysql://dbhost,[::1/shop",
      "mysql://dbhost,db host/shop",
      std::string("mysql://dbhost,scott:") + secret + "@dbhost2/shop",
      "mysql://dbhost,dbhost2/shop?socket=/tmp/x.sock",
  };
  for (const std::string& sid : sids) {
    Target t;
    ErrorRecord err;
    EXPECT_FALSE(oci::my::readSid(sid, t, err)) << sid;
    // Every refusal carries the same code, whichever check made it; only the text differs.
    EXPECT_EQ(err.code, 12154) << sid;
    EXPECT_EQ(err.message.find(secret), std::string::npos) << err.message;
    // The host name serves as a second marker, which extends the check to the rows that hold no
    // secret.
    EXPECT_EQ(err.message.find("dbhost"), std::string::npos) << err.message;
  }
}

}  // namespace
