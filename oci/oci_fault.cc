// oci_fault.cc - the fault hook: the names and call counters of the seventeen
// entry points, and the one armed fault (function, status, and a
// fault::Counter saying which call fails).
//
// Every entry point calls faultFires first; disarmed, that is one counter
// increment and one comparison.
#include <cstring>

#include "oci/oci_fault.h"
#include "oci/oci_internal.h"
#include "platform/fault_counter.h"

// The names, in the order of the hook's counters (Fn).
extern "C" const char* const ociFaultFunctions[OCI_FAULT_FUNCTIONS] = {
    "OCIInitialize",   "OCIEnvInit",      "OCIHandleAlloc",  "OCIHandleFree",
    "OCIAttrSet",      "OCIAttrGet",      "OCIParamGet",     "OCIServerAttach",
    "OCIServerDetach", "OCISessionBegin", "OCISessionEnd",   "OCIStmtPrepare",
    "OCIStmtExecute",  "OCIDefineByPos",  "OCIStmtFetch2",   "OCIErrorGet",
    "OCIDescribeAny",
};

namespace oci {
namespace {

constexpr int kCount = static_cast<int>(Fn::Count);
static_assert(OCI_FAULT_FUNCTIONS == kCount, "one name per entry point");

int calls[kCount];      // of each entry point, since the last ociFaultClear
int armedFn = -1;       // the entry point the armed fault is on, or -1
fault::Counter armed;   // its calls since the arming, and which one fails
sword armedStatus = OCI_SUCCESS;

// The index of an entry point's name, or -1.
int indexOf(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < kCount; ++i) {
    if (std::strcmp(ociFaultFunctions[i], name) == 0) return i;
  }
  return -1;
}

}  // namespace

bool faultFires(Fn fn, sword* status) noexcept {
  const int i = static_cast<int>(fn);
  ++calls[i];
  if (i != armedFn || !armed.fails()) return false;
  *status = armedStatus;
  return true;
}

}  // namespace oci

// Arms the hook for the nth call (from 1) of `function` from now on; with
// `sticky` every call from the nth on.  nth < 1 or an unknown name disarms.
void ociFaultArm(const char* function, int nth, sword status, int sticky) {
  using namespace oci;
  const int i = indexOf(function);
  const bool on = nth >= 1 && i >= 0;
  armedFn = on ? i : -1;
  armed.arm(on ? nth : 0, sticky != 0);
  armedStatus = status;
}

// Disarms the hook and zeroes every counter.
void ociFaultClear(void) {
  using namespace oci;
  armedFn = -1;
  armed.arm(0, false);
  for (int& c : calls) c = 0;
}

// Calls of `function` since the last ociFaultClear; 0 for an unknown name.
int ociFaultCalls(const char* function) {
  const int i = oci::indexOf(function);
  return i < 0 ? 0 : oci::calls[i];
}

// Calls the hook has answered since it was armed.
int ociFaultFired(void) { return static_cast<int>(oci::armed.fired); }
