// oci_error.cc - error records: the one table of the ORA codes the library
// raises (front end and engines alike), the one format of a record, the
// helpers that put a record into an error handle, and OCIErrorGet.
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
  Ora code;
  const char* text;
};

// Every ORA code the library raises, front end and engines, with its text.
constexpr OraCode kOraCodes[] = {
    {Ora::MaxSessions, "maximum number of sessions exceeded"},
    {Ora::ResourceBusy, "resource busy and acquire with NOWAIT specified or timeout expired"},
    {Ora::InternalError, "internal error code"},
    {Ora::InvalidSql, "invalid SQL statement"},
    {Ora::InvalidIdentifier, "invalid identifier"},
    {Ora::InvalidCharacter, "invalid character"},
    {Ora::InconsistentTypes, "inconsistent datatypes"},
    {Ora::NotProperlyEnded, "SQL command not properly ended"},
    {Ora::NoSuchTable, "table or view does not exist"},
    {Ora::InvalidCursor, "invalid cursor"},
    {Ora::FetchOutOfSequence, "fetch out of sequence"},
    {Ora::NullPassword, "null password given; logon denied"},
    {Ora::NotInSelectList, "variable not in select list"},
    {Ora::MissingParameter, "missing mandatory parameter"},
    {Ora::NotLoggedOn, "not logged on"},
    {Ora::Cancelled, "user requested cancel of current operation"},
    {Ora::LogonDenied, "invalid username/password; logon denied"},
    {Ora::InsufficientPrivileges, "insufficient privileges"},
    {Ora::IoError, "IO error reading block from file"},
    {Ora::FetchedNull, "fetched column value is NULL"},
    {Ora::Truncated, "fetched column value was truncated"},
    {Ora::NumericOverflow, "numeric overflow"},
    {Ora::IntegerOverflow, "converting column overflows integer datatype"},
    {Ora::DivisorIsZero, "divisor is equal to zero"},
    {Ora::InvalidNumber, "invalid number"},
    {Ora::FormatMismatch, "literal does not match format string"},
    {Ora::ConnectionLost, "end-of-file on communication channel"},
    {Ora::NotConnected, "not connected to ORACLE"},
    {Ora::CallTimedOut, "OCI call timed out"},
    {Ora::OutOfMemory, "out of process memory"},
    {Ora::ObjectMissing, "object does not exist"},
    {Ora::ObjectInvalid, "table or view has errors"},
    {Ora::CannotResolve, "TNS:could not resolve the connect identifier specified"},
    {Ora::ConnectTimeout, "TNS:Connect timeout occurred"},
    {Ora::UnknownService,
     "TNS:listener does not currently know of service requested in connect descriptor"},
    {Ora::NoListener, "TNS:no listener"},
    {Ora::UnknownHost, "Connect failed because target host or object does not exist"},
    {Ora::ProtocolAdapter, "TNS:protocol adapter error"},
    {Ora::ReadOnly, "database or pluggable database open for read-only access"},
    {Ora::InjectedFault, "injected fault"},
    {Ora::BadMode, "bad value for mode"},
    {Ora::AlreadyAttached, "already connected to a server"},
    {Ora::AlreadyAuthenticated, "user already authenticated"},
    {Ora::IllegalAttribute, "illegal attribute type"},
    {Ora::NoServer, "service handle not initialized"},
    {Ora::NotAttached, "need explicit attach before authenticating a user"},
    {Ora::NoDescriptor, "no descriptor for this position"},
    {Ora::NotPrepared, "statement handle not prepared"},
    {Ora::NotExecuted, "statement handle not executed"},
    {Ora::InjectedWarning, "injected warning"},
    {Ora::InvalidLength, "invalid length specified for statement"},
    {Ora::NoDefine, "define not done before fetch or execute and fetch"},
    {Ora::ForeignMessage, "connection from ORACLE to a non-Oracle system returned this message"},
};

// The head of every record, "ORA-<code, 5 digits>: <the code's text>",
// written into line without allocating.
void writeHead(char (&line)[128], Ora code) noexcept {
  std::snprintf(line, sizeof line, "ORA-%05d: %s", static_cast<int>(code), oraText(code));
}

}  // namespace

const char* oraText(Ora code) {
  for (const OraCode& c : kOraCodes) {
    if (c.code == code) return c.text;
  }
  return "unknown error";
}

void raise(ErrorRecord& rec, Ora code, const std::string& note) {
  raiseReply(rec, code, std::string(), note);
}

void raiseReply(ErrorRecord& rec, Ora code, const std::string& reply, const std::string& note) {
  char head[128];
  writeHead(head, code);
  rec.code = static_cast<sb4>(code);
  rec.message.assign(head);
  if (!reply.empty()) rec.message.append(": ").append(reply);
  if (!note.empty()) rec.message.append(" (").append(note).append(")");
}

void raiseNoClientLibrary(ErrorRecord& rec, const char* engine, const char* file,
                          const char* package) {
  std::string note = std::string("the ") + engine + " client library " + file + " cannot be loaded";
  if (package[0] != '\0') note.append("; install the package ").append(package);
  raise(rec, Ora::CannotResolve, note);
}

ErrorRecord makeRecord(Ora code) {
  ErrorRecord rec;
  raise(rec, code);
  return rec;
}

void setRecord(OCIError* errhp, Ora code) noexcept {
  if (errhp == nullptr) return;
  char head[128];
  writeHead(head, code);
  errhp->record.code = static_cast<sb4>(code);
  errhp->hasRecord = true;
  try {
    errhp->record.message.assign(head);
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
    setRecord(errhp, Ora::OutOfMemory);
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
