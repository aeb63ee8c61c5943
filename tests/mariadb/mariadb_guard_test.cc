// mariadb_guard_test.cc - the one guard thread of the process, through
// the engine: calls of one process, one after another, each held to its
// own deadline where the client library waits by itself (a TLS handshake
// trickled byte by byte), whatever deadline an earlier call left the
// guard waiting for.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "oci/engine.h"
#include "tests/engine_session.h"
#include "tests/faults/fake_mariadb.h"
#include "tests/mariadb/my_facts.h"

namespace {

TEST(MariadbGuard, EachCallIsHeldToItsOwnDeadline) {
  MY_REQUIRE_SERVER();
  const mytest::Facts& f = mytest::facts();
  // A session whose calls leave the guard waiting for a deadline 30 s
  // away; each trickled login after it must end at its own, 2 s away.
  auto real = enginetest::mustLogin("scott", f.scottPassword,
                                    mytest::sid() + "?connect_timeout=30");
  ASSERT_TRUE(real);
  EXPECT_EQ(enginetest::rows(*real, "select 1"), (enginetest::Rows{{"1"}}));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("trickled login " + std::to_string(round + 1));
    faults::FakeMariadb::Script script;
    script.trickle = faults::FakeMariadb::Trickle::TlsHandshake;
    script.trickleMs = 1500;  // each byte within the library's own 2 s per wait
    script.offerTls = true;
    faults::FakeMariadb server(script);
    ASSERT_NE(server.port(), 0);
    oci::ErrorRecord err;
    const auto start = std::chrono::steady_clock::now();
    auto s = enginetest::login("scott", "secret",
                               "mysql://127.0.0.1:" + std::to_string(server.port()) +
                                   "/s?connect_timeout=2",
                               err);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(s);
    EXPECT_EQ(err.code, 12170) << err.message;
    EXPECT_LT(seconds, 2 + 3.0) << "held past its bound";
    // The session before it is untouched.
    EXPECT_EQ(enginetest::rows(*real, "select 2"), (enginetest::Rows{{"2"}}));
  }
}

}  // namespace
