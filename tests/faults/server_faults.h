// server_faults.h - the fault drivers both server engines' suites share:
// failed logins, a server gone at every point of the conversation, a
// damaged byte from the server, every OCI call failing with each failing
// status and every engine allocation failing, each run through the built
// ketrand against one engine's test server.  A suite names its engine (its
// SID at a port, its passwords) and what that engine must do differently;
// the drivers hold the runs and the judgements.
#ifndef KETRAND_TESTS_FAULTS_SERVER_FAULTS_H
#define KETRAND_TESTS_FAULTS_SERVER_FAULTS_H

#include <functional>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace faults {

// One engine's test server as the drivers see it.
struct ServerEngine {
  const char* name = "";  // "postgres", "mariadb": names the figure lines
  const char* exe = "";   // the built ketrand
  std::string port;       // the test server's port
  std::string scottPassword, readerPassword;
  // The engine's connect identifier for the shop database at a port
  // ("" = the server's own).
  std::function<std::string(const std::string& port)> sid;
};

// ketrand with args, killed after timeoutSeconds.
testutil::RunResult runKetrand(const ServerEngine& e, const std::vector<std::string>& args,
                               int timeoutSeconds = 60);

// One failing login: what it is, the login, the bound in seconds, and the
// cause line on standard error - the whole line, or how it begins when it
// ends in "...".
struct LoginCase {
  const char* what;
  std::string login;
  double bound;
  std::string err;
};

// Each login ends with the connection message, its cause line (neither
// password nor the canary in it) and status 1 within its bound.
void failedLoginsSayNotCorrect(const ServerEngine& e, const std::vector<LoginCase>& cases);

// What a cut in the server's bytes may leave of a report: never part of
// one (the engine reads the whole describe before printing), or, for an
// engine that prints batch by batch, part of one at least once.
enum class CutReports { Never, AtLeastOnce };

// A proxy cuts the connection after n bytes from the server, for n across
// the whole conversation; every run ends with a documented message or the
// whole report, or (CutReports) whole lines of it.  The table described
// is WIDE_T (122 report lines), or `table` with `lines` lines.
void serverGoneAtEveryPoint(const ServerEngine& e, CutReports cutReports,
                            const std::string& table = "wide_t", long lines = 122);

// One byte from the server damaged at points across the conversation:
// every run ends with a documented message or whole lines within 20 s.
void serverSendsADamagedByte(const ServerEngine& e);

// Every OCI call of a describe across three fetch batches failing with
// each failing status.
void everyCallWithEveryFailingStatus(const ServerEngine& e);

// The engine's own allocations (operator new) failing one by one, and
// from n on, on a describe across three fetch batches.
void everyEngineAllocationFailing(const ServerEngine& e);

}  // namespace faults

#endif  // KETRAND_TESTS_FAULTS_SERVER_FAULTS_H
