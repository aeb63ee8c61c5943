// oci_handles.cc - the registry of live handles, handle allocation and
// release, and the entry points OCIInitialize, OCIEnvInit, OCIHandleAlloc
// and OCIHandleFree.
//
// The registry maps each live handle's address to its struct, so that any
// address the caller passes is checked before it is used.  Environments own
// every handle allocated under them: freeing one frees them all.  A
// statement owns its result (cursor, describe descriptors) and its defines;
// a server owns its engine connection, and freeing it ends the sessions
// begun on it.
#include <cstring>
#include <unordered_map>

#include "oci/oci_fault.h"
#include "oci/oci_internal.h"

namespace oci {
namespace {

struct Registry {
  std::unordered_map<const void*, Handle*> live;
  uint64_t nextSerial = 1;
};

// Never destroyed: handles the process still holds at exit stay reachable.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

void detachServer(OCIServer* srv) noexcept {
  for (const Ref<OCISession>& ref : srv->sessions) {
    if (OCISession* s = ref.get()) s->engine.reset();
  }
  srv->sessions.clear();
  srv->engine.reset();
}

void registerHandle(Handle* h, const void* address) {
  Registry& r = registry();
  r.live.emplace(address, h);
  h->serial = r.nextSerial++;
}

void unregisterHandle(const void* address) { registry().live.erase(address); }

Handle* findHandle(const void* address) {
  if (address == nullptr) return nullptr;
  Registry& r = registry();
  auto it = r.live.find(address);
  return it == r.live.end() ? nullptr : it->second;
}

void wipe(std::string& s) {
  volatile char* p = &s[0];
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

void destroyHandle(Handle* h) {
  switch (h->htype) {
    case OCI_HTYPE_ENV: {
      OCIEnv* env = static_cast<OCIEnv*>(h);
      // Statements first, so that no result outlives its session's engine.
      std::vector<Handle*> order;
      for (Handle* c : env->children)
        if (c->htype == OCI_HTYPE_STMT) order.push_back(c);
      for (Handle* c : env->children)
        if (c->htype != OCI_HTYPE_STMT) order.push_back(c);
      env->children.clear();
      for (Handle* c : order) {
        c->env = nullptr;
        destroyHandle(c);
      }
      unregisterHandle(env);
      delete env;
      return;
    }
    case OCI_HTYPE_SERVER:
      detachServer(static_cast<OCIServer*>(h));
      break;
    default:
      break;
  }
  if (h->env != nullptr) h->env->children.erase(h);
  // Each struct is registered under its own (derived) address.
  switch (h->htype) {
    case OCI_HTYPE_ERROR: unregisterHandle(static_cast<OCIError*>(h)); break;
    case OCI_HTYPE_SERVER: unregisterHandle(static_cast<OCIServer*>(h)); break;
    case OCI_HTYPE_SESSION: unregisterHandle(static_cast<OCISession*>(h)); break;
    case OCI_HTYPE_SVCCTX: unregisterHandle(static_cast<OCISvcCtx*>(h)); break;
    case OCI_HTYPE_STMT: unregisterHandle(static_cast<OCIStmt*>(h)); break;
    case OCI_HTYPE_DESCRIBE: unregisterHandle(static_cast<OCIDescribe*>(h)); break;
    case OCI_DTYPE_PARAM: unregisterHandle(static_cast<OCIParam*>(h)); break;
    default: break;
  }
  delete h;
}

}  // namespace oci

OCISession::~OCISession() {
  oci::wipe(password);
  engine.reset();
}

OCIStmt::~OCIStmt() {
  dropResult();
  dropDefines();
}

void OCIStmt::dropResult() {
  for (OCIParam* p : params) {
    if (p != nullptr) oci::destroyHandle(p);
  }
  params.clear();
  cursor.reset();
  row.clear();
  rowCount = 0;
  ended = false;
}

void OCIStmt::dropDefines() {
  byPosition.clear();
  defines.clear();
}

namespace {

// Makes and registers one handle of `type` under env; null for a type that
// cannot be allocated.  Throws std::bad_alloc (nothing is left behind).
oci::Handle* makeHandle(OCIEnv* env, ub4 type) {
  std::unique_ptr<oci::Handle> h;
  const void* address = nullptr;
  switch (type) {
    case OCI_HTYPE_ERROR: {
      auto* e = new OCIError;
      h.reset(e);
      address = e;
      e->record.message.reserve(256);  // records rarely need to grow
      break;
    }
    case OCI_HTYPE_SERVER: { auto* s = new OCIServer; h.reset(s); address = s; break; }
    case OCI_HTYPE_SVCCTX: { auto* s = new OCISvcCtx; h.reset(s); address = s; break; }
    case OCI_HTYPE_SESSION: { auto* s = new OCISession; h.reset(s); address = s; break; }
    case OCI_HTYPE_STMT: { auto* s = new OCIStmt; h.reset(s); address = s; break; }
    case OCI_HTYPE_DESCRIBE: { auto* d = new OCIDescribe; h.reset(d); address = d; break; }
    default: return nullptr;
  }
  h->env = env;
  env->children.insert(h.get());
  try {
    oci::registerHandle(h.get(), address);
  } catch (...) {
    env->children.erase(h.get());
    throw;
  }
  return h.release();
}

// The C address of a handle of a type makeHandle makes.
void* addressOf(oci::Handle* h) {
  switch (h->htype) {
    case OCI_HTYPE_ERROR: return static_cast<OCIError*>(h);
    case OCI_HTYPE_SERVER: return static_cast<OCIServer*>(h);
    case OCI_HTYPE_SVCCTX: return static_cast<OCISvcCtx*>(h);
    case OCI_HTYPE_SESSION: return static_cast<OCISession*>(h);
    case OCI_HTYPE_STMT: return static_cast<OCIStmt*>(h);
    case OCI_HTYPE_DESCRIBE: return static_cast<OCIDescribe*>(h);
    default: return nullptr;
  }
}

}  // namespace

// Process-wide initialisation; there is nothing to set up.  OCI_SUCCESS, or
// OCI_ERROR when any memory callback (or a context for them) is given:
// custom memory management is not offered.
sword OCIInitialize(ub4 mode, void* ctxp, void* (*malocfp)(void* ctxp, size_t size),
                    void* (*ralocfp)(void* ctxp, void* memptr, size_t newsize),
                    void (*mfreefp)(void* ctxp, void* memptr)) {
  (void)mode;
  return oci::guarded(oci::Fn::Initialize, nullptr, true, [&](OCIError*) -> sword {
    if (ctxp != nullptr || malocfp != nullptr || ralocfp != nullptr || mfreefp != nullptr)
      return OCI_ERROR;
    return OCI_SUCCESS;
  });
}

// Makes a new environment in *envp.  OCI_INVALID_HANDLE for a null envp;
// OCI_ERROR (and *envp null) when memory runs out or user memory is asked
// for (xtramem_sz > 0: not offered).  An injected failure also leaves
// *envp null.
sword OCIEnvInit(OCIEnv** envp, ub4 mode, size_t xtramem_sz, void** usrmempp) {
  (void)mode;
  if (envp == nullptr) {
    sword ignored;
    oci::faultFires(oci::Fn::EnvInit, &ignored);
    return OCI_INVALID_HANDLE;
  }
  *envp = nullptr;
  if (usrmempp != nullptr) *usrmempp = nullptr;
  return oci::guarded(oci::Fn::EnvInit, nullptr, true, [&](OCIError*) -> sword {
    if (xtramem_sz > 0) return OCI_ERROR;
    auto env = std::make_unique<OCIEnv>();
    oci::registerHandle(env.get(), env.get());
    *envp = env.release();
    return OCI_SUCCESS;
  });
}

// Allocates a handle of `type` (ERROR, SERVER, SVCCTX, SESSION, STMT,
// DESCRIBE) under the environment parenth into *hndlpp.  OCI_INVALID_HANDLE for a parent
// that is not a live environment, a null hndlpp or another type; OCI_ERROR
// when memory runs out or user memory is asked for.  *hndlpp is null after
// any failure, an injected one included.
sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t xtramem_sz,
                     void** usrmempp) {
  if (hndlpp == nullptr) {
    sword ignored;
    oci::faultFires(oci::Fn::HandleAlloc, &ignored);
    return OCI_INVALID_HANDLE;
  }
  *hndlpp = nullptr;
  if (usrmempp != nullptr) *usrmempp = nullptr;
  return oci::guarded(oci::Fn::HandleAlloc, nullptr, true, [&](OCIError*) -> sword {
    OCIEnv* env = oci::lookup<OCIEnv>(parenth, OCI_HTYPE_ENV);
    if (env == nullptr) return OCI_INVALID_HANDLE;
    if (xtramem_sz > 0) return OCI_ERROR;
    oci::Handle* h = makeHandle(env, type);
    if (h == nullptr) return OCI_INVALID_HANDLE;
    *hndlpp = addressOf(h);
    return OCI_SUCCESS;
  });
}

// Releases a handle and everything it owns.  OCI_INVALID_HANDLE for null,
// for a handle that is not live, or one whose type is not `type`; the
// describe descriptors and defines belong to their statement and cannot be
// freed here.
sword OCIHandleFree(void* hndlp, ub4 type) {
  return oci::guarded(oci::Fn::HandleFree, nullptr, true, [&](OCIError*) -> sword {
    if (type == OCI_DTYPE_PARAM || type == OCI_HTYPE_DEFINE) return OCI_INVALID_HANDLE;
    oci::Handle* h = oci::findHandle(hndlp);
    if (h == nullptr || h->htype != type) return OCI_INVALID_HANDLE;
    oci::destroyHandle(h);
    return OCI_SUCCESS;
  });
}
