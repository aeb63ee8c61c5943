/*
 * ketrand.h - the run of the tool, callable apart from main so that tests
 * can run it in a process of their own with faults armed beneath it.
 */
#ifndef KETRAND_DRIVER_KETRAND_H
#define KETRAND_DRIVER_KETRAND_H

/*
 * One whole run over the given command line (argv must be writable; see
 * parseArguments).  Writes the usage text, the messages and the report to
 * standard output and returns the exit status: 0 after a whole report
 * (also an empty one); 1 after the usage text (a bad command line or
 * "-help"), after "account/password@SID is not correct", "oci error:
 * can't open cursor" or "table '...' does not exist", after a fetch that
 * failed part-way (the lines before it stay), and whenever standard output
 * could not be written.  Each failure but the usage text writes one line
 * on standard error naming its cause (the access layer's oraErrorText);
 * lost output adds one more.  On a terminal, control bytes of names and
 * types are shown escaped.  Meant to be called once per process: the
 * access layer keeps its connection until the process ends.
 */
int runKetrand(int argc, char **argv);

#endif /* KETRAND_DRIVER_KETRAND_H */
