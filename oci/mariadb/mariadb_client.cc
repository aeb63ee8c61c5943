// mariadb_client.cc - owns the loading of the MariaDB client library.
// The MariaDB engine calls the client functions it uses by their own
// names; they land here and are handed on to the library, which is opened
// on the first call.  So a run that reads SQLite files or talks to
// PostgreSQL never maps libmariadb, nor the TLS and compression libraries
// it brings along.
//
// Each function resolves its counterpart once.  When the library cannot
// be opened (myLibraryAvailable says so before any connection is tried),
// each answers as the library does when it has no memory left: a null
// handle, a failing status, an error number of CR_OUT_OF_MEMORY.
#include "oci/mariadb/mariadb_client.h"

#include <errmsg.h>

#include "platform/library.h"

namespace oci {

namespace {

// The library's handle, opened on first use; null when it cannot be.
// The library loads the client plugins that LIBMYSQL_PLUGINS names, from
// the folder MARIADB_PLUGIN_DIR names, when it starts: both are cleared
// first, so that nothing in the environment makes the tool run code of
// someone else's.  (The engine pins the plugin folder of every
// connection too; the library's other variables are only read for what
// the engine always sets itself.)
void* library() {
  static void* const handle = [] {
    platform::unsetVariable("LIBMYSQL_PLUGINS");
    platform::unsetVariable("MARIADB_PLUGIN_DIR");
    return platform::openLibrary(KETRAND_MARIADB_SONAME);
  }();
  return handle;
}

// The library's own definition of `name`, or null.
template <typename Function>
Function* resolve(const char* name) {
  return reinterpret_cast<Function*>(platform::findFunction(library(), name));
}

}  // namespace

bool myLibraryAvailable() { return library() != nullptr; }

const char* myLibraryName() { return KETRAND_MARIADB_SONAME; }

const char* myLibraryPackage() { return KETRAND_MARIADB_PACKAGE; }

const char* myPluginFolder() {
#ifdef _WIN32
  // Never the folder of the Linux header's MARIADB_PLUGINDIR: on Windows
  // that names a folder of the working drive ("C:\\usr\\lib\\..."), which
  // any user may create.
  static char folder[4096];
  static const bool named = platform::libraryFolder(library(), folder, sizeof folder);
  return named ? folder : nullptr;
#else
  return library() != nullptr ? MARIADB_PLUGINDIR : nullptr;
#endif
}

}  // namespace oci

