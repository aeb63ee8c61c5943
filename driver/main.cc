/*
 * main.cc - the entry of the ketrand executable; the run itself is
 * runKetrand (ketrand.cc).
 */
#include "driver/ketrand.h"

/* Returns the exit status of the run over the process's command line. */
int main(int argc, char **argv) { return runKetrand(argc, argv); }
