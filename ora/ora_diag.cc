// ora_diag.cc - the access layer's one status check and its two text
// channels: diagnostic lines behind the debugOn switch, and levelled log
// lines behind logLevel.  Both go to standard error as plain text.
#include <stdio.h>

#include "ora/ora.h"
#include "ora/ora_internal.h"
#include "platform/winshim.h"

namespace oralayer {

char errorText[ERROR_TEXT_SIZE];

}  // namespace oralayer

using oralayer::errorText;

namespace {

int debugOn = 0;
int logLevel = 0;

// Size of each of the two formatting buffers of a line; one formatting
// step fills at most 1024 bytes of it.
enum { LINE_BUFFER_SIZE = 2052 };

}  // namespace

// Reports the status of an OCI call on the diagnostic channel and hands it
// back unchanged.  OCI_ERROR first fetches the error record of errhp into
// errorText (also while the switch is off); the six other known non-success
// statuses write their fixed line; OCI_SUCCESS and unknown values write
// nothing.  A null or bad handle only leaves errorText as it was.
sword oraCheckError(OCIError *errhp, sword status) {
  switch (status) {
    case OCI_ERROR: {
      sb4 errorCode = 0;
      OCIErrorGet(errhp, 1, nullptr, &errorCode, reinterpret_cast<OraText *>(errorText),
                  sizeof errorText, OCI_HTYPE_ERROR);
      oraDebug("Error - %.*s\n", static_cast<int>(sizeof errorText), errorText);
      break;
    }
    case OCI_SUCCESS_WITH_INFO:
      oraDebug("Error - OCI_SUCCESS_WITH_INFO\n");
      break;
    case OCI_NEED_DATA:
      oraDebug("Error - OCI_NEED_DATA\n");
      break;
    case OCI_NO_DATA:
      oraDebug("Error - OCI_NODATA\n");
      break;
    case OCI_INVALID_HANDLE:
      oraDebug("Error - OCI_INVALID_HANDLE\n");
      break;
    case OCI_STILL_EXECUTING:
      oraDebug("Error - OCI_STILL_EXECUTE\n");
      break;
    case OCI_CONTINUE:
      oraDebug("Error - OCI_CONTINUE\n");
      break;
    default:
      break;
  }
  return status;
}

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
