// sqlite_engine.h - the bounds every statement of the SQLite engine runs
// under, so that no database file can make a statement run without end or
// fill the disk: a time bound on the work SQLite does for one statement,
// and temporary storage kept in memory under a cap on SQLite's heap.
#ifndef KETRAND_OCI_SQLITE_ENGINE_H
#define KETRAND_OCI_SQLITE_ENGINE_H

namespace oci {

struct SqliteBounds {
  // Milliseconds of SQLite work one statement may take, counted while
  // SQLite runs it (its first step and every later one), not while the
  // caller holds the rows.  Beyond it the statement ends with ORA-03156.
  // 0 or less: no bound.
  long long statementMs = 10000;
  // Bytes SQLite may hold on the heap in this process (page cache, schema,
  // temporary tables, indices and sorts, which are all kept in memory).
  // Beyond it an allocation fails and the statement ends with ORA-04030.
  // 0 or less: no cap.
  long long heapBytes = 256LL * 1024 * 1024;
};

// Sets the bounds of statements on connections attached from now on; the
// heap cap (which is process-wide) takes effect at once.  The defaults are
// the ones above; tests set smaller ones to watch the bounds work.
void setSqliteBounds(const SqliteBounds& bounds);

// The bounds in force.
SqliteBounds sqliteBounds();

}  // namespace oci

#endif  // KETRAND_OCI_SQLITE_ENGINE_H
