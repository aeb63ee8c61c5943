// engine_rules.h - the checks the server engines' suites share, one body
// each for a rule every engine keeps: a failed login names its cause with
// its own code and no password, every identifier form reaches the server,
// a failed statement gets the vendor's code and the session carries on,
// values are described in vendor terms, what each account may see, the
// lean lookup answers as the dictionary does, and fetching in bounded
// memory, through interleaved cursors and past a server that goes away.
// Each suite supplies its server's facts and the values it expects.
#ifndef KETRAND_TESTS_ENGINE_RULES_H
#define KETRAND_TESTS_ENGINE_RULES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "oci/engine.h"
#include "tests/engine_session.h"

namespace enginetest {

// A login that must fail: what it tries, and the code it must give.
struct LoginFailure {
  const char* what;
  std::string user, password, sid;
  sb4 code;
};

// Each login fails with its code, its message starts "ORA-<code>: " and
// holds none of `secrets`.
void expectLoginFailures(const std::vector<LoginFailure>& cases,
                         const std::vector<std::string>& secrets);

// The login failures every server gives alike, against `sid` (scott's
// password `scott`, and `wrong`, which is not it): a wrong password and an
// unknown account ORA-01017, an empty password ORA-01005, an empty account
// ORA-01017, and a password (`secret`) in the identifier's parameters
// ORA-12154; followed by the engine's own `more`.
std::vector<LoginFailure> sharedLoginFailures(const std::string& sid, const std::string& scott,
                                              const std::string& wrong, const std::string& secret,
                                              std::vector<LoginFailure> more);

// Each sid logs user in, and `who` (a query of the session's account and
// database) gives `expected` there.
void expectEveryIdentifierReaches(const std::vector<std::string>& sids, const std::string& user,
                                  const std::string& password, const std::string& who,
                                  const Rows& expected);

// Runs each statement to its end, whatever it answers.
void runEach(oci::Session& s, const std::vector<std::string>& statements);

// A statement that must fail, and the code it must give.
struct FailedStatement {
  const char* sql;
  sb4 code;
};

// Each statement fails with its code, at execution or while its rows are
// read, and the session answers the next statement.
void expectStatementFailures(oci::Session& s, const std::vector<FailedStatement>& cases);

// The statement failures every server gives alike over the fixtures'
// tables: an unknown column ORA-00904, a table the account may not read
// ORA-01031, a write ORA-16000 and an empty statement ORA-00900; followed
// by the engine's own `more`.
std::vector<FailedStatement> sharedStatementFailures(std::vector<FailedStatement> more);

// An expression of a select list, how the engine describes it and the
// value shown (show()).
struct VendorTerm {
  std::string expr;
  ub2 type;
  ub2 size;
  sb2 precision;
  sb1 scale;
  std::string value;
};

// All the expressions in one select (with `from` after the list, when
// given), named C0, C1, ...: each column described and its first row's
// value shown as its case says, one row only.
void expectVendorTerms(oci::Session& s, const std::vector<VendorTerm>& cases,
                       const std::string& from = "");

// The dictionary's rows for a table: column_name, data_type, data_length,
// data_precision, data_scale, nullable, column_id, by owner and column.
Rows dictionary(oci::Session& s, const std::string& table);

// The names, owners and nullability every server's dictionary gives for
// the fixtures' tables: DUP_TABLE's columns in two owners, MIXED_TABLE's
// as `mixedTable` (owner, column_name, nullable, in column order), a
// quoted mixed-case name found only as written, ORDERS' primary key NOT
// NULL through an alias, and the view inside a join.
void expectNamesOwnersAndNullability(oci::Session& s, const Rows& mixedTable);

// A relation and how many columns each account is shown of it ("" when
// it is not listed).
struct Visibility {
  const char* owner;
  const char* table;
  const char* scottSees;
  const char* readerSees;
};

// Each relation's columns as scott's and reader's sessions list them.
void expectVisibility(oci::Session& scott, oci::Session& reader,
                      const std::vector<Visibility>& cases);

// A statement's describe (name, type, size, precision, scale and, when
// asked, nullability of each column) and rows (each value with its kind),
// as text.
struct Answer {
  std::string columns;
  std::vector<std::string> rows;
};
Answer answer(oci::Session& s, const std::string& sql, bool withNullable);

// The lean lookup against the dictionary's own query: for each table and
// select list (by default the report's columns, and every column with
// its owner and table), the statement `select <list> from all_tab_columns where
// table_name = '<table>'<order>` against the same with `asDictionary`
// applied to its condition and order (a form the lean lookup does not
// take), for each order given; the same describe and rows, compared
// without order where no order is asked or the table is in `unordered`.
struct LookupForms {
  std::vector<std::string> tables;
  std::vector<std::string> lists = {
      "column_name, nullable, data_type, data_length, data_precision, data_scale",
      "owner, table_name, column_name, column_id, data_type, data_length, data_precision, "
      "data_scale, nullable"};
  std::vector<std::string> orders, unordered;
  std::function<std::string(const std::string& condition, const std::string& order)> asDictionary;
  bool withNullable;
};
void expectLeanLookupAnswersAsTheDictionary(oci::Session& s, const LookupForms& forms);

// `sql` gives `rows` rows, the first value of each its position (from 1)
// and the second 200 bytes, read with the peak memory growing by less
// than `maxGrowthKiB`.
void expectLargeResultInBoundedMemory(oci::Session& s, const std::string& sql, int64_t rows,
                                      long maxGrowthKiB);

// Ten cursors over `multiples(k)` (k times 1 to 600, for k 1 to 10) read
// in turn; halfway, `missing` fails with ORA-00942 and another statement
// runs, and the last cursor is closed; the rest run to their end and the
// session answers after.
void expectTenCursorsInterleave(oci::Session& s, const std::function<std::string(int)>& multiples,
                                const std::string& missing);

// Logged in as user on `spareSid` (the test is skipped when that server
// no longer answers), a cursor open over `sql` while `stop` (which says
// what went wrong, "" when it stopped the server) stops it: the fetch
// fails with ORA-03113, and the next statement with ORA-03114.
void expectServerGoneBetweenExecuteAndFetch(const std::string& user, const std::string& password,
                                            const std::string& spareSid, const std::string& sql,
                                            const std::function<std::string()>& stop);

// The session's connection, named by `idSql`, cut by `cut(id)` after the
// first of `sql`'s 100000 rows: the fetch ends with ORA-03113, short.
void expectCutMidFetch(oci::Session& s, const std::string& idSql, const std::string& sql,
                       const std::function<void(const std::string& id)>& cut);

}  // namespace enginetest

#endif  // KETRAND_TESTS_ENGINE_RULES_H
