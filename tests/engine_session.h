// engine_session.h - what the server engines' suites do with a session
// through the engine interface: log in, show a value as text, read every
// row of a query.  Each suite passes its own server's identifier and
// passwords.
#ifndef KETRAND_TESTS_ENGINE_SESSION_H
#define KETRAND_TESTS_ENGINE_SESSION_H

#include <memory>
#include <string>
#include <vector>

#include "oci/engine.h"

namespace enginetest {

using Rows = std::vector<std::vector<std::string>>;

// Attaches to sid and logs in; null with err filled on failure.
std::unique_ptr<oci::Session> login(const std::string& user, const std::string& password,
                                    const std::string& sid, oci::ErrorRecord& err);

// A login that must succeed: a test failure (and null) when it does not.
std::unique_ptr<oci::Session> mustLogin(const std::string& user, const std::string& password,
                                        const std::string& sid);

// A value as text: NULL as "-", numbers in decimal, bytes in hex.
std::string show(const oci::Value& v);

// Every row of a query, each value shown; a test failure on any error
// (with the rows read so far).
Rows rows(oci::Session& s, const std::string& sql);

}  // namespace enginetest

#endif  // KETRAND_TESTS_ENGINE_SESSION_H