// One forwarding definition per client function the engine (and its
// tests) use: the declaration in mysql.h fixes the signature, so a
// mismatch does not compile.
#define KETRAND_MY_FORWARD(ret, name, params, args, unavailable)     \
  extern "C" ret STDCALL name params {                              \
    static auto* const real = oci::resolve<decltype(name)>(#name);  \
    if (real == nullptr) return unavailable;                        \
    return real args;                                               \
  }
#define KETRAND_MY_FORWARD_VOID(name, params, args)                 \
  extern "C" void STDCALL name params {                             \
    static auto* const real = oci::resolve<decltype(name)>(#name);  \
    if (real != nullptr) real args;                                 \
  }

KETRAND_MY_FORWARD(MYSQL*, mysql_init, (MYSQL * mysql), (mysql), nullptr)
KETRAND_MY_FORWARD(int, mysql_options, (MYSQL * mysql, enum mysql_option option, const void* arg),
                   (mysql, option, arg), 1)
KETRAND_MY_FORWARD(MYSQL*, mysql_real_connect,
                   (MYSQL * mysql, const char* host, const char* user, const char* passwd,
                    const char* db, unsigned int port, const char* unix_socket,
                    unsigned long clientflag),
                   (mysql, host, user, passwd, db, port, unix_socket, clientflag), nullptr)
KETRAND_MY_FORWARD_VOID(mysql_close, (MYSQL * sock), (sock))
KETRAND_MY_FORWARD(int, mysql_ssl_set,
                   (MYSQL * mysql, const char* key, const char* cert, const char* ca,
                    const char* capath, const char* cipher),
                   (mysql, key, cert, ca, capath, cipher), 1)
KETRAND_MY_FORWARD(my_socket, mysql_get_socket, (MYSQL * mysql), (mysql),
                   static_cast<my_socket>(-1))
// The non-blocking calls: without the library each ends at once, its
// result left as the caller set it (a failure).
KETRAND_MY_FORWARD(int, mysql_real_connect_start,
                   (MYSQL * *ret, MYSQL* mysql, const char* host, const char* user,
                    const char* passwd, const char* db, unsigned int port,
                    const char* unix_socket, unsigned long clientflag),
                   (ret, mysql, host, user, passwd, db, port, unix_socket, clientflag), 0)
KETRAND_MY_FORWARD(int, mysql_real_connect_cont, (MYSQL * *ret, MYSQL* mysql, int status),
                   (ret, mysql, status), 0)
KETRAND_MY_FORWARD(int, mysql_close_start, (MYSQL * sock), (sock), 0)
KETRAND_MY_FORWARD(int, mysql_close_cont, (MYSQL * sock, int status), (sock, status), 0)
KETRAND_MY_FORWARD(int, mysql_real_query_start,
                   (int* ret, MYSQL* mysql, const char* q, unsigned long length),
                   (ret, mysql, q, length), 0)
KETRAND_MY_FORWARD(int, mysql_real_query_cont, (int* ret, MYSQL* mysql, int status),
                   (ret, mysql, status), 0)
KETRAND_MY_FORWARD(int, mysql_store_result_start, (MYSQL_RES * *ret, MYSQL* mysql), (ret, mysql),
                   0)
KETRAND_MY_FORWARD(int, mysql_store_result_cont, (MYSQL_RES * *ret, MYSQL* mysql, int status),
                   (ret, mysql, status), 0)
KETRAND_MY_FORWARD(int, mysql_stmt_prepare_start,
                   (int* ret, MYSQL_STMT* stmt, const char* query, unsigned long length),
                   (ret, stmt, query, length), 0)
KETRAND_MY_FORWARD(int, mysql_stmt_prepare_cont, (int* ret, MYSQL_STMT* stmt, int status),
                   (ret, stmt, status), 0)
KETRAND_MY_FORWARD(int, mysql_stmt_execute_start, (int* ret, MYSQL_STMT* stmt), (ret, stmt), 0)
KETRAND_MY_FORWARD(int, mysql_stmt_execute_cont, (int* ret, MYSQL_STMT* stmt, int status),
                   (ret, stmt, status), 0)
KETRAND_MY_FORWARD(int, mysql_stmt_fetch_start, (int* ret, MYSQL_STMT* stmt), (ret, stmt), 0)
KETRAND_MY_FORWARD(int, mysql_stmt_fetch_cont, (int* ret, MYSQL_STMT* stmt, int status),
                   (ret, stmt, status), 0)
KETRAND_MY_FORWARD(int, mysql_stmt_store_result_start, (int* ret, MYSQL_STMT* stmt), (ret, stmt),
                   0)
KETRAND_MY_FORWARD(int, mysql_stmt_store_result_cont, (int* ret, MYSQL_STMT* stmt, int status),
                   (ret, stmt, status), 0)
KETRAND_MY_FORWARD(int, mysql_stmt_close_start, (my_bool * ret, MYSQL_STMT* stmt), (ret, stmt), 0)
KETRAND_MY_FORWARD(int, mysql_stmt_close_cont, (my_bool * ret, MYSQL_STMT* stmt, int status),
                   (ret, stmt, status), 0)
KETRAND_MY_FORWARD(unsigned int, mysql_errno, (MYSQL * mysql), (mysql), CR_OUT_OF_MEMORY)
KETRAND_MY_FORWARD(const char*, mysql_error, (MYSQL * mysql), (mysql), "out of memory")
KETRAND_MY_FORWARD(const char*, mysql_sqlstate, (MYSQL * mysql), (mysql), "HY000")
KETRAND_MY_FORWARD(int, mysql_real_query, (MYSQL * mysql, const char* q, unsigned long length),
                   (mysql, q, length), 1)
KETRAND_MY_FORWARD(MYSQL_RES*, mysql_store_result, (MYSQL * mysql), (mysql), nullptr)
KETRAND_MY_FORWARD(int, mysql_next_result, (MYSQL * mysql), (mysql), -1)
KETRAND_MY_FORWARD_VOID(mysql_free_result, (MYSQL_RES * result), (result))
KETRAND_MY_FORWARD(unsigned int, mysql_num_fields, (MYSQL_RES * res), (res), 0)
KETRAND_MY_FORWARD(unsigned int, mysql_field_count, (MYSQL * mysql), (mysql), 0)
KETRAND_MY_FORWARD(MYSQL_FIELD*, mysql_fetch_fields, (MYSQL_RES * res), (res), nullptr)
KETRAND_MY_FORWARD(MYSQL_ROW, mysql_fetch_row, (MYSQL_RES * result), (result), nullptr)
KETRAND_MY_FORWARD(unsigned long*, mysql_fetch_lengths, (MYSQL_RES * result), (result), nullptr)
KETRAND_MY_FORWARD(const char*, mysql_get_ssl_cipher, (MYSQL * mysql), (mysql), nullptr)
KETRAND_MY_FORWARD(char*, mysql_get_server_info, (MYSQL * mysql), (mysql), nullptr)
KETRAND_MY_FORWARD(unsigned long, mysql_thread_id, (MYSQL * mysql), (mysql), 0)
KETRAND_MY_FORWARD(MYSQL_STMT*, mysql_stmt_init, (MYSQL * mysql), (mysql), nullptr)
KETRAND_MY_FORWARD(int, mysql_stmt_prepare,
                   (MYSQL_STMT * stmt, const char* query, unsigned long length),
                   (stmt, query, length), 1)
KETRAND_MY_FORWARD(my_bool, mysql_stmt_attr_set,
                   (MYSQL_STMT * stmt, enum enum_stmt_attr_type attr_type, const void* attr),
                   (stmt, attr_type, attr), 1)
KETRAND_MY_FORWARD(int, mysql_stmt_execute, (MYSQL_STMT * stmt), (stmt), 1)
KETRAND_MY_FORWARD(MYSQL_RES*, mysql_stmt_result_metadata, (MYSQL_STMT * stmt), (stmt), nullptr)
KETRAND_MY_FORWARD(unsigned int, mysql_stmt_field_count, (MYSQL_STMT * stmt), (stmt), 0)
KETRAND_MY_FORWARD(my_bool, mysql_stmt_bind_result, (MYSQL_STMT * stmt, MYSQL_BIND* bnd),
                   (stmt, bnd), 1)
KETRAND_MY_FORWARD(int, mysql_stmt_fetch, (MYSQL_STMT * stmt), (stmt), 1)
KETRAND_MY_FORWARD(int, mysql_stmt_fetch_column,
                   (MYSQL_STMT * stmt, MYSQL_BIND* bind_arg, unsigned int column,
                    unsigned long offset),
                   (stmt, bind_arg, column, offset), 1)
KETRAND_MY_FORWARD(int, mysql_stmt_store_result, (MYSQL_STMT * stmt), (stmt), 1)
KETRAND_MY_FORWARD(my_bool, mysql_stmt_close, (MYSQL_STMT * stmt), (stmt), 1)
KETRAND_MY_FORWARD(unsigned int, mysql_stmt_errno, (MYSQL_STMT * stmt), (stmt), CR_OUT_OF_MEMORY)
KETRAND_MY_FORWARD(const char*, mysql_stmt_error, (MYSQL_STMT * stmt), (stmt), "out of memory")
KETRAND_MY_FORWARD(const char*, mysql_stmt_sqlstate, (MYSQL_STMT * stmt), (stmt), "HY000")
