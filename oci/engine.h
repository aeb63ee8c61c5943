// engine.h - the one small interface every database engine implements
// beneath our OCI calls.
//
// The OCI front end (oci_*.cc) owns handles, attributes, error records,
// defines, array fetch, row counts and value conversion.  An engine owns
// only what differs between databases: opening a connection from a connect
// identifier and credentials, running one statement, describing its select
// list in the vendor's terms, and handing out its rows one at a time.
// Each engine lives in a folder of its own (oci/sqlite/, oci/postgres/,
// oci/mariadb/); engines.cc picks one by the form of the connect identifier.
//
// Exception policy, one for the whole library:
//  - Every failure but one is reported, never thrown: a fallible engine
//    call returns a null pointer or Step::Error with its ErrorRecord
//    filled (raise, below).
//  - std::bad_alloc, and nothing else, may travel: out of an engine's
//    calls (attach*, Server::begin, Session::execute, Cursor::next) and
//    through the front end's code, up to the entry point.  Whatever the
//    code it leaves holds is owned by an object that releases it, so
//    nothing leaks and the connection stays usable.  Where it would cross
//    a C library's frames (SQLite's callbacks) the engine catches it and
//    answers that library's out-of-memory status instead.
//  - The one place that turns it into ORA-04030 is oci::guarded
//    (oci_internal.h), which wraps every OCI entry point; no exception
//    leaves an OCI call, so the access layer and the driver never see one.
//    Any other exception would be a bug; the same guard reports it as
//    ORA-00600.
#ifndef KETRAND_OCI_ENGINE_H
#define KETRAND_OCI_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oci/oci.h"

