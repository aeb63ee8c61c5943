// oci_messages.cc - owns the process's sink for server messages (see
// oci_messages.h) and hands the engines' messages to it.
#include "oci/oci_messages.h"

#include "oci/engine.h"

namespace {

OCIMessageSink sink = nullptr;

}  // namespace

extern "C" void ociSetMessageSink(OCIMessageSink s) { sink = s; }

namespace oci {

void serverMessage(const char* text, size_t length) {
  if (text == nullptr) return;
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
  if (sink != nullptr && length > 0) sink(text, length);
}

}  // namespace oci
