// oci_describe.cc - OCIDescribeAny: whether a table or view of a given
// name exists and whether its columns can be read, asked of the session's
// engine, which alone knows its catalog.  The answer is the call's status
// and error record; the describe handle keeps nothing.
#include <string>

#include "oci/oci_internal.h"

// Contract in oci.h.  info_level is not used.
sword OCIDescribeAny(OCISvcCtx* svchp, OCIError* errhp, void* objptr, ub4 objnm_len,
                     ub1 objptr_typ, ub1 info_level, ub1 objtyp, OCIDescribe* dschp) {
  (void)info_level;
  return oci::guarded(oci::Fn::DescribeAny, errhp, false, [&](OCIError* err) -> sword {
    OCISvcCtx* svc = oci::lookup<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    OCIDescribe* describe = oci::lookup<OCIDescribe>(dschp, OCI_HTYPE_DESCRIBE);
    if (svc == nullptr || describe == nullptr) return OCI_INVALID_HANDLE;
    if (objptr_typ != OCI_OTYPE_NAME || objtyp != OCI_PTYPE_UNK) {
      oci::setRecord(err, oci::Ora::BadMode);
      return OCI_ERROR;
    }
    if (objptr == nullptr && objnm_len > 0) {
      oci::setRecord(err, oci::Ora::MissingParameter);
      return OCI_ERROR;
    }
    OCISession* ses = svc->session.get();
    if (ses == nullptr || !ses->engine) {
      oci::setRecord(err, oci::Ora::NotLoggedOn);
      return OCI_ERROR;
    }
    const std::string name(objptr != nullptr ? static_cast<const char*>(objptr) : "",
                           objptr != nullptr ? objnm_len : 0);
    oci::ErrorRecord rec;
    switch (ses->engine->describeObject(name, rec)) {
      case oci::Presence::Readable:
        return OCI_SUCCESS;
      case oci::Presence::Missing:
        oci::raise(rec, oci::Ora::ObjectMissing, name);
        break;
      case oci::Presence::Unreadable:
      case oci::Presence::Failed:
        if (rec.code == 0) oci::raise(rec, oci::Ora::InternalError);
        break;
    }
    oci::setRecord(err, rec);
    return OCI_ERROR;
  });
}
