// ora_diag.cc - the access layer's one status check, the cause of its
// latest failure, and its two text channels: diagnostic lines behind the
// debugOn switch, and levelled log lines behind logLevel.  Both channels go
// to standard error as plain text.
#include <stdio.h>
#include <string.h>

#include "ora/ora.h"
#include "ora/ora_internal.h"
#include "platform/winshim.h"

namespace oralayer {

char errorText[ERROR_TEXT_SIZE];
char causeText[ERROR_TEXT_SIZE];

void clearCause() { causeText[0] = '\0'; }

void setCause(const char *text) { snprintf(causeText, sizeof causeText, "%s", text); }

}  // namespace oralayer

using oralayer::causeText;
using oralayer::errorText;
using oralayer::setCause;

namespace {

int debugOn = 0;
int logLevel = 0;

// Size of each of the two formatting buffers of a line; one formatting
// step fills at most 1024 bytes of it.
enum { LINE_BUFFER_SIZE = 2052 };

}  // namespace

namespace {

// Puts record 1 of errhp into causeText; false (causeText untouched) when
// the handle holds none or cannot be read.
bool causeFromRecord(OCIError *errhp) {
  sb4 errorCode = 0;
  char record[oralayer::ERROR_TEXT_SIZE];
  if (OCIErrorGet(errhp, 1, nullptr, &errorCode, reinterpret_cast<OraText *>(record),
                  sizeof record, OCI_HTYPE_ERROR) != OCI_SUCCESS)
    return false;
  record[sizeof record - 1] = '\0';
  setCause(record);
  return true;
}

}  // namespace

// Reports the status of an OCI call on the diagnostic channel and hands it
// back unchanged.  OCI_ERROR first fetches the error record of errhp into
// errorText (also while the switch is off); the six other known non-success
// statuses write their fixed line; OCI_SUCCESS and unknown values write
// nothing.  A null or bad handle only leaves errorText as it was.
// Every status but OCI_SUCCESS also becomes the cause oraErrorText gives:
// the error (or, for OCI_SUCCESS_WITH_INFO, warning) record's text, or the
// status's name when the handle holds no record for it.
sword oraCheckError(OCIError *errhp, sword status) {
  switch (status) {
    case OCI_SUCCESS:
      break;
    case OCI_ERROR: {
      sb4 errorCode = 0;
      sword got = OCIErrorGet(errhp, 1, nullptr, &errorCode,
                              reinterpret_cast<OraText *>(errorText), sizeof errorText,
                              OCI_HTYPE_ERROR);
      // The precision is written out: wsprintfA takes none from the
      // arguments.  It keeps the read inside errorText.
      static_assert(oralayer::ERROR_TEXT_SIZE == 1024, "the precision below is the size of errorText");
      oraDebug("Error - %.1024s\n", errorText);
      if (got == OCI_SUCCESS)
        setCause(errorText);
      else
        setCause("OCI_ERROR without an error record");
      break;
    }
    case OCI_SUCCESS_WITH_INFO:
      oraDebug("Error - OCI_SUCCESS_WITH_INFO\n");
      if (!causeFromRecord(errhp)) setCause("OCI_SUCCESS_WITH_INFO");
      break;
    case OCI_NEED_DATA:
      oraDebug("Error - OCI_NEED_DATA\n");
      setCause("OCI_NEED_DATA");
      break;
    case OCI_NO_DATA:
      oraDebug("Error - OCI_NODATA\n");
      setCause("OCI_NO_DATA");
      break;
    case OCI_INVALID_HANDLE:
      oraDebug("Error - OCI_INVALID_HANDLE\n");
      setCause("OCI_INVALID_HANDLE");
      break;
    case OCI_STILL_EXECUTING:
      oraDebug("Error - OCI_STILL_EXECUTE\n");
      setCause("OCI_STILL_EXECUTING");
      break;
    case OCI_CONTINUE:
      oraDebug("Error - OCI_CONTINUE\n");
      setCause("OCI_CONTINUE");
      break;
    default:
      snprintf(causeText, sizeof causeText, "OCI status %d", static_cast<int>(status));
      break;
  }
  return status;
}

// The cause of the latest failure of oraGetConnection, oraOpenCursor,
// oraExecuteQuery or an oraNext that fetched: the text of the error record
// the status check fetched ("ORA-01017: invalid username/password; logon
// denied"), the name of a failing status that brought no record
// ("OCI_INVALID_HANDLE"), or the layer's own words for a failure it found
// itself ("ORA_PWD is not set").  Each of those operations empties it when
// it starts, so it never names an earlier failure; empty too before any
// failure.  Never holds a password.  The text is the layer's storage, valid
// until the next such operation; it is not a format.
const char *oraErrorText(void) { return causeText; }

// Writes one formatted line to standard error while debugOn is set; with
// the switch off the arguments are not even formatted.  A line longer than
// 1023 characters is cut there (and so loses its newline).  The finished
// text is written as it stands: a percent sign in it is no conversion.
void oraDebug(const char *format, ...) {
  if (debugOn == 0) return;
  char formatted[LINE_BUFFER_SIZE];
  char line[LINE_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  wvsprintfA(formatted, format, args);
  va_end(args);
  wsprintfA(line, "%s", formatted);
  fputs(line, stderr);
}

namespace oralayer {

// Writes one server message as a diagnostic line: the message as the
// client library formats it ("WARNING:  ..."), at most 1000 bytes of it,
// and a newline; nothing while the switch is off.
void serverMessage(const char *text, size_t length) {
  // Cut by a copy: wsprintfA takes no precision from its arguments.
  char shown[1001];
  const size_t kept = length > 1000 ? 1000 : length;
  memcpy(shown, text, kept);
  shown[kept] = '\0';
  oraDebug("%s\n", shown);
}

}  // namespace oralayer

// Turns the diagnostic switch on; gives its new value, 1.
int oraDebugOn(void) {
  debugOn = 1;
  return debugOn;
}

// Turns the diagnostic switch off; gives its new value, 0.
int oraDebugOff(void) {
  debugOn = 0;
  return debugOn;
}

// Stores the level up to which oraLog writes; gives it back.
int oraSetLogLevel(int level) {
  logLevel = level;
  return logLevel;
}

// Gives the level set last (0 at start).
int oraGetLogLevel(void) { return logLevel; }

// Writes "<tag>: <text>" to standard error when level <= logLevel (signed);
// debugOn plays no part.  No tag is set, so the line starts with ": ".
// Formatting cuts at 1023 characters as in oraDebug; no newline is added.
void oraLog(int level, const char *format, ...) {
  if (logLevel < level) return;
  char formatted[LINE_BUFFER_SIZE];
  char line[LINE_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  wvsprintfA(formatted, format, args);
  va_end(args);
  const char *tag = oraLogTag();
  wsprintfA(line, "%s: %s", tag != nullptr ? tag : "", formatted);
  fputs(line, stderr);
}

// The tag ahead of every oraLog line: none (a null pointer).
const char *oraLogTag(void) { return nullptr; }
