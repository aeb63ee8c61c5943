// oci_attrs.cc - attributes of handles and describe descriptors:
// OCIAttrSet, OCIAttrGet and OCIParamGet.
//
// Each attribute is written in its own width and never wider: callers read
// narrow attributes into zero-filled wider fields and rely on the bytes
// past the width staying untouched.
#include <cstring>

#include "oci/oci_fault.h"
#include "oci/oci_internal.h"

namespace {

// Writes one attribute of width sizeof(T) at dst and, when sizep is not
// null, that width at *sizep.
template <class T>
sword put(void* dst, ub4* sizep, T value) {
  std::memcpy(dst, &value, sizeof value);
  if (sizep != nullptr) *sizep = static_cast<ub4>(sizeof value);
  return OCI_SUCCESS;
}

// Stores text attribute bytes (null with size 0 is the empty text).
sword setText(std::string& dst, const void* src, ub4 size, OCIError* err, bool secret) {
  if (src == nullptr && size > 0) {
    oci::setRecord(err, oci::Ora::MissingParameter);
    return OCI_ERROR;
  }
  if (secret) oci::wipe(dst);
  dst.assign(static_cast<const char*>(src ? src : ""), size);
  return OCI_SUCCESS;
}

}  // namespace

// Sets an attribute:
//   OCI_HTYPE_SVCCTX: OCI_ATTR_SERVER (a server handle, or null to clear),
//     OCI_ATTR_SESSION (a session handle, or null); attributep is the handle
//     itself, size is not used;
//   OCI_HTYPE_SESSION: OCI_ATTR_USERNAME, OCI_ATTR_PASSWORD, size bytes of
//     text at attributep (copied; the password is kept only here and wiped
//     when the session begins or the handle is freed).
// OCI_INVALID_HANDLE for a target that is not a live handle of trghndltyp,
// or a server/session value that is not a live handle of its type;
// OCI_ERROR with ORA-24315 for an attribute the handle does not take, with
// ORA-01009 for null text with a non-zero size.
sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                 OCIError* errhp) {
  return oci::guarded(oci::Fn::AttrSet, errhp, false, [&](OCIError* err) -> sword {
    oci::Handle* target = oci::findHandle(trgthndlp);
    if (target == nullptr || target->htype != trghndltyp) return OCI_INVALID_HANDLE;
    if (trghndltyp == OCI_HTYPE_SVCCTX) {
      OCISvcCtx* svc = static_cast<OCISvcCtx*>(target);
      if (attrtype == OCI_ATTR_SERVER) {
        OCIServer* srv = oci::lookup<OCIServer>(attributep, OCI_HTYPE_SERVER);
        if (attributep != nullptr && srv == nullptr) return OCI_INVALID_HANDLE;
        svc->server.set(srv);
        return OCI_SUCCESS;
      }
      if (attrtype == OCI_ATTR_SESSION) {
        OCISession* ses = oci::lookup<OCISession>(attributep, OCI_HTYPE_SESSION);
        if (attributep != nullptr && ses == nullptr) return OCI_INVALID_HANDLE;
        svc->session.set(ses);
        return OCI_SUCCESS;
      }
    } else if (trghndltyp == OCI_HTYPE_SESSION) {
      OCISession* ses = static_cast<OCISession*>(target);
      if (attrtype == OCI_ATTR_USERNAME) return setText(ses->username, attributep, size, err, false);
      if (attrtype == OCI_ATTR_PASSWORD) return setText(ses->password, attributep, size, err, true);
    }
    oci::setRecord(err, oci::Ora::IllegalAttribute);
    return OCI_ERROR;
  });
}

