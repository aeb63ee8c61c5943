/*
 * oci_messages.h - this library's one addition to the call interface: the
 * way out for messages a server sends beside its replies (PostgreSQL's
 * NOTICE, WARNING, INFO, LOG and DEBUG lines, whatever the session's
 * client_min_messages lets through).
 *
 * The library never writes them itself, to standard error or anywhere
 * else: each is handed, whole, to the sink the application set, and is
 * dropped while none is set (as at start).  The access layer sets one that
 * prints them on its diagnostic channel.
 */
#ifndef KETRAND_OCI_OCI_MESSAGES_H
#define KETRAND_OCI_OCI_MESSAGES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one server message: `length` bytes at `text` as the client
 * library formats it (severity, text, any DETAIL/HINT lines), not
 * NUL-terminated, a trailing newline removed.  Called on the thread that
 * made the OCI call during which the message arrived. */
typedef void (*OCIMessageSink)(const char *text, size_t length);

/* Sets the sink for every connection of the process; a null pointer drops
 * the messages from then on. */
void ociSetMessageSink(OCIMessageSink sink);

#ifdef __cplusplus
}
#endif

#endif /* KETRAND_OCI_OCI_MESSAGES_H */
