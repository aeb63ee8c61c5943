// oci_internal.h - the handle structures of our OCI library and the few
// helpers every entry point shares: the registry of live handles, error
// records, the fault hook's entry guard and the wiping of secrets.
//
// Every handle the C API hands out is one of the structs below, all derived
// from oci::Handle, which carries a type tag and a serial number.  A handle
// is only ever dereferenced after the registry has confirmed that the
// address belongs to a live handle of the expected type, so a null, freed,
// garbage or wrong-type handle is answered with OCI_INVALID_HANDLE.
// Handles that refer to one another (a service context to its server and
// session, a session to its server) hold a Ref: address plus serial, which
// resolves to null once the handle it names has been freed, even when a new
// handle later takes the same address.
#ifndef KETRAND_OCI_OCI_INTERNAL_H
#define KETRAND_OCI_OCI_INTERNAL_H

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "oci/engine.h"
#include "oci/oci.h"

namespace oci {

// ---- Handles and the registry ------------------------------------------

struct Handle {
  explicit Handle(ub4 type) : htype(type) {}
  virtual ~Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  ub4 htype;             // OCI_HTYPE_* or OCI_DTYPE_PARAM
  uint64_t serial = 0;   // unique for the life of the process, set on registering
  OCIEnv* env = nullptr; // the parent environment (null for an environment)
};

// Adds a handle under its own address; gives it a new serial.  Throws
// std::bad_alloc when the registry cannot grow (the handle is then not
// registered and still belongs to the caller).
void registerHandle(Handle* h, const void* address);

// Removes a handle from the registry (nothing happens for an unknown one).
void unregisterHandle(const void* address);

// The live handle at `address`, or null for null, unknown or freed ones.
Handle* findHandle(const void* address);

// The live handle at `address` when it is of type `type`, else null.
template <class T>
T* lookup(const void* address, ub4 type) {
  Handle* h = findHandle(address);
  if (h == nullptr || h->htype != type) return nullptr;
  return static_cast<T*>(h);
}

// Releases a registered handle and everything it owns (children of an
// environment, a statement's result and defines, a server's connection).
void destroyHandle(Handle* h);

// Ends the engine sessions begun on a server and drops its connection
// (OCIServerDetach, and a server handle's release).
void detachServer(OCIServer* srv) noexcept;

// A reference to another handle that survives that handle's release.
template <class T>
struct Ref {
  T* ptr = nullptr;
  uint64_t serial = 0;

  void set(T* h) {
    ptr = h;
    serial = h ? h->serial : 0;
  }
  T* get() const {
    if (ptr == nullptr) return nullptr;
    Handle* h = findHandle(ptr);
    if (h == nullptr || h->serial != serial || h->htype != T::kType) return nullptr;
    return ptr;
  }
};

// Overwrites a string's bytes with zeros, then empties it.
void wipe(std::string& s);

}  // namespace oci

// The handle structs complete the opaque types that oci.h declares.

struct OCIEnv : oci::Handle {
  static constexpr ub4 kType = OCI_HTYPE_ENV;
  OCIEnv() : oci::Handle(kType) {}
  std::unordered_set<oci::Handle*> children;  // every handle allocated under it
};

struct OCIError : oci::Handle {
  static constexpr ub4 kType = OCI_HTYPE_ERROR;
  OCIError() : oci::Handle(kType) {}
  bool hasRecord = false;
  oci::ErrorRecord record;  // the latest call's error or warning
};

struct OCISession;

struct OCIServer : oci::Handle {
  static constexpr ub4 kType = OCI_HTYPE_SERVER;
  OCIServer() : oci::Handle(kType) {}
  std::unique_ptr<oci::Server> engine;  // null until attached
  bool attachFailed = false;            // the last attach failed with attachError
  oci::ErrorRecord attachError;
  std::vector<oci::Ref<OCISession>> sessions;  // sessions begun on it
};

struct OCISession : oci::Handle {
  static constexpr ub4 kType = OCI_HTYPE_SESSION;
  OCISession() : oci::Handle(kType) {}
  ~OCISession() override;
  std::string username;
  std::string password;  // wiped when the session begins and when freed
  std::unique_ptr<oci::Session> engine;  // null unless begun
  oci::Ref<OCIServer> server;            // where it was begun
};

struct OCISvcCtx : oci::Handle {
  static constexpr ub4 kType = OCI_HTYPE_SVCCTX;
  OCISvcCtx() : oci::Handle(kType) {}
  oci::Ref<OCIServer> server;
  oci::Ref<OCISession> session;
};

// The describe handle of OCIDescribeAny; it holds no result of its own:
// the call's status says what was found.
struct OCIDescribe : oci::Handle {
  static constexpr ub4 kType = OCI_HTYPE_DESCRIBE;
  OCIDescribe() : oci::Handle(kType) {}
};

struct OCIStmt;

