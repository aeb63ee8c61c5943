// oci_error.cc - error records: the one table of the ORA codes the front
// end raises, the helpers that put a record into an error handle, and
// OCIErrorGet.
//
// An error handle holds at most one record, the one of the latest call
// made with it: every entry point that takes an error handle clears its
// record on entry, so after a successful call OCIErrorGet answers
// OCI_NO_DATA; a failing call, a truncating fetch or an injected warning
// leaves its record until the next call with that handle.  OCIErrorGet
// itself only reads.  A record never holds a password.
#include <cstdio>
#include <cstring>

#include "oci/oci_fault.h"
#include "oci/oci_internal.h"

namespace oci {
namespace {

struct OraCode {
  sb4 code;
  const char* text;
};

// Every ORA code the front end raises, with its text.
constexpr OraCode kOraCodes[] = {
    {600, "internal error code"},
    {932, "inconsistent datatypes"},
    {1007, "variable not in select list"},
    {1009, "missing mandatory parameter"},
    {1012, "not logged on"},
    {1017, "invalid username/password; logon denied"},
    {1405, "fetched column value is NULL"},
    {1406, "fetched column value was truncated"},
    {1426, "numeric overflow"},
    {1455, "converting column overflows integer datatype"},
    {1722, "invalid number"},
    {1861, "literal does not match format string"},
    {3113, "injected fault"},
    {3114, "not connected to ORACLE"},
    {4030, "out of process memory"},
    {12154, "TNS:could not resolve the connect identifier specified"},
    {24300, "bad value for mode"},
    {24309, "already connected to a server"},
    {24313, "user already authenticated"},
    {24315, "illegal attribute type"},
    {24324, "service handle not initialized"},
    {24327, "need explicit attach before authenticating a user"},
    {24334, "no descriptor for this position"},
    {24337, "statement handle not prepared"},
    {24338, "statement handle not executed"},
    {24347, "injected warning"},
    {24373, "invalid length specified for statement"},
    {24374, "define not done before fetch or execute and fetch"},
};

}  // namespace

const char* oraText(sb4 code) {
  for (const OraCode& c : kOraCodes) {
    if (c.code == code) return c.text;
  }
  return "unknown error";
}

ErrorRecord makeRecord(sb4 code) {
  ErrorRecord rec;
  setError(rec, code, oraText(code));
  return rec;
}

void setRecord(OCIError* errhp, sb4 code) noexcept {
  if (errhp == nullptr) return;
  char line[160];
  std::snprintf(line, sizeof line, "ORA-%05d: %s", static_cast<int>(code), oraText(code));
  errhp->record.code = code;
  errhp->hasRecord = true;
  try {
    errhp->record.message.assign(line);
  } catch (...) {
    // The message keeps what its storage holds; the code alone is right.
    errhp->record.message.clear();
  }
}

void setRecord(OCIError* errhp, const ErrorRecord& rec) noexcept {
  if (errhp == nullptr) return;
  errhp->record.code = rec.code;
  errhp->hasRecord = true;
  try {
    errhp->record.message = rec.message;
  } catch (...) {
    setRecord(errhp, 4030);
  }
}

void clearRecord(OCIError* errhp) noexcept {
  if (errhp == nullptr) return;
  errhp->hasRecord = false;
  errhp->record.code = 0;
  errhp->record.message.clear();
}

}  // namespace oci

// Copies record `recordno` of an error handle.  Record 1 is the only one:
// its code goes to *errcodep (when not null) and its message, cut to
// bufsiz - 1 bytes and NUL-terminated, to bufp (when not null and bufsiz
// > 0).  OCI_NO_DATA when the handle holds no record or recordno is not 1;
// OCI_INVALID_HANDLE when hndlp is not a live error handle or type is not
// OCI_HTYPE_ERROR (a live environment, type OCI_HTYPE_ENV, holds no
// records: OCI_NO_DATA).  sqlstate is not used.
sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp,
                  ub4 bufsiz, ub4 type) {
  (void)sqlstate;
  return oci::guarded(oci::Fn::ErrorGet, nullptr, true, [&](OCIError*) -> sword {
    if (type == OCI_HTYPE_ENV)  // an environment holds no records
      return oci::lookup<OCIEnv>(hndlp, OCI_HTYPE_ENV) ? OCI_NO_DATA : OCI_INVALID_HANDLE;
    if (type != OCI_HTYPE_ERROR) return OCI_INVALID_HANDLE;
    OCIError* err = oci::lookup<OCIError>(hndlp, OCI_HTYPE_ERROR);
    if (err == nullptr) return OCI_INVALID_HANDLE;
    if (recordno != 1 || !err->hasRecord) return OCI_NO_DATA;
    if (errcodep != nullptr) *errcodep = err->record.code;
    if (bufp != nullptr && bufsiz > 0) {
      size_t n = err->record.message.size();
      if (n > bufsiz - 1) n = bufsiz - 1;
      std::memcpy(bufp, err->record.message.data(), n);
      bufp[n] = '\0';
    }
    return OCI_SUCCESS;
  });
}
