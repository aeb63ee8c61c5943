// ora_conn.cc - the process's one database connection: the credentials in
// three fixed buffers, the five OCI handles, session begin and end, and
// the release of the handles.  The password goes to OCI as a session
// attribute and nowhere else: nothing here returns, prints or logs it,
// and its buffer is wiped once the login attempt is over.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "ora/ora.h"
#include "ora/ora_internal.h"
#include "oci/oci_messages.h"
#include "platform/winshim.h"

namespace oralayer {

OCIEnv *envhp = nullptr;
OCIError *errhp = nullptr;
OCIServer *srvhp = nullptr;
OCISvcCtx *svchp = nullptr;
OCISession *seshp = nullptr;
int sessionOpen = 0;

char userName[CREDENTIAL_SIZE];
char password[CREDENTIAL_SIZE];
char sid[CREDENTIAL_SIZE];

}  // namespace oralayer

using namespace oralayer;

namespace {

// Copies `length` bytes of `from` and a NUL into a credential buffer; the
// caller has checked that length < CREDENTIAL_SIZE.
void copyCredential(char *to, const char *from, size_t length) {
  memcpy(to, from, length);
  to[length] = '\0';
}

// Splits account/password@SID into the three buffers.  Gives 1, leaving
// every buffer as it was and the reason in causeText, when a separator is
// missing or a part does not fit its buffer; 0 when all three were copied.
int credentialsFromAccount(const char *account) {
  const char *slash = strchr(account, '/');
  if (slash == nullptr) {
    setCause("the account string has no '/'");
    return 1;
  }
  const char *at = strchr(slash + 1, '@');
  if (at == nullptr) {
    setCause("the account string has no '@' after its '/'");
    return 1;
  }
  size_t userLength = static_cast<size_t>(slash - account);
  size_t passwordLength = static_cast<size_t>(at - (slash + 1));
  size_t sidLength = strlen(at + 1);
  const char *tooLong = userLength >= CREDENTIAL_SIZE       ? "the account"
                        : passwordLength >= CREDENTIAL_SIZE ? "the password"
                        : sidLength >= CREDENTIAL_SIZE      ? "the SID"
                                                            : nullptr;
  if (tooLong != nullptr) {
    snprintf(causeText, sizeof causeText, "%s is longer than %d bytes", tooLong,
             CREDENTIAL_SIZE - 1);
    return 1;
  }
  copyCredential(userName, account, userLength);
  copyCredential(password, slash + 1, passwordLength);
  copyCredential(sid, at + 1, sidLength);
  return 0;
}

// Copies one environment variable into its buffer.  Gives 1 with the
// reason in causeText when the variable is not set or its value does not
// fit (the buffer is then left as it was), 0 when copied; an empty value
// counts as set.  On Windows the process's own environment block is read
// (the C runtime's copy drops a variable set empty) in UTF-16 and turned
// into the ANSI code page (UTF-8 under the program's manifest), whose
// bytes are counted exactly (the ANSI call may count characters), through
// stack buffers that are cleared afterwards.
int credentialFromEnvironment(const char *variable, char *to) {
#ifdef _WIN32
  wchar_t name[64];
  wchar_t wide[CREDENTIAL_SIZE];
  char value[CREDENTIAL_SIZE];
  SetLastError(ERROR_SUCCESS);
  DWORD length = 0;
  if (MultiByteToWideChar(CP_ACP, 0, variable, -1, name, 64) > 0)
    length = GetEnvironmentVariableW(name, wide, CREDENTIAL_SIZE);
  // A value that does not fit gives the size it needs, NUL included.
  int bytes = 0;
  if (length > 0 && length < CREDENTIAL_SIZE)
    bytes = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), value,
                                CREDENTIAL_SIZE - 1, nullptr, nullptr);
  int result = 1;
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
    snprintf(causeText, sizeof causeText, "%s is not set", variable);
  } else if (length >= CREDENTIAL_SIZE || (length > 0 && bytes <= 0)) {
    snprintf(causeText, sizeof causeText, "%s is longer than %d bytes", variable,
             CREDENTIAL_SIZE - 1);
  } else {
    copyCredential(to, value, static_cast<size_t>(bytes));
    result = 0;
  }
  SecureZeroMemory(wide, sizeof wide);
  SecureZeroMemory(value, sizeof value);
  return result;
#else
  const char *value = getenv(variable);
  if (value == nullptr) {
    snprintf(causeText, sizeof causeText, "%s is not set", variable);
    return 1;
  }
  size_t length = strlen(value);
  if (length >= CREDENTIAL_SIZE) {
    snprintf(causeText, sizeof causeText, "%s is longer than %d bytes", variable,
             CREDENTIAL_SIZE - 1);
    return 1;
  }
  copyCredential(to, value, length);
  return 0;
#endif
}

// Reads ORA_UID, ORA_PWD and ORA_SID in that order, stopping at the first
// that is missing or too long (result 1); 0 when all three were copied.
int credentialsFromEnvironment() {
  if (credentialFromEnvironment("ORA_UID", userName) != 0) return 1;
  if (credentialFromEnvironment("ORA_PWD", password) != 0) return 1;
  if (credentialFromEnvironment("ORA_SID", sid) != 0) return 1;
  return 0;
}

