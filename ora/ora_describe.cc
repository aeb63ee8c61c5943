// ora_describe.cc - whether a table or view of a given name exists, for a
// caller that found no columns for it: the object is described by name
// through OCIDescribeAny with a describe handle of its own.
#include <string.h>

#include "ora/ora.h"
#include "ora/ora_internal.h"

using namespace oralayer;

namespace {

// The codes of the describe's record that mean "exists, cannot be read".
const sb4 kObjectMissing = 4043;
const sb4 kObjectInvalid = 4063;
const sb4 kInsufficientPrivileges = 1031;

}  // namespace

// Asks the open session whether a table or view named `name` (as the
// dictionary reports TABLE_NAME, in any schema it lists) exists and can be
// described.  Gives 1 when it exists and its columns can be read; 0 when
// there is no such object; -1 when it exists but its columns cannot be
// read (oraErrorText says why, in the database's words); -2 when the
// question could not be asked or answered (no session, a null name, a
// describe handle that cannot be had, a lost connection; oraErrorText says
// why).  Takes no cursor.
int oraDescribeObject(const char *name) {
  clearCause();
  if (name == nullptr || svchp == nullptr) {
    setCause("there is no session to ask");
    return -2;
  }
  void *handle = nullptr;
  if (oraCheckError(errhp, OCIHandleAlloc(envhp, &handle, OCI_HTYPE_DESCRIBE, 0, nullptr)) !=
      OCI_SUCCESS) {
    if (handle != nullptr) OCIHandleFree(handle, OCI_HTYPE_DESCRIBE);
    return -2;
  }
  OCIDescribe *describe = static_cast<OCIDescribe *>(handle);
  sword status = OCIDescribeAny(svchp, errhp, const_cast<char *>(name),
                                static_cast<ub4>(strlen(name)), OCI_OTYPE_NAME, OCI_DEFAULT,
                                OCI_PTYPE_UNK, describe);
  int result = 1;
  if (status != OCI_SUCCESS) {
    sb4 code = 0;
    if (status == OCI_ERROR)
      OCIErrorGet(errhp, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR);
    oraCheckError(errhp, status);
    if (code == kObjectMissing)
      result = 0;
    else if (code == kObjectInvalid || code == kInsufficientPrivileges)
      result = -1;
    else
      result = -2;
  }
  OCIHandleFree(describe, OCI_HTYPE_DESCRIBE);
  if (result >= 0) clearCause();
  return result;
}
