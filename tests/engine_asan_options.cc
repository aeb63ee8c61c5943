// engine_asan_options.cc - the AddressSanitizer options of the server
// engines' test programs: freed blocks go to a small quarantine only, so
// that the peak memory of a long walk shows what the engine keeps.  Linked
// into each such program; empty in a build without the sanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define KETRAND_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KETRAND_ASAN 1
#endif
#endif
#ifdef KETRAND_ASAN
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=8";
}
#endif
