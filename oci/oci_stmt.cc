// oci_stmt.cc - statements: OCIStmtPrepare, OCIStmtExecute, OCIDefineByPos
// and the array fetch OCIStmtFetch2.
//
// A statement handle keeps its own copy of the text, the result of its
// latest execution (the engine's cursor, read one row at a time as fetches
// need rows: nothing is materialised) and its defines.  Defines survive a
// re-execution of the same text, as the vendor's do, and are dropped by
// the next prepare.
#include <cstring>

#include "oci/oci_convert.h"
#include "oci/oci_fault.h"
#include "oci/oci_internal.h"

namespace {

// Select-list positions a define may name before the statement has run.
constexpr ub4 kMaxPositions = 1000;

template <class T>
void putAt(void* base, size_t index, T value) {
  std::memcpy(static_cast<char*>(base) + index * sizeof(T), &value, sizeof value);
}

// Fetches up to nrows rows into the defines (see OCIStmtFetch2).
sword fetchRows(OCIStmt* st, OCIError* err, ub4 nrows) {
  const auto& cols = st->cursor->columns();
  if (st->ended) return OCI_NO_DATA;
  if (cols.empty()) {
    st->ended = true;
    return OCI_NO_DATA;
  }
  bool anyDefine = false;
  for (size_t i = 0; i < st->byPosition.size(); ++i) {
    if (st->byPosition[i] == nullptr) continue;
    if (i >= cols.size()) {
      oci::setRecord(err, oci::Ora::NotInSelectList);
      return OCI_ERROR;
    }
    anyDefine = true;
  }
  if (!anyDefine) {
    oci::setRecord(err, oci::Ora::NoDefine);
    return OCI_ERROR;
  }
  bool truncated = false;
  oci::ErrorRecord rec;
  for (ub4 r = 0; r < nrows; ++r) {
    const oci::Step step = st->cursor->next(st->row, rec);
    if (step == oci::Step::Error) {
      oci::setRecord(err, rec.code != 0 ? rec : oci::makeRecord(oci::Ora::InternalError));
      return OCI_ERROR;
    }
    if (step == oci::Step::Done) {
      st->ended = true;
      break;
    }
    for (size_t i = 0; i < st->byPosition.size(); ++i) {
      const OCIDefine* d = st->byPosition[i];
      if (d == nullptr) continue;
      static const oci::Value kNull;
      const oci::Value& v = i < st->row.size() ? st->row[i] : kNull;
      char* place = d->value + static_cast<size_t>(r) * static_cast<size_t>(d->size);
      if (v.kind == oci::Value::Null) {
        if (d->ind == nullptr) {
          oci::setRecord(err, oci::Ora::FetchedNull);
          return OCI_ERROR;
        }
        putAt<sb2>(d->ind, r, -1);
        if (d->rlen) putAt<ub2>(d->rlen, r, 0);
        if (d->rcode) putAt<ub2>(d->rcode, r, 1405);
        continue;
      }
      const oci::Placed p = oci::convertValue(v, d->dty, place, d->size);
      if (p.code != 0 && p.code != 1406) {
        oci::setRecord(err, static_cast<oci::Ora>(p.code));
        return OCI_ERROR;
      }
      sb2 ind = 0;
      if (p.code == 1406) {
        truncated = true;
        ind = p.fullLength > 32767 ? sb2{-2} : static_cast<sb2>(p.fullLength);
      }
      if (d->ind) putAt<sb2>(d->ind, r, ind);
      if (d->rlen) putAt<ub2>(d->rlen, r, static_cast<ub2>(p.written > 65535 ? 65535 : p.written));
      if (d->rcode) putAt<ub2>(d->rcode, r, static_cast<ub2>(p.code));
    }
    ++st->rowCount;
  }
  if (truncated) {
    oci::setRecord(err, oci::Ora::Truncated);
    return OCI_SUCCESS_WITH_INFO;
  }
  return st->ended ? OCI_NO_DATA : OCI_SUCCESS;
}

}  // namespace

