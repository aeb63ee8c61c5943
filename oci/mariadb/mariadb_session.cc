// mariadb_session.cc - the statements that settle a fresh session; see
// mariadb_session.h.
#include "oci/mariadb/mariadb_session.h"

#include <cstring>

#include "oci/mariadb/mariadb_dictionary.h"

namespace oci {
namespace my {
namespace {

// Reads a number of at most four digits at `at`, moving past it.  False
// when there is none or it is longer.
bool readNumber(const char*& at, unsigned& value) {
  value = 0;
  int digits = 0;
  while (*at >= '0' && *at <= '9') {
    if (++digits > 4) return false;
    value = value * 10 + static_cast<unsigned>(*at - '0');
    ++at;
  }
  return digits > 0;
}

// Whether `text` holds "mariadb" in any case of its ASCII letters.
bool namesMariadb(const char* text) {
  static const char kWord[] = "mariadb";
  for (const char* at = text; *at != '\0'; ++at) {
    size_t i = 0;
    while (kWord[i] != '\0' && (at[i] | 0x20) == kWord[i]) ++i;
    if (kWord[i] == '\0') return true;
  }
  return false;
}

}  // namespace

const char kReadOnlySession[] = "SET SESSION TRANSACTION READ ONLY";

const char* readOnlyVariable(const char* version) {
  if (version == nullptr) return nullptr;
  // A MariaDB server may put "5.5.5-" before its own version, for clients
  // that read the first number as the major version.
  static const char kOldClientsPrefix[] = "5.5.5-";
  const char* at = version;
  bool mariadb = namesMariadb(version);
  if (std::strncmp(at, kOldClientsPrefix, sizeof kOldClientsPrefix - 1) == 0 &&
      at[sizeof kOldClientsPrefix - 1] >= '0' && at[sizeof kOldClientsPrefix - 1] <= '9') {
    at += sizeof kOldClientsPrefix - 1;
    mariadb = true;
  }
  unsigned major = 0, minor = 0, patch = 0;
  if (!readNumber(at, major) || *at++ != '.' || !readNumber(at, minor)) return nullptr;
  if (*at == '.' && !readNumber(++at, patch)) return nullptr;
  if (*at != '\0' && *at != '-' && *at != '+' && *at != '_' && *at != ' ') return nullptr;
  const unsigned number = major * 1000000 + minor * 1000 + patch;
  if (mariadb) return number >= 11001000 ? "transaction_read_only" : "tx_read_only";
  return number >= 5007020 ? "transaction_read_only" : "tx_read_only";
}

// The session's settings, set after any init_connect of the server's so
// that nothing the server or the account says can undo them: the
// character set and sql_mode the statement text is written for, and every
// setting that would change what a query returns or how a value prints
// (a row limit, a join limit that refuses, the length GROUP_CONCAT cuts
// at, the digits of a division, `id IS NULL` finding the last insert,
// the bytes a sort compares, the language of month and day names, the
// week numbering), and those the engine's own statements rely on (SHOW
// WARNINGS, which tells a view that cannot be opened, shows only what
// max_error_count keeps and sql_notes records); then, when the variable
// is known, the READ ONLY access mode.
std::string sessionSettings(const char* readOnlyVariable) {
  std::string sql = std::string("SET NAMES utf8mb4 COLLATE utf8mb4_general_ci, SESSION sql_mode = '") +
                    kSqlMode +
                    "', SESSION sql_select_limit = 18446744073709551615, "
                    "SESSION max_join_size = 18446744073709551615, SESSION sql_big_selects = 1, "
                    "SESSION group_concat_max_len = 1048576, SESSION div_precision_increment = 4, "
                    "SESSION sql_auto_is_null = 0, SESSION max_sort_length = 1024, "
                    "SESSION lc_time_names = 'en_US', SESSION default_week_format = 0, "
                    "SESSION max_error_count = 64, SESSION sql_notes = 1, SESSION autocommit = 1";
  if (readOnlyVariable != nullptr) sql += std::string(", SESSION ") + readOnlyVariable + " = 1";
  return sql;
}

unsigned settleSession(const char* version, RunStatement run, void* context) {
  const char* variable = readOnlyVariable(version);
  if (variable != nullptr) {
    const unsigned failure = run(context, sessionSettings(variable));
    if (failure != kUnknownSystemVariable) return failure;
  }
  const unsigned failure = run(context, sessionSettings(nullptr));
  if (failure != 0) return failure;
  return run(context, kReadOnlySession);
}

}  // namespace my
}  // namespace oci
