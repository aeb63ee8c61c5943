// engine_rules.cc - the shared checks of engine_rules.h.
#include "tests/engine_rules.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace enginetest {

using oci::ColumnInfo;
using oci::Cursor;
using oci::ErrorRecord;
using oci::Session;
using oci::Step;
using oci::Value;

namespace {

// Reads a cursor to its end, whatever it answers; err holds the last error.
void drain(Cursor& c, ErrorRecord& err) {
  // The same row vector serves every fetch. Done and Error both end the loop, so a caller that
  // cares which it was must look at err afterwards.
  std::vector<Value> row;
  while (c.next(row, err) == Step::Row) {
  }
}

}  // namespace

void expectLoginFailures(const std::vector<LoginFailure>& cases,
                         const std::vector<std::string>& secrets) {
  for (const LoginFailure& c : cases) {
    ErrorRecord err;
    // EXPECT rather than ASSERT, so that one wrong case does not hide the ones after it.
    EXPECT_FALSE(login(c.user, c.password, c.sid, err)) << c.what;
    EXPECT_EQ(err.code, c.code) << c.what << ": " << err.message;
    // Sixteen bytes hold the longest prefix a five-digit code makes: 11 characters and the
    // terminator. Code 1017 is padded to "ORA-01017: ".
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", static_cast<int>(c.code));
    // Searching backwards from position 0 can match only at the very start, so a prefix found
    // later in the message gives npos and fails.
    EXPECT_EQ(err.message.rfind(prefix, 0), 0u) << err.message;
    for (const std::string& secret : secrets) {
      // Each secret must be non-empty: an empty string is found at position 0 of any message and
      // would fail every case.
      EXPECT_EQ(err.message.find(secret), std::string::npos) << c.what << ": " << err.message;
    }
  }
}

