// oci_names.h - the user's names file: short aliases for connect
// identifiers too long to type or to fit the account string.
//
// The file is the user's own ($KETRAND_NAMES, else
// ~/.config/ketrand/names, on Windows %APPDATA%\ketrand\names), one entry
// a line:
//
//   # comment
//   shop = postgresql://db1.example:5432,db2.example:5432/shop?target_session_attrs=standby
//
// An alias is letters, digits, '_', '.' and '-'; it matches without
// regard to ASCII case.  The identifier is the rest of the line, blanks
// at either end taken off, and is used as it stands (never looked up
// again).  Only a connect identifier of an alias's shape is looked up; one
// with '/', ':', '@' or any other character is never an alias.
#ifndef KETRAND_OCI_OCI_NAMES_H
#define KETRAND_OCI_OCI_NAMES_H

#include <string>

#include "oci/engine.h"

namespace oci {

// What resolveName found.
enum class NameLookup {
  NotAnAlias,  // the sid is read as it stands (no file, no entry, not alias-shaped)
  Resolved,    // `identifier` holds the entry's connect identifier
  Refused,     // err says why: the file holds the alias but cannot be trusted or read
};

// Looks sid up in the names file at `path` (see namesFilePath).  An
// empty path, a missing file and a file without the alias give
// NotAnAlias.  The file is trusted only when it is a regular file of at
// most 1 MiB that belongs to the user running the tool and that no other
// user may write, in a folder of the user's (or root's) that others may
// not write unless it is sticky, and a link at the path is the user's
// own (mode bits; not checked on Windows, whose profile folder is the
// user's own): an untrusted or unreadable file gives Refused, with
// ORA-12154 and the cause in err, when the sid is alias-shaped and the
// file cannot be shown not to hold it.  Reads only; never follows an
// entry into another.  Throws std::bad_alloc.
NameLookup resolveName(const std::string& sid, const std::string& path, std::string& identifier,
                       ErrorRecord& err);

// The names file this process uses: $KETRAND_NAMES when set and not
// empty, else the user's configuration folder's ketrand/names
// ($HOME/.config, on Windows %APPDATA%); empty when neither is known.
std::string namesFilePath();

}  // namespace oci

#endif  // KETRAND_OCI_OCI_NAMES_H