// Releases what an earlier oraGetConnection of this process created and
// its cursors still hold, so that a second connection neither leaks nor
// leaves a handle of the old environment in the table: closes every taken
// cursor, ends a session still open, releases the server, service-context,
// error, session and environment handles.  Does nothing before the first
// connection.
void releaseEarlierConnection() {
  if (envhp == nullptr && errhp == nullptr && srvhp == nullptr && svchp == nullptr &&
      seshp == nullptr)
    return;
  for (int cursor = 0; cursor < MAX_CURSORS; ++cursor) {
    if ((state[cursor] & 1) != 0) oraCloseCursor(cursor);
  }
  if (sessionOpen != 0) {
    OCISessionEnd(svchp, errhp, seshp, OCI_DEFAULT);
    sessionOpen = 0;
  }
  oraFreeHandles();
  if (seshp != nullptr) {
    OCIHandleFree(seshp, OCI_HTYPE_SESSION);
    seshp = nullptr;
  }
  if (envhp != nullptr) {
    OCIHandleFree(envhp, OCI_HTYPE_ENV);
    envhp = nullptr;
  }
}

// Allocates one handle of `type` under envhp; null when OCI gave none.
void *allocateHandle(ub4 type) {
  void *handle = nullptr;
  OCIHandleAlloc(envhp, &handle, type, 0, nullptr);
  return handle;
}

}  // namespace

// Opens the process's session.  accountString is account/password@SID (only
// read), or null to take ORA_UID, ORA_PWD and ORA_SID from the environment.
// Gives 1 when credentials are missing, a separator is missing, or a part
// or value is longer than 63 bytes: no OCI call is made and the cursor table
// is untouched.  Otherwise resets the cursor table (after releasing what an
// earlier connection left), creates the handles, attaches to the SID and
// begins the session: 0 when it began, -1 when it did not (handles kept).
// On 1 and -1, oraErrorText names the cause; the password is never in it.
// Whatever the result, the password buffer is wiped before returning: the
// password is in no buffer of the layer once the login attempt is over.
int oraGetConnection(const char *accountString) {
  clearCause();
  int refused = accountString != nullptr ? credentialsFromAccount(accountString)
                                         : credentialsFromEnvironment();
  if (refused != 0) {
    SecureZeroMemory(password, sizeof password);
    return 1;
  }

  releaseEarlierConnection();
  clearCause();
  resetCursorTable();

  OCIInitialize(OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr);
  OCIEnvInit(&envhp, OCI_DEFAULT, 0, nullptr);
  // The server's notices and warnings, from the login on, are diagnostic
  // lines and nothing else.
  ociSetMessageSink(serverMessage);
  errhp = static_cast<OCIError *>(allocateHandle(OCI_HTYPE_ERROR));
  srvhp = static_cast<OCIServer *>(allocateHandle(OCI_HTYPE_SERVER));
  svchp = static_cast<OCISvcCtx *>(allocateHandle(OCI_HTYPE_SVCCTX));
  OCIServerAttach(srvhp, errhp, reinterpret_cast<const OraText *>(sid),
                  static_cast<sb4>(strlen(sid)), OCI_DEFAULT);
  OCIAttrSet(svchp, OCI_HTYPE_SVCCTX, srvhp, 0, OCI_ATTR_SERVER, errhp);
  seshp = static_cast<OCISession *>(allocateHandle(OCI_HTYPE_SESSION));
  OCIAttrSet(seshp, OCI_HTYPE_SESSION, userName, static_cast<ub4>(strlen(userName)),
             OCI_ATTR_USERNAME, errhp);
  OCIAttrSet(seshp, OCI_HTYPE_SESSION, password, static_cast<ub4>(strlen(password)),
             OCI_ATTR_PASSWORD, errhp);
  sword begun = OCISessionBegin(svchp, errhp, seshp, OCI_CRED_RDBMS, OCI_DEFAULT);
  // The login attempt is over: the password leaves this buffer (OCI wipes
  // its own copy at the begin), whatever the outcome.
  SecureZeroMemory(password, sizeof password);
  if (oraCheckError(errhp, begun) != 0) {
    oraDebug("oraGetConnection(): OCISessionBegin error\n");
    return -1;
  }
  sessionOpen = 1;
  OCIAttrSet(svchp, OCI_HTYPE_SVCCTX, seshp, 0, OCI_ATTR_SESSION, errhp);
  return 0;
}

// Closes every taken cursor, ends the session and releases the server,
// service-context and error handles (oraFreeHandles).  Gives 0 when the
// session ended; -1 when ending it failed (also when there is none, as
// after an earlier oraDisconnect): the handles are then kept.
int oraDisconnect(void) {
  for (int cursor = 0; cursor < MAX_CURSORS; ++cursor) {
    if ((state[cursor] & 1) != 0) oraCloseCursor(cursor);
  }
  if (oraCheckError(errhp, OCISessionEnd(svchp, errhp, seshp, OCI_DEFAULT)) != 0) return -1;
  sessionOpen = 0;
  oraFreeHandles();
  return 0;
}

// Detaches the server (when there is an error handle) and releases the
// server, service-context and error handles, nulling each, so a second call
// releases nothing twice.  Gives the server release's status as
// oraCheckError hands it back, or 0 when there is no server handle.  The
// session and environment handles are kept.
int oraFreeHandles(void) {
  sword result = 0;
  if (errhp != nullptr) OCIServerDetach(srvhp, errhp, OCI_DEFAULT);
  if (srvhp != nullptr) {
    result = oraCheckError(errhp, OCIHandleFree(srvhp, OCI_HTYPE_SERVER));
    srvhp = nullptr;
  }
  if (svchp != nullptr) {
    OCIHandleFree(svchp, OCI_HTYPE_SVCCTX);
    svchp = nullptr;
  }
  if (errhp != nullptr) {
    OCIHandleFree(errhp, OCI_HTYPE_ERROR);
    errhp = nullptr;
  }
  return result;
}

// The connect identifier's buffer itself (empty before any connection).
char *oraGetSid(void) { return sid; }

// The account name's buffer itself (empty before any connection).
char *oraGetUser(void) { return userName; }
