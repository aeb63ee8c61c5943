#!/bin/sh
# setup-debian.sh - makes sure the Debian packages a build of ketrand needs
# are present, by need: each name given is a set, and the sets given are
# installed together.
#
#   sh tools/setup-debian.sh [SET...]      SET: default (when none is given),
#                                          test, windows, package
#
#   default  the default build and the sample database: compiler, CMake,
#            SQLite (library, shell), the libpq and MariaDB client headers,
#            GoogleTest (the default build builds the tests)
#   test     default, and what the test presets run: the PostgreSQL and
#            MariaDB servers and client (the tests start their own), valgrind,
#            clang with its sanitizer and fuzzer runtimes, Google Benchmark,
#            man-db for the manual page
#   windows  default, and the Windows build: the mingw-w64 cross compiler,
#            wine, what tools/windows-deps.sh and tools/windows-clients.sh
#            need to fetch and build Debian's source packages of SQLite,
#            GoogleTest, PostgreSQL's libpq, OpenSSL and MariaDB Connector/C
#            (dpkg-dev, tcl, xz-utils, perl, and a deb-src entry for apt),
#            openssl for the test servers' TLS certificate, man-db for the
#            manual page as text in the zip
#   package  default, and what makes and checks the Debian package: dpkg-dev
#            (dpkg-shlibdeps, which CPack asks for Depends), fakeroot,
#            lintian, file and binutils (tests/package/check-deb.sh),
#            debootstrap (tools/try-deb.sh)
#
# As root it installs what is missing (no recommended packages) and adds the
# deb-src entry when a set needs it.  Server packages installed here are not
# started nor left enabled as system services: a policy-rc.d refuses their
# start during the installation (when the system has none of its own) and
# they are disabled afterwards.  Not as root it prints the one command that
# installs what is missing, to run as root, and ends with status 1; with
# nothing missing it ends with status 0 either way.  An unknown set name
# ends with status 2.
set -eu

# The packages of a set beyond those of "default"; a new set is one more
# case here (and one more line in the usage above).
set_packages() {
  case $1 in
    default) echo "cmake make g++ sqlite3 libsqlite3-dev libpq-dev libmariadb-dev libgtest-dev libgmock-dev" ;;
    test) echo "postgresql mariadb-server mariadb-client galera-4 rsync iproute2 valgrind clang libclang-rt-14-dev libbenchmark-dev man-db" ;;
    windows) echo "g++-mingw-w64-x86-64-posix wine64 dpkg-dev tcl xz-utils perl openssl man-db" ;;
    package) echo "dpkg-dev fakeroot lintian file binutils debootstrap" ;;
    *) return 1 ;;
  esac
}

# Whether a set needs apt's deb-src entry (apt-get source).
set_needs_src() {
  case $1 in
    windows) return 0 ;;
  esac
  return 1
}

# The system services a package installs, which this script leaves
# stopped and disabled when it installed that package.
package_services() {
  case $1 in
    postgresql) echo postgresql ;;
    mariadb-server) echo mariadb ;;
  esac
}

[ $# -gt 0 ] || set -- default
packages=$(set_packages default)
need_src=""
for s in "$@"; do
  p=$(set_packages "$s") || {
    echo "setup-debian: unknown set '$s' (sets: default, test, windows, package)" >&2
    exit 2
  }
  [ "$s" = default ] || packages="$packages $p"
  if set_needs_src "$s"; then need_src=yes; fi
done

missing=""
for p in $packages; do
  case " $missing " in *" $p "*) continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# The deb-src entry: the system's own Debian entries (deb822 form), as
# source entries.  Written once; apt's lists are refreshed after it.
src_entry=/etc/apt/sources.list.d/ketrand-deb-src.sources
debian_entry=/etc/apt/sources.list.d/debian.sources
if [ -n "$need_src" ] && { grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ ||
                           grep -rqs '^deb-src ' /etc/apt/sources.list.d/ ||
                           grep -qs '^deb-src ' /etc/apt/sources.list; }; then
  need_src=""
fi
[ -z "$missing" ] && [ -z "$need_src" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if [ -n "$need_src" ]; then
    # The deb-src entry is written by this script itself.
    echo "setup-debian: missing:${missing:+$missing,} the deb-src entry; run as root:" >&2
    echo "  sh tools/setup-debian.sh $*" >&2
  else
    echo "setup-debian: missing packages:$missing; run as root:" >&2
    echo "  apt-get install --no-install-recommends$missing" >&2
  fi
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
log=$(mktemp "${TMPDIR:-/tmp}/setup-debian.XXXXXX")
policy=/usr/sbin/policy-rc.d
own_policy=""
cleanup() {
  [ -z "$own_policy" ] || rm -f "$policy"
  rm -f "$log"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

if [ -n "$need_src" ]; then
  if [ -f "$debian_entry" ]; then
    sed 's/^Types:.*/Types: deb-src/' "$debian_entry" >"$src_entry"
  else
    # One-line form: each Debian "deb" line again as "deb-src".
    src_entry=/etc/apt/sources.list.d/ketrand-deb-src.list
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$src_entry"
  fi
  echo "setup-debian: added the deb-src entry $src_entry" >&2
fi
apt-get update -qq </dev/null >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
[ -n "$missing" ] || exit 0

# No service of a package installed now starts during its installation.
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# setup-debian.sh: no service starts while it installs packages.\nexit 101\n' >"$policy"
  chmod 755 "$policy"
  own_policy=yes
fi
echo "setup-debian: installing$missing" >&2
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $missing </dev/null >"$log" 2>&1 || {
  cat "$log" >&2
  exit 1
}
# apt's own summary: how many packages, how much to fetch and to store.
grep -E '^[0-9]+ upgraded, |^Need to get |^After this operation' "$log" | sed 's/^/setup-debian: /' >&2 || true

# The services of the server packages installed now: stopped (where a
# policy of the system let them start) and disabled.  The tests start
# servers of their own.
for p in $missing; do
  for svc in $(package_services "$p"); do
    if [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
      systemctl disable --now --quiet "$svc.service" >/dev/null 2>&1 || true
    else
      if [ -z "$own_policy" ] && [ -x "/etc/init.d/$svc" ]; then
        "/etc/init.d/$svc" stop </dev/null >/dev/null 2>&1 || true
      fi
      if command -v deb-systemd-helper >/dev/null 2>&1; then
        deb-systemd-helper disable "$svc.service" >/dev/null 2>&1 || true
      fi
      update-rc.d "$svc" disable >/dev/null 2>&1 || true
    fi
    echo "setup-debian: the $svc service is disabled (the tests start their own servers)" >&2
  done
done
