// oci_session.cc - attaching servers and beginning sessions:
// OCIServerAttach, OCIServerDetach, OCISessionBegin and OCISessionEnd.
//
// A server handle holds the engine connection that oci::attachServer chose
// by the form of the connect identifier; a failed attach is remembered so
// that a session begun on that server fails with the same record.  The
// password lives only in the session handle, is handed to the engine by
// reference and is wiped at every begin, successful or not.
#include "oci/oci_fault.h"
#include "oci/oci_internal.h"

namespace {

// Wipes the password of the session handle at `usrhp` (when it is a live
// one) when it goes out of scope.
struct WipeOnExit {
  const void* usrhp;
  ~WipeOnExit() {
    OCISession* ses = oci::lookup<OCISession>(usrhp, OCI_HTYPE_SESSION);
    if (ses != nullptr) oci::wipe(ses->password);
  }
};

}  // namespace

// Attaches srvhp to the database named by dblink_len bytes at dblink.
// OCI_INVALID_HANDLE for a srvhp that is not a live server; OCI_ERROR with
// ORA-24309 when it is attached already, ORA-01009 for a null dblink with
// a non-zero or a negative length, and the engine's record (ORA-12154
// style) when the database cannot be opened; that failure is remembered on
// the server until the next attach or detach.
sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len,
                      ub4 mode) {
  (void)mode;
  return oci::guarded(oci::Fn::ServerAttach, errhp, false, [&](OCIError* err) -> sword {
    OCIServer* srv = oci::lookup<OCIServer>(srvhp, OCI_HTYPE_SERVER);
    if (srv == nullptr) return OCI_INVALID_HANDLE;
    if (srv->engine) {
      oci::setRecord(err, oci::Ora::AlreadyAttached);
      return OCI_ERROR;
    }
    if (dblink_len < 0 || (dblink == nullptr && dblink_len > 0)) {
      oci::setRecord(err, oci::Ora::MissingParameter);
      return OCI_ERROR;
    }
    const std::string sid(reinterpret_cast<const char*>(dblink ? dblink : reinterpret_cast<const OraText*>("")),
                          static_cast<size_t>(dblink_len));
    srv->attachFailed = false;
    srv->attachError = oci::ErrorRecord{};
    // Remembered already, for an engine that runs out of memory (its
    // std::bad_alloc travels to the guard, which reports ORA-04030).
    srv->attachError = oci::makeRecord(oci::Ora::OutOfMemory);
    srv->attachFailed = true;
    oci::ErrorRecord rec;
    std::unique_ptr<oci::Server> engine = oci::attachServer(sid, rec);
    if (!engine) {
      if (rec.code == 0) rec = oci::makeRecord(oci::Ora::CannotResolve);
      srv->attachError = std::move(rec);
      oci::setRecord(err, srv->attachError);
      return OCI_ERROR;
    }
    srv->attachFailed = false;
    srv->attachError = oci::ErrorRecord{};
    srv->engine = std::move(engine);
    return OCI_SUCCESS;
  });
}

// Detaches the server: the sessions begun on it end and the connection is
// closed.  OCI_INVALID_HANDLE for a srvhp that is not a live server;
// OCI_ERROR with ORA-03114 when it is not attached.
sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode) {
  (void)mode;
  return oci::guarded(oci::Fn::ServerDetach, errhp, false, [&](OCIError* err) -> sword {
    OCIServer* srv = oci::lookup<OCIServer>(srvhp, OCI_HTYPE_SERVER);
    if (srv == nullptr) return OCI_INVALID_HANDLE;
    srv->attachFailed = false;
    if (!srv->engine) {
      oci::setRecord(err, oci::Ora::NotConnected);
      return OCI_ERROR;
    }
    oci::detachServer(srv);
    return OCI_SUCCESS;
  });
}

// Begins a session on the service context's server with usrhp's USERNAME
// and PASSWORD (credt OCI_CRED_RDBMS).  The password is wiped from usrhp
// whatever the outcome: a second attempt needs it set again.
// OCI_INVALID_HANDLE for a svchp or usrhp that is not live; OCI_ERROR with
// ORA-24300 for another credt, ORA-24324 when the service context has no
// server, the server's remembered attach failure, ORA-24327 for a server
// not attached, ORA-24313 for a session already begun, and the engine's
// record (ORA-01017) when the login is refused.
sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode) {
  (void)mode;
  // Wiped also when the guard answers without running the work (a bad
  // error handle, an injected status).
  WipeOnExit wipeOnExit{usrhp};
  return oci::guarded(oci::Fn::SessionBegin, errhp, false, [&](OCIError* err) -> sword {
    OCISvcCtx* svc = oci::lookup<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    OCISession* ses = oci::lookup<OCISession>(usrhp, OCI_HTYPE_SESSION);
    if (svc == nullptr || ses == nullptr) return OCI_INVALID_HANDLE;
    if (credt != OCI_CRED_RDBMS) {
      oci::setRecord(err, oci::Ora::BadMode);
      return OCI_ERROR;
    }
    OCIServer* srv = svc->server.get();
    if (srv == nullptr) {
      oci::setRecord(err, oci::Ora::NoServer);
      return OCI_ERROR;
    }
    if (srv->attachFailed) {
      oci::setRecord(err, srv->attachError);
      return OCI_ERROR;
    }
    if (!srv->engine) {
      oci::setRecord(err, oci::Ora::NotAttached);
      return OCI_ERROR;
    }
    if (ses->engine) {
      oci::setRecord(err, oci::Ora::AlreadyAuthenticated);
      return OCI_ERROR;
    }
    // Room for the reference first, so that nothing can fail after login.
    auto& list = srv->sessions;
    for (size_t i = list.size(); i-- > 0;) {
      if (list[i].get() == nullptr) list.erase(list.begin() + static_cast<long>(i));
    }
    list.reserve(list.size() + 1);
    oci::ErrorRecord rec;
    std::unique_ptr<oci::Session> engine = srv->engine->begin(ses->username, ses->password, rec);
    if (!engine) {
      if (rec.code == 0) rec = oci::makeRecord(oci::Ora::LogonDenied);
      oci::setRecord(err, rec);
      return OCI_ERROR;
    }
    ses->engine = std::move(engine);
    ses->server.set(srv);
    oci::Ref<OCISession> ref;
    ref.set(ses);
    srv->sessions.push_back(ref);
    return OCI_SUCCESS;
  });
}

// Ends usrhp's session (null usrhp: the service context's session).
// OCI_INVALID_HANDLE for a svchp, or a non-null usrhp, that is not live;
// OCI_ERROR with ORA-01012 when the session was not begun (or its server
// was detached since).
sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode) {
  (void)mode;
  return oci::guarded(oci::Fn::SessionEnd, errhp, false, [&](OCIError* err) -> sword {
    OCISvcCtx* svc = oci::lookup<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    if (svc == nullptr) return OCI_INVALID_HANDLE;
    OCISession* ses = usrhp ? oci::lookup<OCISession>(usrhp, OCI_HTYPE_SESSION) : svc->session.get();
    if (usrhp != nullptr && ses == nullptr) return OCI_INVALID_HANDLE;
    if (ses == nullptr || !ses->engine) {
      oci::setRecord(err, oci::Ora::NotLoggedOn);
      return OCI_ERROR;
    }
    ses->engine.reset();
    if (OCIServer* srv = ses->server.get()) {
      auto& list = srv->sessions;
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == ses) {
          list.erase(list.begin() + static_cast<long>(i));
          break;
        }
      }
    }
    ses->server.set(nullptr);
    return OCI_SUCCESS;
  });
}