// Copies stmt_len bytes of statement text into the handle and drops its
// earlier result and defines; nothing is sent to the database.
// OCI_INVALID_HANDLE for a stmtp that is not a live statement; OCI_ERROR
// with ORA-24373 for an empty text, ORA-01009 for a null text.  language
// and mode are not looked at.
sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len,
                     ub4 language, ub4 mode) {
  (void)language;
  (void)mode;
  return oci::guarded(oci::Fn::StmtPrepare, errhp, false, [&](OCIError* err) -> sword {
    OCIStmt* st = oci::lookup<OCIStmt>(stmtp, OCI_HTYPE_STMT);
    if (st == nullptr) return OCI_INVALID_HANDLE;
    if (stmt == nullptr) {
      oci::setRecord(err, oci::Ora::MissingParameter);
      return OCI_ERROR;
    }
    if (stmt_len == 0) {
      oci::setRecord(err, oci::Ora::InvalidLength);
      return OCI_ERROR;
    }
    std::string copy(reinterpret_cast<const char*>(stmt), stmt_len);
    st->dropResult();
    st->dropDefines();
    st->text.swap(copy);
    st->prepared = true;
    return OCI_SUCCESS;
  });
}

// Runs the prepared text in the session of svchp; the earlier result is
// dropped first, the defines stay.  With iters 0 a query is executed and
// described and no row is fetched; with iters > 0 the first iters rows are
// fetched into the defines as by OCIStmtFetch2 (and its statuses).  A
// statement without a select list is run whatever iters is.
// OCI_INVALID_HANDLE for a svchp or stmtp that is not live; OCI_ERROR with
// ORA-24337 for a statement never prepared, ORA-01012 when the service
// context has no begun session, and the engine's record when the database
// refuses the statement.  rowoff, the snapshots and mode are not used.
sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                     const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode) {
  (void)rowoff;
  (void)snap_in;
  (void)snap_out;
  (void)mode;
  return oci::guarded(oci::Fn::StmtExecute, errhp, false, [&](OCIError* err) -> sword {
    OCISvcCtx* svc = oci::lookup<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    OCIStmt* st = oci::lookup<OCIStmt>(stmtp, OCI_HTYPE_STMT);
    if (svc == nullptr || st == nullptr) return OCI_INVALID_HANDLE;
    if (!st->prepared) {
      oci::setRecord(err, oci::Ora::NotPrepared);
      return OCI_ERROR;
    }
    OCISession* ses = svc->session.get();
    if (ses == nullptr || !ses->engine) {
      oci::setRecord(err, oci::Ora::NotLoggedOn);
      return OCI_ERROR;
    }
    st->dropResult();
    oci::ErrorRecord rec;
    std::unique_ptr<oci::Cursor> cursor = ses->engine->execute(st->text, rec);
    if (!cursor) {
      oci::setRecord(err, rec.code != 0 ? rec : oci::makeRecord(oci::Ora::InternalError));
      return OCI_ERROR;
    }
    st->row.reserve(cursor->columns().size());
    st->cursor = std::move(cursor);
    if (iters > 0 && !st->cursor->columns().empty()) return fetchRows(st, err, iters);
    return OCI_SUCCESS;
  });
}

