/* planted_library.c - a library that the tests put in a working folder, to
 * show that openLibrary does not look there for a library of that name. */
#ifdef _WIN32
__declspec(dllexport)
#endif
int ketrand_planted(void) { return 42; }
