/*
 * args.h - the command line of ketrand: the option parser, the describe
 * query it builds, and the driver's module-level state that the parser
 * alone writes (the report mode, the header flag, the account string).
 *
 * Kept apart from main so that tests and fuzzing harnesses can drive
 * parseArguments on their own.
 */
#ifndef KETRAND_DRIVER_ARGS_H
#define KETRAND_DRIVER_ARGS_H

/* Sizes of the buffers the parser fills; each holds at most size - 1
 * bytes and the terminating NUL. */
#define TABLE_NAME_SIZE 128
#define ACCOUNT_BUFFER_SIZE 128
#define QUERY_TEXT_SIZE 4096

/* 1: each report line describes the column in full; 0 ("-t"): the name
 * alone.  1 at start. */
extern int fullMode;
/* 1 ("-h"): two header lines stand above the report.  0 at start. */
extern int headerWanted;
/* Points at accountBuffer once "-l" has been given; null otherwise. */
extern char *accountString;
/* NUL-terminated copy of the value that followed the last "-l". */
extern char accountBuffer[ACCOUNT_BUFFER_SIZE];

/*
 * Reads argv[1] .. argv[argc - 1] left to right.  "-l" takes the next
 * argument, whatever it looks like, as the account string; "-h" sets
 * headerWanted; "-t" clears fullMode; "-help" stops at once.  Every other
 * argument is the table name: copied into tableName (TABLE_NAME_SIZE
 * bytes), its letters a-z upper-cased (no other byte changes, no locale),
 * and the describe query for it written into queryText (QUERY_TEXT_SIZE
 * bytes) with every single quote of the name doubled.  A later "-l" or
 * table name replaces the earlier one.  After its value has been copied,
 * the bytes of the "-l" argument in argv are overwritten with 'x', so the
 * account string does not stay in the process's argument list; argv must
 * therefore be writable.
 *
 * Returns 0 to carry on (a table name was given and everything fitted);
 * 1 when "-help" was met; -1 for a usage error: no arguments, "-l" with
 * nothing after it, no table name among the arguments, or a table name or
 * "-l" value of TABLE_NAME_SIZE / ACCOUNT_BUFFER_SIZE bytes or more (such
 * a value is refused whole, never cut).  On -1 and 1 tableName and
 * queryText may hold a partial result and must not be used.
 */
int parseArguments(int argc, char **argv, char *tableName, char *queryText);

/* Puts fullMode, headerWanted, accountString and accountBuffer back to
 * their values at process start, for a caller that parses more than once
 * in one process (tests, fuzzing).  The tool itself never needs it. */
void resetArguments(void);

#endif /* KETRAND_DRIVER_ARGS_H */