// Defines the output place of select-list position `position` (from 1);
// see oci.h and oci_convert.h for the forms.  *defnpp is only compared
// with this statement's own defines, never followed: when it holds one of
// them, that define is reused (and moved to `position`); otherwise the
// define already at `position`, if any, is reused, else a new one is made.
// The define in use is stored in *defnpp.  indp, rlenp and rcodep are
// optional arrays (sb2, ub2, ub2), one entry per row.
// OCI_INVALID_HANDLE for a stmtp that is not a live statement; OCI_ERROR
// with ORA-01009 for a null defnpp or a null valuep with a size, ORA-01007
// for position 0, one past the executed select list or past 1000, and
// ORA-00932 for a type we do not convert to or a size it cannot have.
sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position,
                     void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep,
                     ub4 mode) {
  (void)mode;
  return oci::guarded(oci::Fn::DefineByPos, errhp, false, [&](OCIError* err) -> sword {
    OCIStmt* st = oci::lookup<OCIStmt>(stmtp, OCI_HTYPE_STMT);
    if (st == nullptr) return OCI_INVALID_HANDLE;
    if (defnpp == nullptr || (valuep == nullptr && value_sz > 0)) {
      oci::setRecord(err, oci::Ora::MissingParameter);
      return OCI_ERROR;
    }
    const ub4 limit = st->cursor ? static_cast<ub4>(st->cursor->columns().size()) : kMaxPositions;
    if (position < 1 || position > limit) {
      oci::setRecord(err, oci::Ora::NotInSelectList);
      return OCI_ERROR;
    }
    if (const sb4 code = oci::checkDefine(dty, value_sz)) {
      oci::setRecord(err, static_cast<oci::Ora>(code));
      return OCI_ERROR;
    }
    const OCIDefine* incoming = *defnpp;  // compared only, never followed
    OCIDefine* d = nullptr;
    for (const auto& own : st->defines) {
      if (own.get() == incoming) d = own.get();
    }
    if (st->byPosition.size() < position) st->byPosition.resize(position, nullptr);
    if (d == nullptr) d = st->byPosition[position - 1];
    if (d == nullptr) {
      st->defines.reserve(st->defines.size() + 1);
      st->defines.push_back(std::make_unique<OCIDefine>());
      d = st->defines.back().get();
    }
    if (d->position != 0 && d->position != position && d->position <= st->byPosition.size() &&
        st->byPosition[d->position - 1] == d)
      st->byPosition[d->position - 1] = nullptr;
    d->position = position;
    d->value = static_cast<char*>(valuep);
    d->size = value_sz;
    d->dty = dty;
    d->ind = static_cast<sb2*>(indp);
    d->rlen = rlenp;
    d->rcode = rcodep;
    st->byPosition[position - 1] = d;
    *defnpp = d;
    return OCI_SUCCESS;
  });
}

// Array fetch of up to nrows rows (orientation OCI_FETCH_NEXT, or
// OCI_DEFAULT which means the same).  Row r of a define lands at its
// value + r x size, its indicator, length and return code (when given) at
// entry r.  Answers:
//   OCI_SUCCESS            all nrows rows delivered;
//   OCI_NO_DATA            the result ended: the last rows (possibly none)
//                          delivered; every later fetch: no rows;
//   OCI_SUCCESS_WITH_INFO  the rows delivered, one value or more cut to its
//                          place (indicator = the value's full length, or
//                          -2 past 32767), with an ORA-01406 record; when
//                          the result ended too, the next fetch answers
//                          OCI_NO_DATA;
//   OCI_ERROR              ORA-24338 before any execution, ORA-24374 with
//                          no define, ORA-01007 for a define past the select
//                          list, ORA-01405 for a NULL with no indicator
//                          array, a conversion's code (ORA-01722,
//                          ORA-01455, ...), or the engine's record: the rows
//                          before the failing one are delivered and counted.
// A NULL leaves its place untouched and sets its indicator to -1.
// nrows 0 cancels the rest of the result (OCI_SUCCESS).  OCI_ATTR_ROW_COUNT
// counts the rows delivered since the execution.  OCI_INVALID_HANDLE for a
// stmtp that is not a live statement; ORA-24300 for another orientation.
sword OCIStmtFetch2(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, sb4 scrollOffset,
                    ub4 mode) {
  (void)scrollOffset;
  (void)mode;
  return oci::guarded(oci::Fn::StmtFetch2, errhp, false, [&](OCIError* err) -> sword {
    OCIStmt* st = oci::lookup<OCIStmt>(stmtp, OCI_HTYPE_STMT);
    if (st == nullptr) return OCI_INVALID_HANDLE;
    if (orientation != OCI_FETCH_NEXT && orientation != OCI_DEFAULT) {
      oci::setRecord(err, oci::Ora::BadMode);
      return OCI_ERROR;
    }
    if (!st->cursor) {
      oci::setRecord(err, oci::Ora::NotExecuted);
      return OCI_ERROR;
    }
    if (nrows == 0) {
      st->ended = true;
      return OCI_SUCCESS;
    }
    return fetchRows(st, err, nrows);
  });
}