namespace oci {

// ---- Errors -------------------------------------------------------------
//
// Every code the library reports, by name.  oci_error.cc holds the one text
// of each code and formats every record; nobody else writes "ORA-" or a
// code's text.  An engine reports a failure as a named code plus a detail
// in the words of whoever failed (SQLite's message, the server's or
// libpq's, the cause of a refusal):
//
//   raise(err, Ora::NoSuchTable);              ORA-00942: table or view does not exist
//   raise(err, Ora::NoSuchTable, "no such table: t");
//                                              ORA-00942: table or view does not exist (no such table: t)
//   raiseReply(err, Ora::NoSuchTable, "relation \"t\" does not exist");
//                                              ORA-00942: table or view does not exist: relation "t" does not exist
enum class Ora : sb4 {
  MaxSessions = 18,
  ResourceBusy = 54,
  InternalError = 600,
  InvalidSql = 900,
  InvalidIdentifier = 904,
  InvalidCharacter = 911,
  InconsistentTypes = 932,
  NotProperlyEnded = 933,
  NoSuchTable = 942,
  InvalidCursor = 1001,
  FetchOutOfSequence = 1002,
  NullPassword = 1005,
  NotInSelectList = 1007,
  MissingParameter = 1009,
  NotLoggedOn = 1012,
  Cancelled = 1013,
  LogonDenied = 1017,
  InsufficientPrivileges = 1031,
  IoError = 1115,
  FetchedNull = 1405,
  Truncated = 1406,
  NumericOverflow = 1426,
  IntegerOverflow = 1455,
  DivisorIsZero = 1476,
  InvalidNumber = 1722,
  FormatMismatch = 1861,
  ConnectionLost = 3113,
  NotConnected = 3114,
  CallTimedOut = 3156,
  OutOfMemory = 4030,
  ObjectMissing = 4043,
  ObjectInvalid = 4063,
  CannotResolve = 12154,
  ConnectTimeout = 12170,
  UnknownService = 12514,
  NoListener = 12541,
  UnknownHost = 12545,
  ProtocolAdapter = 12560,
  ReadOnly = 16000,
  InjectedFault = 20000,  // the fault hook's; in the range left to applications
  BadMode = 24300,
  AlreadyAttached = 24309,
  AlreadyAuthenticated = 24313,
  IllegalAttribute = 24315,
  NoServer = 24324,
  NotAttached = 24327,
  NoDescriptor = 24334,
  NotPrepared = 24337,
  NotExecuted = 24338,
  InjectedWarning = 24347,
  InvalidLength = 24373,
  NoDefine = 24374,
  ForeignMessage = 28500,
};

// One error record as OCIErrorGet hands it out: the vendor-style code and
// the whole message, which begins with that code ("ORA-01017: invalid
// username/password; logon denied").  Never holds a password.
struct ErrorRecord {
  sb4 code = 0;
  std::string message;
};

// Fills rec with `code` and "ORA-<code, 5 digits>: <the code's text>",
// followed by " (<note>)" when note is not empty.  The note is the
// engine's detail: SQLite's message, or what made the engine refuse.
// Throws std::bad_alloc (see the exception policy above).
void raise(ErrorRecord& rec, Ora code, const std::string& note = std::string());

// The same for a failure a peer describes in its own words: the record is
// "ORA-<code>: <the code's text>", then ": <reply>" when reply is not empty
// (the server's or libpq's message, on one line), then " (<note>)" when
// note is not empty.  Throws std::bad_alloc.
void raiseReply(ErrorRecord& rec, Ora code, const std::string& reply,
                const std::string& note = std::string());

// The record of a server engine whose client library cannot be opened,
// the same for every engine: ORA-12154 with the note "the <engine> client
// library <file> cannot be loaded", then "; install the package
// <package>" when package is not empty (the system's package that holds
// the file; none where the build names none).  Throws std::bad_alloc.
void raiseNoClientLibrary(ErrorRecord& rec, const char* engine, const char* file,
                          const char* package);

// One select-list column, described as the vendor's describe reports it.
struct ColumnInfo {
  std::string name;   // as the database reports it; not NUL-terminated for OCI
  ub2 type = SQLT_CHR;  // internal code: SQLT_CHR, SQLT_NUM, SQLT_DAT, SQLT_AFC, ...
  ub2 size = 0;       // bytes: max length for text, 22 for NUMBER, 7 for DATE
  sb2 precision = 0;  // NUMBER/FLOAT: precision (0 when not declared)
  sb1 scale = 0;      // NUMBER: scale (-127 when not declared, as the vendor)
  ub1 nullable = 1;   // 1 when the column admits NULLs
};

// One value of a fetched row.  Text and Bytes keep their bytes in `bytes`;
// a date or timestamp is Text "YYYY-MM-DD HH:MM:SS[.fff]".
struct Value {
  enum Kind { Null, Integer, Real, Text, Bytes };
  Kind kind = Null;
  int64_t integer = 0;
  double real = 0.0;
  std::string bytes;
};

enum class Step { Row, Done, Error };

// The result of one executed statement.  It may outlive the Session that
// made it; an engine keeps alive (shared_ptr) whatever its rows need.
class Cursor {
 public:
  virtual ~Cursor() = default;
  // The select list; empty for a statement without one.
  virtual const std::vector<ColumnInfo>& columns() const = 0;
  // Reads the next row into `row` (resized to columns().size()).
  // Step::Done once the result is exhausted, and on every later call.
  virtual Step next(std::vector<Value>& row, ErrorRecord& err) = 0;
};

// A cursor over rows made in full before it exists (an engine's answer
// read whole, such as a lean lookup's): each row once, then Done.
std::unique_ptr<Cursor> heldRows(std::vector<ColumnInfo> columns,
                                 std::vector<std::vector<Value>> rows);

// What Session::describeObject found out about a name.
enum class Presence {
  Readable,    // an object of that name exists and its columns can be read
  Missing,     // no table or view has that name
  Unreadable,  // objects of that name exist, and the columns of none can be read
  Failed,      // the question could not be answered
};

// A logged-in session.  Every session is read-only: nothing run through it
// can change the database.
class Session {
 public:
  virtual ~Session() = default;
  // Runs one statement; the rows are read through the returned cursor.
  // Null with err filled on failure (syntax, unknown table, lost server).
  virtual std::unique_ptr<Cursor> execute(const std::string& sql,
                                          ErrorRecord& err) = 0;
  // Looks for the tables and views (of every kind all_tab_columns lists,
  // in every schema it lists) whose TABLE_NAME there would be exactly
  // `name`, and tries to read their columns as the dictionary does.
  // Readable, Missing; Unreadable with err saying why (ORA-04063 with the
  // engine's words, or the server's refusal); Failed with err filled.
  // Reads only; takes no more than the dictionary's own work.
  virtual Presence describeObject(const std::string& name, ErrorRecord& err) = 0;
};

// An attached database, before any session.
class Server {
 public:
  virtual ~Server() = default;
  // Logs in.  The password is used for the login only and is not kept.
  virtual std::unique_ptr<Session> begin(const std::string& user,
                                         const std::string& password,
                                         ErrorRecord& err) = 0;
};

// Hands one message that a server sent beside its replies (a notice, a
// warning) to the application's sink (oci_messages.h), a trailing newline
// taken off; dropped when no sink is set, never written anywhere by the
// library itself.
void serverMessage(const char* text, size_t length);

// Attaches the engine that the identifier's form names (engines.cc:
// "postgresql://", "postgres://" and "//" PostgreSQL, "mysql://" and
// "mariadb://" MariaDB, anything else a SQLite file path).  Null with err
// filled on failure (ORA-12154 style for a name that cannot be resolved).
std::unique_ptr<Server> attachServer(const std::string& sid, ErrorRecord& err);

// The engines, one per folder: oci/sqlite/, oci/postgres/, oci/mariadb/.
std::unique_ptr<Server> attachSqlite(const std::string& path, ErrorRecord& err);
std::unique_ptr<Server> attachPostgres(const std::string& sid, ErrorRecord& err);
std::unique_ptr<Server> attachMariadb(const std::string& sid, ErrorRecord& err);

}  // namespace oci

#endif  // KETRAND_OCI_ENGINE_H