// Reads an attribute into attributep, exactly its own width:
//   OCI_HTYPE_STMT: OCI_ATTR_PARAM_COUNT ub4 (the select-list columns of
//     the latest execution; 0 before any execution), OCI_ATTR_ROW_COUNT ub4
//     (rows fetched since the latest execution);
//   OCI_DTYPE_PARAM: OCI_ATTR_DATA_TYPE ub2, OCI_ATTR_DATA_SIZE ub2,
//     OCI_ATTR_PRECISION sb2, OCI_ATTR_SCALE sb1, OCI_ATTR_IS_NULL ub1,
//     OCI_ATTR_NAME a text pointer (not NUL-terminated, valid while the
//     statement's result lives) with its length as ub4 at *sizep.
// *sizep (when not null) receives the width, or the name's length.
// OCI_INVALID_HANDLE for a target that is not a live handle of trghndltyp;
// OCI_ERROR with ORA-24315 for an attribute the handle does not give, with
// ORA-01009 for a null attributep.
sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                 ub4 attrtype, OCIError* errhp) {
  return oci::guarded(oci::Fn::AttrGet, errhp, false, [&](OCIError* err) -> sword {
    oci::Handle* target = oci::findHandle(trgthndlp);
    if (target == nullptr || target->htype != trghndltyp) return OCI_INVALID_HANDLE;
    if (attributep == nullptr) {
      oci::setRecord(err, oci::Ora::MissingParameter);
      return OCI_ERROR;
    }
    if (trghndltyp == OCI_HTYPE_STMT) {
      const OCIStmt* st = static_cast<const OCIStmt*>(target);
      if (attrtype == OCI_ATTR_PARAM_COUNT) {
        const ub4 n = st->cursor ? static_cast<ub4>(st->cursor->columns().size()) : 0;
        return put<ub4>(attributep, sizep, n);
      }
      if (attrtype == OCI_ATTR_ROW_COUNT) return put<ub4>(attributep, sizep, st->rowCount);
    } else if (trghndltyp == OCI_DTYPE_PARAM) {
      const oci::ColumnInfo& c = static_cast<const OCIParam*>(target)->column;
      switch (attrtype) {
        case OCI_ATTR_DATA_TYPE: return put<ub2>(attributep, sizep, c.type);
        case OCI_ATTR_DATA_SIZE: return put<ub2>(attributep, sizep, c.size);
        case OCI_ATTR_PRECISION: return put<sb2>(attributep, sizep, c.precision);
        case OCI_ATTR_SCALE: return put<sb1>(attributep, sizep, c.scale);
        case OCI_ATTR_IS_NULL: return put<ub1>(attributep, sizep, c.nullable);
        case OCI_ATTR_NAME: {
          const text* name = reinterpret_cast<const text*>(c.name.data());
          std::memcpy(attributep, &name, sizeof name);
          if (sizep != nullptr) *sizep = static_cast<ub4>(c.name.size());
          return OCI_SUCCESS;
        }
        default: break;
      }
    }
    oci::setRecord(err, oci::Ora::IllegalAttribute);
    return OCI_ERROR;
  });
}

// Gives the describe descriptor of select-list position pos (from 1) of the
// statement's latest execution in *parmdpp; the same descriptor for the
// same position until the result is replaced or the statement freed.
// OCI_INVALID_HANDLE for a hndlp that is not a live statement (htype
// OCI_HTYPE_STMT); OCI_ERROR with ORA-24338 before any execution, with
// ORA-24334 for a position out of range, with ORA-01009 for a null parmdpp.
sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos) {
  return oci::guarded(oci::Fn::ParamGet, errhp, false, [&](OCIError* err) -> sword {
    if (htype != OCI_HTYPE_STMT) return OCI_INVALID_HANDLE;
    OCIStmt* st = oci::lookup<OCIStmt>(hndlp, OCI_HTYPE_STMT);
    if (st == nullptr) return OCI_INVALID_HANDLE;
    if (parmdpp == nullptr) {
      oci::setRecord(err, oci::Ora::MissingParameter);
      return OCI_ERROR;
    }
    if (!st->cursor) {
      oci::setRecord(err, oci::Ora::NotExecuted);
      return OCI_ERROR;
    }
    const auto& cols = st->cursor->columns();
    if (pos < 1 || pos > cols.size()) {
      oci::setRecord(err, oci::Ora::NoDescriptor);
      return OCI_ERROR;
    }
    if (st->params.size() < cols.size()) st->params.resize(cols.size(), nullptr);
    OCIParam*& slot = st->params[pos - 1];
    if (slot == nullptr) {
      auto p = std::make_unique<OCIParam>();
      p->column = cols[pos - 1];
      oci::registerHandle(p.get(), p.get());
      slot = p.release();
    }
    *parmdpp = slot;
    return OCI_SUCCESS;
  });
}