std::vector<LoginFailure> sharedLoginFailures(const std::string& sid, const std::string& scott,
                                              const std::string& wrong, const std::string& secret,
                                              std::vector<LoginFailure> more) {
  std::vector<LoginFailure> cases = {
      {"wrong password", "scott", wrong, sid, 1017},
      {"unknown account", "nobody", wrong, sid, 1017},
      {"empty password", "scott", "", sid, 1005},
      {"empty account", "", scott, sid, 1017},
      {"password parameter in the identifier", "scott", scott, sid + "?password=" + secret, 12154},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

void expectEveryIdentifierReaches(const std::vector<std::string>& sids, const std::string& user,
                                  const std::string& password, const std::string& who,
                                  const Rows& expected) {
  for (const std::string& sid : sids) {
    ErrorRecord err;
    auto s = login(user, password, sid, err);
    // The session is dereferenced next, so a failed login ends the whole check here and the
    // remaining identifiers are not tried. Each session closes at the end of its turn, before the
    // next login.
    ASSERT_TRUE(s) << sid << ": " << err.message;
    EXPECT_EQ(rows(*s, who), expected) << sid;
  }
}

void runEach(Session& s, const std::vector<std::string>& statements) {
  for (const std::string& sql : statements) {
    ErrorRecord err;
    std::unique_ptr<Cursor> c = s.execute(sql, err);
    // A statement that fails at execution gives no cursor to read. Its error is dropped, as is one
    // met while draining, and the next statement starts with a fresh record.
    if (c) drain(*c, err);
  }
}

void expectStatementFailures(Session& s, const std::vector<FailedStatement>& cases) {
  for (const FailedStatement& c : cases) {
    ErrorRecord err;
    // One err serves both execution and draining, so the check of the code below holds at
    // whichever stage the failure comes.
    std::unique_ptr<Cursor> cur = s.execute(c.sql, err);
    // Some errors come with the first rows.
    if (cur) drain(*cur, err);
    EXPECT_EQ(err.code, c.code) << c.sql << ": " << err.message;
    // The failed statement's cursor, if there is one, is still open here, so the session has to
    // answer a second statement beside it.
    EXPECT_EQ(rows(s, "select 7"), (Rows{{"7"}})) << c.sql;
  }
}

std::vector<FailedStatement> sharedStatementFailures(std::vector<FailedStatement> more) {
  std::vector<FailedStatement> cases = {
      {"select no_such_column from orders", 904},
      {"select * from secret_t", 1031},
      {"insert into scratch_t values (1)", 16000},
      {"", 900},
  };
  // Only the pointers to the statements' text are copied, so the text behind each sql in `more`
  // must outlive the returned vector; string literals do.
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

void expectVendorTerms(Session& s, const std::vector<VendorTerm>& cases, const std::string& from) {
  std::string sql = "select ";
  for (size_t i = 0; i < cases.size(); ++i) {
    // Expressions 1 and 'a' build "select 1 as c0, 'a' as c1". The aliases are written in lower
    // case and expected back in upper case, which also checks how unquoted names are folded. At
    // least one case is needed, or the select list stays empty.
    sql += std::string(i ? ", " : "") + cases[i].expr + " as c" + std::to_string(i);
  }
  if (!from.empty()) sql += " from " + from;
  ErrorRecord err;
  std::unique_ptr<Cursor> c = s.execute(sql, err);
  ASSERT_TRUE(c) << err.message;
  const std::vector<ColumnInfo>& cols = c->columns();
  // Stops here on a mismatch, because the loop below uses one index for the columns, the cases and
  // the row.
  ASSERT_EQ(cols.size(), cases.size());
  std::vector<Value> row;
  ASSERT_EQ(c->next(row, err), Step::Row) << err.message;
  for (size_t i = 0; i < cols.size(); ++i) {
    const VendorTerm& k = cases[i];
    EXPECT_EQ(cols[i].name, "C" + std::to_string(i)) << k.expr;
    EXPECT_EQ(cols[i].type, k.type) << k.expr;
    EXPECT_EQ(cols[i].size, k.size) << k.expr;
    EXPECT_EQ(cols[i].precision, k.precision) << k.expr;
    EXPECT_EQ(cols[i].scale, k.scale) << k.expr;
    EXPECT_EQ(show(row[i]), k.value) << k.expr;
  }
  // Asked twice on purpose: the first call shows there was a single row, the second that a
  // finished cursor goes on answering Done.
  EXPECT_EQ(c->next(row, err), Step::Done);
  EXPECT_EQ(c->next(row, err), Step::Done);
}

Rows dictionary(Session& s, const std::string& table) {
  // The name goes between the quotes as it stands, so one with an apostrophe must come with it
  // already doubled. Ordering by owner first keeps the columns of same-named tables in two schemas
  // from mixing.
  return rows(s, "select column_name, data_type, data_length, data_precision, data_scale, "
                 "nullable, column_id from all_tab_columns where table_name = '" + table +
                     "' order by owner, column_id");
}

void expectNamesOwnersAndNullability(Session& s, const Rows& mixedTable) {
  EXPECT_EQ(rows(s, "select owner, column_name, nullable, column_id from all_tab_columns "
                    "where table_name = 'DUP_TABLE' order by owner, column_id"),
            (Rows{{"ARCHIVE", "A_ID", "Y", "1"},
                  {"ARCHIVE", "A_NOTE", "N", "2"},
                  {"ARCHIVE", "A_EXTRA", "Y", "3"},
                  {"SALES", "S_ID", "N", "1"},
                  {"SALES", "S_NAME", "Y", "2"},
                  {"SALES", "S_WHEN", "Y", "3"}}));
  EXPECT_EQ(rows(s, "select owner, column_name, nullable from all_tab_columns "
                    "where table_name = 'MIXED_TABLE' order by column_id"),
            mixedTable);
  EXPECT_EQ(rows(s, "select column_name from all_tab_columns where table_name = 'Mixed'"),
            (Rows{{"ID"}}));
  // Upper-casing the name must find nothing: the comparison is exact, with no folding of the
  // literal.
  EXPECT_TRUE(rows(s, "select 1 from all_tab_columns where table_name = 'MIXED'").empty());
  // The primary key is NOT NULL; the view keeps working with an alias,
  // as a column reference, and inside a join.
  EXPECT_EQ(rows(s, "select t.column_name, t.nullable from all_tab_columns t "
                    "where t.table_name = 'ORDERS' and t.column_id = 1"),
            (Rows{{"ORDER_ID", "N"}}));
  // Side b is narrowed to the single CREATED row, so each column of ORDERS on side a joins once
  // and the count is the number of its columns, 6.
  EXPECT_EQ(rows(s, "select count(*) from all_tab_columns a join all_tab_columns b "
                    "on a.owner = b.owner and a.table_name = b.table_name "
                    "where a.table_name = 'ORDERS' and b.column_name = 'CREATED'"),
            (Rows{{"6"}}));
}

void expectVisibility(Session& scott, Session& reader, const std::vector<Visibility>& cases) {
  for (const Visibility& c : cases) {
    // A bare count(*) would give one row holding 0 for an unlisted relation. The HAVING clause
    // drops that row, so "not listed" shows as an empty result, matching the empty `expected` made
    // for "".
    const std::string sql = std::string("select count(*) from all_tab_columns where owner = '") +
                            c.owner + "' and table_name = '" + c.table + "' having count(*) > 0";
    for (Session* who : {&scott, &reader}) {
      // The account is told by the session's address, so scott and reader must be two different
      // sessions.
      const char* want = who == &scott ? c.scottSees : c.readerSees;
      Rows expected;
      if (*want) expected.push_back({want});
      EXPECT_EQ(rows(*who, sql), expected) << c.table << (who == &scott ? " scott" : " reader");
    }
  }
}

Answer answer(Session& s, const std::string& sql, bool withNullable) {
  Answer a;
  ErrorRecord err;
  std::unique_ptr<Cursor> c = s.execute(sql, err);
  if (!c) {
    // The failure is recorded here because two statements that both failed would otherwise return
    // equal, empty answers and pass the comparison.
    ADD_FAILURE() << sql << ": " << err.message;
    return a;
  }
  for (const ColumnInfo& col : c->columns()) {
    // A column ID of type 2, size 22, precision 10 and scale 0 becomes "ID 2/22/10/0; ", with the
    // nullability as a fifth number when asked.
    a.columns += col.name + " " + std::to_string(col.type) + "/" + std::to_string(col.size) + "/" +
                 std::to_string(col.precision) + "/" + std::to_string(col.scale) +
                 (withNullable ? "/" + std::to_string(col.nullable) : std::string()) + "; ";
  }
  std::vector<Value> row;
  Step st;
  while ((st = c->next(row, err)) == Step::Row) {
    std::string shown;
    for (const Value& v : row) {
      // The kind goes before the value so that the integer 5 and the text "5" do not compare
      // equal.
      shown += std::to_string(v.kind) + ":" +
               (v.kind == Value::Integer ? std::to_string(v.integer) : v.bytes) + " | ";
    }
    a.rows.push_back(shown);
  }
  EXPECT_EQ(st, Step::Done) << sql << ": " << err.message;
  return a;
}

void expectLeanLookupAnswersAsTheDictionary(Session& s, const LookupForms& forms) {
  for (const std::string& table : forms.tables) {
    std::string literal;
    // Doubles each apostrophe for the SQL literal: it's becomes it''s.
    for (char ch : table) literal += ch == '\'' ? "''" : std::string(1, ch);
    const bool unordered =
        std::find(forms.unordered.begin(), forms.unordered.end(), table) != forms.unordered.end();
    for (const std::string& list : forms.lists) {
      for (const std::string& order : forms.orders) {
        const std::string head = "select " + list + " from all_tab_columns where ";
        const std::string condition = "table_name = '" + literal + "'";
        SCOPED_TRACE(table + order);
        // `order` is appended directly after the closing quote, so it brings its own leading
        // space; an empty one means no ORDER BY. With no orders given at all, nothing is compared.
        const Answer lean = answer(s, head + condition + order, forms.withNullable);
        const Answer view =
            answer(s, head + forms.asDictionary(condition, order), forms.withNullable);
        EXPECT_EQ(lean.columns, view.columns);
        std::vector<std::string> a = lean.rows, b = view.rows;
        // Without ORDER BY the statement leaves the order open; ties in
        // COLUMN_ID (one name in two schemas) may come in either order.
        if (order.empty() || unordered) {
          // Sorting both sides ignores the order but still counts duplicates: x, x, y does not
          // equal x, y, y.
          std::sort(a.begin(), a.end());
          std::sort(b.begin(), b.end());
        }
        EXPECT_EQ(a, b);
      }
    }
  }
}

void expectLargeResultInBoundedMemory(Session& s, const std::string& sql, int64_t rows,
                                      long maxGrowthKiB) {
  ErrorRecord err;
  std::unique_ptr<Cursor> c = s.execute(sql, err);
  ASSERT_TRUE(c) << err.message;
  rusage before{};
  // Taken after execution, so only growth during the fetch counts. ru_maxrss is a high-water mark
  // that never falls: an earlier, higher peak in the same process can hide growth here.
  getrusage(RUSAGE_SELF, &before);
  std::vector<Value> row;
  int64_t n = 0, sum = 0;
  Step st;
  while ((st = c->next(row, err)) == Step::Row) {
    ++n;
    sum += row[0].integer;
    // Leaving early keeps st at Row, so a value of the wrong length fails the Done check below.
    if (row[1].bytes.size() != 200) break;
  }
  EXPECT_EQ(st, Step::Done) << err.message;
  EXPECT_EQ(n, rows);
  // Positions 1 to n add up to n(n+1)/2, so a repeated row that makes up for a missing one is
  // caught although the count agrees. For 100000 rows that is 5000050000, beyond 32 bits.
  EXPECT_EQ(sum, rows * (rows + 1) / 2);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, maxGrowthKiB) << "peak memory grew by KiB";
}

void expectTenCursorsInterleave(Session& s, const std::function<std::string(int)>& multiples,
                                const std::string& missing) {
  ErrorRecord err;
  std::vector<std::unique_ptr<Cursor>> cursors;
  for (int k = 0; k < 10; ++k) {
    cursors.push_back(s.execute(multiples(k + 1), err));
    ASSERT_TRUE(cursors.back()) << err.message;
  }
  std::vector<Value> row;
  size_t live = cursors.size();
  for (int i = 1; i <= 600; ++i) {
    for (size_t k = 0; k < live; ++k) {
      ASSERT_EQ(cursors[k]->next(row, err), Step::Row) << err.message;
      // Row i of cursor k must be i times k + 1, for instance 1500 at i = 300 and k = 4, so a row
      // delivered to the wrong cursor shows at once.
      ASSERT_EQ(row[0].integer, int64_t{i} * static_cast<int64_t>(k + 1));
    }
    if (i == 300) {
      // A statement that fails, and one that succeeds, while all are open.
      EXPECT_FALSE(s.execute(missing, err));
      EXPECT_EQ(err.code, 942);
      EXPECT_EQ(rows(s, "select 5"), (Rows{{"5"}}));
      // Closes the tenth cursor with half its rows unread. `live` must shrink with it, or the
      // inner loop would index past the end.
      cursors.pop_back();
      live = cursors.size();
    }
  }
  // The nine left have each given exactly 600 rows, so the next fetch must be the end.
  for (auto& c : cursors) EXPECT_EQ(c->next(row, err), Step::Done);
  cursors.clear();
  EXPECT_EQ(rows(s, "select 8"), (Rows{{"8"}}));
}

void expectServerGoneBetweenExecuteAndFetch(const std::string& user, const std::string& password,
                                            const std::string& spareSid, const std::string& sql,
                                            const std::function<std::string()>& stop) {
  ErrorRecord err;
  std::unique_ptr<Session> s = login(user, password, spareSid, err);
  // Any failed login skips the test, whatever its cause; the message carries the reason.
  if (!s) GTEST_SKIP() << "the spare server is not running (already stopped?): " << err.message;
  std::unique_ptr<Cursor> c = s->execute(sql, err);
  ASSERT_TRUE(c) << err.message;
  const std::string stopped = stop();
  ASSERT_EQ(stopped, "");
  std::vector<Value> row;
  // Execution succeeded and no row was read before the stop, yet the very first fetch has to fail:
  // rows that arrived early must not be handed out.
  EXPECT_EQ(c->next(row, err), Step::Error);
  EXPECT_EQ(err.code, 3113) << err.message;
  EXPECT_EQ(c->next(row, err), Step::Error);
  EXPECT_FALSE(s->execute("select 1", err));
  // The fetch that meets the loss reports 3113; a statement begun afterwards on the same session
  // reports 3114.
  EXPECT_EQ(err.code, 3114) << err.message;
}

void expectCutMidFetch(Session& s, const std::string& idSql, const std::string& sql,
                       const std::function<void(const std::string& id)>& cut) {
  // Asked on the session under test itself, and read to the end before the long cursor opens, so
  // the id names the connection that will be cut. The caller's session has lost that connection
  // afterwards.
  const Rows idRows = rows(s, idSql);
  ASSERT_EQ(idRows.size(), 1u);
  ASSERT_EQ(idRows[0].size(), 1u);
  ErrorRecord err;
  std::unique_ptr<Cursor> c = s.execute(sql, err);
  ASSERT_TRUE(c) << err.message;
  std::vector<Value> row;
  // Reading one row first makes sure the cut falls inside a running fetch; `served` starts at 1 to
  // count it.
  ASSERT_EQ(c->next(row, err), Step::Row) << err.message;
  cut(idRows[0][0]);
  int served = 1;
  Step st;
  while ((st = c->next(row, err)) == Step::Row) ++served;
  EXPECT_EQ(st, Step::Error);
  EXPECT_EQ(err.code, 3113) << err.message;
  // Rows already received may still be served after the cut, so the exact number is left open and
  // only a full result is ruled out.
  EXPECT_LT(served, 100000);
}

}  // namespace enginetest
