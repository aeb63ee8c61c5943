// postgres_ketrand_test.cc - ketrand end to end against the PostgreSQL test server.
#include <gtest/gtest.h>
