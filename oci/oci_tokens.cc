// oci_tokens.cc - the shared view-reference rewrite over an engine's
// tokens (contracts in oci_tokens.h).
#include "oci/oci_tokens.h"

#include <cstring>

namespace oci {

// Works on the tokens an engine has already scanned, which must be in text order and belong to the
// same sql string. rewriteViewReferences walks them once and judges each word equal to the view's
// name by its nearest significant neighbours: whether it is a relation, whether it has an alias,
// and whether soleNameFilter finds a literal to narrow on. readViewLookup instead matches the
// whole statement against one fixed shape and fills its result only on success.
bool significant(const SqlToken& t) {
  return t.kind != TokenKind::Space && t.kind != TokenKind::Comment;
}

bool equalsNoCase(const std::string& s, size_t b, size_t e, const char* word) {
  size_t n = std::strlen(word);
  // Equal lengths are required first, so the loop stays inside both texts and a longer word
  // sharing the prefix does not match.
  if (e - b != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[b + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

namespace {

// The string literal of "WHERE table_name = '...'" when those tokens
// follow toks[k] and are that WHERE's only condition (the end, ';', ')',
// ORDER or LIMIT comes next); empty otherwise.  Only then is the
// condition one that every row of the result meets.
std::string soleNameFilter(const std::string& sql, const std::vector<SqlToken>& toks, size_t k) {
  // Four tokens make up the condition; the fifth shows whether it ends there, and stays null at
  // the end of the text.
  const SqlToken* next[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  size_t found = 0;
  for (size_t j = k + 1; j < toks.size() && found < 5; ++j) {
    if (significant(toks[j])) next[found++] = &toks[j];
  }
  if (found < 4) return "";
  if (next[0]->kind != TokenKind::Word ||
      !equalsNoCase(sql, next[0]->begin, next[0]->end, "where"))
    return "";
  if (next[1]->kind != TokenKind::Word ||
      !equalsNoCase(sql, next[1]->begin, next[1]->end, "table_name"))
    return "";
  if (next[2]->kind != TokenKind::Punct || sql[next[2]->begin] != '=') return "";
  // A prefixed literal scanned as a word and then a string, such as E'T', fails here and is not
  // narrowed.
  if (next[3]->kind != TokenKind::String) return "";
  const SqlToken* after = next[4];
  if (after != nullptr) {
    const bool ends = after->kind == TokenKind::Punct
                          ? (sql[after->begin] == ';' || sql[after->begin] == ')')
                          : after->kind == TokenKind::Word &&
                                (equalsNoCase(sql, after->begin, after->end, "order") ||
                                 equalsNoCase(sql, after->begin, after->end, "limit"));
    // With AND, OR or an operator next, the literal may not bind every row, and narrowing could
    // drop rows the statement asks for.
    if (!ends) return "";
  }
  return sql.substr(next[3]->begin, next[3]->end - next[3]->begin);
}

}  // namespace

std::string rewriteViewReferences(const std::string& sql, const std::vector<SqlToken>& toks,
                                  const char* view, const ViewQueries& queries) {
  std::string out;
  out.reserve(sql.size());
  size_t copied = 0;
  for (size_t k = 0; k < toks.size(); ++k) {
    const SqlToken& t = toks[k];
    if (t.kind != TokenKind::Word || !equalsNoCase(sql, t.begin, t.end, view)) continue;
    // Neighbours: qualified names and column references are left alone.
    const SqlToken* prev = nullptr;
    // The test comes before the decrement, so the unsigned index stops at 0 instead of wrapping.
    for (size_t j = k; j-- > 0;) {
      if (significant(toks[j])) {
        prev = &toks[j];
        break;
      }
    }
    const SqlToken* next = nullptr;
    for (size_t j = k + 1; j < toks.size(); ++j) {
      if (significant(toks[j])) {
        next = &toks[j];
        break;
      }
    }
    if (prev != nullptr && prev->kind == TokenKind::Punct && sql[prev->begin] == '.') continue;
    if (next != nullptr && next->kind == TokenKind::Punct && sql[next->begin] == '.') continue;
    // In "all_tab_columns c" the word c is an alias; in "all_tab_columns where" the engine's
    // followsRelation says it is not.
    const bool ownAlias =
        next != nullptr &&
        (next->kind == TokenKind::Quoted ||
         (next->kind == TokenKind::Word && (equalsNoCase(sql, next->begin, next->end, "as") ||
                                            !queries.followsRelation(sql, *next))));
    out.append(sql, copied, t.begin - copied);
    // An alias stands where soleNameFilter expects WHERE, so an aliased reference takes the full
    // query.
    const std::string name = ownAlias ? std::string() : soleNameFilter(sql, toks, k);
    const std::string named = name.empty() ? std::string() : queries.queryNamed(name);
    out += named.empty() ? queries.query() : named;
    if (!ownAlias) {
      out += ' ';
      out += view;
    }
    // Moving past only the replaced word lets the next append copy everything between two
    // references unchanged.
    copied = t.end;
  }
  out.append(sql, copied, std::string::npos);
  return out;
}

bool plainLiteral(const std::string& text) {
  if (text.size() < 2 || text[0] != '\'') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '\'') continue;
    // A doubled quote is skipped as a pair; a single one must be the last character. So 'a''b'
    // passes, while 'a'b' stops at its second quote and fails.
    if (i + 1 < text.size() && text[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i + 1 == text.size();
  }
  return false;
}


bool readViewLookup(const std::string& sql, const std::vector<SqlToken>& all, ViewLookup& out) {
  // The index is cast to ViewColumn, so this order must match the enum's: owner is 0, column_id is
  // 8.
  static const char* const kColumns[] = {"owner",          "table_name", "column_name",
                                         "data_type",      "data_length", "data_precision",
                                         "data_scale",     "nullable",   "column_id"};
  std::vector<const SqlToken*> toks;
  for (const SqlToken& t : all) {
    if (significant(t)) toks.push_back(&t);
  }
  size_t i = 0;
  // word and punct advance i only on a match, so a failed try leaves the token for the next one.
  auto word = [&](const char* w) {
    if (i < toks.size() && toks[i]->kind == TokenKind::Word &&
        equalsNoCase(sql, toks[i]->begin, toks[i]->end, w)) {
      ++i;
      return true;
    }
    return false;
  };
  auto punct = [&](char c) {
    if (i < toks.size() && toks[i]->kind == TokenKind::Punct && sql[toks[i]->begin] == c) {
      ++i;
      return true;
    }
    return false;
  };
  ViewLookup l;
  if (!word("select")) return false;
  do {
    bool found = false;
    for (size_t k = 0; k < sizeof kColumns / sizeof kColumns[0] && !found; ++k) {
      if (word(kColumns[k])) {
        l.columns.push_back(static_cast<ViewColumn>(k));
        found = true;
      }
    }
    if (!found) return false;
  } while (punct(','));
  if (!word("from") || !word("all_tab_columns") || !word("where") || !word("table_name") ||
      !punct('='))
    return false;
  if (i >= toks.size() || toks[i]->kind != TokenKind::String) return false;
  const std::string literal = sql.substr(toks[i]->begin, toks[i]->end - toks[i]->begin);
  if (!plainLiteral(literal)) return false;
  ++i;
  // The bounds leave out the outer quotes; 'O''B' gives O'B, the second inner quote being stepped
  // over.
  for (size_t k = 1; k + 1 < literal.size(); ++k) {
    if (literal[k] == '\0') return false;
    l.name.push_back(literal[k]);
    if (literal[k] == '\'') ++k;  // the second of a doubled quote
  }
  if (word("order")) {
    if (!word("by") || !word("column_id")) return false;
    word("asc");
    l.ordered = true;
  }
  punct(';');
  // Leftover tokens mean a longer statement, such as one with a further condition, which this
  // lookup must not answer.
  if (i != toks.size()) return false;
  out = std::move(l);
  return true;
}

}  // namespace oci
