/*
 * oci_fault.h - fault injection for tests of code above our OCI library.
 *
 * Real engines cannot be made to answer OCI_SUCCESS_WITH_INFO at session
 * begin, or OCI_INVALID_HANDLE at a fetch, on demand.  This hook makes the
 * Nth call of one named OCI function answer a chosen status instead:
 *   - OCI_SUCCESS_WITH_INFO: the call does its work, then returns the
 *     status with a warning record ("ORA-24347: ..."-style) in its error
 *     handle, as the vendor does for a completed call with a warning;
 *   - any other status: the call does nothing and returns the status; for
 *     OCI_ERROR its error handle holds "ORA-20000: injected fault".
 * Off by default; a disarmed hook costs one branch per call.
 * Implemented in oci_fault.cc.
 */
#ifndef KETRAND_OCI_OCI_FAULT_H
#define KETRAND_OCI_OCI_FAULT_H

#include "oci/oci.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of entry points the hook counts, and their exact names in the
 * order of its counters, "OCIInitialize" first: the one list of them. */
#define OCI_FAULT_FUNCTIONS 17
extern const char *const ociFaultFunctions[OCI_FAULT_FUNCTIONS];

/* Arms the hook: counting from the next call of `function` (its exact name,
 * "OCIStmtFetch2"), the nth call (from 1) answers `status`; with `sticky`
 * non-zero every call from the nth on does.  Re-arming replaces the
 * previous arming.  nth < 1 disarms. */
void ociFaultArm(const char *function, int nth, sword status, int sticky);

/* Disarms the hook and zeroes every call counter. */
void ociFaultClear(void);

/* Calls of `function` made since the last ociFaultClear (counted whether or
 * not the hook is armed), or 0 for a name that is not one of the seventeen. */
int ociFaultCalls(const char *function);

/* How many calls the hook has answered since it was armed. */
int ociFaultFired(void);

#ifdef __cplusplus
}
#endif

#endif /* KETRAND_OCI_OCI_FAULT_H */
