#!/bin/sh
# setup-debian.sh - makes sure the Debian packages that build and test
# ketrand are present, for Linux and for the Windows build (cross
# compiler, wine, and the source packages of SQLite and GoogleTest, which
# tools/windows-deps.sh fetches with `apt-get source`), and man-db for the
# manual page.  As root it installs what is missing and adds the deb-src
# entry the source packages need; otherwise it names the commands to run
# and fails.
set -eu

packages="cmake g++ clang libclang-rt-14-dev make libsqlite3-dev sqlite3 libpq-dev postgresql \
libmariadb-dev mariadb-server mariadb-client \
libgtest-dev libgmock-dev libbenchmark-dev valgrind \
g++-mingw-w64-x86-64-posix wine64 dpkg-dev tcl xz-utils man-db"

# The deb-src entry: the system's own Debian entries (deb822 form), as
# source entries.  Written once; apt's lists are refreshed after it.
src_entry=/etc/apt/sources.list.d/ketrand-deb-src.sources
debian_entry=/etc/apt/sources.list.d/debian.sources

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
need_src=""
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ &&
   ! grep -qs '^deb-src ' /etc/apt/sources.list; then
  need_src=yes
fi
[ -z "$missing" ] && [ -z "$need_src" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if [ -n "$need_src" ]; then
    echo "setup-debian: adding $src_entry" >&2
    if [ -f "$debian_entry" ]; then
      sed 's/^Types:.*/Types: deb-src/' "$debian_entry" > "$src_entry"
    else
      # One-line form: each Debian "deb" line again as "deb-src".
      sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list \
        > /etc/apt/sources.list.d/ketrand-deb-src.list
    fi
  fi
  apt-get update -qq
  if [ -n "$missing" ]; then
    echo "setup-debian: installing$missing" >&2
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
  fi
else
  [ -n "$missing" ] && echo "setup-debian: missing packages:$missing" >&2 &&
    echo "setup-debian: run: sudo apt-get install$missing" >&2
  [ -n "$need_src" ] && echo "setup-debian: no deb-src entry; run this script as root to add one" >&2
  exit 1
fi
