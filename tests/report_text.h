// report_text.h - the report as the server engines' end-to-end suites
// expect it: one line as the driver prints it, lines joined, the header,
// and running the built ketrand (KETRAND_EXE, defined by the suite's
// build), also through an alias of a names file.
#ifndef KETRAND_TESTS_REPORT_TEXT_H
#define KETRAND_TESTS_REPORT_TEXT_H

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace reporttext {

// ketrand with args, under options.
inline testutil::RunResult ketrand(const std::vector<std::string>& args,
                                   const testutil::RunOptions& options = {}) {
  std::vector<std::string> argv = {KETRAND_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::run(argv, options);
}

// ketrand with args, `alias` standing for the connect identifier `sid` in
// a names file made for the run (KETRAND_NAMES): a list of hosts soon
// passes the 63 bytes the account string gives its SID.
inline testutil::RunResult ketrandNamed(const std::string& alias, const std::string& sid,
                                        const std::vector<std::string>& args,
                                        testutil::RunOptions options = {}) {
  testutil::TempDir dir;
  const std::string names = dir.file("names");
  std::FILE* f = std::fopen(names.c_str(), "wb");
  if (f == nullptr) return testutil::RunResult{};
  std::fprintf(f, "%s = %s\n", alias.c_str(), sid.c_str());
  std::fclose(f);
#ifndef _WIN32
  chmod(names.c_str(), 0600);
#endif
  options.env.push_back("KETRAND_NAMES=" + names);
  return ketrand(args, options);
}

// One report line as the driver prints it.
inline std::string line(const std::string& name, bool notNull, const std::string& type) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%-16s %-8s %s\n", name.c_str(), notNull ? "NOT NULL" : "",
                type.c_str());
  return buf;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

constexpr char kHeader[] =
    "Table Name       Nullable Type (size)\n"
    "---------------- -------- --------------\n";

// The report of the fixtures' ORDERS, line by line; its QUANTITY column
// is of type `quantity`, which the servers' catalogs tell apart.
inline std::vector<std::string> ordersLines(const std::string& quantity) {
  return {
      line("ORDER_ID", true, "NUMBER(10)"),
      line("CUSTOMER_NAME", false, "VARCHAR2(40)"),
      line("AMOUNT", false, "NUMBER(12,2)"),
      line("QUANTITY", false, quantity),
      line("CREATED", true, "DATE(7)"),
      "DELIVERY_INSTRUCTIONS          VARCHAR2(200)\n",
  };
}

// A run of ketrand that must print `out`, with nothing on standard error
// and status 0; `env` (NAME=value) added to its environment.
struct ReportRun {
  std::string what;
  std::vector<std::string> args;
  std::string out;
  std::vector<std::string> env;
};

// The runs of ORDERS every server answers alike, as scott (`scott`, an
// account string) and reader (`reader`), whose report is `orders`: plain,
// with -h, names only with -t -h (the name in mixed case), as the other
// account, an unknown table (the header alone), and scott's credentials
// (`scottPassword`) from the environment with `environmentSid`; followed
// by the engine's own `more`.
inline std::vector<ReportRun> ordersRuns(const std::string& scott, const std::string& reader,
                                         const std::string& scottPassword,
                                         const std::string& environmentSid,
                                         const std::string& orders,
                                         const std::vector<ReportRun>& more) {
  std::vector<ReportRun> runs = {
      {"plain", {"-l", scott, "orders"}, orders},
      {"-h", {"-h", "-l", scott, "orders"}, kHeader + orders},
      {"-t -h", {"-t", "-h", "-l", scott, "Orders"},
       "Table Name\n----------------\n"
       "ORDER_ID        \nCUSTOMER_NAME   \nAMOUNT          \nQUANTITY        \n"
       "CREATED         \nDELIVERY_INSTRUCTIONS\n"},
      {"another account", {"-h", "-l", reader, "orders"}, kHeader + orders},
      {"unknown table", {"-h", "-l", scott, "no_such_table"}, kHeader},
      {"credentials from the environment", {"orders"}, orders,
       {"ORA_UID=scott", "ORA_PWD=" + scottPassword, "ORA_SID=" + environmentSid}},
  };
  runs.insert(runs.end(), more.begin(), more.end());
  return runs;
}

// The quoted names every server has, as scott (`scott`): MIXED_TABLE's
// columns with their case and a space kept, then the engine's `more`
// lines of it; and "Mixed", which keeps its case while the tool looks for
// MIXED, nothing; followed by the engine's own `more` runs.
inline std::vector<ReportRun> quotedNameRuns(const std::string& scott,
                                             const std::string& mixedTableMore,
                                             const std::vector<ReportRun>& more) {
  std::vector<ReportRun> runs = {
      {"mixed_table", {"-l", scott, "mixed_table"},
       line("MixedCol", false, "NUMBER(10)") + line("LOWER_COL", false, "CLOB(4000)") +
           line("UPPER_COL", false, "DATE(7)") + line("WITH SPACE", true, "VARCHAR2(5)") +
           mixedTableMore},
      {"Mixed", {"-l", scott, "Mixed"}, ""},
  };
  runs.insert(runs.end(), more.begin(), more.end());
  return runs;
}

// Each run prints its report alone, with status 0.
inline void expectReports(const std::vector<ReportRun>& runs) {
  for (const ReportRun& c : runs) {
    testutil::RunOptions options;
    options.env = c.env;
    const testutil::RunResult r = ketrand(c.args, options);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

// The report of the fixtures' WIDE_T: C001 to C120, every seventh NOT
// NULL, their types in turn NUMBER(10), VARCHAR2(30), NUMBER(9,2),
// DATE(7), C001's the one at `first` (0 to 3) in that turn.
inline std::string wideTableReport(int first) {
  const char* types[] = {"NUMBER(10)", "VARCHAR2(30)", "NUMBER(9,2)", "DATE(7)"};
  std::string out;
  for (int i = 1; i <= 120; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "C%03d", i);
    out += line(name, i % 7 == 0, types[(i - 1 + first) % 4]);
  }
  return out;
}

// The refusal of a login for want of a session slot: the connection
// message, ORA-00018 on standard error, status 1.
inline void expectNoSessionLeft(const testutil::RunResult& r) {
  EXPECT_EQ(r.out, "account/password@SID is not correct\n");
  EXPECT_EQ(r.err.rfind("ketrand: ORA-00018: maximum number of sessions exceeded", 0), 0u) << r.err;
  EXPECT_EQ(r.status, 1);
}

// A password made fresh for an account a test creates: 32 hex digits.
inline std::string freshPassword() {
  std::random_device random;
  char password[33];
  std::snprintf(password, sizeof password, "%08x%08x%08x%08x", random(), random(), random(),
                random());
  return password;
}

// The report of the fixtures' DUP_TABLE, which both servers hold in two
// schemas with the same types (sales: s_id, s_name, s_when; archive: a_id,
// a_note, a_extra, after a column PostgreSQL's fixture drops): column
// position by column position, within one position owners in name order,
// ARCHIVE before SALES.
inline std::string dupTableReport() {
  return line("A_ID", false, "NUMBER(19)") + line("S_ID", true, "NUMBER(10)") +
         line("A_NOTE", true, "CLOB(4000)") + line("S_NAME", false, "VARCHAR2(10)") +
         line("A_EXTRA", false, "CHAR(2)") + line("S_WHEN", false, "DATE(7)");
}

// The report of -t for columns named `names`: each name filled out to 16
// columns.
inline std::string namesOnly(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%-16s\n", n.c_str());
    out += buf;
  }
  return out;
}

// One case of the rules every server engine shares about the relations a
// name finds: the name, and the column names its -t report shows.
struct SharedRuleCase {
  const char* rule;
  const char* table;
  std::vector<std::string> columns;
};

// The shared rules' cases, over the relations each server suite makes in
// its own dialect: rules_aa.pos_t (a1, a2) and rules_zz.pos_t (z1, z2);
// rules_mon.views (v1, v2) beside information_schema's VIEWS;
// rules_aa.granted_t (c1 to c5) with the account's SELECT on c1, c3 and
// c5 only.
inline std::vector<SharedRuleCase> sharedRuleCases() {
  return {
      {"within one position, owners in name order", "pos_t", {"A1", "Z1", "A2", "Z2"}},
      {"a user's table hides the system schema's of its name", "views", {"V1", "V2"}},
      {"the columns the privileges reach, in column order", "granted_t", {"C1", "C3", "C5"}},
  };
}

// The runs of the clean-goodbye check every server suite makes, with the
// login `login` of an account that may read ORDERS and the same account
// with a wrong password: every way a run that reached the server ends
// (a report, both header forms, an empty report, a describe that fails
// after the login, a refused login).  Each must end its session with the
// protocol's own goodbye.
// Each case's table, as scott (`login`), names only: its columns as the
// case says, nothing on standard error, status 0.
inline void expectSharedRules(const std::string& login, const std::vector<SharedRuleCase>& cases) {
  for (const SharedRuleCase& c : cases) {
    SCOPED_TRACE(c.rule);
    const testutil::RunResult r = ketrand({"-t", "-l", login, c.table});
    EXPECT_EQ(r.out, namesOnly(c.columns));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

inline std::vector<std::vector<std::string>> goodbyeRuns(const std::string& login,
                                                         const std::string& wrongLogin) {
  return {
      {"-l", login, "orders"},
      {"-t", "-h", "-l", login, "orders"},
      {"-h", "-l", login, "nowhere_t"},
      {"-l", login, "\xff\xfe"},  // not UTF-8: the describe query fails after the login
      {"-l", wrongLogin, "orders"},
  };
}

}  // namespace reporttext

#endif  // KETRAND_TESTS_REPORT_TEXT_H
