/* evil_plugin.c - a shared object that leaves a mark when something loads
 * it: the file named by KETRAND_PLUGIN_MARKER.  The MariaDB fault tests
 * offer it to the client library through the environment, which must not
 * make the tool load it. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void leaveMark(void) {
  const char *path = getenv("KETRAND_PLUGIN_MARKER");
  if (path != NULL) {
    FILE *f = fopen(path, "w");
    if (f != NULL) fclose(f);
  }
}