// Describe descriptor of one select-list position; lives as long as the
// statement's result.
struct OCIParam : oci::Handle {
  static constexpr ub4 kType = OCI_DTYPE_PARAM;
  OCIParam() : oci::Handle(kType) {}
  oci::ColumnInfo column;
};

// Output place of one select-list position; owned by its statement, never
// registered (it is not a handle the caller may free or pass back).
struct OCIDefine {
  ub4 position = 0;
  char* value = nullptr;
  sb4 size = 0;
  ub2 dty = 0;
  sb2* ind = nullptr;
  ub2* rlen = nullptr;
  ub2* rcode = nullptr;
};

struct OCIStmt : oci::Handle {
  static constexpr ub4 kType = OCI_HTYPE_STMT;
  OCIStmt() : oci::Handle(kType) {}
  ~OCIStmt() override;

  bool prepared = false;
  std::string text;

  // The result of the latest execution.
  std::unique_ptr<oci::Cursor> cursor;  // null until executed
  std::vector<OCIParam*> params;        // registered; index = position - 1
  std::vector<oci::Value> row;          // the row being delivered
  ub4 rowCount = 0;                     // rows fetched since execution
  bool ended = false;                   // the cursor reported Done

  // Defines: all that were made since prepare; byPosition[p - 1] is the one in use.
  std::vector<std::unique_ptr<OCIDefine>> defines;
  std::vector<OCIDefine*> byPosition;

  void dropResult();   // releases cursor, params, row; keeps the defines
  void dropDefines();
};

namespace oci {

// ---- Error records -----------------------------------------------------

// The text of one of our ORA codes (one table, in oci_error.cc); a generic
// text for a code that is not in it.
const char* oraText(Ora code);

// A record "ORA-<code>: <text of the code>".  Throws std::bad_alloc.
ErrorRecord makeRecord(Ora code);

// Puts record "ORA-<code>: <text of the code>" in errhp (null: nothing).
// Never throws: a record that cannot be built keeps its code and a
// shortened message.
void setRecord(OCIError* errhp, Ora code) noexcept;

// Puts an engine's record (code and whole message) in errhp.
void setRecord(OCIError* errhp, const ErrorRecord& rec) noexcept;

// Drops errhp's record (null: nothing).
void clearRecord(OCIError* errhp) noexcept;

// ---- Fault hook and entry guard ----------------------------------------

// The seventeen entry points, in the order of the fault hook's counters.
enum class Fn {
  Initialize, EnvInit, HandleAlloc, HandleFree, AttrSet, AttrGet, ParamGet,
  ServerAttach, ServerDetach, SessionBegin, SessionEnd, StmtPrepare,
  StmtExecute, DefineByPos, StmtFetch2, ErrorGet, DescribeAny, Count
};

// Counts a call of fn; true when the hook answers this call, with the
// status to answer in *status.
bool faultFires(Fn fn, sword* status) noexcept;

// Runs one entry point's work under the rules every entry point shares:
//  - the fault hook is consulted first: an injected status other than
//    OCI_SUCCESS_WITH_INFO is answered without doing anything (with an
//    Ora::InjectedFault record in a valid errhp for OCI_ERROR); an injected
//    OCI_SUCCESS_WITH_INFO lets the work run and turns a completed result
//    (success or no data) into OCI_SUCCESS_WITH_INFO with a warning record;
//  - a non-null errhp that is not a live error handle gives
//    OCI_INVALID_HANDLE; a valid one has its record cleared first unless
//    `keepRecord` (the record describes the latest call made with it);
//  - no exception leaves: std::bad_alloc becomes OCI_ERROR with an
//    "ORA-04030" record, anything else OCI_ERROR with "ORA-00600".
// body(OCIError* err) receives the validated error handle (may be null).
template <class Body>
sword guarded(Fn fn, const void* errhp, bool keepRecord, Body&& body) noexcept {
  sword injected = OCI_SUCCESS;
  const bool fired = faultFires(fn, &injected);
  OCIError* err = lookup<OCIError>(errhp, OCI_HTYPE_ERROR);
  if (fired && injected != OCI_SUCCESS_WITH_INFO) {
    if (injected == OCI_ERROR) setRecord(err, Ora::InjectedFault);
    return injected;
  }
  if (errhp != nullptr && err == nullptr) return OCI_INVALID_HANDLE;
  if (!keepRecord) clearRecord(err);
  sword rc;
  try {
    rc = body(err);
  } catch (const std::bad_alloc&) {
    setRecord(err, Ora::OutOfMemory);
    rc = OCI_ERROR;
  } catch (...) {
    setRecord(err, Ora::InternalError);
    rc = OCI_ERROR;
  }
  if (fired && (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO || rc == OCI_NO_DATA)) {
    setRecord(err, Ora::InjectedWarning);
    rc = OCI_SUCCESS_WITH_INFO;
  }
  return rc;
}

}  // namespace oci

#endif  // KETRAND_OCI_OCI_INTERNAL_H
