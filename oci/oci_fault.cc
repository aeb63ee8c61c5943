// oci_fault.cc - the fault hook: call counters of the sixteen entry points
// and the one armed fault (function, nth call, status, sticky).
//
// Every entry point calls faultFires first; disarmed, that is one counter
// increment and one comparison.
#include <cstring>

#include "oci/oci_fault.h"
#include "oci/oci_internal.h"

namespace oci {
namespace {

constexpr const char* kNames[] = {
    "OCIInitialize",   "OCIEnvInit",      "OCIHandleAlloc",  "OCIHandleFree",
    "OCIAttrSet",      "OCIAttrGet",      "OCIParamGet",     "OCIServerAttach",
    "OCIServerDetach", "OCISessionBegin", "OCISessionEnd",   "OCIStmtPrepare",
    "OCIStmtExecute",  "OCIDefineByPos",  "OCIStmtFetch2",   "OCIErrorGet",
};
constexpr int kCount = static_cast<int>(Fn::Count);
static_assert(sizeof kNames / sizeof kNames[0] == kCount, "one name per entry point");

int calls[kCount];     // since the last ociFaultClear
bool armed = false;
int armedFn = -1;
int armedNth = 0;      // counted from the arming
int armedSeen = 0;     // calls of armedFn since the arming
sword armedStatus = OCI_SUCCESS;
bool armedSticky = false;
int fired = 0;

// The index of an entry point's name, or -1.
int indexOf(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < kCount; ++i) {
    if (std::strcmp(kNames[i], name) == 0) return i;
  }
  return -1;
}

}  // namespace

bool faultFires(Fn fn, sword* status) noexcept {
  const int i = static_cast<int>(fn);
  ++calls[i];
  if (!armed || i != armedFn) return false;
  ++armedSeen;
  if (armedSeen == armedNth || (armedSticky && armedSeen > armedNth)) {
    ++fired;
    *status = armedStatus;
    return true;
  }
  return false;
}

}  // namespace oci

// Arms the hook for the nth call (from 1) of `function` from now on; with
// `sticky` every call from the nth on.  nth < 1 or an unknown name disarms.
void ociFaultArm(const char* function, int nth, sword status, int sticky) {
  using namespace oci;
  const int i = indexOf(function);
  armed = nth >= 1 && i >= 0;
  armedFn = armed ? i : -1;
  armedNth = nth;
  armedSeen = 0;
  armedStatus = status;
  armedSticky = sticky != 0;
  fired = 0;
}

// Disarms the hook and zeroes every counter.
void ociFaultClear(void) {
  using namespace oci;
  armed = false;
  armedFn = -1;
  armedNth = 0;
  armedSeen = 0;
  fired = 0;
  for (int& c : calls) c = 0;
}

// Calls of `function` since the last ociFaultClear; 0 for an unknown name.
int ociFaultCalls(const char* function) {
  const int i = oci::indexOf(function);
  return i < 0 ? 0 : oci::calls[i];
}

// Calls the hook has answered since it was armed.
int ociFaultFired(void) { return oci::fired; }
